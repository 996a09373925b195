// The radio symbol of a node: a circle with its aerial (a square for a PC running this program),
// faded by the unit's missed replies, outlined in the selection colour when selected, with the
// blinking activity ring of a connected unit.
#pragma once

#include <QRect>

#include "topology/Aerial.h"
#include "topology/Tie.h"

class CAccessPoint;
class CGraphics;
class CNode;

class CAP {
 public:
  static constexpr int kRingMargin = 4;  // the ring lies this far outside the symbol
  static constexpr int kRingWidth = 3;

  CAP(CAccessPoint* unit, CNode* node) : m_unit(unit), m_node(node) {}
  virtual ~CAP() = default;
  virtual void Place(CGraphics& graphics, int x, int y);
  virtual void Draw(CGraphics& graphics) const;
  virtual void DrawActivity(CGraphics& graphics, bool on) const;
  virtual bool HitTest(const QPoint& point) const;

  // The opacity the unit's misses leave it, or -1 when it is not drawn at all.
  static int AlphaForMisses(int misses, int lostThreshold);

  CAccessPoint* m_unit;  // not owned
  CNode* m_node;         // the node this symbol belongs to
  int m_x = 0;
  int m_y = 0;
  CTie m_top;
  CTie m_bottom;
  CTie m_right;
  CAerial m_aerial;
  bool m_selected = false;
};
