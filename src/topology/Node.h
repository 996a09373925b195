// One unit in the topology drawing: its title, radio symbol and the computers behind it, what the
// layout reads and writes of it (level, parent, tie, counts, working position, size), and the links
// it finds to the other nodes. It measures itself when placed.
#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>

#include "Common/System/MacAddr.h"
#include "topology/AP.h"
#include "topology/PC.h"
#include "topology/Title.h"

class CAccessPoint;
class CGraphics;
class CNode;
class CRoute;

// A node's pair side after a link reset, before the train layout gives it 0 or 1.
constexpr int kPairSideUnset = 2;
// Hop count of a node that has not been updated from its unit yet.
constexpr uint8_t kNodeHopsUnknown = 255;

// The view's nodes by unit, and the routes by the node whose scan list they come from.
using CNodeMap = std::map<CAccessPoint*, std::unique_ptr<CNode>>;
using CRouteMap = std::multimap<CNode*, std::unique_ptr<CRoute>>;

class CNode {
 public:
  explicit CNode(CAccessPoint* unit);
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // Puts the node's top-left corner at (x, y) and measures it (the graphics may be null: the node
  // then measures on its own), so its width and height are known after the first placing.
  virtual void Place(CGraphics* graphics, int x, int y);
  virtual void Invalidate(CGraphics& graphics);
  virtual void Draw(CGraphics& graphics);
  virtual void ToggleActivity(CGraphics& graphics);
  virtual void DrawOverlay(CGraphics& graphics);
  virtual bool HitTest(CGraphics& graphics, const QPoint& point);
  // The view's refresh tick: a connected unit's ring blinks, and is cleared once it is no longer.
  virtual void OnRefreshTimer(CGraphics& graphics);

  // Takes the unit's hop count, parent and computers; true when the hop count or parent changed.
  bool Update();
  void UpdateTitle();
  void ResetLinks();
  // Finds the parent (and for a train unit its tie) among the nodes; once per layout.
  void FindParent(const CNodeMap& nodes);
  bool HasConnector() const;
  // A route for every alternate path of the unit's scan list that leads to a shown unit.
  void AddRoutes(CRouteMap& routes, const CNodeMap& nodes);
  void SetSelected(bool selected);
  bool IsSelected() const { return m_selected; }
  // Moves the node to the level and tells its tie and (unless it hangs below it) its parent.
  void SetLevel(unsigned level);
  // Adds 1 to the descendant count of each ancestor (only the parent for a train unit).
  void CountDescendants();

  CAccessPoint* GetUnit() const { return m_unit; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  QRect GetRepaintRect() const;
  QRect GetHitRect() const { return QRect(m_x, m_y, m_width, m_height); }
  // A node is deeper than its parent when the parent's hop count is the smaller.
  bool IsDeeperThanParent() const { return m_parent != nullptr && m_parent->m_hops < m_hops; }
  bool IsChanged() const { return m_changed; }
  bool IsActivityOn() const { return m_activity; }
  const CAP& GetRadio() const { return m_radio; }
  const CTitle& GetTitle() const { return m_title; }
  const CPC* GetClientsComputer() const { return m_clients.get(); }
  const CPC* GetAttachedComputer() const { return m_attached.get(); }

  CAccessPoint* m_unit;  // not owned
  int m_descendants = 0;
  int m_childCount = 0;
  int m_workX = 0;
  CNode* m_parent = nullptr;
  bool m_parentFound = false;
  CNode* m_tie = nullptr;  // another train unit of the same car
  int m_pairSide = kPairSideUnset;
  int m_x = 0;
  int m_y = 0;
  unsigned m_level = 0;  // hop count - 1
  uint8_t m_hops = kNodeHopsUnknown;
  CMacAddr m_parentMac;
  bool m_selected = false;

 protected:
  int m_width = 0;
  int m_height = 0;

 private:
  void SetLevelOnce(unsigned level, std::unordered_set<const CNode*>& visited);
  void PropagateLevel(CNode* other, std::unordered_set<const CNode*>& visited);
  // The first node whose unit's first MAC is the parent MAC of this node's unit, or null.
  const CNode* LookUpParent(const CNodeMap& nodes) const;
  // True when the parent chain from `parent` leads back to this node.
  bool IsOwnAncestor(const CNode* parent, const CNodeMap& nodes) const;
  void DrawRing(CGraphics& graphics, bool on) const;

  CTitle m_title;
  CAP m_radio;
  std::unique_ptr<CPC> m_attached;  // a wired device behind the unit
  std::unique_ptr<CPC> m_clients;   // the unit's wireless clients
  bool m_activity = false;
  bool m_changed = false;
  uint8_t m_reportedHops = kNodeHopsUnknown;  // as the unit gave it, before a 0 is mended
};
