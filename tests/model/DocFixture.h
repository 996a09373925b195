// A document under test: a host that records every upward call, plans that read and write small
// files, messages built byte by byte with a sender and a scratch folder for the files the document
// writes.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "network/EventSource.h"
#include "network/MsgBuf.h"
#include "protocol/WireBytes.h"
#include "support/DocHostFixture.h"
#include "support/InfoFixture.h"
#include "support/LogCapture.h"

namespace doc_test {

// A plan file: a header line, then one record per line, the first field the MAC text.
inline std::vector<std::string> ReadPlanLines(const std::string& path, bool& ok) {
  std::ifstream in(path);
  ok = in.good();
  std::vector<std::string> lines;
  std::string line;
  if (!ok || !std::getline(in, line) || line.rfind("MacAddr", 0) != 0) {
    ok = false;
    return lines;
  }
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class CFakeConfigPlan : public IConfigPlan {
 public:
  bool Load(const std::string&, const std::string& path, const std::string&, const std::string&,
            const std::string&) override {
    bool ok = false;
    std::vector<std::string> lines = ReadPlanLines(path, ok);
    if (ok) rows = lines.size();
    return ok;
  }
  size_t GetRowCount() const override { return rows; }
  bool HasRow(const CMacAddr&) const override { return rows != 0; }
  std::optional<AutoCfgCsvRow> FindByMac(const CMacAddr&) const override {
    if (rows == 0) return std::nullopt;
    return AutoCfgCsvRow();
  }
  size_t rows = 0;
};

class CFakeMgmtPlan : public IMgmtPlan {
 public:
  bool Load(const std::string& path, const std::string&) override {
    bool ok = false;
    std::vector<std::string> lines = ReadPlanLines(path, ok);
    if (!ok) return false;
    records.clear();
    for (const std::string& line : lines) {
      auto r = std::make_shared<MgmtPlanRecord>();
      r->macText = line.substr(0, line.find(','));
      records.push_back(r);
    }
    return true;
  }
  int Save(const std::vector<CAccessPoint*>& units, const std::string& path) override {
    std::ofstream out(path);
    if (!out) return -1;
    out << "MacAddr,UnitName\n";
    for (const CAccessPoint* unit : units) out << "," << unit->GetName() << "\n";
    return static_cast<int>(units.size());
  }
  void Clear() override { records.clear(); }
  MgmtPlanRecordPtr MatchForCommission(const CAccessPoint&, std::string& match) override {
    match = "commission";
    return commissionMatch;
  }
  MgmtPlanRecordPtr MatchForConfig(const CAccessPoint&, std::string& match) override {
    match = "config";
    return configMatch;
  }
  std::vector<MgmtPlanRecordPtr>& Records() override { return records; }
  // Replaces the records with copies of these.
  void Set(const std::vector<MgmtPlanRecord>& values) {
    records.clear();
    for (const MgmtPlanRecord& r : values) records.push_back(std::make_shared<MgmtPlanRecord>(r));
  }

  std::vector<MgmtPlanRecordPtr> records;
  MgmtPlanRecordPtr commissionMatch;
  MgmtPlanRecordPtr configMatch;
};

// What the image tool's checks answer for one file; the configuration's version check answers
// `versionResult` and `configVersion`.
struct FileCheck : ImageFileCheck {
  int versionResult = 0;
  uint32_t configVersion = 0;
};

class CFakeDocHost : public CTableCheckHost<FileCheck> {
 public:
  struct Post {
    uint8_t kind;
    CAccessPoint* unit;
  };
  void PostUnitsChanged(CAccessPoint* unit, uint8_t kind) override { posts.push_back({kind, unit}); }
  void UnitsCleared() override { ++cleared; }
  void StartMainFrameTimer(uint32_t id, uint32_t ms) override { timers.push_back({id, ms}); }
  void SetStatusText(const std::string& text) override {
    status = text;
    ++statusSets;
  }
  void DebugOutput(const std::string& text) override { debug.push_back(text); }
  void ReportError(uint32_t code, const std::string& text) override { errors.push_back({code, text}); }
  std::string LoadString(uint32_t id) override { return id == 150 ? "Unit %s is not valid." : "Reply failed."; }
  std::string GetLocalHostName() override { return "pc-host"; }
  int64_t CurrentTime() override { return now; }
  StatusLogSettings GetStatusLogSettings() override { return settings; }
  void ProdTestUnitUpdate(CAccessPoint&) override { ++prodTestUpdates; }
  void ProdTestPingResponse(CAccessPoint&, int64_t, uint32_t sequence) override { prodTestPings.push_back(sequence); }
  void ProdTestChannelChanged(CAccessPoint&, uint16_t status) override { channelStatus.push_back(status); }
  void PingResponse(CAccessPoint&, int64_t receiveTime, uint32_t session, uint32_t sequence) override {
    pingSessions.push_back(session);
    pings.push_back(sequence);
    pingTimes.push_back(receiveTime);
  }
  void SniffReply(CAccessPoint&, const CMsgBuf& msg) override { sniffReplies.push_back(msg.GetSize()); }
  void RestartSettingsRetrieval() override { ++settingsRestarts; }
  void ReDecodeAllSettings() override { ++redecodes; }
  IEventSource* GetEventSource() override { return events; }
  bool IsDeviceManagementDialogOpen() override { return mgmtOpen; }
  bool IsLedNotificationOn() override { return ledOn; }
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override {
    const FileCheck& c = files[path];
    error = c.error;
    version = c.configVersion;
    return c.versionResult;
  }
  std::unique_ptr<IConfigPlan> CreateConfigPlan() override { return std::make_unique<CFakeConfigPlan>(); }
  std::unique_ptr<IMgmtPlan> CreateMgmtPlan() override { return std::make_unique<CFakeMgmtPlan>(); }

  std::vector<Post> posts;  // every "units changed"; an interface change has no unit
  std::vector<std::pair<uint32_t, uint32_t>> timers;
  int cleared = 0;
  std::string status;
  int statusSets = 0;  // calls of SetStatusText
  std::vector<std::string> debug;
  std::vector<std::pair<uint32_t, std::string>> errors;
  std::vector<uint8_t> applied;
  int prodTestUpdates = 0;
  std::vector<uint32_t> prodTestPings;
  std::vector<uint16_t> channelStatus;
  std::vector<uint32_t> pings;
  std::vector<uint32_t> pingSessions;  // the session number each of `pings` carried
  std::vector<int64_t> pingTimes;  // the receive time of each of `pings`
  std::vector<size_t> sniffReplies;
  int settingsRestarts = 0;
  int redecodes = 0;
  IEventSource* events = nullptr;
  bool mgmtOpen = false;
  bool ledOn = false;
  StatusLogSettings settings;
  int64_t now = 1700000000;  // 2023-11-14T22:13:20Z
};

// Stands for an attached production-test dialog: the model only tests the pointer and hands the
// unit on to the host.
inline CProdTestDlg* ProdTestMarker() {
  static char dialog;
  return reinterpret_cast<CProdTestDlg*>(&dialog);
}

inline CMacAddr Mac(uint8_t last) {
  const uint8_t b[] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
  return CMacAddr(b);
}

// An info message of the level from a unit with that last MAC byte at 10.0.0.<last>.
inline info_fixture::CInfoBytes Info(int level, uint8_t last) {
  info_fixture::CInfoBytes b = info_fixture::MakeInfo(level, {0x00, 0x11, 0x22, 0x33, 0x44, last});
  b.Ip({10, 0, 0, last});
  return b;
}

inline MsgBufPtr Msg(const std::vector<uint8_t>& bytes, const std::string& sender) {
  MsgBufPtr msg = CMsgBuf::Create(bytes.size(), bytes.data());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(800);
  ::inet_pton(AF_INET, sender.c_str(), &address.sin_addr);
  msg->SetSender(address);
  return msg;
}

inline MsgBufPtr InfoMsg(const info_fixture::CInfoBytes& b) {
  return Msg(b.bytes(), FormatDottedIp(b.data() + 12));
}

// A reply of class 1 with the handle of the unit that asked and `payload` bytes behind the header.
inline std::vector<uint8_t> Reply(uint8_t type, uint16_t status, uint32_t handle, uint16_t payload,
                                  size_t actualPayload) {
  std::vector<uint8_t> b(20 + actualPayload, 0);
  wire::Put32(b.data(), 0, 0x12345678);
  b[4] = 1;
  b[5] = type;
  wire::Put16(b.data(), 6, status);
  wire::Put32(b.data(), 8, handle);
  wire::Put16(b.data(), 18, payload);
  return b;
}

inline std::vector<uint8_t> NotificationKinds() {
  std::vector<uint8_t> kinds;
  for (const DeviceNotification& n : NotificationQueue.Snapshot()) kinds.push_back(n.kind);
  return kinds;
}

// Scratch folders for the document's files, the local time zone fixed at UTC, and the working
// directory given back at the end.
class CDocTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;  // first: the service outlives the document
  void SetUp() override {
    scratch = MakeScratchDataDirs("wmxqv-doc-");
    ASSERT_FALSE(scratch.empty());
    startDir = std::filesystem::current_path();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    m_Log.Clear();
    NotificationQueue.Clear();
    doc = std::make_unique<CLumoraDoc>(&host);
  }
  void TearDown() override {
    doc.reset();
    NotificationQueue.Clear();
    std::filesystem::current_path(startDir);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }

  // A unit made known by a valid info message.
  CAccessPoint* AddUnit(uint8_t last, int level = 7, uint8_t mode = 6) {
    info_fixture::CInfoBytes b = Info(level, last);
    if (level >= 3) b.Mode(mode);
    return doc->OnResponse(InfoMsg(b));
  }

  CFakeDocHost host;
  std::unique_ptr<CLumoraDoc> doc;
  std::string scratch;
  std::filesystem::path startDir;
};

}  // namespace doc_test
