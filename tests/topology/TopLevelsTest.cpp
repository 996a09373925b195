// The topology layout without a window: nodes of a fixed size over real unit records, ordered and
// placed, positions compared as tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "topology/Node.h"
#include "topology/TopLevels.h"

namespace {

constexpr int kNodeWidth = 100;
constexpr int kNodeHeight = 42;

// A node of a fixed size, as a measured node would be.
class CFixedNode : public CNode {
 public:
  CFixedNode(CAccessPoint* unit, int width) : CNode(unit) { m_fixedWidth = width; }
  void Place(CGraphics* graphics, int x, int y) override {
    CNode::Place(graphics, x, y);
    m_width = m_fixedWidth;
    m_height = kNodeHeight;
  }

 private:
  int m_fixedWidth;
};

// Units with one interface each, and their nodes.
class TopLevelsTest : public ::testing::Test {
 protected:
  // A node for a unit whose first MAC is `mac`, on the level of its hop count.
  CNode* Add(const std::string& name, std::vector<uint8_t> mac, uint8_t hops, CNode* parent = nullptr,
             int width = kNodeWidth) {
    intfs.push_back(std::make_unique<CHostIntf>(CMacAddr(mac.data())));
    units.push_back(std::make_unique<CAccessPoint>());
    units.back()->SetName(name);
    units.back()->AddInterface(intfs.back().get());
    nodes.push_back(std::make_unique<CFixedNode>(units.back().get(), width));
    CNode* node = nodes.back().get();
    node->m_hops = hops;
    node->m_level = hops - 1u;
    node->m_parent = parent;
    if (parent != nullptr) ++parent->m_childCount;
    layout.AddNode(node);
    return node;
  }
  static void Tie(CNode* a, CNode* b) {
    a->m_tie = b;
    b->m_tie = a;
  }
  std::vector<CNode*> All() const {
    std::vector<CNode*> all;
    for (const auto& n : nodes) all.push_back(n.get());
    return all;
  }
  // Name, x, y of every node, level by level in display order.
  struct Spot {
    std::string name;
    int x;
    int y;
    bool operator==(const Spot&) const = default;
  };
  std::vector<Spot> Spots() const {
    std::vector<Spot> spots;
    for (const auto& level : layout.GetLevels()) {
      for (const CNode* n : level) spots.push_back({n->GetUnit()->GetName(), n->m_x, n->m_y});
    }
    return spots;
  }

  std::vector<std::unique_ptr<CHostIntf>> intfs;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  std::vector<std::unique_ptr<CNode>> nodes;
  CTopLevels layout;
};

TEST_F(TopLevelsTest, MasterWithRepeatersAndClients) {
  // MAC bytes 2 to 5 are zero, so every node's random part is -49.
  CNode* m = Add("M", {0x00, 0x01, 0, 0, 0, 0}, 1);
  // Listed in an order the layout has to mend: the smaller repeater first, clients mixed.
  CNode* r2 = Add("R2", {0x00, 0x03, 0, 0, 0, 0}, 2, m);
  CNode* r1 = Add("R1", {0x00, 0x02, 0, 0, 0, 0}, 2, m);
  Add("C3", {0x00, 0x06, 0, 0, 0, 0}, 3, r2);
  Add("C2", {0x00, 0x05, 0, 0, 0, 0}, 3, r1);
  Add("C1", {0x00, 0x04, 0, 0, 0, 0}, 3, r1);
  CTopLevels::CountDescendants(All());
  EXPECT_EQ(m->m_descendants, 5);
  EXPECT_EQ(r1->m_descendants, 2);

  layout.SetNodeMode(kNodeModeNetwork);
  layout.OrderLevels(kSiblingByDescendants);
  layout.PlaceNodes(nullptr);
  // Bottom-up the repeaters sit over their clients (R1 at 0/2 + 135/2 = 67), the master over
  // them (67/2 + 270/2 = 168); top-down R1 goes right of the master by 100 - 49 and is then pulled
  // left so that R2 finds room near the master; the clients stay on the left edge.
  const std::vector<Spot> expected = {
      {"M", 188, 60}, {"R1", 59, 152}, {"R2", 194, 152}, {"C1", 20, 244}, {"C2", 155, 244}, {"C3", 290, 244},
  };
  EXPECT_EQ(Spots(), expected);
  EXPECT_EQ(layout.GetWidth(), 405);
  EXPECT_EQ(layout.GetHeight(), 336);

  // A second layout gives the same drawing: the jitter is repeatable.
  layout.OrderLevels(kSiblingByDescendants);
  layout.PlaceNodes(nullptr);
  EXPECT_EQ(Spots(), expected);
}

TEST_F(TopLevelsTest, TrainCarsStaySideBySide) {
  CNode* a1 = Add("A1", {0, 0, 0, 0, 0, 0x01}, 1);
  CNode* b1 = Add("B1", {0, 0, 0, 0, 0, 0x03}, 1);
  CNode* a2 = Add("A2", {0, 0, 0, 0, 0, 0x02}, 1);
  CNode* b2 = Add("B2", {0, 0, 0, 0, 0, 0x04}, 1);
  Tie(a1, a2);
  Tie(b1, b2);
  CNode* t = Add("T", {0, 0, 0, 0, 0, 0x05}, 2, a1);
  CNode* u = Add("U", {0, 0, 0, 0, 0, 0x06}, 2, b2);
  Tie(t, u);

  layout.SetNodeMode(kNodeModeTrain);
  layout.OrderLevels(kSiblingByDescendants);
  layout.PlaceNodes(nullptr);
  // Level 0 starts at 600 (20 after the final shift): pairs 17 apart inside, 70 between them. On
  // level 1 each unit goes under its parent and U pulls its pair partner T to its left.
  const std::vector<Spot> expected = {
      {"A2", 20, 60}, {"A1", 137, 60}, {"B1", 307, 60}, {"B2", 424, 60}, {"T", 307, 152}, {"U", 424, 152},
  };
  EXPECT_EQ(Spots(), expected);
  EXPECT_EQ(a1->m_pairSide, 0);
  EXPECT_EQ(a2->m_pairSide, 1);
  EXPECT_EQ(b1->m_pairSide, 1);
  EXPECT_EQ(b2->m_pairSide, 0);
  EXPECT_EQ(layout.GetWidth(), 1139);
  EXPECT_EQ(layout.GetHeight(), 244);
}

TEST_F(TopLevelsTest, RandomPartComesFromTheMac) {
  struct Case {
    std::vector<uint8_t> mac;
    int part;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 0, 0, 0, 0}, -49},  // first generator value after seed 0 is 38
      {{0, 0, 0x01, 0x02, 0x03, 0x04}, 5},
      {{0, 0, 0xAA, 0xBB, 0xCC, 0xDD}, 46},
  };
  for (const Case& c : cases) EXPECT_EQ(CTopLevels::RandomPart(*Add("x", c.mac, 1)), c.part);
}

