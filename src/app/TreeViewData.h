// The device tree model: turns the document's flat set of host interfaces into the shape the main
// list shows. Each interface of this computer is a root; every other interface gets one node under
// each node of every interface that saw it, so a unit seen on two adapters has two nodes. The model
// owns the nodes and passes every change at once to the row interface; it never touches a list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "app/TreeCtrl.h"
#include "app/UniqueTree.h"

class CHostIntf;

// One row of the list (all but the program's own row).
struct TreeViewNode {
  CHostIntf* m_pIntf = nullptr;         // not owned
  TreeViewNode* m_pParent = nullptr;    // not owned; null for an interface of this computer
  int32_t m_Depth = 1;                  // 1 for a root, the parent's depth plus 1 otherwise
};

class CTreeViewData {
 public:
  // Whether the view filters let an interface be shown; by default the main frame's filters.
  using ShownFn = std::function<bool(const CHostIntf*)>;

  CTreeViewData() = default;
  // Frees every node; the row interface is not told.
  virtual ~CTreeViewData();
  CTreeViewData(const CTreeViewData&) = delete;
  CTreeViewData& operator=(const CTreeViewData&) = delete;

  void SetTreeCtrl(ITreeCtrl* rows) { m_pRows = rows; }
  void SetShownFilter(ShownFn shown) { m_Shown = std::move(shown); }

  // The list drops its rows, then every node goes.
  void Reset();
  // Brings the nodes of one interface up to date with its sightings.
  void UpdateInterface(CHostIntf* intf);

  TreeViewNode* AddNode(CHostIntf* intf, TreeViewNode* parent);
  // Removes the node and every node below it, each row first.
  void RemoveNode(TreeViewNode* node);
  void RefreshNode(TreeViewNode* node);

  size_t GetNodeCount() const { return m_Nodes.size(); }
  // Counts the nodes added and removed (and the resets): while it stays, no interface's place in
  // the tree can have changed.
  uint64_t GetShapeChanges() const { return m_ShapeChanges; }
  // The nodes of an interface, in the order they were made.
  std::vector<TreeViewNode*> NodesOf(const CHostIntf* intf) const;

 private:
  bool IsShown(const CHostIntf* intf) const;
  void FreeNode(TreeViewNode* node);

  ITreeCtrl* m_pRows = nullptr;
  UniqueTree<TreeViewNode*> m_Tree;
  std::multimap<const CHostIntf*, TreeViewNode*> m_Nodes;  // owns the nodes
  ShownFn m_Shown;
  uint64_t m_ShapeChanges = 0;
};
