// One unit in the topology drawing.
#include "topology/Node.h"

#include <QPainter>

#include <algorithm>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/ScanTable.h"
#include "model/HostIntf.h"
#include "topology/Graphics.h"
#include "topology/Route.h"
#include "topology/ShapeSizes.h"

namespace {
// Keeps one node in step with its unit, links it to other nodes and places and paints its parts.
// Update copies hop count, master address and computers from the unit; ResetLinks and then
// FindParent rebuild the links, on which levels and descendant counts rest. Place sets positions
// and sizes that drawing, hit tests and repaints read. Links follow what units report and may form
// loops, so the walks along them remember the nodes they have passed.
constexpr uint8_t kStatusAttached = 0x04;  // a wired device is attached to the unit
constexpr int kConnectedExtra = 6;         // room below a connected unit for its ring
constexpr int kUnconnectedExtra = 2;
constexpr int kRepaintMargin = 2;
constexpr int kWireRun = 20;               // the attached computer's wire leaves the radio this far
constexpr int kBarAbove = 10;
constexpr int kBarBelow = 25;

CMacAddr FirstMacOf(const CAccessPoint* unit) {
  const CHostIntf* first = unit != nullptr ? unit->GetFirstInterface() : nullptr;
  return first != nullptr ? first->GetMac() : CMacAddr();
}
}  // namespace

CNode::CNode(CAccessPoint* unit) : m_unit(unit), m_radio(unit, this) {
  ResetLinks();
  m_hops = kNodeHopsUnknown;
  Update();
  // A unit that reports the same values the node starts with would show no difference in Update,
  // so a new node is marked as changed here.
  m_changed = true;
  if (m_unit != nullptr) m_title.SetUnit(*m_unit);
  SetSelected(false);
}

CNode::~CNode() = default;

bool CNode::Update() {
  // The flag stays set over further updates until Place clears it, so a change is not lost if the
  // layout comes later.
  if (m_unit == nullptr) return m_changed;
  const uint8_t hops = m_unit->GetHopCount();
  // Compared with the count as reported, not with m_hops: a reported 0 is stored as 1 there and
  // would look like a change, and log the warning, on each update.
  if (hops != m_reportedHops || m_unit->m_masterMac != m_parentMac) {
    m_changed = true;
    m_reportedHops = hops;
    m_hops = hops;
    m_parentMac = m_unit->m_masterMac;
    if (m_hops == 0) {
      LOG_PRINTF(LogFlags(kLogWarn, kAreaTopview), "Warning: invalid hop count (0) for %s.",
                 m_unit->GetDisplayName().c_str());
      m_hops = 1;
    }
    m_level = m_hops - 1u;
  }
  // Train units stop here, so they never get computers behind them.
  if (m_unit->IsTrain()) return m_changed;

  // Bridges are taken off the associations: 5 with 2 bridges leaves 3 clients. A result of 0 or
  // less removes the computer.
  const int clients = static_cast<int>(m_unit->m_associations) - static_cast<int>(m_unit->m_bridges);
  if (clients > 0 && !m_clients) m_clients = std::make_unique<CPC>(true);
  if (clients <= 0) m_clients.reset();
  if (m_clients) m_clients->m_count = clients;

  const bool attached = (m_unit->m_status & kStatusAttached) != 0 && !m_unit->IsFirstHop();
  if (attached && !m_attached) m_attached = std::make_unique<CPC>(false);
  if (!attached) m_attached.reset();
  return m_changed;
}

void CNode::UpdateTitle() {
  if (m_unit != nullptr) m_title.SetUnit(*m_unit);
}

// Must run before FindParent in each new layout, since FindParent adds to the parent's child count
// and leaves m_parent as it was when it finds none. Hop count and level are kept.
void CNode::ResetLinks() {
  m_workX = 0;
  m_descendants = 0;
  m_childCount = 0;
  m_parent = nullptr;
  m_tie = nullptr;
  m_parentFound = false;
  m_pairSide = kPairSideUnset;
}

const CNode* CNode::LookUpParent(const CNodeMap& nodes) const {
  if (m_unit == nullptr || m_unit->m_masterMac.IsZero()) return nullptr;
  for (const auto& [unit, node] : nodes) {
    // FirstMacOf gives a default address for a unit without interfaces; the second test keeps such
    // a unit from being taken as a match.
    if (FirstMacOf(unit) == m_unit->m_masterMac && unit->GetFirstInterface() != nullptr) return node.get();
  }
  return nullptr;
}

