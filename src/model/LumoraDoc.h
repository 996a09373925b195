// The document: every unit record and every host-interface record seen on the LAN, the replies
// turned into model changes, the notifications for the views, the plans of commissioning and
// device management and the JSON status log. One document lives for the whole run.
//
// Threads: the document and every record in it belong to the thread that built it, the
// user-interface thread (ModelThread.h). The polling thread hands the replies over and they are
// applied there; the views, timers and tools read the records there without a lock. Work on
// another thread gets value copies. A record removed (Clear All, an import) is announced to the
// layers above before it is freed, and a handle that names it (CUnitRef) finds nothing after.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "model/ConfigPlan.h"
#include "model/DocHost.h"
#include "model/InvalidMacSet.h"
#include "model/IpAssignerIntf.h"
#include "model/MgmtPlan.h"
#include "model/SettingTemplate.h"
#include "model/SettingsGroup.h"
#include "model/TempHostCounter.h"
#include "model/UnitOwner.h"
#include "network/MsgBuf.h"
#include "platform/FileFailure.h"

namespace boost::json {
class array;
}

enum class EUnitRole;
class CAccessPoint;
class CHostIntf;
class CNetwork;
class COptions;
class IDeviceIn;
class ITreeOut;

// View hints.
constexpr int kHintUnitChanged = 0;
constexpr int kHintCleared = 99;
constexpr int kHintFirstFill = 100;
// Units the list takes at most (this computer's own entry not counted). Ten times a large site,
// well past the 3,000 units a site has been measured with; a flood of invented MACs stops here.
// Units once listed stay listed: past the cap only new ones are refused.
constexpr size_t kMaxUnits = 5000;
// Host-interface records the map holds at most before the MACs that units' tables and events name
// get none: every unit of a full list with room for several peers each. A unit that names invented
// MACs in its tables or events stops here; records of units, adapters and the ARP table are not
// refused.
constexpr size_t kMaxHostIntfs = 10 * kMaxUnits;
// The status-bar text once the cap has refused a unit.
constexpr const char* kUnitCapText = "Unit limit reached: new units are not listed";
// Application errors of the document.
constexpr uint32_t kErrNewUnitInvalid = 150;
constexpr uint32_t kErrReplyStatus = 180;
// Options of the default device password: the stored password (a protected blob) and the factory
// default it is reset to at exit.
constexpr const char* kOptionDefaultPassword = "devdefpw";
constexpr const char* kOptionFactoryPassword = "devfactorypw";

class CLumoraDoc : public IUnitOwner {
 public:
  // `host` and `options` (either may be null) must outlive the document. The new document becomes
  // the global one, and the one the network reaches the records through.
  explicit CLumoraDoc(IDocHost* host = nullptr, COptions* options = nullptr);
  ~CLumoraDoc() override;
  CLumoraDoc(const CLumoraDoc&) = delete;
  CLumoraDoc& operator=(const CLumoraDoc&) = delete;

  static std::unique_ptr<CLumoraDoc> CreateObject(IDocHost* host, COptions* options);
  // The network whose adapters point at records of this document (ClearAll detaches them), and
  // through which the units send their requests (none: nothing is sent).
  void SetNetwork(CNetwork* network) { m_network = network; }
  CNetwork* GetNetwork() const override { return m_network; }
  // The layers above the document.
  IDocHost& GetDocHost() const override;

