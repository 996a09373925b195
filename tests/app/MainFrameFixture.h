// The main frame tests' bench (MainFrameTest.cpp, MainFrameTimersTest.cpp, MainFrameViewsTest.cpp,
// MainFrameCommandsTest.cpp): a network that counts what the frame asks of it, a document host that
// hands the document's notices to the frame as the application does, a scripted settings scheduler,
// stand-ins for the single tools, and the fixture with its profile, resource library and document.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "AppTestSupport.h"
#include "app/AppNetwork.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "app/UnitScheduler.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "platform/Profile.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReporter.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"
#include "views/OpenDialogRegistry.h"
#include "views/UnitRefresh.h"

namespace main_frame_test {

inline CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[CMacAddr::kSize] = {0, 0x11, 0x22, 0x33, 0x44, last};
  return CMacAddr(bytes);
}

class CCountingNetwork : public IAppNetwork {
 public:
  void GetLocalHostName() override {}
  bool Start() override {
    ++m_Starts;
    return true;
  }
  void Stop() override {
    ++m_Stops;
    m_bStoppedWhileClearing = m_bClearing;
  }
  bool DispatchNext() override { return false; }
  void DiscoveryRound() override { ++m_Rounds; }
  void StartScan() override {
    ++m_Scans;
    m_bScanOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  void ScanNext() override {}
  // The look-up counts itself, notes its thread, and first runs the test's hook (which may block).
  HostResolver ScanHostResolver() override {
    return [this, hook = m_ResolveHook](const std::vector<std::string>& names) {
      if (hook) hook();
      m_bResolveOffUiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
      ++m_Resolves;
      return std::vector<uint32_t>(names.size(), 0);
    };
  }
  void CatchUp() override {
    ++m_CatchUps;
    if (m_OnCatchUp) m_OnCatchUp();
  }
  void ClearReceived() override { ++m_ClearedReceived; }
  void StoreScanHosts(const std::vector<std::string>& names, const std::vector<uint32_t>&) override {
    m_StoredNames.push_back(names);
  }
  void SetClearing(bool clearing) override { m_bClearing = clearing; }
  void SweepAndReadArp() override { ++m_Sweeps; }
  void Reset() {
    m_StoredNames.clear();
    m_Rounds = 0;
    m_Scans = 0;
    m_Resolves = 0;
  }

  int m_Rounds = 0;
  int m_Scans = 0;
  int m_Starts = 0;
  int m_Stops = 0;
  int m_Sweeps = 0;
  int m_CatchUps = 0;
  int m_ClearedReceived = 0;
  std::vector<std::vector<std::string>> m_StoredNames;  // the names of each look-up stored
  std::function<void()> m_OnCatchUp;
  std::function<void()> m_ResolveHook;
  bool m_bClearing = false;
  bool m_bStoppedWhileClearing = false;
  bool m_bScanOnUiThread = false;
  std::atomic<bool> m_bResolveOffUiThread{false};
  std::atomic<int> m_Resolves{0};
};

// Hands the document's "units changed" (queued), its clear and its timers to the frame, as the
// application does.
class CFrameDocHost : public IDocHost {
 public:
  void PostUnitsChanged(CAccessPoint* unit, uint8_t kind) override {
    ++m_Posts;
    if (CMainFrame* frame = CMainFrame::Instance()) {
      QMetaObject::invokeMethod(frame, [frame, unit, kind] { frame->OnUnitsChanged(unit, kind); },
                                Qt::QueuedConnection);
    }
  }
  void UnitsCleared() override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->OnUnitsCleared();
  }
  void StartMainFrameTimer(uint32_t id, uint32_t milliseconds) override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetTimer(id, milliseconds);
  }
  int m_Posts = 0;
};

// A unit properties dialog: counts the refreshes its unit's notifications bring.
class CCountingProps : public QDialog, public IUnitRefresh {
 public:
  void RefreshUnit() override { ++m_Refreshes; }
  int m_Refreshes = 0;
};

// Settings states given by the test; the requests recorded instead of sent.
class CScriptedScheduler : public CUnitScheduler {
 public:
  std::map<CAccessPoint*, int> m_States;
  std::vector<std::pair<CAccessPoint*, std::string>> m_Sent;
  int m_ViewerRestarts = 0;

