// A list layout with the user's arrangement kept in the profile.
#include "views/ListCfg.h"

#include <cerrno>
#include <string>

#include "Common/Logging/Logging.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "ui/ErrorReport.h"

namespace {

constexpr int kErrorKeyNotOpened = 161;
constexpr int kErrorNoAppKey = 162;
constexpr int kNoStoredValue = -1;

std::string ColumnName(size_t column) { return std::to_string(column); }

int32_t ReadInt(const std::string& section, size_t column, int32_t defaultValue) {
  return static_cast<int>(platform::GetProfileInt(section.c_str(), ColumnName(column).c_str(), defaultValue));
}

// Directions 0 (the definition's "none given") read as ascending.
int32_t Direction(int32_t stored) { return stored == 0 ? kSortAscending : stored; }

// A display order must name every column exactly once.
bool IsPermutation(const std::vector<int32_t>& order) {
  std::vector<bool> seen(order.size(), false);
  for (int32_t c : order) {
    if (c < 0 || static_cast<size_t>(c) >= order.size() || seen[static_cast<size_t>(c)]) return false;
    seen[static_cast<size_t>(c)] = true;
  }
  return true;
}

// Sort keys: columns in range, none twice, and no key after the first empty one.
bool AreSortColumns(const std::vector<int32_t>& keys) {
  std::vector<bool> seen(keys.size(), false);
  bool ended = false;
  for (int32_t c : keys) {
    if (c == -1) {
      ended = true;
      continue;
    }
    if (ended || c < 0 || static_cast<size_t>(c) >= keys.size() || seen[static_cast<size_t>(c)]) return false;
    seen[static_cast<size_t>(c)] = true;
  }
  return true;
}

void LogUnfit(const std::string& view, const char* what) {
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp),
             "For the '%s' view, the stored %s does not fit the view data; the view data is used.\n", view.c_str(),
             what);
}

}  // namespace

CListCfg::~CListCfg() {
  if (m_Modified != 0) WriteUserData();
}

std::string CListCfg::AppRegistryKeyPath() {
  const std::string section = platform::ProfileKeyPath("x");
  if (section.empty()) return {};
  return section.substr(0, section.size() - 2);
}

int CListCfg::Load(const CResCont& resources, int resourceId) {
  if (CListDefCfg::Load(resources, resourceId) == 0) return 0;
  MakeUserArrays();
  return 1;
}

int CListCfg::LoadWithUserData(const CResCont& resources, int resourceId, int digitWidth) {
  if (Load(resources, resourceId) == 0) return 0;
  ScaleWidths(digitWidth);
  return LoadUserLayout();
}

int CListCfg::LoadWithUserDataFromText(const std::string& text, int resourceId, int digitWidth) {
  if (LoadText(text, resourceId) == 0) return 0;
  MakeUserArrays();
  ScaleWidths(digitWidth);
  return LoadUserLayout();
}

void CListCfg::MakeUserArrays() {
  const size_t count = static_cast<size_t>(m_ColumnCount);
  m_UserShown.assign(count, 1);
  m_UserOrder.assign(count, -1);
  m_UserWidths.assign(count, -1);
  m_UserSortCol.assign(count, -1);
  m_UserSortDir.assign(count, kSortAscending);
  m_Modified = 0;
  m_VersionMatches = 1;
  m_Deleted = 0;
}

void CListCfg::ResetUserToDefinition() {
  m_UserShown = m_Shown;
  m_UserOrder = m_nDisplayOrder;
  m_UserWidths = m_Widths;
  m_UserSortCol = m_nSortCol;
  m_UserSortDir.resize(m_SortDirections.size());
  for (size_t c = 0; c < m_SortDirections.size(); ++c) m_UserSortDir[c] = Direction(m_SortDirections[c]);
}

int CListCfg::LoadUserLayout() {
  if (CheckUserVersion()) {
    ReadUserData();
    return 1;
  }
  ResetUserToDefinition();
  const std::string appKey = AppRegistryKeyPath();
  if (appKey.empty()) {
    ReportAppError({kErrorNoAppKey});
    return 1;
  }
  platform::CRegistryKey key;
  if (!key.Open(platform::ERegHive::kCurrentUser, appKey, platform::ERegAccess::kAll)) {
    // A profile that does not exist yet holds no sections to delete.
    if (key.LastError() != ENOENT) ReportAppError({kErrorKeyNotOpened, nullptr, key.LastError()});
    m_Modified = 0;
    return 1;
  }
  DeleteUserData(&key);
  m_Modified = 0;
  if (m_Deleted != 0) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Deleted the configuration for the '%s' view.\n", m_ViewName.c_str());
  }
  return 1;
}

