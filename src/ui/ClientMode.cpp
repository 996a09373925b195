// The client mode.
#include "ui/ClientMode.h"

#include "ui/ResCont.h"

namespace {

// One table ties each marker resource to its mode and is searched both ways, from the library's
// resources to a mode and from a mode back to its resource.
struct CMarker {
  int m_Resource;
  int m_Mode;
};
// In probing order.
constexpr CMarker kMarkers[] = {{127, kClientModeMorwen}, {133, kClientModeVardent}, {138, kClientModeTrain}};

}  // namespace

int FindClientMode(const CResCont& resources) {
  int mode = kClientModeNone;
  for (const CMarker& marker : kMarkers) {
    // No break here, so row order is precedence: with 127 and 138 both present, Morwen is set
    // first and Train then replaces it.
    if (resources.HasHtml(marker.m_Resource)) mode = marker.m_Mode;
  }
  return mode;
}

int ClientModeResource(int mode) {
  for (const CMarker& marker : kMarkers) {
    if (marker.m_Mode == mode) return marker.m_Resource;
  }
  // kClientModeNone has no row, so it ends here like an unknown value.
  return 0;
}

const char* GetClientModeName(int mode) {
  switch (mode) {
    case kClientModeVardent: return "Vardent";
    case kClientModeTrain: return "Train";
    case kClientModeMorwen: return "Morwen";
    default: return "invalid";
  }
}