 protected:
  int SettingsState(CAccessPoint& unit) override { return m_States[&unit]; }
  void SendTemplateVersion(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "templatever"); }
  void SendConfigSettings(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "configsettings"); }
  void SendConfigTemplate(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "configtemplate"); }
  void PollFileSignatures(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "filesignatures"); }
  void RestartSettingsViewer(CLumoraDoc&) override { ++m_ViewerRestarts; }
};

// Stand-ins for the single tools, registered as their own code will register them.
class CFakeTool : public QDialog {
 public:
  bool m_bBusy = false;
  int m_Saves = 0;
};
class CFakeForeignAp : public CFakeTool {};
class CFakeSerialLog : public CFakeTool {};
class CFakeMgmt : public CFakeTool {};

template <class T>
CFrameToolOps ToolOps() {
  CFrameToolOps ops;
  ops.m_Find = [](CAccessPoint* unit) { return FindOpenDialog<T>(unit); };
  ops.m_IsBusy = [](QWidget* d) { return static_cast<CFakeTool*>(d)->m_bBusy; };
  ops.m_SaveOptions = [](QWidget* d) { ++static_cast<CFakeTool*>(d)->m_Saves; };
  return ops;
}

class MainFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("WMXQV_COMMON_APPDATA", m_Scratch.Elsewhere().c_str(), 1);
    platform::SetProfileRegistryKey(kCompanyName);
    platform::SetProfileAppName(kProgramTitle);
    m_Options.m_ScanTimeout = 60000;
    m_Res.Load(ProgramRcc());
    m_Res.SetResourceHandle();
    SetAppAskOkCancel([this](const std::string& text, const std::string&) {
      m_Asked.push_back(text);
      return m_bAnswerOk;
    });
    ToolRegistry().AddFrameTool(EFrameTool::kForeignAp, ToolOps<CFakeForeignAp>());
    ToolRegistry().AddFrameTool(EFrameTool::kSerialLogging, ToolOps<CFakeSerialLog>());
    ToolRegistry().AddFrameTool(EFrameTool::kDeviceManagement, ToolOps<CFakeMgmt>());
    CErrorReporter::SHooks hooks;
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  void TearDown() override {
    ToolRegistry().Clear();
    for (QWidget* dialog : OpenDialogsInOrder()) UnregisterOpenDialog(dialog);
    SetAppAskOkCancel(nullptr);
    AppErrorReporter().SetHooks({});
    AppErrorReporter().CloseErrorRecord();
    NotificationQueue.Clear();
    ::unsetenv("WMXQV_COMMON_APPDATA");
  }
  std::string StatusLog() const { return m_Scratch.Elsewhere() + "/Vardent/output_log.json"; }
  // Lets the host-refresh thread finish and its scan start reach the frame.
  void SettleHostRefresh(int resolves) {
    for (int i = 0; i < 200 && m_Net.m_Resolves < resolves; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A radio that keeps settings and signatures, with an address; owned by the document.
  CAccessPoint* AddUnit(CLumoraDoc& doc, uint8_t last, bool usable = true) {
    auto* unit = new CAccessPoint;
    unit->SetKind(kUnitVardent);
    unit->m_software = {5, 0x70, 0, 0, 0, 0};
    CHostIntf* intf = doc.FindHostIntf(Mac(last), true);
    if (usable) intf->SetIp(CIpAddr(0x0A000000u | last));
    unit->AddInterface(intf);
    doc.AddAccessPoint(unit);
    return unit;
  }
  CAccessPoint* Self(CLumoraDoc& doc) { return doc.GetAccessPoint(0); }
  // The main list with the program's main layout, as the frame's first view.
  CMainListView* AddList(CMainFrame& frame, CLumoraDoc& doc) {
    if (!m_bLayoutLoaded) m_bLayoutLoaded = m_Layout.LoadWithUserData(m_Res, kMainListResource) != 0;
    auto* list = new CMainListView(&doc, &m_Layout, nullptr, &frame);
    frame.SetListView(list);
    return list;
  }
  static constexpr int kMainListResource = 133;
  CListCfg m_Layout;
  bool m_bLayoutLoaded = false;

  CScratch m_Scratch;
  CMessageRecorder m_Boxes;
  CResCont m_Res;
  CCountingNetwork m_Net;
  CAppOptions m_Options;
  CLumoraDoc m_Doc;
  std::vector<std::string> m_Asked;
  std::vector<std::string> m_Errors;  // application errors reported
  bool m_bAnswerOk = false;
};

}  // namespace main_frame_test
