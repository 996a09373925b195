// One list layout: its definition from the resource library and the user's own arrangement of it
// (shown columns, order, widths, sort keys and directions), kept in the per-user profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "views/ListDefCfg.h"

namespace platform {
class CRegistryKey;
}

// Sort directions of the user layout.
enum ESortDirection : int32_t { kSortAscending = 1, kSortDescending = 2 };

class CListCfg : public CListDefCfg {
 public:
  // Stored widths beyond this are not a width any screen shows: the definition's is used instead.
  static constexpr int32_t kMaxStoredWidth = 10000;

  CListCfg() = default;
  // Writes the user layout when it was changed.
  ~CListCfg() override;

  int Load(const CResCont& resources, int resourceId) override;
  // The definition, its widths in pixels of a font whose digits are `digitWidth` pixels wide, then
  // the user layout from the profile (stored widths are pixels already); 0 only when the definition
  // fails.
  int LoadWithUserData(const CResCont& resources, int resourceId, int digitWidth = kLayoutDigitWidth);
  // The same from a layout text (as the resource of the id would give it).
  int LoadWithUserDataFromText(const std::string& text, int resourceId, int digitWidth = kLayoutDigitWidth);

  // Reads the stored "ver" and compares it with the definition's; logs a mismatch.
  bool CheckUserVersion();
  // Reads the user layout from the profile; values that do not fit the definition fall back to it.
  void ReadUserData();
  // Sets the user layout to the definition's; with a key (the application's profile key, opened for
  // all access) also deletes the six sections. 1 when every deletion succeeded or found nothing.
  int DeleteUserData(platform::CRegistryKey* key);
  // Writes the user layout when it was changed, and clears the change.
  void WriteUserData();

  // The user layout; the lists change it in place.
  std::vector<int32_t>& UserShown() { return m_UserShown; }
  std::vector<int32_t>& UserOrder() { return m_UserOrder; }
  std::vector<int32_t>& UserWidths() { return m_UserWidths; }
  std::vector<int32_t>& UserSortColumns() { return m_UserSortCol; }
  std::vector<int32_t>& UserSortDirections() { return m_UserSortDir; }
  const std::vector<int32_t>& UserShown() const { return m_UserShown; }
  const std::vector<int32_t>& UserOrder() const { return m_UserOrder; }
  const std::vector<int32_t>& UserWidths() const { return m_UserWidths; }
  const std::vector<int32_t>& UserSortColumns() const { return m_UserSortCol; }
  const std::vector<int32_t>& UserSortDirections() const { return m_UserSortDir; }

  bool IsModified() const { return m_Modified != 0; }
  void SetModified() { m_Modified = 1; }
  bool VersionMatches() const { return m_VersionMatches != 0; }
  bool WasDeleted() const { return m_Deleted != 0; }

  // "Software\<company>\<program>", the profile's own key; empty while the profile has no key.
  static std::string AppRegistryKeyPath();

 private:
  void MakeUserArrays();
  void ResetUserToDefinition();
  int LoadUserLayout();

  std::vector<int32_t> m_UserShown;
  std::vector<int32_t> m_UserOrder;
  std::vector<int32_t> m_UserWidths;
  std::vector<int32_t> m_UserSortCol;
  std::vector<int32_t> m_UserSortDir;
  int32_t m_Modified = 0;
  int32_t m_VersionMatches = 1;
  int32_t m_Deleted = 0;
};
