// The detection pass, the classes and events of detected entries, and the whitelist.
#include "foreignap/ForeignApEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "Common/Base/CrtFile.h"
#include "Common/Logging/Logging.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlWellFormed.h"
#include "model/AccessPoint.h"
#include "model/RefCounter.h"
#include "model/ScanEntry.h"
#include "model/UnitText.h"

namespace {

// Merges the scan tables of the selected units into one row per BSSID, keeps a detected entry for
// each, and ties those entries to a whitelist held in an XML file. SelectScanningUnits fills the
// unit and MAC lists that RequestScans, RunDetection and ClassifyEntry work from, so it comes
// first. A pass overwrites the state byte of the entries it hears, so LinkWhitelist has to follow
// it to set their whitelisted marks again. Detected and whitelist entries are owned here, and the
// links between them are plain pointers.
constexpr int kXmlWriter = 1;  // the tree writer's XML kind
constexpr const char* kWhitelistRoot = "WhiteList";
constexpr uint8_t kModeMasterByte = 6;

// A reading of 0 means none, which loses to any reading.
int MergeRssi(const CScanEntry& row) {
  const int rssi = row.GetRssi();
  return rssi == 0 ? kNoRssi : rssi;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string WhitelistReadProblem(EWhitelistRead result) {
  switch (result) {
    case EWhitelistRead::kRead:
      return std::string();
    case EWhitelistRead::kMissing:
      return "the file is missing or empty";
    case EWhitelistRead::kUnreadable:
      return "the file cannot be read or is not a whole XML document";
    case EWhitelistRead::kOtherKind:
      return std::string("the file is not a whitelist (its root element is not \"") + kWhitelistRoot + "\")";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // point out an enumerator left unhandled.
  return std::string();
}

SPopupDecision DecidePopup(uint8_t options, bool foreign, bool units, bool boxOpen) {
  SPopupDecision decision;
  // The general switch must be on, and a kind that was found must have its own bit: with only the
  // units bit set, a pass that found just foreign entries opens no box.
  const bool wanted = (options & kForApPopupsEnabled) != 0 &&
                      ((foreign && (options & kForApPopupForeign) != 0) || (units && (options & kForApPopupUnits) != 0));
  decision.m_ShowBox = wanted && !boxOpen;
  return decision;
}

// ---- detection ------------------------------------------------------------------------------------

int CForeignApEngine::SelectScanningUnits() {
  const std::vector<CAccessPoint*> units = m_Host.DocumentUnits();
  m_AllUnits = RefsOf(units);
  m_AllMacs.clear();
  m_Scanning.clear();
  for (CAccessPoint* unit : units) {
    // A null unit still gets a zero MAC, because ClassifyEntry reads m_AllMacs at the index of
    // m_AllUnits.
    m_AllMacs.push_back(unit != nullptr ? m_Host.UnitMac(*unit) : CMacAddr());
    if (unit == nullptr) continue;
    const bool master = (m_Options.m_Options & kForApMastersScan) != 0 && unit->m_mode == kModeMasterByte;
    const bool radio = (m_Options.m_Options & kForApRadiosScan) != 0 && CHost::IsRadio(unit);
    // One test for both reasons, so a unit that qualifies as master and as radio is still added
    // once.
    if (master || radio) m_Scanning.emplace_back(unit);
  }
  return static_cast<int>(m_Scanning.size());
}

// The three lists go together, since m_AllUnits and m_AllMacs are read by a shared index. A pass
// run before the next selection merges no rows and returns 0.
void CForeignApEngine::ForgetUnits() {
  m_AllUnits.clear();
  m_AllMacs.clear();
  m_Scanning.clear();
}

int CForeignApEngine::RequestScans() {
  for (CAccessPoint* unit : ScanningUnits()) {
    if (unit->SupportsMsgType(kScanListRequest)) m_Host.RequestScanList(*unit);
  }
  // Counts the selected handles, so a unit whose record has gone since the selection is included
  // although it was not asked.
  return static_cast<int>(m_Scanning.size());
}

CfAPentry* CForeignApEngine::FindDetected(const CMacAddr& bssid) const {
  for (const auto& entry : m_Detected) {
    if (entry->m_Bssid == bssid) return entry.get();
  }
  return nullptr;
}

int CForeignApEngine::ClassifyEntry(CfAPentry& entry) {
  uint8_t cls = kClassForeign;
  for (size_t i = 0; i < m_AllUnits.size(); ++i) {
    // A unit without a MAC has zero here; without the IsZero test it would match an entry whose
    // BSSID is zero.
    if (m_AllUnits[i].Get() != nullptr && !m_AllMacs[i].IsZero() && m_AllMacs[i] == entry.m_Bssid) {
      cls = kClassUnit;
      entry.m_DocUnit = m_AllUnits[i];
      break;
    }
  }
  // The whole state byte: the whitelisted mark waits for the next link.
  entry.m_State = cls;
  return cls;
}

// Does not look for an existing entry of the same BSSID; RunDetection calls FindDetected first.
// The class is set before logging because it decides the event.
int CForeignApEngine::AddForeignAp(const CScanEntry& row, int64_t scanTime) {
  m_Detected.push_back(std::make_unique<CfAPentry>(row, scanTime));
  CfAPentry& entry = *m_Detected.back();
  const int cls = ClassifyEntry(entry);
  m_Host.LogEvent(cls == kClassUnit ? kEvNewUnit : kEvNewForeign, entry);
  return cls;
}

int CForeignApEngine::RunDetection() {
  m_LastPass = m_Host.Now();
  // The ages shown count to this pass: every entry's last sighting is taken anew on the wall clock
  // as it is set now, those not heard in this pass too, so that a change of the wall clock since
  // the last pass moves both ends of every age alike.
  for (const auto& entry : m_Detected) entry->m_LastDetected = entry->LastHeardSeconds();
  // The pass keeps a reference to every row it merges: the rows stay whole for the pass whatever
  // the tables do.
  std::vector<CRefPtr<CScanEntry>> merged;
  for (CAccessPoint* unit : ScanningUnits()) {
    for (CRefPtr<CScanEntry>& row : unit->m_scanTable.GetEntryRefs()) {
      auto same = std::find_if(merged.begin(), merged.end(),
                               [&row](const CRefPtr<CScanEntry>& m) { return m->GetMac() == row->GetMac(); });
      // The strongest reading of a BSSID wins: after a row at -70, one at -55 replaces it, while
      // another at -70 does not, so the first unit heard keeps a tie.
      if (same == merged.end()) {
        merged.push_back(std::move(row));
      } else if (MergeRssi(*row) > MergeRssi(**same)) {
        merged.erase(same);
        merged.push_back(std::move(row));
      }
    }
  }

  int result = 0;
  for (const CRefPtr<CScanEntry>& row : merged) {
    const int64_t scanTime = row->GetScanTime();
    CfAPentry* entry = FindDetected(row->GetMac());
    if (entry == nullptr) {
      // Bits add up over the pass: one foreign entry and one document unit give 0x1 | 0x2 = 3.
      result |= AddForeignAp(*row, scanTime) == kClassUnit ? kPassUnits : kPassForeign;
      continue;
    }
    // Known entries are classed again in every pass that hears them, as the selected units may
    // have changed since the last one.
    const int cls = ClassifyEntry(*entry);
    result |= cls == kClassUnit ? kPassUnits : kPassForeign;
    if (!entry->m_DetectedBy.Names(row->GetOwner())) {
      // The line carries the new unit and reading with what the entry knew before.
      entry->m_DetectedBy = CUnitRef(row->GetOwner());
      entry->SetRssi(row->GetRssi());
      m_Host.LogEvent(kEvMoved, *entry);
    }
    entry->Update(*row, scanTime);
  }
  return result;
}

bool CForeignApEngine::RemoveInactive(CfAPentry* entry) {
  auto it = std::find_if(m_Detected.begin(), m_Detected.end(), [entry](const auto& e) { return e.get() == entry; });
  // The search comes first, so a pointer that is not in the list is refused without being
  // dereferenced. Whitelisted entries stay because a whitelist entry may point at them.
  if (it == m_Detected.end() || entry->IsWhitelisted() || !IsInactive(*entry)) return false;
  // Logged before the erase, which deletes the entry.
  m_Host.LogEvent(kEvRemoveInactive, *entry);
  m_Detected.erase(it);
  return true;
}

// ---- whitelist ------------------------------------------------------------------------------------

EWhitelistRead CForeignApEngine::ReadWhitelistFile(const std::string& path,
                                                   std::vector<std::unique_ptr<CWLentry>>& read) {
  CCrtFile file;
  // The two failures must stay apart: LoadWhitelist writes a new file for a missing one but blocks
  // saving for an unreadable one.
  if (!file.Open(path, false, false, true)) return FileExists(path) ? EWhitelistRead::kUnreadable : EWhitelistRead::kMissing;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = file.Read(chunk, sizeof(chunk))) > 0;) text.append(chunk, n);
  const bool readFailed = file.ReadFailed();  // a failing disk, never to be taken for an empty file
  file.Close();
  // Tested before the check for empty text; otherwise a read that failed at the first chunk would
  // count as a missing file and be written over.
  if (readFailed) return EWhitelistRead::kUnreadable;
  // An empty file holds no list that could be lost: it is as good as none.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return EWhitelistRead::kMissing;
  if (!IsWholeXmlDocument(text)) return EWhitelistRead::kUnreadable;
  std::vector<char> buffer(text.begin(), text.end());
  // The terminator is not counted in the size handed to the reader, which is that of the text.
  buffer.push_back('\0');
  CXmlInDoc in(buffer.data(), text.size());
  std::string name;
  // Another program file (an export archive, the options) parses as well: only a whitelist's
  // root makes it a whitelist.
  if (!in.ReadNode(name, 0) || name != kWhitelistRoot) return EWhitelistRead::kOtherKind;
  std::string loose;
  while (in.ReadNode(name, 1)) {
    if (name != "WLEntry") continue;  // the node's own name counts with its case
    // An entry with loosely read values is kept; the text left in loose only leads to the warning.
    read.push_back(std::make_unique<CWLentry>(in, &loose));
    if (!loose.empty()) {
      LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "Whitelist %s, entry %s (%s): %s.\n", path.c_str(),
                 std::to_string(read.size()).c_str(), FormatMac(read.back()->m_Bssid.Bytes()).c_str(), loose.c_str());
    }
  }
  return EWhitelistRead::kRead;
}

