// A meeting point of lines on a shape.
#include "topology/Tie.h"

#include <QPainter>

#include "topology/Graphics.h"

void CTie::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  painter->fillRect(QRect(x(), y(), 1, 1), Qt::red);
}
