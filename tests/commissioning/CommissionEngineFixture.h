// The commissioning engine under test: the fake environment, the options of zero touch, a log and
// result files in a scratch folder, and units that ask to be commissioned.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "ui/AppOptions.h"

namespace commission_test {

using plan_test::CPlanTest;
using plan_test::ReadFile;

class CommissionEngineTest : public CPlanTest {
 protected:
  void SetUp() override {
    CPlanTest::SetUp();
    outDir = scratch + "/out";
    std::filesystem::create_directories(outDir);
    env.now = Day(2026, 12, 14);
    options.m_AutoCfgOutDir = outDir;
    options.m_AutoCfgPassword = "secret";
    options.m_AutoCfgConfigFile = "client.img";
    options.m_AutoCfgConfigFileAp = "ap.img";
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp;
    log = std::make_unique<CCommissionLog>([this] { return env.now; }, [this](const std::string& l) { shown.push_back(l); },
                                           [this](const std::string& p) { openFailures.push_back(p); });
    log->SetFolder(outDir);
    log->SetComputerName("bench");
    engine = std::make_unique<CCommissionEngine>(options, env, *log);
  }

  CAccessPoint& Unit(uint8_t last, uint8_t mode = kModeMaster) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), mode);
    unit.m_uncommissioned = 1;
    unit.m_commissionRequested = 1;
    unit.m_imageVer = "5.0.1";
    unit.m_configSignature = 0x99;
    env.units.push_back(&unit);
    return unit;
  }
  // A new unit <n> asks to be commissioned with Last IP at `lastIp` (it joins the units on the
  // network): the address its transfer was given, "" when it was refused.
  std::string CommissionWithLastIp(uint8_t n, uint32_t lastIp) {
    options.m_AutoCfgLastIp = static_cast<int>(lastIp);
    CAccessPoint& unit = Unit(n);
    unitHost.units.push_back(&unit);
    const size_t before = env.requests.size();
    engine->OnStartCommission(unit);
    return env.requests.size() > before ? env.requests.back().m_IpAddress : std::string();
  }
  std::string ResultFile(const CAccessPoint& unit) const {
    return ReadFile(outDir + "/" + CCommissionLog::ResultFileName(unit));
  }
  size_t Count(const std::string& event) const { return std::count(env.events.begin(), env.events.end(), event); }
  // Zero touch with names "Unit<n>" and static addresses from the counters given; transfers end when
  // the test finishes them.
  void AutoNamesFrom(int lastName, uint32_t lastIp) {
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
    options.m_AutoCfgBaseName = "Unit";
    options.m_AutoCfgLastNameCnt = lastName;
    options.m_AutoCfgLastIp = static_cast<int>(lastIp);
    env.deferred = true;
  }

  // Units 5, 6 and 7 ask to be commissioned, in that order: the first is under way, the others wait
  // behind it.
  struct Asking {
    CAccessPoint& first;
    CAccessPoint& second;
    CAccessPoint& third;
  };
  Asking ThreeAsk() {
    Asking asking{Unit(5), Unit(6), Unit(7)};
    for (CAccessPoint* unit : {&asking.first, &asking.second, &asking.third}) engine->OnStartCommission(*unit);
    return asking;
  }

  CAppOptions options;
  FakeEnv env;
  std::string outDir;
  std::vector<std::string> shown;
  std::vector<std::string> openFailures;
  std::unique_ptr<CCommissionLog> log;
  std::unique_ptr<CCommissionEngine> engine;
};

}  // namespace commission_test