bool CForeignApEngine::IsSaveBlocked(const std::string& path) const {
  return std::find(m_BlockedPaths.begin(), m_BlockedPaths.end(), path) != m_BlockedPaths.end();
}

int CForeignApEngine::LoadWhitelist(const std::string& path) {
  std::vector<std::unique_ptr<CWLentry>> read;
  switch (ReadWhitelistFile(path, read)) {
    case EWhitelistRead::kMissing:
      // Writes the list as it stands in memory; a failure to write does not change the result of
      // 0.
      SaveWhitelist(path);
      return 0;
    case EWhitelistRead::kUnreadable:
    case EWhitelistRead::kOtherKind:
      // The user's list may still be in there: it is kept as it is, and never written over.
      if (!IsSaveBlocked(path)) m_BlockedPaths.push_back(path);
      LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Whitelist %s cannot be read; it is left as it is.\n", path.c_str());
      return -1;
    case EWhitelistRead::kRead:
      break;
  }
  for (auto& entry : read) {
    m_Whitelist.push_back(std::move(entry));
    m_Host.LogEvent(kEvWhitelistLoad, *m_Whitelist.back());
  }
  // Moving the pointers out leaves the vector's length as it was, so this is still the number
  // read.
  return static_cast<int>(read.size());
}

int CForeignApEngine::SaveWhitelist(const std::string& path) {
  if (IsSaveBlocked(path)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Whitelist %s was unreadable; not written over.\n", path.c_str());
    // Set after the log call, so that logging cannot change the value the caller reads.
    errno = EACCES;
    return -1;
  }
  CCrtFile file;
  if (!file.OpenReplace(path)) return -1;
  {
    // The inner scope destroys the tree writer before the file it writes to is closed.
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, kXmlWriter);
    out->BeginNode(kWhitelistRoot, 0);
    out->BeginNode("System", 1);
    if (m_AppInfo) m_AppInfo(*out);
    out->EndNode(1);
    for (const auto& entry : m_Whitelist) entry->Write(*out);
    out->EndNode(0);
  }
  // A failure that shows only on closing also counts as a failed save.
  if (file.Close() != 0) return -1;
  return static_cast<int>(m_Whitelist.size());
}