// Follows master addresses rather than m_parent, which other nodes may not have set yet. If A
// names B and B names A, the walk from B reaches A and returns true. The set ends the walk in a
// loop that does not contain this node.
bool CNode::IsOwnAncestor(const CNode* parent, const CNodeMap& nodes) const {
  std::unordered_set<const CNode*> passed;
  for (const CNode* up = parent; up != nullptr && passed.insert(up).second; up = up->LookUpParent(nodes)) {
    if (up == this) return true;
  }
  return false;
}

void CNode::FindParent(const CNodeMap& nodes) {
  if (m_unit == nullptr) return;
  if (m_unit->IsTrain()) {
    const bool linked = m_unit->IsLinked();
    for (const auto& [unit, node] : nodes) {
      if (node.get() == this) continue;
      if (linked && m_unit->m_masterMac == FirstMacOf(unit)) m_parent = node.get();
      // Only train units have cars; a PC shown beside them is nobody's partner.
      if (unit->IsTrain() && unit->m_carNumber == m_unit->m_carNumber) m_tie = node.get();
    }
  } else if (m_unit->IsLinked() && m_unit->GetInterfaceCount() > 0) {
    CNode* parent = const_cast<CNode*>(LookUpParent(nodes));
    if (parent != nullptr && parent != this) {
      m_parent = parent;
      ++parent->m_childCount;
      // Units that name each other as master would raise each other's hop count at every
      // layout; inside such a loop the counts stay as the units reported them.
      if (m_unit->m_mode == kModeClient && parent->m_unit != nullptr && !IsOwnAncestor(parent, nodes)) {
        // Written to the unit, not to m_hops: with a parent at 2 the unit gets 3, and the node
        // takes it over at its next Update.
        m_unit->SetHopCount(static_cast<uint8_t>(parent->m_unit->GetHopCount() + 1));
      }
    }
  }
  m_parentFound = true;
}

bool CNode::HasConnector() const {
  // A train unit gets a line only to a parent with a smaller hop count; other units get one to
  // whatever parent was found.
  return m_parent != nullptr && m_unit != nullptr && (!m_unit->IsTrain() || IsDeeperThanParent());
}

void CNode::AddRoutes(CRouteMap& routes, const CNodeMap& nodes) {
  if (m_unit == nullptr) return;
  for (const CRefPtr<CScanEntry>& entry : m_unit->m_scanTable.GetEntryRefs()) {
    if (!entry->IsAlternatePath()) continue;
    const CMacAddr bssid(entry->GetRecord().data() + kScanBssidOffset);
    for (const auto& [unit, node] : nodes) {
      const auto& intfs = unit->GetInterfaces();
      const bool owns = std::any_of(intfs.begin(), intfs.end(),
                                    [&](const CHostIntf* intf) { return intf != nullptr && intf->GetMac() == bssid; });
      if (owns) {
        routes.emplace(this, std::make_unique<CRoute>(this, node.get(), entry.get()));
        // One route per scan entry is enough, even if a further unit had the same address.
        break;
      }
    }
  }
}

void CNode::SetSelected(bool selected) {
  m_selected = selected;
  m_radio.m_selected = selected;
}

void CNode::SetLevel(unsigned level) {
  std::unordered_set<const CNode*> visited;
  SetLevelOnce(level, visited);
}

// Each node takes a level at most once per change, so ties and parents that point at each other
// in a loop end the propagation.
void CNode::SetLevelOnce(unsigned level, std::unordered_set<const CNode*>& visited) {
  if (level == m_level || !visited.insert(this).second) return;
  m_level = level;
  // The tie and the parent decide for themselves whether to follow, by how they are linked to this
  // node.
  if (m_tie != nullptr) m_tie->PropagateLevel(this, visited);
  if (m_parent != nullptr && !IsDeeperThanParent()) m_parent->PropagateLevel(this, visited);
}

// Here `other` is the node that has just moved. If it is at level 2, a node hanging below it goes
// to 3 and a node tied to it goes to 2; without such a link nothing happens.
void CNode::PropagateLevel(CNode* other, std::unordered_set<const CNode*>& visited) {
  if (other == this || other == nullptr) return;
  if (other == m_parent && IsDeeperThanParent()) {
    SetLevelOnce(other->m_level + 1, visited);
  } else if (other == m_tie) {
    SetLevelOnce(other->m_level, visited);
  }
}

// Needs the parents of all nodes to be found first. In a chain A, B, C with C on top, the call on
// A adds 1 to B and to C. Starting the set with this node keeps a loop from counting it as its own
// descendant.
void CNode::CountDescendants() {
  std::unordered_set<const CNode*> passed{this};
  for (CNode* up = m_parent; up != nullptr && passed.insert(up).second; up = up->m_parent) {
    ++up->m_descendants;
    if (m_unit == nullptr || m_unit->IsTrain()) break;
  }
}

