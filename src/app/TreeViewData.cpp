// The device tree model.
#include "app/TreeViewData.h"

#include "app/MainFrame.h"
#include "model/HostIntf.h"

namespace {

// True when the node is a node of the interface or hangs somewhere below one. A unit must never be
// placed below itself: sightings read from an archive may name the interface itself or a unit that
// it saw in turn, and each update would then add one more row.
bool HangsBelow(const TreeViewNode* node, const CHostIntf* intf) {
  for (const TreeViewNode* at = node; at != nullptr; at = at->m_pParent) {
    if (at->m_pIntf == intf) return true;
  }
  return false;
}

}  // namespace

CTreeViewData::~CTreeViewData() {
  for (auto& [intf, node] : m_Nodes) delete node;
}

bool CTreeViewData::IsShown(const CHostIntf* intf) const {
  if (m_Shown) return m_Shown(intf);
  const CMainFrame* frame = CMainFrame::Instance();
  return frame == nullptr || frame->IsInterfaceShown(intf);
}

std::vector<TreeViewNode*> CTreeViewData::NodesOf(const CHostIntf* intf) const {
  std::vector<TreeViewNode*> nodes;
  const auto [first, last] = m_Nodes.equal_range(intf);
  for (auto it = first; it != last; ++it) nodes.push_back(it->second);
  return nodes;
}

void CTreeViewData::Reset() {
  ++m_ShapeChanges;
  if (m_pRows != nullptr) m_pRows->ClearItems();
  for (auto& [intf, node] : m_Nodes) delete node;
  m_Nodes.clear();
  m_Tree.Clear();
}

TreeViewNode* CTreeViewData::AddNode(CHostIntf* intf, TreeViewNode* parent) {
  ++m_ShapeChanges;
  auto* node = new TreeViewNode;
  node->m_pIntf = intf;
  node->m_pParent = parent;
  node->m_Depth = parent != nullptr ? parent->m_Depth + 1 : 1;
  m_Nodes.emplace(intf, node);
  m_Tree.Insert(parent != nullptr ? m_Tree.Find(parent) : nullptr, node);
  if (m_pRows != nullptr) m_pRows->InsertNode(node);
  return node;
}

void CTreeViewData::FreeNode(TreeViewNode* node) {
  ++m_ShapeChanges;
  if (m_pRows != nullptr) m_pRows->DeleteNode(node);
  const auto [first, last] = m_Nodes.equal_range(node->m_pIntf);
  for (auto it = first; it != last; ++it) {
    if (it->second == node) {
      m_Nodes.erase(it);
      break;
    }
  }
  delete node;
}

void CTreeViewData::RemoveNode(TreeViewNode* node) {
  if (node == nullptr) return;
  auto* treeNode = m_Tree.Find(node);
  // Rows below the node would keep pointing at it: they go first, deepest first.
  if (treeNode != nullptr) {
    for (TreeViewNode* below : m_Tree.DescendantsDeepestFirst(treeNode)) FreeNode(below);
  }
  FreeNode(node);
  if (treeNode != nullptr) m_Tree.Erase(treeNode);
}

void CTreeViewData::RefreshNode(TreeViewNode* node) {
  if (m_pRows != nullptr && node != nullptr) m_pRows->UpdateNode(node);
}

void CTreeViewData::UpdateInterface(CHostIntf* intf) {
  if (intf == nullptr || !IsShown(intf)) return;
  const std::vector<TreeViewNode*> nodes = NodesOf(intf);
  std::vector<TreeViewNode*> parents;
  parents.reserve(nodes.size());
  for (TreeViewNode* node : nodes) parents.push_back(node->m_pParent);

  if (intf->IsLocalInterface()) {
    if (nodes.empty()) {
      AddNode(intf, nullptr);
    } else {
      RefreshNode(nodes.front());
    }
    return;
  }
  const CHostIntf::Sightings& sightings = intf->GetSightings();
  if (sightings.empty()) return;

  std::vector<TreeViewNode*> candidates;
  for (const auto& [observer, when] : sightings) {
    const auto [first, last] = m_Nodes.equal_range(observer);
    for (auto it = first; it != last; ++it) {
      if (!HangsBelow(it->second, intf)) candidates.push_back(it->second);
    }
  }
  // A separate mark per node: a node that was a root (its interface was once this computer's)
  // has no parent to clear, and must still go when nothing claims it.
  std::vector<bool> used(nodes.size(), false);
  for (TreeViewNode* candidate : candidates) {
    size_t k = 0;
    while (k < nodes.size() && (used[k] || parents[k] != candidate)) ++k;
    if (k < nodes.size()) {
      RefreshNode(nodes[k]);
      used[k] = true;
    } else {
      AddNode(intf, candidate);
    }
  }
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (!used[k]) RemoveNode(nodes[k]);
  }
}