// Only sets marks and never clears one from a detected entry. Link also compares channel and SSID
// and flags the whitelist entry as modified when either differs.
void CForeignApEngine::LinkWhitelist() {
  for (auto& wl : m_Whitelist) {
    CfAPentry* detected = FindDetected(wl->m_Bssid);
    if (detected == nullptr) {
      wl->Unlink();
      continue;
    }
    detected->m_State |= kStateWhitelisted;
    wl->Link(detected);
  }
}

int CForeignApEngine::ClearWhitelist() {
  m_Whitelist.clear();
  // Clears the one bit and keeps the class in the same byte; it covers every detected entry,
  // linked or not.
  for (auto& entry : m_Detected) entry->m_State &= static_cast<uint8_t>(~kStateWhitelisted);
  return 0;
}

// Needs an entry owned by m_Detected, as the link keeps a plain pointer to it. Nothing here checks
// whether the BSSID is already listed.
CWLentry* CForeignApEngine::AddToWhitelist(CfAPentry* detected) {
  detected->m_State |= kStateWhitelisted;
  m_Whitelist.push_back(std::make_unique<CWLentry>(*detected, m_Host.Now()));
  CWLentry* entry = m_Whitelist.back().get();
  // The new entry has just copied channel and SSID, so this link does not flag it as modified.
  entry->Link(detected);
  m_Host.LogEvent(kEvWhitelistAdd, *detected);
  return entry;
}

