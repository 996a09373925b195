// The backbone line of the network drawing.
#include "topology/Backbone.h"

#include <QPainter>

#include "model/AccessPoint.h"
#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/ShapeSizes.h"
#include "topology/TopLevels.h"

namespace {
constexpr int kHostSpacing = 70;   // one host square every this many pixels along the backbone
constexpr int kHostTop = 5;
constexpr int kBackboneWidth = 2;
constexpr int kWiredInfoLevel = 2;  // units reporting no more than this are on the wire
constexpr uint8_t kStatusAttached = 0x04;
}  // namespace

void CBackbone::Place(CGraphics& graphics, int x, int y) {
  m_x = x;
  m_y = y;
  m_right = m_layout != nullptr ? m_layout->GetWidth() : 0;
}

void CBackbone::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(Qt::NoBrush);
  if (m_layout != nullptr && !m_layout->GetLevels().empty()) {
    for (const CNode* node : m_layout->GetLevels()[0]) {
      const CAccessPoint* unit = node->GetUnit();
      if (unit == nullptr) continue;
      if (unit->GetInfoLevel() <= kWiredInfoLevel || (unit->m_status & kStatusAttached) != 0) {
        const QPoint top = node->GetRadio().m_top;
        painter->drawLine(top, QPoint(top.x(), m_y));
      }
    }
  }
  for (int x = kHostSpacing; x < m_right - kHostSpacing; x += kHostSpacing) {
    painter->drawRect(QRect(x - kComputerSize / 2, kHostTop, kComputerSize, kComputerSize));
    painter->drawLine(QPoint(x, kComputerSize + kHostTop), QPoint(x, m_y));
  }
  painter->setPen(QPen(Qt::black, kBackboneWidth));
  painter->drawLine(QPoint(m_x, m_y), QPoint(m_right, m_y));
  painter->restore();
}
