// A computer behind a unit: the wired device attached to it, or its wireless clients (with an
// aerial, drawn as a stack of squares with their count).
#pragma once

#include <memory>

#include "topology/Aerial.h"

class CGraphics;

class CPC {
 public:
  explicit CPC(bool withAerial);
  virtual ~CPC() = default;
  virtual void Place(CGraphics& graphics, int x, int y);
  virtual void Draw(CGraphics& graphics) const;

  // Where lines meet the computer: its left middle.
  int GetLeftX() const { return m_x; }
  int GetMiddleY() const;
  bool HasAerial() const { return m_aerial != nullptr; }

  int m_x = 0;
  int m_y = 0;
  int m_count = 0;

 private:
  std::unique_ptr<CAerial> m_aerial;
};
