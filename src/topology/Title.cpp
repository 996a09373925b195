// The title of a node.
#include "topology/Title.h"

#include <QIcon>
#include <QPainter>

#include <algorithm>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "topology/Graphics.h"
#include "topology/TopCanvas.h"

namespace {
// Entries of the unit icon table that stand for a role the mode byte alone does not tell.
constexpr int kEntryBridgingClient = 11;
constexpr int kEntryMnatClient = 12;
constexpr int kEntryMnatRepeater = 13;
constexpr int kEntryUncommissioned = 14;
constexpr int kEntryBridge = 15;
constexpr int kSsidInfoLevel = 3;  // from this information level a unit reports its SSID
constexpr int kIconTop = 2;

// A style without an icon function yields a null icon, which Place and Draw take as no icon.
QIcon IconForMode(const CGraphics& graphics, uint8_t mode) {
  const CTopStyle& style = graphics.GetStyle();
  return style.m_IconForMode ? style.m_IconForMode(mode) : QIcon();
}
}  // namespace

void CTitle::SetUnit(const CAccessPoint& unit) {
  const bool train = unit.IsTrain();
  m_first.SetText(train ? unit.GetCarText() : unit.GetName());
  std::string second;
  if (const CHostIntf* first = unit.GetFirstInterface()) second = first->GetIp().ToString();
  // The line feed makes this a line of its own, which the label's measuring counts in its height.
  if (!train && unit.IsFirstHop() && unit.GetInfoLevel() >= kSsidInfoLevel) second += "\nSSID: " + unit.m_ssid;
  m_second.SetText(second);
  // A train unit leaves the role fields as they were, so a title that has only seen train units
  // keeps mode 0 and no flags.
  if (!train) {
    m_mode = unit.m_mode;
    m_client = unit.IsClientMode();
    m_mnat = unit.IsMnat();
    m_uncommissioned = unit.m_uncommissioned != 0;
    m_bridgeClass = unit.IsBridgeClass();
  }
}

void CTitle::Place(CGraphics& graphics, int x, int y) {
  m_x = x;
  m_y = y;
  const int icon = IconForMode(graphics, m_mode).isNull() ? 0 : kIconRoom;
  m_first.Place(graphics, static_cast<float>(x + icon), static_cast<float>(y));
  m_second.Place(graphics, static_cast<float>(x), static_cast<float>(y) + m_first.m_height);
  // Centre the two lines on each other.
  const float first = m_first.m_width + static_cast<float>(icon);
  const float second = m_second.m_width;
  if (first < second) {
    // Only the shorter line moves. A name of 60 plus 24 for the icon is 84; over an address of 120
    // it shifts by 18, so the name starts at x + 42.
    m_first.m_x += (second - first) / 2;
  } else {
    m_second.m_x += (first - second) / 2;
  }
  m_width = static_cast<int>(std::max(first, second));
  m_height = static_cast<int>(m_first.m_height + m_second.m_height);
}

// Later tests override earlier ones, so their order is the priority: an uncommissioned unit gets
// its entry whatever its mode, provided the style has automatic commissioning on.
int CTitle::GetReplacementEntry(const CGraphics& graphics) const {
  int entry = -1;
  if (m_mode == kModeClient && m_client) entry = m_mnat ? kEntryMnatClient : kEntryBridgingClient;
  if (m_mode == kModeRepeater && !m_mnat && m_bridgeClass) entry = kEntryBridge;
  if (m_mode == kModeRepeater && m_mnat) entry = kEntryMnatRepeater;
  if (graphics.GetStyle().m_AutoCommissioning && m_uncommissioned) entry = kEntryUncommissioned;
  return entry;
}

QIcon CTitle::ChooseIcon(const CGraphics& graphics) const {
  const int entry = GetReplacementEntry(graphics);
  const CTopStyle& style = graphics.GetStyle();
  // Without a lookup function for entries the mode's own icon is used, even if a replacement
  // applies.
  if (entry >= 0 && style.m_IconByEntry) return style.m_IconByEntry(entry);
  return IconForMode(graphics, m_mode);
}

void CTitle::Draw(CGraphics& graphics) const {
  QPainter* painter = graphics.GetPainter();
  if (painter == nullptr) return;
  const QIcon icon = ChooseIcon(graphics);
  if (!icon.isNull()) {
    // Measured from the name's position, so the icon moves along when Place centres the name. It
    // takes 16 of the 24 pixels of room and ends where the name begins.
    const QRect place(static_cast<int>(m_first.m_x) - kIconSize, m_y + kIconTop, kIconSize, kIconSize);
    painter->drawPixmap(place, icon.pixmap(kIconSize, kIconSize));
  }
  m_first.Draw(graphics);
  m_second.Draw(graphics);
}
