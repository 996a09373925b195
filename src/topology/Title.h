// The title of a node: its unit's name (or a train unit's car) over its address, with the icon of
// the unit's role in front of the name.
#pragma once

#include <cstdint>

#include "topology/Label.h"

class CAccessPoint;
class CGraphics;
class QIcon;

class CTitle {
 public:
  static constexpr int kIconRoom = 24;  // room the icon takes in front of the name
  static constexpr int kIconSize = 16;

  virtual ~CTitle() = default;
  // Takes the texts and the role flags from the unit.
  void SetUnit(const CAccessPoint& unit);
  virtual void Place(CGraphics& graphics, int x, int y);
  virtual void Draw(CGraphics& graphics) const;

  // The icon entry that stands for the unit, after the replacements of the role flags; -1 for the
  // mode's own icon.
  int GetReplacementEntry(const CGraphics& graphics) const;

  CLabel m_first;
  CLabel m_second;
  uint8_t m_mode = 0;
  bool m_client = false;
  bool m_mnat = false;
  bool m_uncommissioned = false;
  bool m_bridgeClass = false;
  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;

 private:
  QIcon ChooseIcon(const CGraphics& graphics) const;
};