TEST_F(TopLevelsTest, ChildOfAParentAtThreeHundredGoesRightOnOddLevelsLeftOnEven) {
  // A wide neighbour sorted before the parent puts it at 265 + 35 = 300.
  Add("A-wide", {0, 3, 0, 0, 0, 0}, 1, nullptr, 265);
  CNode* p = Add("P", {0, 0, 0, 0, 0, 0}, 1);
  CNode* c = Add("C", {0, 1, 0, 0, 0, 0}, 2, p);
  CNode* g = Add("G", {0, 2, 0, 0, 0, 0}, 3, c);
  layout.SetNodeMode(kNodeModeNetwork);
  layout.OrderLevels(kSiblingByName);
  layout.PlaceNodes(nullptr);
  EXPECT_EQ(p->m_workX, 300);
  EXPECT_EQ(c->m_workX, 300 + 100 - 49);
  EXPECT_EQ(g->m_workX, c->m_workX - 100 - 49);
}

TEST_F(TopLevelsTest, EmptyLevelsAddFiftyThenTwentyFiveThenSixteen) {
  Add("A", {0, 1, 0, 0, 0, 0}, 1);
  Add("B", {0, 2, 0, 0, 0, 0}, 5);
  layout.PlaceNodes(nullptr);
  EXPECT_EQ(Spots()[1].y, 60 + kNodeHeight + 50 + 50 + 25 + 16);
  EXPECT_EQ(layout.GetHeight(), Spots()[1].y + kNodeHeight + 50);
}

TEST_F(TopLevelsTest, SameNamesKeepOneOrderAcrossLayouts) {
  CNode* p = Add("P", {0, 9, 0, 0, 0, 0}, 1);
  Add("same", {0, 2, 0, 0, 0, 0}, 2, p);
  Add("Same", {0, 1, 0, 0, 0, 0}, 2, p);
  Add("other", {0, 3, 0, 0, 0, 0}, 2, p);
  std::vector<std::string> first;
  for (int round = 0; round < 3; ++round) {
    layout.OrderLevels(kSiblingByName);
    std::vector<std::string> names;
    for (const CNode* n : layout.GetLevels()[1]) names.push_back(n->GetUnit()->GetName());
    if (round == 0) first = names;
    EXPECT_EQ(names, first);
    // Shuffle the level between rounds.
    CNode* front = layout.GetLevels()[1].front();
    layout.MoveNode(front);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"other", "Same", "same"}));
}

TEST_F(TopLevelsTest, RemoveFindsANodeOnAnyLevelAndRegroupMovesNodesHome) {
  CNode* a = Add("A", {0, 1, 0, 0, 0, 0}, 1);
  CNode* b = Add("B", {0, 2, 0, 0, 0, 0}, 2);
  CNode* c = Add("C", {0, 3, 0, 0, 0, 0}, 2);
  b->m_level = 0;  // its hop count changed; it still sits on level 1
  c->m_level = 2;
  layout.Regroup();
  ASSERT_EQ(layout.GetLevels().size(), 3u);
  EXPECT_EQ(layout.GetLevels()[0], (std::vector<CNode*>{a, b}));
  EXPECT_TRUE(layout.GetLevels()[1].empty());
  EXPECT_EQ(layout.GetLevels()[2], (std::vector<CNode*>{c}));
  a->m_level = 2;
  EXPECT_TRUE(layout.RemoveNode(a));  // found on level 0
  EXPECT_FALSE(layout.RemoveNode(a));
  layout.Clear();
  EXPECT_TRUE(layout.GetLevels().empty());
  EXPECT_EQ(layout.GetWidth(), 0);
}

TEST_F(TopLevelsTest, UnitsNamingEachOtherAsParentDoNotLoop) {
  CNode* a = Add("A", {0, 1, 0, 0, 0, 0}, 2);
  CNode* b = Add("B", {0, 2, 0, 0, 0, 0}, 2);
  CNode* c = Add("C", {0, 3, 0, 0, 0, 0}, 2);
  a->m_parent = b;
  b->m_parent = a;
  c->m_parent = a;
  a->m_childCount = 2;
  b->m_childCount = 1;
  CTopLevels::CountDescendants(All());
  EXPECT_EQ(a->m_descendants, 2);  // B and C
  EXPECT_EQ(b->m_descendants, 2);  // A and, through A, C
  EXPECT_EQ(c->m_descendants, 0);
  layout.OrderLevels(kSiblingByDescendants);
  layout.PlaceNodes(nullptr);
  EXPECT_EQ(layout.GetLevels()[1].size(), 3u);
}

}  // namespace
