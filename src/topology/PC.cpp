// A computer behind a unit.
#include "topology/PC.h"

#include <QPainter>

#include <algorithm>
#include <string>

#include "topology/Graphics.h"
#include "topology/ShapeSizes.h"

namespace {
constexpr int kShadowsMax = 2;     // squares behind the front one stand for more clients
constexpr int kShadowStep = 3;     // each square lies this far right of and below the one behind
constexpr int kPenAlpha = 150;
constexpr int kPenWidth = 2;
constexpr int kCountShownFrom = 4;   // fewer clients are told by the shadows alone
constexpr int kSmallCountFrom = 10;  // two digits need the smaller font
constexpr int kDotsFrom = 100;       // three digits do not fit: "..."
constexpr int kCountPoints = 10;
constexpr int kSmallCountPoints = 8;
constexpr int kCountDrop = 2;        // the number sits this much below the centre
}  // namespace

CPC::CPC(bool withAerial) {
  if (withAerial) m_aerial = std::make_unique<CAerial>();
}

void CPC::Place(CGraphics& graphics, int x, int y) {
  m_x = x;
  m_y = y;
  if (m_aerial) m_aerial->Place(x + kComputerSize, y + kComputerSize / 2, 1);
}

int CPC::GetMiddleY() const { return m_y + kComputerSize / 2; }

void CPC::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  painter->save();
  const QPen pen(QColor(0, 0, 0, kPenAlpha), kPenWidth);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  QPoint at(m_x, m_y);
  const int shadows = std::clamp(m_count - 1, 0, kShadowsMax);
  for (int i = 0; i < shadows; ++i) {
    painter->drawRect(QRect(at, QSize(kComputerSize, kComputerSize)));
    at += QPoint(kShadowStep, kShadowStep);
  }
  painter->restore();
  if (m_aerial) m_aerial->Draw(graphics);
  painter->save();
  painter->setPen(pen);
  painter->setBrush(Qt::white);
  const QRect front(at, QSize(kComputerSize, kComputerSize));
  painter->drawRect(front);
  if (m_count >= kCountShownFrom) {
    const int points = m_count >= kSmallCountFrom ? kSmallCountPoints : kCountPoints;
    painter->setFont(CGraphics::MakeFont(CGraphics::PointsToPixels(points), true));
    painter->setPen(Qt::black);
    const std::string text = m_count >= kDotsFrom ? "..." : std::to_string(m_count);
    painter->drawText(front.translated(0, kCountDrop), Qt::AlignCenter, QString::fromStdString(text));
  }
  painter->restore();
}
