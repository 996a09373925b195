// The line from a node to its parent.
#include "topology/Connector.h"

#include <QPainter>

#include "model/AccessPoint.h"
#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/ShapeSizes.h"
#include "topology/TopCanvas.h"

namespace {
// A signal of -127 dBm gives no width; every 30 dB above it one pixel more.
constexpr float kSignalFloor = 127.0f;
constexpr float kSignalPerPixel = 30.0f;
}  // namespace

void CConnector::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr || m_child == nullptr || m_parent == nullptr) return;
  const float width = (static_cast<float>(m_child->GetUnit()->GetRssiDbm()) + kSignalFloor) / kSignalPerPixel;
  QPen pen(ArgbColour(graphics.GetStyle().m_LinkColour), width, Qt::DotLine);
  painter->save();
  painter->setPen(pen);
  painter->drawLine(m_child->GetRadio().m_top, m_parent->GetRadio().m_bottom);
  painter->restore();
}
