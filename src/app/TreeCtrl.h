// What the device tree model asks of the list that shows it: one row per tree node, kept in step
// as the model adds, rewrites and removes nodes.
#pragma once

struct TreeViewNode;

class ITreeCtrl {
 public:
  virtual ~ITreeCtrl() = default;
  // Drops every row and shows the empty list (the list's own fixed rows stay).
  virtual void ClearItems() = 0;
  // Shows a new row for the node, placed under its parent's row.
  virtual void InsertNode(TreeViewNode* node) = 0;
  // Rewrites the node's row from its interface.
  virtual void UpdateNode(TreeViewNode* node) = 0;
  // Removes the node's row; the node is still valid during the call.
  virtual void DeleteNode(TreeViewNode* node) = 0;
};
