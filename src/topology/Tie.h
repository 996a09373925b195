// A point where lines meet a shape (the top, bottom and right middle of a radio symbol).
#pragma once

#include <QPoint>

class CGraphics;

class CTie : public QPoint {
 public:
  using QPoint::QPoint;
  virtual ~CTie() = default;
  // A 1 x 1 red mark at the point.
  virtual void Draw(CGraphics& graphics) const;
};
