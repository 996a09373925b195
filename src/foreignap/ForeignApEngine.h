// Foreign-AP detection without windows: the units that scan, the merge of their scan lists into
// one row per BSSID, the detected entries with their classes and events, the user's whitelist with
// its file and its links, and the decision to warn. The dialog drives it from its timers and
// commands; a test drives it with a clock and units of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foreignap/ForApOptions.h"
#include "foreignap/TreeEntry.h"
#include "model/UnitRef.h"

class CAccessPoint;
class CScanEntry;
class ITreeOut;

// Event identifiers of the detection log (3 is not used).
enum EForApEvent : int {
  kEvNewForeign = 2,
  kEvMoved = 4,
  kEvNewUnit = 5,
  kEvWhitelistAdd = 6,
  kEvWhitelistRemove = 7,
  kEvWhitelistUpdate = 8,
  kEvWhitelistLoad = 9,
  kEvRemoveInactive = 10,
};

// Bits of a pass's result.
constexpr int kPassForeign = 0x1;
constexpr int kPassUnits = 0x2;

// The message type of the scan-list request.
constexpr uint8_t kScanListRequest = 4;

// What the engine needs of the program.
class IForeignApHost {
 public:
  virtual ~IForeignApHost() = default;
  // Seconds since 1970.
  virtual int64_t Now() const = 0;
  // The document's units as they are now, in the document's order.
  virtual std::vector<CAccessPoint*> DocumentUnits() = 0;
  // The MAC the unit is known by (its first interface's); zero when it has none.
  virtual CMacAddr UnitMac(const CAccessPoint& unit) = 0;
  // Sends the header-only scan-list request; false when it could not go.
  virtual bool RequestScanList(CAccessPoint& unit) = 0;
  // One event of the detection log.
  virtual void LogEvent(int eventId, const CTreeEntry& entry) = 0;
};

// What a pass that found something does: the indicator always goes to "found"; a box only when
// the options ask for it and none is open.
struct SPopupDecision {
  int m_Indicator = 2;
  bool m_ShowBox = false;
};
SPopupDecision DecidePopup(uint8_t options, bool foreign, bool units, bool boxOpen);

// How a whitelist file was read.
enum class EWhitelistRead {
  kRead,        // parsed (possibly with no entries)
  kMissing,     // no file at the path
  kUnreadable,  // a file that cannot be opened or is no whole XML document
  kOtherKind,   // a whole XML document of another kind: its root is not "WhiteList"
};

// Why a whitelist file could not be taken, in words for the technician; empty for kRead.
std::string WhitelistReadProblem(EWhitelistRead result);

class CForeignApEngine {
 public:
  explicit CForeignApEngine(IForeignApHost& host) : m_Host(host) {}
  CForeignApEngine(const CForeignApEngine&) = delete;
  CForeignApEngine& operator=(const CForeignApEngine&) = delete;

  CForApOptions& Options() { return m_Options; }
  const CForApOptions& Options() const { return m_Options; }

  // ---- detection ----
  // Takes the document's units afresh and picks those that scan; returns how many do.
  int SelectScanningUnits();
  // Asks every scanning unit that supports the request for its scan list; returns the number of
  // scanning units (asked or not).
  int RequestScans();
  // One pass over the scanning units' scan tables; the result bits (kPassForeign, kPassUnits).
  int RunDetection();
  // Builds, stores, classes and logs a new entry from the row; returns its class.
  int AddForeignAp(const CScanEntry& row, int64_t scanTime);
  // The class of the entry (1 foreign, 2 a document unit), stored in it.
  int ClassifyEntry(CfAPentry& entry);

  const std::vector<std::unique_ptr<CfAPentry>>& Detected() const { return m_Detected; }
  // The units taken at the last selection whose records are still there.
  std::vector<CAccessPoint*> ScanningUnits() const { return LiveUnits(m_Scanning); }
  std::vector<CAccessPoint*> AllUnits() const { return LiveUnits(m_AllUnits); }
  // The document's records are about to go: the selection is let go (the next scan cycle takes
  // the units afresh); the entries keep what was detected.
  void ForgetUnits();
  int64_t LastPassTime() const { return m_LastPass; }
  int64_t Now() const { return m_Host.Now(); }
  // Inactive is judged against now, as the tree greys a row and offers its removal: an entry no
  // longer heard ages also while no pass runs.
  bool IsInactive(const CfAPentry& entry) const { return entry.IsInactive(m_Host.Now()); }
  // Removes an inactive entry that is not whitelisted (event 10) and deletes it; false, with the
  // entry kept, when it is not one.
  bool RemoveInactive(CfAPentry* entry);

  // ---- whitelist ----
  const std::vector<std::unique_ptr<CWLentry>>& Whitelist() const { return m_Whitelist; }
  // Appends the entries of the file (event 9 each); the number read, 0 for no file, -1 for a file
  // that cannot be read.
  int LoadWhitelist(const std::string& path);
  // Writes the list (with the application information); the number of entries, or -1 (errno set)
  // when the file could not be written (the old file then stays as it was).
  int SaveWhitelist(const std::string& path);
  // Links every whitelist entry to the first detected entry of its BSSID, marking that entry
  // whitelisted; unlinks the others.
  void LinkWhitelist();
  // Deletes every whitelist entry; detected entries lose their mark. No events.
  int ClearWhitelist();
  // The detected entry joins the whitelist (event 6); the new entry.
  CWLentry* AddToWhitelist(CfAPentry* detected);
  // Removes every whitelist entry of the BSSID (event 7 each); the linked detected entries lose
  // their mark. The number of whitelist entries left.
  int RemoveWhitelistEntries(const CMacAddr& bssid);
  // The entry accepts what is heard now (event 8).
  void AcceptModified(CWLentry* entry);
  // Replaces the list with the file's entries; anything but kRead leaves the list untouched (a
  // file of another kind is refused before anything is cleared).
  EWhitelistRead ImportWhitelist(const std::string& path);

  // Writes the application information into the whitelist file's "System" node.
  void SetAppInfoWriter(std::function<void(ITreeOut&)> writer) { m_AppInfo = std::move(writer); }
  // Set when the whitelist file at `path` was found unreadable: it is never written over then.
  bool IsSaveBlocked(const std::string& path) const;

 private:
  EWhitelistRead ReadWhitelistFile(const std::string& path, std::vector<std::unique_ptr<CWLentry>>& read);
  CfAPentry* FindDetected(const CMacAddr& bssid) const;

  IForeignApHost& m_Host;
  CForApOptions m_Options;
  // Handles, not records: detection runs over many timer ticks while the document may replace its
  // units.
  std::vector<CUnitRef> m_AllUnits;
  std::vector<CMacAddr> m_AllMacs;  // the MAC of each unit of m_AllUnits
  std::vector<CUnitRef> m_Scanning;
  std::vector<std::unique_ptr<CfAPentry>> m_Detected;
  std::vector<std::unique_ptr<CWLentry>> m_Whitelist;
  int64_t m_LastPass = 0;
  std::function<void(ITreeOut&)> m_AppInfo;
  std::vector<std::string> m_BlockedPaths;  // whitelist files found unreadable
};
