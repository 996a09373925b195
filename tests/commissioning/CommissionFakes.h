// The commissioning engine's surroundings as a test sets them: an address assigner whose answers the
// test chooses, and an environment that keeps what the engine did (boxes, control bytes, transfers,
// timers, info requests) and answers the image checks and the plan from its fields.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commissioning/CommissionEngine.h"
#include "model/AccessPoint.h"
#include "model/IpAssignerIntf.h"
#include "operations/TransferEngine.h"
#include "operations/TransferTask.h"
#include "operations/UnitClaims.h"

namespace commission_test {

// An assigner whose answers the test sets; the unit "shows" its address when told to. Host number h
// stands for 10.0.0.h.
struct FakeAssigner : IIpAssigner {
  bool Init() override { return initOk; }
  bool AssignNext(int host, const NextHost&) override {
    hosts->push_back(host);
    address = assignOk ? CIpAddr(0x0A000000u | static_cast<uint32_t>(host)) : CIpAddr();
    return assignOk;
  }
  CIpAddr AssignedAddress() const override { return address; }
  int CheckTemporaryIp() override { return *check; }
  bool initOk = true;
  bool assignOk = true;
  int* check = nullptr;
  std::vector<int>* hosts = nullptr;
  CIpAddr address;
};

struct FakeEnv : ICommissionEnv {
  // Units still held by a transfer the test never finished are let go with the fake.
  ~FakeEnv() override {
    for (const UnitClaimPtr& claim : claims) {
      if (claim) claim->Release();
    }
  }
  std::tm Now() override { return now; }
  // At once, or (timersDeferred) when the test runs it.
  void After(uint32_t ms, std::function<void()> run) override {
    later.push_back(ms);
    if (timersDeferred) {
      waitingRuns.push_back(std::move(run));
    } else {
      run();
    }
  }
  void RunLater() {
    std::vector<std::function<void()>> runs;
    runs.swap(waitingRuns);
    for (auto& run : runs) run();
  }
  void ShowError(const std::string& text) override { boxes.push_back(text); }
  void ReportError(int number) override { errors.push_back(number); }
  int IndexOfUnit(const CAccessPoint* unit) override {
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] == unit) return static_cast<int>(i + 1);  // entry 0 is this computer
    }
    return -1;
  }
  CAccessPoint* UnitAt(int index) override {
    return index >= 1 && static_cast<size_t>(index) <= units.size() ? units[index - 1] : nullptr;
  }
  int64_t AdapterAddressCount(CAccessPoint&) override { return addressCount; }
  std::vector<std::pair<CIpAddr, CIpAddr>> OpenAdapters() override { return adapters; }
  CTempHostCounter* TempHosts() override { return tempHosts; }
  void AskInfoAt(CAccessPoint&, const CIpAddr& address) override { asked.push_back(address.ToString()); }
  void SendControlByte(CAccessPoint&, uint8_t control) override {
    events.push_back("control " + std::to_string(control));
  }
  void SendCommissionControl(CAccessPoint& unit, int code) override {
    // As the unit record does: a refusal is one more attempt and the failure byte.
    ++unit.m_controlFailures;
    events.push_back("commission " + std::to_string(code));
    events.push_back("control " + std::to_string(0x18));
  }
  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version) override {
    version = firmwareVersion;
    error = "bad";
    return path == badFirmware ? 6 : 0;
  }
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override {
    if (path == badConfig) {
      error = "not an image\n";
      return 6;
    }
    version = configVersion;
    error = configError;
    return configError.empty() ? 0 : 6;
  }
  TransferControlPtr NewControl() override { return std::make_shared<CTransferControl>(nullptr); }
  // A transfer ends at once with `transferOk`, or (deferred) when the test finishes it: its result
  // then comes after the call that started it, as a transfer thread's would.
  void StartTransfer(const ConfigTransferRequest& request, const TransferControlPtr& control,
                     TransferDone done) override {
    requests.push_back(request);
    claims.push_back(request.m_Claim);
    events.push_back("transfer");
    controls.push_back(control);
    Begin(control, std::move(done), transferOk, transferOk ? "ok" : "failed");
  }
  void StartUpload(CAccessPoint&, const std::string& path, const std::string&, const UnitClaimPtr& claim,
                   const TransferControlPtr& control, TransferDone done) override {
    events.push_back("ftp " + path);
    if (onUpload) onUpload(path);
    claims.push_back(claim);
    controls.push_back(control);
    Begin(control, std::move(done), true, "Transfer Succeeded!");
  }
  void Begin(const TransferControlPtr& control, TransferDone done, bool ok, const std::string& text) {
    if (deferred) {
      pending.push_back({control, std::move(done)});
      return;
    }
    done(ok ? 1 : 0, text);
  }
  // Ends the oldest transfer still running: a cancelled one that fails fails with the cancel's text
  // (one that succeeds had the unit's confirmation before the cancel came).
  void FinishNext(bool ok) {
    ASSERT_FALSE(pending.empty());
    auto [control, done] = std::move(pending.front());
    pending.erase(pending.begin());
    if (ok) {
      done(1, "Transfer Succeeded!");
    } else {
      done(0, control->IsCancelled() ? kTransferCancelledText : "failed");
    }
  }
  void WhenUnitFree(const CMacAddr& mac, std::function<void()> run) override {
    freeWaiters.emplace_back(mac, std::move(run));
  }
  // Runs what waited for units that are free now.
  void RunFreed() {
    std::vector<std::pair<CMacAddr, std::function<void()>>> waiting;
    waiting.swap(freeWaiters);
    for (auto& [mac, run] : waiting) {
      if (UnitTransferHolder(mac).empty()) {
        run();
      } else {
        freeWaiters.emplace_back(mac, std::move(run));
      }
    }
  }
  std::unique_ptr<IIpAssigner> CreateAssigner(CAccessPoint& unit) override {
    if (makeAssigner) return makeAssigner(unit);
    auto a = std::make_unique<FakeAssigner>();
    a->check = &checkAnswer;
    a->hosts = &assignedHosts;
    a->assignOk = assignOk;
    return a;
  }
  std::optional<AutoCfgCsvRow> FindPlanRow(const CMacAddr& mac) override {
    for (const AutoCfgCsvRow& row : plan) {
      if (row.mac == mac) return row;
    }
    return std::nullopt;
  }
  void StartTimer(int id, uint32_t ms) override { timers.push_back({id, ms}); }
  void KillTimer(int id) override { killed.push_back(id); }
  void TellActiveState() override { ++activeTold; }

  std::tm now{};
  bool timersDeferred = false;
  std::vector<uint32_t> later;  // the delays asked for
  std::vector<std::function<void()>> waitingRuns;
  std::vector<std::string> boxes;
  std::vector<int> errors;
  std::vector<CAccessPoint*> units;
  int64_t addressCount = 256;
  std::vector<std::pair<CIpAddr, CIpAddr>> adapters;  // the PC's open adapters (address, netmask)
  CTempHostCounter ownHosts;                 // the document's counter, as far as the engine sees it
  CTempHostCounter* tempHosts = &ownHosts;   // a test's document may lend its own
  std::vector<std::string> events;
  std::string firmwareVersion;
  std::string badFirmware = "bad.img";
  uint32_t configVersion = 0x1234;
  std::string configError;
  std::string badConfig;  // a file that is no configuration image
  bool transferOk = true;
  std::vector<ConfigTransferRequest> requests;
  bool deferred = false;
  std::vector<std::pair<TransferControlPtr, TransferDone>> pending;  // the deferred transfers, oldest first
  std::vector<TransferControlPtr> controls;  // every transfer's, in the order they started
  std::vector<UnitClaimPtr> claims;          // every transfer's claim on its unit
  std::function<void(const std::string& path)> onUpload;  // sees the file as the upload starts
  std::vector<std::pair<CMacAddr, std::function<void()>>> freeWaiters;
  int checkAnswer = 1;
  bool assignOk = true;
  std::vector<int> assignedHosts;
  std::function<std::unique_ptr<IIpAssigner>(CAccessPoint&)> makeAssigner;  // instead of FakeAssigner
  std::vector<AutoCfgCsvRow> plan;
  std::vector<std::pair<int, uint32_t>> timers;
  std::vector<int> killed;
  int activeTold = 0;
  std::vector<std::string> asked;
};

// The program's application object, offscreen, as the dialog tests of this program share it.
inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "test_commissioning";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

inline std::tm Day(int year, int month, int day, int hour = 12) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  std::tm copy = t;
  ::timegm(&copy);  // fills the day of the year
  t.tm_yday = copy.tm_yday;
  t.tm_wday = copy.tm_wday;
  return t;
}

}  // namespace commission_test
