// The radio symbol of a node.
#include "topology/AP.h"

#include <QPainter>

#include <algorithm>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/ShapeSizes.h"
#include "topology/TopCanvas.h"

namespace {
constexpr int kOutlineWidth = 4;
constexpr int kUtilityOutlineWidth = 3;
constexpr QRgb kThisComputerFill = 0xFF00CED1;  // dark turquoise
constexpr int kOpaque = 255;
constexpr int kPathModeSelected = 3;
}  // namespace

int CAP::AlphaForMisses(int misses, int lostThreshold) {
  if (misses > lostThreshold) return -1;
  return std::max(0, kOpaque - misses * kOpaque / (lostThreshold + 1));
}

void CAP::Place(CGraphics& graphics, int x, int y) {
  m_x = x;
  m_y = y;
  m_top = CTie(x + kRadioSize / 2, y);
  m_bottom = CTie(x + kRadioSize / 2, y + kRadioSize);
  m_right = CTie(x + kRadioSize, y + kRadioSize / 2);
  if (m_node != nullptr && m_node->m_pairSide == 0) {
    m_aerial.Place(x + kRadioSize, y + kRadioSize / 2, 1);
  } else {
    m_aerial.Place(x, y + kRadioSize / 2, -1);
  }
}

void CAP::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr || m_unit == nullptr) return;
  const CTopStyle& style = graphics.GetStyle();
  const int misses = m_unit->GetMissCount();
  const int alpha = AlphaForMisses(misses, style.m_LostThreshold);
  // Developer output: how faded the unit is drawn.
  LOG_PRINTF(LogFlags(kLogVloud, kAreaTopview), "%s failed respond (miss #%i), Color(%d, 0, 0, 0).\n",
             m_unit->GetDisplayName().c_str(), misses, alpha);
  if (alpha < 0) return;
  QColor colour(0, 0, 0, alpha);
  if (m_selected) {
    colour = ArgbColour(style.m_PathMode == kPathModeSelected ? style.m_PathColour : style.m_SelectionColour);
    colour.setAlpha(alpha);
  }
  const QRect square(m_x, m_y, kRadioSize, kRadioSize);
  painter->save();
  if (m_unit->IsUtility()) {
    painter->setPen(QPen(colour, kUtilityOutlineWidth));
    painter->setBrush(m_unit->IsLocalInterface() ? QBrush(QColor::fromRgba(kThisComputerFill)) : QBrush(Qt::NoBrush));
    painter->drawRect(square);
    painter->restore();
    return;
  }
  painter->setPen(QPen(colour, kOutlineWidth));
  painter->setBrush(Qt::NoBrush);
  painter->drawEllipse(square);
  painter->restore();
  m_aerial.Draw(graphics);
}

void CAP::DrawActivity(CGraphics& graphics, bool on) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  painter->save();
  QPen pen(on ? ArgbColour(graphics.GetStyle().m_ActivityColour) : QColor(Qt::white), kRingWidth);
  pen.setStyle(on ? Qt::DashLine : Qt::SolidLine);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawEllipse(QRect(m_x - kRingMargin, m_y - kRingMargin, kRadioSize + 2 * kRingMargin,
                             kRadioSize + 2 * kRingMargin));
  painter->restore();
}

bool CAP::HitTest(const QPoint& point) const {
  return QRect(m_x, m_y, kRadioSize, kRadioSize).contains(point);
}
