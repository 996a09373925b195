// A text block of a node's title.
#include "topology/Label.h"

#include <QPainter>

#include "topology/Graphics.h"

namespace {
// Measures a text when it is placed and paints it centred in that stored rectangle, so Place must
// run before Draw, and again after SetText for the size to fit the new text.
constexpr QRgb kLabelGround = 0xB4FFFFFF;  // white, partly see-through, so lines behind stay visible
}

void CLabel::Place(CGraphics& graphics, float x, float y) {
  m_x = x;
  m_y = y;
  // Must use the same font as Draw, or the painted text would not match the measured ground.
  const QSizeF size = CGraphics::MeasureText(CGraphics::MakeFont(kFontPixels, false), m_text);
  m_width = static_cast<float>(size.width());
  m_height = static_cast<float>(size.height());
}

void CLabel::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  const QRectF rect(m_x, m_y, m_width, m_height);
  painter->save();
  painter->fillRect(rect, QColor::fromRgba(kLabelGround));
  painter->setFont(CGraphics::MakeFont(kFontPixels, false));
  painter->setPen(Qt::black);
  painter->drawText(rect, Qt::AlignCenter, QString::fromStdString(m_text));
  painter->restore();
}
