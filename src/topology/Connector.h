// The line from a node up to its parent, as wide as the child's signal is strong.
#pragma once

class CGraphics;
class CNode;

class CConnector {
 public:
  CConnector(CNode* child, CNode* parent) : m_child(child), m_parent(parent) {}
  virtual ~CConnector() = default;
  virtual void Draw(CGraphics& graphics) const;

  CNode* m_child;   // not owned
  CNode* m_parent;  // not owned
};
