// The unit icons.
#include "ui/Images.h"

#include "ui/ResCont.h"

namespace {

// Entries 10 and 11 share one icon.
constexpr std::array<int, CImages::kEntryCount> kIconIds = {113, 118, 119, 120, 123, 121, 191, 192, 193,
                                                           194, 195, 195, 196, 197, 252, 259, 260};
// The radio modes of the info message that have their own icon, for entries 1 to 5.
constexpr std::array<uint8_t, 5> kModes = {2, 6, 5, 7, 1};

}  // namespace

CImages::CImages(const CResCont& resources) {
  m_List.reserve(kEntryCount);
  for (size_t n = 0; n < kIconIds.size(); ++n) {
    m_Entries[n].m_Icon = resources.LoadIcon(kIconIds[n]);
    m_List.append(m_Entries[n].m_Icon);
    m_Entries[n].m_Index = static_cast<int>(m_List.size()) - 1;
  }
}

const std::array<int, CImages::kEntryCount>& CImages::EntryIconIds() { return kIconIds; }

int CImages::EntryForMode(uint8_t mode) {
  for (size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == mode) return static_cast<int>(i) + 1;
  }
  return -1;
}

QIcon CImages::GetIconForType(uint8_t mode) const {
  const int entry = EntryForMode(mode);
  return entry < 0 ? QIcon() : m_Entries[static_cast<size_t>(entry)].m_Icon;
}

int CImages::GetIconForTypeOrDefault(uint8_t mode) const {
  const int entry = EntryForMode(mode);
  return m_Entries[static_cast<size_t>(entry < 0 ? 0 : entry)].m_Index;
}
