// A radio path from a unit's scan list.
#include "topology/Route.h"

#include <QPainter>

#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/ShapeSizes.h"
#include "topology/TopCanvas.h"

namespace {
// Draws a dotted line from the top of one node's radio to the bottom of the other's, with the
// signal read once at construction.
constexpr float kSignalFloor = 127.0f;
constexpr float kSignalPerPixel = 30.0f;
}  // namespace

CRoute::CRoute(CNode* node, CNode* peer, CScanEntry* entry)
    : m_node(node), m_peer(peer), m_entry(entry), m_signal(entry != nullptr ? entry->GetRssi() : 0) {}

void CRoute::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr || m_node == nullptr || m_peer == nullptr) return;
  // Stronger signals give wider lines: -67 gives 60 / 30 = 2 pixels, and -37 gives 3.
  const float width = (static_cast<float>(m_signal) + kSignalFloor) / kSignalPerPixel;
  painter->save();
  painter->setPen(QPen(ArgbColour(graphics.GetStyle().m_PathColour), width, Qt::DotLine));
  painter->drawLine(m_node->GetRadio().m_top, m_peer->GetRadio().m_bottom);
  painter->restore();
}
