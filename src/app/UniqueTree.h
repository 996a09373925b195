// A tree of values in which every value occurs at most once: each node keeps its children ordered
// by value and an ordered index of all its descendants' values, so any value is found from the root
// without a walk over the whole tree.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

template <class T>
class UniqueTree {
 public:
  struct Node {
    T value{};
    Node* parent = nullptr;
    std::map<T, std::unique_ptr<Node>> children;
    std::set<T> descendants;
  };

  UniqueTree() = default;
  UniqueTree(const UniqueTree&) = delete;
  UniqueTree& operator=(const UniqueTree&) = delete;

  Node* Root() { return &m_Root; }
  bool Empty() const { return m_Root.children.empty(); }
  size_t Size() const { return m_Root.descendants.size(); }

  // The node holding the value, or null.
  Node* Find(const T& value) {
    Node* at = &m_Root;
    while (at->descendants.count(value) != 0) {
      const auto direct = at->children.find(value);
      if (direct != at->children.end()) return direct->second.get();
      Node* next = nullptr;
      for (auto& [childValue, child] : at->children) {
        if (child->descendants.count(value) != 0) {
          next = child.get();
          break;
        }
      }
      if (next == nullptr) return nullptr;
      at = next;
    }
    return nullptr;
  }

  // Adds the value as a child of `parent` (null: the root); null when the value is already in the
  // tree, which then stays as it was.
  Node* Insert(Node* parent, const T& value) {
    if (parent == nullptr) parent = &m_Root;
    if (m_Root.descendants.count(value) != 0) return nullptr;
    auto node = std::make_unique<Node>();
    node->value = value;
    node->parent = parent;
    Node* result = node.get();
    parent->children.emplace(value, std::move(node));
    for (Node* up = parent; up != nullptr; up = up->parent) up->descendants.insert(value);
    return result;
  }

  // The values of the node's subtree below it, deepest first.
  std::vector<T> DescendantsDeepestFirst(Node* node) const {
    std::vector<T> out;
    if (node != nullptr) CollectPostOrder(*node, out);
    return out;
  }

  // Removes the node with its whole subtree.
  void Erase(Node* node) {
    if (node == nullptr || node == &m_Root) return;
    std::vector<T> gone(node->descendants.begin(), node->descendants.end());
    gone.push_back(node->value);
    Node* parent = node->parent;
    for (Node* up = parent; up != nullptr; up = up->parent) {
      for (const T& value : gone) up->descendants.erase(value);
    }
    parent->children.erase(node->value);
  }

  // Removes every node but the root.
  void Clear() {
    m_Root.children.clear();
    m_Root.descendants.clear();
  }

 private:
  static void CollectPostOrder(const Node& node, std::vector<T>& out) {
    for (const auto& [value, child] : node.children) {
      CollectPostOrder(*child, out);
      out.push_back(value);
    }
  }

  Node m_Root;
};
