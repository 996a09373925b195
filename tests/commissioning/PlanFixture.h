// Plans under test: a scratch folder for plan files, a document whose host hands it the real plan
// tables and answers the image checks from a table, and radio units built field by field.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commissioning/AutoCfgCsv.h"
#include "commissioning/CommissionCsv.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/LumoraDoc.h"
#include "support/DocHostFixture.h"
#include "support/FakeUnitModelHost.h"
#include "support/LogCapture.h"

namespace plan_test {

// What an image check answers for one file; the configuration's version check answers `signature`.
struct FileCheck : ImageFileCheck {
  uint32_t signature = 0;
};

class CPlanHost : public CTableCheckHost<FileCheck> {
 public:
  std::unique_ptr<IConfigPlan> CreateConfigPlan() override { return std::make_unique<CAutoCfgCsv>(); }
  std::unique_ptr<IMgmtPlan> CreateMgmtPlan() override {
    return std::make_unique<CCommissionCsv>(
        [this](const std::string& text, const std::string& caption) { messageBoxes.push_back(caption + ": " + text); });
  }
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override {
    const FileCheck& c = files[path];
    error = c.error;
    version = c.signature;
    return c.result;
  }

  // The document's temporary-address engines (device management's): none unless a test makes them.
  std::unique_ptr<IIpAssigner> CreateIpAssigner(CAccessPoint& unit) override {
    return makeAssigner ? makeAssigner(unit) : nullptr;
  }

  // What the status log reports besides the units: none unless a test says.
  StatusLogSettings GetStatusLogSettings() override { return statusLog ? statusLog() : StatusLogSettings(); }

  // The device-management window's part of what the units' announcements call: the program's tool
  // hooks when a test sets `tools`, else nothing (no window).
  bool IsDeviceManagementDialogOpen() override { return tools != nullptr && tools->IsDeviceManagementDialogOpen(); }
  bool IsLedNotificationOn() override { return tools != nullptr && tools->IsLedNotificationOn(); }
  void MatchCommissionRow(CAccessPoint& unit) override {
    if (tools != nullptr) tools->MatchCommissionRow(unit);
  }
  void MatchMonitorRow(CAccessPoint& unit) override {
    if (tools != nullptr) tools->MatchMonitorRow(unit);
  }
  void PostDeviceManagementRequest(CAccessPoint& unit) override {
    if (tools != nullptr) tools->PostDeviceManagementRequest(unit);
  }
  void WriteDeviceManagementLog(const std::string& line) override {
    if (tools != nullptr) tools->WriteDeviceManagementLog(line);
  }

  std::function<std::unique_ptr<IIpAssigner>(CAccessPoint&)> makeAssigner;
  std::function<StatusLogSettings()> statusLog;
  IDocHost* tools = nullptr;  // not owned
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class CPlanTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;  // first: the service outlives the document
  void SetUp() override {
    scratch = MakeScratchDataDirs("wmxqv-plan-");
    ASSERT_FALSE(scratch.empty());
    doc = std::make_unique<CLumoraDoc>(&host);
  }
  void TearDown() override {
    doc.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }

  std::string MakeFile(const std::string& name, const std::string& text) const {
    const std::string path = scratch + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // A radio of the maker's kind with its first interface `mac` at 10.0.0.<last byte>, named `name`.
  CAccessPoint& AddUnit(uint8_t last, const std::string& name, uint8_t mode = kModeAp) {
    units.push_back(std::make_unique<CAccessPoint>());
    CAccessPoint& unit = *units.back();
    unit.SetUnitOwner(&unitHost);
    const uint8_t mac[] = {0x00, 0x0D, 0x8D, 0x12, 0x34, last};
    CHostIntf* intf = unitHost.Intf(CMacAddr(mac));
    intf->SetIp(CIpAddr(0x0A000000u | last));
    unit.AddInterface(intf);
    unit.SetKind(kUnitVardent);
    unit.SetName(name);
    unit.m_mode = mode;
    return unit;
  }
  std::vector<CAccessPoint*> Units() const {
    std::vector<CAccessPoint*> list;
    for (const auto& u : units) list.push_back(u.get());
    return list;
  }

  CPlanHost host;
  std::unique_ptr<CLumoraDoc> doc;
  std::string scratch;
  CFakeUnitModelHost unitHost;
  std::vector<std::unique_ptr<CAccessPoint>> units;
};

inline CMacAddr UnitMac(uint8_t last) {
  const uint8_t mac[] = {0x00, 0x0D, 0x8D, 0x12, 0x34, last};
  return CMacAddr(mac);
}

}  // namespace plan_test
