// The device tree model: roots for this computer's interfaces, one node per unit under every node of
// every interface that saw it, nodes that go when their parent is no longer a sighting, the view
// filter, and interfaces that would hang below themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/TreeViewData.h"
#include "model/HostIntf.h"

namespace {

// Records the calls of the model, and which nodes have rows.
class CRecordingRows : public ITreeCtrl {
 public:
  void ClearItems() override {
    calls.push_back("clear");
    rows.clear();
  }
  void InsertNode(TreeViewNode* node) override {
    calls.push_back("insert");
    rows.push_back(node);
  }
  void UpdateNode(TreeViewNode* node) override {
    calls.push_back("update");
    EXPECT_NE(std::find(rows.begin(), rows.end(), node), rows.end());
  }
  void DeleteNode(TreeViewNode* node) override {
    calls.push_back("delete");
    // A node's row goes before the row of the node it hangs below.
    for (TreeViewNode* other : rows) EXPECT_NE(other->m_pParent, node);
    rows.erase(std::remove(rows.begin(), rows.end(), node), rows.end());
  }
  size_t Count(const std::string& call) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), call)); }
  std::vector<std::string> calls;
  std::vector<TreeViewNode*> rows;
};

CMacAddr Mac(uint8_t last) {
  const uint8_t b[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
  return CMacAddr(b);
}

class TreeViewDataTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Tree.SetTreeCtrl(&m_Rows);
    m_Tree.SetShownFilter([this](const CHostIntf* intf) { return intf != m_pHidden; });
    for (uint8_t i = 0; i < 8; ++i) m_Intf.push_back(std::make_unique<CHostIntf>(Mac(i)));
    A().SetLocalFlag(true);
    B().SetLocalFlag(true);
  }
  CHostIntf& A() { return *m_Intf[0]; }
  CHostIntf& B() { return *m_Intf[1]; }
  CHostIntf& U(size_t n) { return *m_Intf[2 + n]; }
  std::vector<const CHostIntf*> ParentsOf(const CHostIntf& intf) {
    std::vector<const CHostIntf*> parents;
    for (TreeViewNode* node : m_Tree.NodesOf(&intf)) parents.push_back(node->m_pParent ? node->m_pParent->m_pIntf : nullptr);
    return parents;
  }

  CRecordingRows m_Rows;
  CTreeViewData m_Tree;
  std::vector<std::unique_ptr<CHostIntf>> m_Intf;
  const CHostIntf* m_pHidden = nullptr;
};

}  // namespace

TEST_F(TreeViewDataTest, AnInterfaceOfThisComputerHasOneRootHoweverOftenUpdated) {
  for (int i = 0; i < 3; ++i) m_Tree.UpdateInterface(&A());
  ASSERT_EQ(m_Tree.NodesOf(&A()).size(), 1u);
  EXPECT_EQ(m_Tree.NodesOf(&A())[0]->m_Depth, 1);
  EXPECT_EQ(m_Rows.Count("insert"), 1u);
  EXPECT_EQ(m_Rows.Count("update"), 2u);
}

TEST_F(TreeViewDataTest, AUnitHasANodeUnderEveryAdapterThatSawIt) {
  U(0).AddSighting(&A());
  m_Tree.UpdateInterface(&U(0));
  EXPECT_TRUE(m_Tree.NodesOf(&U(0)).empty());  // no adapter node yet: the rebuild adds adapters first

  m_Tree.UpdateInterface(&A());
  m_Tree.UpdateInterface(&B());
  U(0).AddSighting(&B());
  m_Tree.UpdateInterface(&U(0));
  EXPECT_EQ(m_Tree.NodesOf(&U(0)).size(), 2u);
  for (TreeViewNode* node : m_Tree.NodesOf(&U(0))) EXPECT_EQ(node->m_Depth, 2);

  // The same again inserts nothing and rewrites both rows.
  const size_t inserts = m_Rows.Count("insert");
  m_Tree.UpdateInterface(&U(0));
  EXPECT_EQ(m_Rows.Count("insert"), inserts);

  // Adapter B no longer among the sightings: its row of the unit goes, the other is rewritten.
  U(0).ForgetObserver(&B());
  const size_t updates = m_Rows.Count("update");
  m_Tree.UpdateInterface(&U(0));
  EXPECT_EQ(ParentsOf(U(0)), std::vector<const CHostIntf*>{&A()});
  EXPECT_EQ(m_Rows.Count("delete"), 1u);
  EXPECT_EQ(m_Rows.Count("update"), updates + 1);
}

TEST_F(TreeViewDataTest, AHiddenInterfaceKeepsItsRowsUntilTheReset) {
  m_Tree.UpdateInterface(&A());
  U(0).AddSighting(&A());
  m_Tree.UpdateInterface(&U(0));
  m_pHidden = &U(0);
  U(0).ForgetObserver(&A());
  m_Tree.UpdateInterface(&U(0));
  EXPECT_EQ(m_Tree.NodesOf(&U(0)).size(), 1u);
  m_Tree.Reset();
  EXPECT_EQ(m_Tree.GetNodeCount(), 0u);
  EXPECT_EQ(m_Rows.calls.back(), "clear");
  m_Tree.UpdateInterface(&U(0));
  EXPECT_TRUE(m_Tree.NodesOf(&U(0)).empty());
}

TEST_F(TreeViewDataTest, RemovingANodeRemovesTheNodesBelowItFirst) {
  // Sightings read from an archive may name a unit as the observer of another.
  m_Tree.UpdateInterface(&A());
  U(0).AddSighting(&A());
  m_Tree.UpdateInterface(&U(0));
  U(1).AddImportedSighting(&U(0));
  m_Tree.UpdateInterface(&U(1));
  ASSERT_EQ(m_Tree.NodesOf(&U(1)).size(), 1u);
  EXPECT_EQ(m_Tree.NodesOf(&U(1))[0]->m_Depth, 3);

  // Only an adapter without a node of its own still sees the unit.
  U(0).AddSighting(&B());
  U(0).ForgetObserver(&A());
  m_Tree.UpdateInterface(&U(0));
  EXPECT_TRUE(m_Tree.NodesOf(&U(0)).empty());
  EXPECT_TRUE(m_Tree.NodesOf(&U(1)).empty());  // no node left pointing at a freed parent
  EXPECT_TRUE(m_Rows.rows.size() == 1u && m_Rows.rows[0]->m_pIntf == &A());
}

TEST_F(TreeViewDataTest, AnInterfaceNeverHangsBelowItself) {
  m_Tree.UpdateInterface(&A());
  U(0).AddSighting(&A());
  U(0).AddImportedSighting(&U(0));
  U(0).AddImportedSighting(&U(1));
  U(1).AddImportedSighting(&U(0));
  for (int i = 0; i < 4; ++i) {
    m_Tree.UpdateInterface(&U(0));
    m_Tree.UpdateInterface(&U(1));
  }
  EXPECT_EQ(ParentsOf(U(0)), std::vector<const CHostIntf*>{&A()});
  EXPECT_EQ(ParentsOf(U(1)), std::vector<const CHostIntf*>{&U(0)});
  EXPECT_EQ(m_Tree.GetNodeCount(), 3u);
}

TEST_F(TreeViewDataTest, AnInterfaceThatStopsBeingThisComputersLosesItsRoot) {
  m_Tree.UpdateInterface(&A());
  m_Tree.UpdateInterface(&B());
  B().SetLocalFlag(false);
  B().AddSighting(&A());
  m_Tree.UpdateInterface(&B());
  EXPECT_EQ(ParentsOf(B()), std::vector<const CHostIntf*>{&A()});
}
