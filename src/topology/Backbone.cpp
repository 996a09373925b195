// The backbone line of the network drawing.
#include "topology/Backbone.h"

#include <QFont>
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
constexpr int kScreenInset = 3;    // a host's screen inside its frame
constexpr int kScreenBottom = 7;   // room under the screen for the keyboard edge
constexpr int kKeyboardRise = 3;
const QColor kScreenColour(0xB0, 0xC8, 0xE0);
constexpr const char* kCaption = "Wired network";
constexpr const char* kCaptionFace = "Arial";
constexpr int kCaptionPixels = 11;
constexpr int kCaptionGap = 3;
constexpr int kCaptionLeft = 4;
const QColor kCaptionColour(0x60, 0x60, 0x60);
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
  // The hosts of the wired network: each a small computer (a screen in its frame and a keyboard
  // edge), so that the row reads as the LAN the units hang from, not as empty boxes.
  for (int x = kHostSpacing; x < m_right - kHostSpacing; x += kHostSpacing) {
    const QRect frame(x - kComputerSize / 2, kHostTop, kComputerSize, kComputerSize);
    painter->setBrush(Qt::white);
    painter->drawRect(frame);
    painter->fillRect(frame.adjusted(kScreenInset, kScreenInset, -kScreenInset + 1, -kScreenBottom), kScreenColour);
    painter->drawLine(QPoint(frame.left() + kScreenInset, frame.bottom() - kKeyboardRise),
                      QPoint(frame.right() - kScreenInset, frame.bottom() - kKeyboardRise));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(QPoint(x, kComputerSize + kHostTop), QPoint(x, m_y));
  }
  painter->setPen(QPen(Qt::black, kBackboneWidth));
  painter->drawLine(QPoint(m_x, m_y), QPoint(m_right, m_y));
  // Its name under its left end.
  QFont font(kCaptionFace);
  font.setPixelSize(kCaptionPixels);
  painter->setFont(font);
  painter->setPen(kCaptionColour);
  painter->drawText(QPoint(m_x + kCaptionLeft, m_y + kCaptionPixels + kCaptionGap), kCaption);
  painter->restore();
}
