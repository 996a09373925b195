// The aerial symbol.
#include "topology/Aerial.h"

#include <QPainter>

#include "topology/Graphics.h"
#include "topology/ShapeSizes.h"

void CAerial::Place(int x, int y, int direction) {
  m_x = x;
  m_y = y;
  m_direction = direction;
}

void CAerial::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  const QPoint foot(m_x + m_direction * kSpacing, m_y - kSpacing);
  const QPoint top(foot.x(), m_y - 3 * kSpacing);
  const QPoint belowTop(top.x(), top.y() + kSpacing);
  const QPoint crownLeft(top.x() - kSpacing, top.y());
  const QPoint crownRight(top.x() + kSpacing, top.y());
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  painter->drawLine(QPoint(m_x, m_y), foot);
  painter->drawLine(foot, top);
  painter->drawLine(top, crownLeft);
  painter->drawLine(top, crownRight);
  painter->drawLine(belowTop, crownLeft);
  painter->drawLine(belowTop, crownRight);
  painter->restore();
}