  // ---- unit list and interface map ----
  CAccessPoint* GetAccessPoint(size_t index) const;
  size_t GetAccessPointCount() const;
  int IndexOfAccessPoint(const CAccessPoint* unit) const;
  bool ContainsAccessPoint(const CAccessPoint* unit) const;
  CAccessPoint* FindAccessPointByName(const std::string& name) const;
  std::string GetNameByMac(const CMacAddr& mac) const;
  size_t GetUnitCount() const override { return GetAccessPointCount(); }
  CAccessPoint* GetUnit(size_t index) const override { return GetAccessPoint(index); }
  CHostIntf* FindHostIntf(const CMacAddr& mac, bool create) override;
  CHostIntf* FindPeerIntf(const CMacAddr& mac) override;
  void ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) override;
  // The application's remote-scan list (the network's discovery scan reads it here).
  RemoteScanList GetRemoteScanList() override;
  void AddHostIntf(std::unique_ptr<CHostIntf> intf);
  size_t GetHostIntfCount() const;
  // Appends a new, validated unit (which becomes this document's) and asks it for its template
  // version and file signatures.
  void AddAccessPoint(CAccessPoint* unit);
  bool IsAcceptable(CAccessPoint& unit);

  void ClearAll();
  // End of a response window: every unit still awaiting an answer gets a miss.
  void CountMisses();
  void RequestAll(CAccessPoint* unit);
  bool ProcessPendingQueue();
  std::string FormatTotals();
  void SetStatusText(const std::string& text);
  int GetAccessPointTotal() const { return m_apCount; }
  int GetClientTotal() const { return m_clientCount; }

  // ---- state ----
  bool IsFrozen() const { return m_frozen.load(); }
  void SetFrozen(bool frozen) { m_frozen.store(frozen); }
  bool HasDefaultPassword() const;
  bool GetDefaultPassword(std::string& out) const;
  void SetDefaultPassword(const std::string& text);
  const std::string& GetImportFileName() const { return m_importFileName; }
  void SetImportFileName(const std::string& name) { m_importFileName = name; }
  void SetCommissioningFlags(const CommissioningFlags& flags) { m_commissioning = flags; }
  CommissioningFlags GetCommissioningFlags() const override { return m_commissioning; }
  bool HasCommissioningPlanRow(const CMacAddr& mac) override;
  // Written where replies are applied, read by the main window's template retrieval.
  uint32_t GetNewestTemplateVersion() const override { return m_newestTemplateVersion.load(); }
  void SetNewestTemplateVersion(uint32_t version) override { m_newestTemplateVersion.store(version); }

  // ---- settings template ----
  // The template every unit's settings are decoded with, and the reply it came from. Replaced where
  // replies are applied.
  const CSettingTemplate& GetTemplate() const override { return m_template; }
  uint32_t GetTemplateVersion() const { return m_template.GetVersion(); }
  const std::vector<uint8_t>& GetTemplateReply() const { return m_templateReplyBlob; }
  // A template reply in hexadecimal digits (the built-in one): taken only when sound and newer than
  // the document's; with `keepBlob` its bytes become the kept reply. True when taken.
  bool ParseTemplateText(const char* hex, bool keepBlob);
  // A unit's template reply (header and payload): taken only when it is sound, every record whole,
  // as many records as its header counts, and newer than the document's template; its bytes become
  // the kept reply. True when taken.
  bool TakeTemplateReply(std::span<const uint8_t> reply) override;

  // ---- settings viewer ----
  // The groups of units with equal settings that the settings viewer's auto compare made; they
  // point at units of this document, so clearing the units empties them.
  CSettingsGroupSet& GetSettingsGroups() { return m_settingsGroups; }
  // Set while the viewer shows every SSID, so that the SSID setting takes no part in comparisons.
  bool IsSsidIgnored() const { return m_ssidIgnored; }
  void SetSsidIgnored(bool ignored) { m_ssidIgnored = ignored; }
  // Set while a round of the step-by-step settings retrieval is under way (units are still being
  // asked for settings they have not given yet); the settings viewer waits for it to end.
  bool IsSettingsRetrieving() const { return m_settingsRetrieving; }
  void SetSettingsRetrieving(bool retrieving) { m_settingsRetrieving = retrieving; }

  // ---- archives ----
  // The export options (bits kExportDetails, kExportTables, kExportSettings), set by the export.
  void SetExportOptions(uint8_t options) { m_exportOptions = options; }
  uint8_t GetExportOptions() const { return m_exportOptions; }
  // "Interfaces" with every host interface (by MAC), "AccessPoints" with every unit (entry 0
  // first), and with the settings bit "Documents" with the kept template reply.
  void WriteTree(ITreeOut& out);
  // "AccessPoints" with the settings form of every unit that allows the settings tools.
  void WriteAccessPoints(ITreeOut& out);
  // Fill a cleared document from an archive: ImportTree for archives of the current form,
  // MergeTree for older ones (IsMergeVersion).
  void ImportTree(IDeviceIn& in);
  void MergeTree(IDeviceIn& in);
  // The import as one step: clears the document, reads the archive and freezes the document, so
  // that no live unit joins the imported ones.
  void ImportArchive(IDeviceIn& in, uint32_t appVersion, const std::string& fileName);
  // True when an archive of this program version is merged (older than the current form).
  static bool IsMergeVersion(uint32_t appVersion);
  bool IsImported() const { return !m_importFileName.empty(); }

  // ---- temporary addresses ----
  // A unit that just announced itself after its restart is given a moment to settle before its
  // set-IP request goes out. The wait is the caller's, on a timer of the user-interface thread:
  // nothing here sleeps.
  static constexpr uint32_t kTempIpSettleMs = 300;
  // Readies a temporary address in the subnet of the adapter the unit was seen on: the assignment
  // engine started and the host number taken (into `host`); null when the engine could not start or
  // no host number was free. `engine->AssignNext(host, TempHostDraw(unit))` then sends the request
  // (after the settling wait, and only while the unit lives: the engine names the record).
  std::unique_ptr<IIpAssigner> PrepareTempIp(CAccessPoint& unit, int& host);
  // Draws the unit's next host number (NextHostNumber) while the unit lives, for an engine that
  // passes over a number in use; 0 once the unit is gone.
  IIpAssigner::NextHost TempHostDraw(CAccessPoint& unit);
  // Prepares and sends at once: the result of the assignment engine, 0 when it could not start or
  // no host number was free.
  int AllocTempIp(CAccessPoint& unit);
  // The next host number for a temporary address, counting down from the top of the adapter's
  // subnet to 16 and then starting again. Never 0 or below for an address: 0 means none (an
  // adapter that is missing, closed or has an unusable mask).
  int NextHostNumber(CAccessPoint& unit);
  // The one counter those numbers come from: auto-commissioning draws its own from it too, with its
  // own rule for the top of the subnet.
  CTempHostCounter& TempHosts() { return m_tempHosts; }

  // ---- replies and notifications ----
  // The one entry of every message from the network, datagram or TCP stream, on the model's
  // thread: info messages make or update units, replies are applied to the unit that asked. The unit the message was applied to (entry 0 for this
  // computer's own interfaces), or null when it was dropped.
  CAccessPoint* OnResponse(const MsgBufPtr& msg);
  // The reply this computer made itself from its own event log, applied to entry 0 as if it had
  // come from the network (no sender to check).
  CAccessPoint* OnOwnReply(const MsgBufPtr& msg) override;
  // A unit changed: queued for the views, and one "units changed" posted to the main window, which
  // tells the unit's open tool dialogs of `kind`.
  void QueueNotification(CAccessPoint* unit, uint8_t kind);
  // A record changed that the views show (no dialog is told).
  void QueueInterfaceChange(CHostIntf& intf);
  void ClearNotifications();
  void OnIpConflict(CHostIntf& intf) override;
  bool IsInvalidMacKnown(const CMacAddr& mac) const;

  // ---- JSON status log ----
  static constexpr const char* kStatusLogFile = "output_log.json";
  static constexpr const char* kStatusLogFolder = "Vardent";
  int WriteStatusLog();
  void CsvRecordsToJson(boost::json::array& out);
  // The countdown of response windows to the next write (tests).
  int GetStatusLogCountdown() const { return m_statusLogCountdown; }
  // The next tick writes the status log and starts a new countdown (its settings changed).
  void ResetStatusLogCountdown() { m_statusLogCountdown = 0; }

  // ---- plans ----
  static constexpr const char* kConfigPlanFile = "Config.csv";
  static constexpr const char* kMgmtPlanFile = "MgmtConfig.csv";
  int LoadConfigCsv(const std::string& path, const std::string& a, const std::string& b, const std::string& c,
                    std::string& message);
  int LoadMgmtCsv(const std::string& path, const std::string& second, std::string& message);
  int StoreConfigCsv(const std::string& path);
  // Copies the chosen plan over the stored one; 1 when it failed (`error`: why), the stored plan
  // then whole as it was.
  int StoreMgmtCsv(const std::string& path, std::string* error = nullptr);
  int LoadStoredConfigCsv(const std::string& a, const std::string& b, const std::string& c, std::string& message);
  int LoadStoredMgmtCsv(const std::string& second, std::string& message);
  // Deletes the stored plan and empties the plan; 1 when the file could not be deleted (`error`:
  // why), and then the plan stays as it was.
  int DeleteStoredMgmtCsv(std::string* error = nullptr);
  // The number of units written as a plan; 0 when no unit is a radio, -1 when the file could not
  // be written (an old file of the name is then whole as it was).
  int SaveDevicesAsMgmtCsv(const std::string& path);
  int ValidateMgmtRecords();
  // The unit's record (MatchForCommission / MatchForConfig) and the difference mask; null without a
  // record.
  MgmtPlanRecordPtr CompareWithCommissionRecord(const CAccessPoint& unit, uint16_t& mask, std::string& match);
  MgmtPlanRecordPtr CompareWithConfigRecord(const CAccessPoint& unit, uint16_t& mask, std::string& match);
  IConfigPlan& GetConfigPlan() { return *m_configPlan; }
  IMgmtPlan& GetMgmtPlan() { return *m_mgmtPlan; }
  bool IsMgmtPlanLoaded() const { return m_mgmtPlanLoaded; }
  // Set when a management plan was loaded (chosen or stored); device management clears it once it
  // has matched its units with the new plan.
  bool IsMgmtPlanChanged() const { return m_mgmtPlanChanged.load(); }
  void SetMgmtPlanChanged(bool changed) { m_mgmtPlanChanged.store(changed); }
  const std::string& GetStoredConfigPath() const { return m_configPlanPath; }
  const std::string& GetStoredMgmtPath() const { return m_mgmtPlanPath; }

 private:
  IDocHost& Host() const { return GetDocHost(); }
  CAccessPoint* OnInfoMessage(const MsgBufPtr& msg);
  void CreateLocalEntry();
  void DeleteAllRecords();
  void RecountUnits();
  // A unit came in the role, or left it (`delta` -1): the totals follow at once.
  void CountRole(EUnitRole role, int delta);
  CAccessPoint* FindUnitByHandle(uint32_t handle) const;
  CAccessPoint* FindUnitByFirstMac(const CMacAddr& mac) const;
  // The index behind FindUnitByFirstMac; built again from the list whenever it may be out of step.
  void RebuildUnitIndex() const;
  // True when the list takes no more units; said once in the log, and the status bar's totals
  // carry kUnitCapText from then on.
  bool IsUnitListFull();
  // Forgets the MAC's record when nothing owns it (no unit, not this computer's); whatever still
  // names it must have let go.
  void RemoveUnownedHostIntf(const CMacAddr& mac);
  void PushNotification(CAccessPoint* unit, uint8_t kind);
  // Steps shared by every reply whose unit was found: status, size, the unit's tables, the
  // notification and the recount.
  CAccessPoint* ApplyReply(CAccessPoint* unit, const MsgBufPtr& msg);
  void ImportTemplate(IDeviceIn& in);
  void LoadDefaultPassword();
  void StoreFactoryPassword();
  std::string FactoryPassword() const;
  std::string PlanFolder() const;

  // Logs a status log write's outcome when it differs from the last one's.
  void NoteStatusLogWrite(bool written, const std::string& path, const std::string& reason);

  IDocHost* m_host;
  COptions* m_options;
  CNetwork* m_network = nullptr;

  std::vector<CAccessPoint*> m_units;                          // owned
  std::map<CMacAddr, std::unique_ptr<CHostIntf>> m_interfaces;
  // The units by their first interface's MAC, the earliest in the list for a MAC; stale after a
  // clear, an import or a change of a unit's first MAC.
  mutable std::unordered_map<CMacAddr, CAccessPoint*, CMacAddrHash> m_unitsByMac;
  mutable size_t m_unitIndexListSize = 0;  // the list's length when the index was built
  mutable bool m_unitIndexStale = true;
  // Every listed unit, for the question whether a unit is still listed, asked for each change
  // of every unit. The list only grows until it is cleared: the set takes the list's new tail,
  // and starts again after a clear.
  mutable std::unordered_set<const CAccessPoint*> m_unitSet;
  mutable size_t m_unitSetListSize = 0;
  mutable bool m_unitSetStale = false;
  std::atomic<bool> m_unitCapSaid{false};  // read by the totals on the user-interface thread
  bool m_peerCapSaid = false;
  CInvalidMacSet m_invalidMacs;
  CSettingTemplate m_template;
  std::vector<uint8_t> m_templateReplyBlob;
  int m_statusLogCountdown = 0;
  size_t m_statusLogSizeHint = 0;  // the last status log's size with some room: one allocation
  platform::CFileFailure m_statusLogFailure;  // the status logs not written since the last one was
  std::unique_ptr<IConfigPlan> m_configPlan;
  std::string m_configPlanPath;
  std::unique_ptr<IMgmtPlan> m_mgmtPlan;
  bool m_mgmtPlanLoaded = false;
  std::atomic<bool> m_mgmtPlanChanged{false};
  std::string m_mgmtPlanPath;
  CTempHostCounter m_tempHosts;
  int m_apCount = 0;
  int m_clientCount = 0;
  // The totals the status text shows now (nothing before they were first shown).
  struct ShownTotals {
    int aps;
    int clients;
    bool capSaid;
    bool operator==(const ShownTotals&) const = default;
  };
  std::optional<ShownTotals> m_shownTotals;
  // Where an info message's unit is kept as it was while the message is checked (made at first use).
  std::unique_ptr<CAccessPoint> m_infoSnapshot;
  std::atomic<bool> m_frozen{false};
  mutable std::mutex m_passwordLock;
  std::string m_defaultPassword;  // in memory only
  std::string m_importFileName;
  std::atomic<uint32_t> m_newestTemplateVersion{0};
  uint8_t m_exportOptions = 0;
  CommissioningFlags m_commissioning;
  CSettingsGroupSet m_settingsGroups;
  bool m_ssidIgnored = false;
  bool m_settingsRetrieving = false;
};

// The one document, or null before it is built and after it is gone.
CLumoraDoc* GetDocument();

// A file's last-write time (100-ns units since 1601); `time` is left alone when the file cannot be
// read.
void GetFileWriteTime(const std::string& path, int64_t& time);
// "%02d/%02d/%d  %02d:%02d" of month, day, year, hour and minute in local time.
std::string FormatFileTimeLocal(int64_t fileTime);