int CForeignApEngine::RemoveWhitelistEntries(const CMacAddr& bssid) {
  for (auto it = m_Whitelist.begin(); it != m_Whitelist.end();) {
    if ((*it)->m_Bssid != bssid) {
      ++it;
      continue;
    }
    if (CfAPentry* linked = (*it)->m_pLinked) linked->m_State &= static_cast<uint8_t>(~kStateWhitelisted);
    m_Host.LogEvent(kEvWhitelistRemove, **it);
    // Erase returns the following entry, so the loop goes on and removes duplicates too: three
    // entries, two of them with this BSSID, leave 1.
    it = m_Whitelist.erase(it);
  }
  return static_cast<int>(m_Whitelist.size());
}

void CForeignApEngine::AcceptModified(CWLentry* entry) {
  // Accepting comes before logging, so the event carries the new channel and SSID.
  entry->AcceptLinked();
  m_Host.LogEvent(kEvWhitelistUpdate, *entry);
}

EWhitelistRead CForeignApEngine::ImportWhitelist(const std::string& path) {
  std::vector<std::unique_ptr<CWLentry>> read;
  if (const EWhitelistRead result = ReadWhitelistFile(path, read); result != EWhitelistRead::kRead) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "Whitelist import %s refused (%s); the list is kept.\n", path.c_str(),
               WhitelistReadProblem(result).c_str());
    return result;
  }
  // Cleared only once the whole file has been read into the local list. The imported entries have
  // no links until LinkWhitelist runs, and the file of the current list is not saved here.
  ClearWhitelist();
  for (auto& entry : read) {
    m_Whitelist.push_back(std::move(entry));
    m_Host.LogEvent(kEvWhitelistLoad, *m_Whitelist.back());
  }
  return EWhitelistRead::kRead;
}
