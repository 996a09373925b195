// The production lab tests' bench: the application with the production test tool, the lab's master
// (m1), unit under test (WMX2Repeater) and reference (ref1) listed, the station seeded as a
// technician leaves it, and the list's Production Test command run with its window worked by the
// test. prodtest_lab.sh builds the lab.
#pragma once

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "Common/System/OptionEntry.h"
#include "prodtest/ProdTestDlg.h"
#include "prodtest/ProdTestOptions.h"
#include "prodtest/ProdTestTool.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"

#include "LabSupport.h"

constexpr int kRunWaitMs = 120000;                   // a whole run through the channels and both directions
constexpr int kProdPollMs = 20;                      // a run's window is looked at every 20 ms
constexpr char kUutDotted[] = "02.5a.00.00.31.02";  // the unit under test's MAC as its file names spell it

class CProdLabFixture : public testing::Test {
 protected:
  explicit CProdLabFixture(std::string instance) : m_Instance(std::move(instance)) {}

  void SetUp() override {
    m_Work = Env("WMXQV_LAB_WORK");
    ::setenv("XDG_DOCUMENTS_DIR", m_Work.c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (m_Work / "common").c_str(), 1);
    std::filesystem::create_directories(m_Work / "common");
    std::filesystem::create_directories(m_Work / "records");
    ToolRegistry().Clear();
    RegisterProdTestTool(ToolRegistry());
    m_pApp = MakeLabApp(m_Instance);
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Unit("m1") && Unit("WMX2Repeater") && Unit("ref1"); }, kStartWaitMs,
                          kProdPollMs));
    SeedBench();
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
  }

  // The bench calibration the case starts with, in the application's options.
  virtual void SeedCalibration(CAppOptions& options) = 0;

  // The station as a technician leaves it before a test: the options file with short waits and two
  // channels, the unit's device record, the iperf3 settings and the case's calibration.
  void SeedBench() {
    CProdTestOptions store;
    const auto set = [&](const char* name, unsigned short value) {
      COptionEntry entry(name);
      entry.SetValue(value);
      store.SetOrAdd(entry);
    };
    set("prodtest.numchannels", 2);  // channels 6 and 64
    set("prodtest.channeltime", 1500);
    set("prodtest.reconnectdelay", 500);
    set("prodtest.noisesettle", 1000);
    ASSERT_TRUE(LoadAndSaveProdTestOptions(ProdTestOptionsFolder(), store, [](const std::string&) {}));

    std::ofstream(m_Work / "records" / (std::string(kUutDotted) + "_Production_Test_Record_100.csv"))
        << "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n"
        << "02:5A:00:00:31:02, CPU-3102, RAD-3102, C, WMX2-QVKB-A, 0, first build\n";

    CAppOptions& options = m_pApp->Options();
    options.m_RecordDir = (m_Work / "records").string();
    options.m_Iperf3ServerAddr = Env("WMXQV_LAB_IPERF");
    options.m_Iperf3Dir = "/usr/bin/iperf3";
    options.m_Iperf3Options = "-t2 -w250k";
    SeedCalibration(options);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }

  // Selects the three units in the main list and runs its Production Test command; while the modal
  // window is open, `work` is handed it (not called when it never shows) and closes it.
  void RunProductionTest(const std::function<void(CProdTestDlg* dlg)>& work) {
    QTimer::singleShot(0, [&, work] {
      CProdTestDlg* dlg = WaitForTopLevel<CProdTestDlg>(kStartWaitMs, kProdPollMs);
      if (dlg != nullptr) work(dlg);
    });
    SelectAllUnits(List());
    List().OnDeviceCommand(kCmdProductionTest);
  }

  const std::string m_Instance;
  std::filesystem::path m_Work;
  CLabBoxes m_Boxes;
  std::unique_ptr<CApp> m_pApp;
};