bool CListCfg::CheckUserVersion() {
  const int32_t stored = static_cast<int>(platform::GetProfileInt(InfoSection().c_str(), "ver", kNoStoredValue));
  m_VersionMatches = stored == m_Version ? 1 : 0;
  if (m_VersionMatches == 0) {
    if (stored == kNoStoredValue) {
      LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "For the '%s' view, there is no user data (or it has no version).\n",
                 m_ViewName.c_str());
    } else {
      LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "For the '%s' view, user data is v%d but view data is v%d.\n",
                 m_ViewName.c_str(), stored, m_Version);
    }
  }
  return m_VersionMatches != 0;
}

void CListCfg::ReadUserData() {
  const size_t count = static_cast<size_t>(m_ColumnCount);
  for (size_t c = 0; c < count; ++c) {
    m_UserShown[c] = ReadInt(ShowSection(), c, m_Shown[c]);
    m_UserOrder[c] = ReadInt(OrderSection(), c, m_nDisplayOrder[c]);
    m_UserWidths[c] = ReadInt(SizeSection(), c, m_Widths[c]);
    m_UserSortCol[c] = ReadInt(SortColumnSection(), c, m_nSortCol[c]);
    m_UserSortDir[c] = Direction(ReadInt(SortDirectionSection(), c, m_SortDirections[c]));
  }

  // Stored values come from an earlier run or from a hand-edited profile: each must fit this
  // definition, or the list would be laid out with columns that do not exist.
  if (!IsPermutation(m_UserOrder)) {
    LogUnfit(m_ViewName, "column order");
    m_UserOrder = m_nDisplayOrder;
  }
  if (!AreSortColumns(m_UserSortCol)) {
    LogUnfit(m_ViewName, "sort columns");
    m_UserSortCol = m_nSortCol;
  }
  for (size_t c = 0; c < count; ++c) {
    if (m_UserWidths[c] < 0 || m_UserWidths[c] > kMaxStoredWidth) {
      if (m_UserWidths[c] != m_Widths[c]) LogUnfit(m_ViewName, "column width");
      m_UserWidths[c] = m_Widths[c];
    }
    if (m_UserShown[c] != 0 && m_UserShown[c] != 1) {
      LogUnfit(m_ViewName, "shown flag");
      m_UserShown[c] = m_Shown[c];
    }
    if (m_UserSortDir[c] != kSortAscending && m_UserSortDir[c] != kSortDescending) {
      LogUnfit(m_ViewName, "sort direction");
      m_UserSortDir[c] = Direction(m_SortDirections[c]);
    }
  }
  m_Modified = 0;
}

int CListCfg::DeleteUserData(platform::CRegistryKey* key) {
  ResetUserToDefinition();
  if (key == nullptr) return 1;
  const std::string* sections[6] = {&InfoSection(),       &OrderSection(),         &SizeSection(),
                                    &SortColumnSection(), &SortDirectionSection(), &ShowSection()};
  bool allDone = true;
  for (size_t s = 0; s < 6; ++s) {
    if (key->DeleteSubkey(*sections[s])) {
      if (s > 0) m_Deleted = 1;
    } else if (key->LastError() != ENOENT) {
      allDone = false;
    }
  }
  return allDone ? 1 : 0;
}

void CListCfg::WriteUserData() {
  if (m_Modified == 0) return;
  if (m_Version != -1) platform::WriteProfileInt(InfoSection().c_str(), "ver", m_Version);
  const size_t count = static_cast<size_t>(m_ColumnCount);
  for (size_t c = 0; c < count; ++c) {
    const std::string name = ColumnName(c);
    platform::WriteProfileInt(OrderSection().c_str(), name.c_str(), m_UserOrder[c]);
    platform::WriteProfileInt(SizeSection().c_str(), name.c_str(), m_UserWidths[c]);
    platform::WriteProfileInt(SortColumnSection().c_str(), name.c_str(), m_UserSortCol[c]);
    platform::WriteProfileInt(SortDirectionSection().c_str(), name.c_str(), m_UserSortDir[c]);
    platform::WriteProfileInt(ShowSection().c_str(), name.c_str(), m_UserShown[c]);
  }
  m_Modified = 0;
}