void CNode::Place(CGraphics* graphics, int x, int y) {
  CGraphics measuring(nullptr);
  CGraphics& g = graphics != nullptr ? *graphics : measuring;
  m_x = x;
  m_y = y;
  m_title.Place(g, x, y);
  const int radioX = x + m_title.m_width + kSpacing;
  m_radio.Place(g, radioX, y);
  const int xr = radioX + kRadioSize + kComputerSize;
  // Integer division: 2 * 20 / 3 is 13 pixels right of xr.
  if (m_clients) m_clients->Place(g, xr + 2 * kComputerSize / 3, y);
  if (m_attached) {
    if (m_clients) {
      // With clients present the attached computer moves down to y + 34, clear of the clients'
      // square at y; alone it sits at y + 20.
      m_attached->Place(g, xr + kComputerSize / 2, y + kRadioSize - kComputerSize / 3);
    } else {
      m_attached->Place(g, xr + 2 * kComputerSize / 3, y + kRadioSize - kComputerSize);
    }
  }
  // A title 100 wide gives 100 + 8 + 40 + 20 = 168, and each computer shown adds 40.
  m_width = m_title.m_width + kSpacing + kRadioSize + kComputerSize + (m_clients ? 2 * kComputerSize : 0) +
            (m_attached ? 2 * kComputerSize : 0);
  const bool connected = m_unit != nullptr && m_unit->IsConnected();
  m_height = kRadioSize + (connected ? kConnectedExtra : kUnconnectedExtra);
  m_changed = false;
}

QRect CNode::GetRepaintRect() const {
  // Reaches 8 pixels above the node but not past the layout's top edge, before the margin is
  // added: m_y of 3 gives 0, then -2.
  const QRect rect(QPoint(m_x, std::max(0, m_y - kSpacing)), QPoint(m_x + m_width, m_y + m_height));
  return rect.adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin);
}

void CNode::Invalidate(CGraphics& graphics) { graphics.InvalidateLayoutRect(GetRepaintRect()); }

void CNode::DrawRing(CGraphics& graphics, bool on) const { m_radio.DrawActivity(graphics, on); }

void CNode::Draw(CGraphics& graphics) {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  m_title.Draw(graphics);
  m_radio.Draw(graphics);
  if (m_clients) {
    m_clients->Draw(graphics);
    painter->save();
    painter->setPen(QPen(Qt::red, 1, Qt::DotLine));
    painter->drawLine(m_radio.m_right, QPoint(m_clients->GetLeftX(), m_clients->GetMiddleY()));
    painter->restore();
  }
  if (m_attached) {
    m_attached->Draw(graphics);
    const QPoint tie = m_radio.m_right;
    const int barX = tie.x() + kWireRun;
    // The bar grows from 25 to 31 pixels when clients push the attached computer down.
    const int below = kBarBelow + (m_clients ? kComputerSize / 3 : 0);
    painter->save();
    painter->setPen(QPen(Qt::black, 1));
    painter->drawLine(tie, QPoint(barX, tie.y()));
    painter->drawLine(QPoint(barX, tie.y() - kBarAbove), QPoint(barX, tie.y() + below));
    painter->drawLine(QPoint(barX, m_attached->GetMiddleY()), QPoint(m_attached->GetLeftX(), m_attached->GetMiddleY()));
    painter->restore();
  }
  if (m_unit != nullptr && m_unit->IsConnected()) DrawRing(graphics, m_activity);
}

void CNode::ToggleActivity(CGraphics& graphics) {
  const bool connected = m_unit != nullptr && m_unit->IsConnected();
  if (!connected && m_activity) {
    DrawRing(graphics, false);
    m_activity = false;
  } else if (connected) {
    m_activity = !m_activity;
    DrawRing(graphics, m_activity);
  }
  Invalidate(graphics);
}

void CNode::DrawOverlay(CGraphics& graphics) {}

// The point must be in layout coordinates, like the node's position, so window points go through
// ClientToLayout first.
bool CNode::HitTest(CGraphics& graphics, const QPoint& point) { return GetHitRect().contains(point); }

void CNode::OnRefreshTimer(CGraphics& graphics) {
  const bool connected = m_unit != nullptr && m_unit->IsConnected();
  // The second test allows one more tick after the connection ends: it turns the ring off and
  // repaints, and later ticks do nothing.
  if (connected || m_activity) {
    m_activity = !m_activity;
    Invalidate(graphics);
  }
}
