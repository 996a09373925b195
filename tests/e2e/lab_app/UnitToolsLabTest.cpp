// The unit tools of the program's own window against simulated units in a radio lab: every unit
// tool open and working while Clear All or an import frees the units' records; the sniffing
// tool's authentication check and a tuning the radio refuses; the export archive of the lab
// compared with its golden file. Like the other window lab tests, this program runs only on the
// lab's PC side (lab_app.sh names the simulator's control socket in WMXQV_LAB_CTL; without it:
// exit 77, skipped).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "inspect/EventTableDlg.h"
#include "inspect/InspectTool.h"
#include "inspect/LogEventsDlg.h"
#include "inspect/NodeDlg.h"
#include "inspect/PingDlg.h"
#include "inspect/PortTableDlg.h"
#include "inspect/PropertiesOperation.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffDlg.h"
#include "model/AccessPoint.h"
#include "model/AuthState.h"
#include "model/LumoraDoc.h"
#include "settingsview/SettingsViewTool.h"
#include "settingsview/ViewConfigDlg.h"
#include "ui/CommandIds.h"
#include "views/AuthDlg.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

constexpr char kSimPassword[] = "radiolab";  // the simulated units' own password (ap1 has another)
constexpr int kPollMs = 20;

class UnitToolsLabTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", Env("WMXQV_LAB_WORK").c_str(), 1);
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    RegisterSettingsViewTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-lab-unit-tools");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_TRUE(AllListed()) << Boxes();
  }
  void TearDown() override { CloseLabApp(m_pApp); }

  std::string Boxes() { return m_Boxes.All(); }
  CMainFrame& Frame() const { return *m_pApp->MainFrame(); }
  CMainListView& List() const { return *Frame().GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }
  bool AllListed() {
    return WaitUntil([&] { return Unit("ap1") && Unit("cl1") && Unit("cl2"); }, kStartWaitMs, kPollMs);
  }
  void RunOn(const std::vector<std::string>& names, uint32_t command) {
    SelectUnits(List(), names);
    List().OnDeviceCommand(command);
  }
  // Authenticates the unit with the lab's password, through the authentication dialog.
  bool Authenticate(CAccessPoint* unit) {
    CAuthDlg dlg({unit});
    dlg.RequestData();
    RegisterOpenDialog({unit}, &dlg);
    if (!dlg.OnInitDialog()) return false;
    dlg.show();
    if (!WaitUntil([&] { return dlg.GetPasswordEdit()->isEnabled() && dlg.GetMainButton()->isEnabled(); },
                   kReplyWaitMs)) {
      return false;
    }
    QTest::keyClicks(dlg.GetPasswordEdit(), kSimPassword);
    dlg.GetMainButton()->click();
    const bool ok = WaitUntil([&] { return unit->GetAuthState().IsAuthenticated(); }, kReplyWaitMs);
    dlg.GetMainButton()->click();
    return ok;
  }
  // The export archive of the document as it is now (details, tables and settings).
  void WriteArchive(const std::string& path) {
    CLumoraDoc& doc = *m_pApp->Document();
    doc.SetExportOptions(kExportDetails | kExportTables | kExportSettings);
    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(path));
    {
      std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, 1);
      const int root = out->BeginNode("Archive", 0);
      const int system = out->BeginNode("System", 1);
      m_pApp->WriteAppInfo(*out);
      out->EndNode(system);
      doc.WriteTree(*out);
      out->EndNode(root);
    }
    ASSERT_EQ(file.Close(), 0);
  }

  CLabBoxes m_Boxes;
  std::unique_ptr<CApp> m_pApp;
};

// One unit tool as a technician opens it from the main list, working; the windows it opened.
struct SToolWindow {
  const char* what;
  std::function<std::vector<QPointer<QWidget>>()> open;
};

TEST_F(UnitToolsLabTest, ClearAllAndImportWithEveryUnitToolOpenAndWorking) {
  const std::string archive = Env("WMXQV_LAB_WORK") + "/before.xml";
  WriteArchive(archive);
  ASSERT_TRUE(SimOk("set cl2 events 5"));
  const std::vector<SToolWindow> tools = {
      {"a ping session",
       [&] {
         RunOn({"cl1"}, kCmdPing);
         auto* ping = FindOpenDialog<CPingDlg>(Unit("cl1"));
         if (ping == nullptr) return std::vector<QPointer<QWidget>>{};
         ping->GetStartButton()->click();
         WaitUntil([&] { return ping->GetResults(0)->GetResponses() > 0; }, kReplyWaitMs, kPollMs);
         return std::vector<QPointer<QWidget>>{ping};
       }},
      {"the property windows",
       [&] {
         RunOn({"ap1", "cl1"}, kCmdProperties);
         return std::vector<QPointer<QWidget>>{FindPropsDialog(Unit("ap1")), FindPropsDialog(Unit("cl1"))};
       }},
      {"the four unit tables",
       [&] {
         RunOn({"ap1"}, kCmdAllTables);
         CAccessPoint* ap = Unit("ap1");
         auto* clients = FindOpenDialog<CClientDlg>(ap);
         WaitUntil([&] { return Rows(clients) == 2; }, kReplyWaitMs, kPollMs);
         return std::vector<QPointer<QWidget>>{clients, FindOpenDialog<CNodeDlg>(ap), FindOpenDialog<CScanTableDlg>(ap),
                                               FindOpenDialog<CPortTableDlg>(ap)};
       }},
      {"packet sniffing, sniffing",
       [&] {
         CAccessPoint* unit = Unit("cl2");
         if (!unit->GetAuthState().IsAuthenticated() && !Authenticate(unit)) return std::vector<QPointer<QWidget>>{};
         RunOn({"cl2"}, kCmdSniffing);
         auto* sniff = FindOpenDialog<CSniffDlg>(unit);
         if (sniff == nullptr) return std::vector<QPointer<QWidget>>{};
         WaitUntil([&] { return sniff->GetBandwidthBox()->currentText() == "20 MHz"; }, kReplyWaitMs, kPollMs);
         sniff->GetTargetEdit()->setText("02:5A:04:00:00:01");
         sniff->GetMainButton()->click();
         WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, kReplyWaitMs, kPollMs);
         return std::vector<QPointer<QWidget>>{sniff};
       }},
      {"the event log",
       [&] {
         RunOn({"ap1", "cl2"}, kCmdEventLog);
         CEventTableDlg* log = nullptr;
         for (QWidget* open : OpenDialogsInOrder()) {
           if (auto* dlg = dynamic_cast<CEventTableDlg*>(open)) log = dlg;
         }
         WaitUntil([&] { return Rows(log) >= 5; }, kReplyWaitMs, kPollMs);
         return std::vector<QPointer<QWidget>>{log};
       }},
      {"event logging",
       [&] {
         RunOn({"ap1", "cl2"}, kCmdEventLogging);
         CLogEventsDlg* logging = nullptr;
         for (QWidget* open : OpenDialogsInOrder()) {
           if (auto* dlg = dynamic_cast<CLogEventsDlg*>(open)) logging = dlg;
         }
         return std::vector<QPointer<QWidget>>{logging};
       }},
      {"the settings viewer",
       [&] {
         RunOn({"ap1"}, kCmdSettingsViewer);
         CViewConfigDlg* viewer = nullptr;
         for (QWidget* open : OpenDialogsInOrder()) {
           if (auto* dlg = dynamic_cast<CViewConfigDlg*>(open)) viewer = dlg;
         }
         return std::vector<QPointer<QWidget>>{viewer};
       }},
  };
  struct SRemoval {
    const char* what;
    std::function<void()> remove;
  } removals[] = {
      {"Clear All", [&] { Frame().OnCommand(kCmdClearAll); }},
      {"Import",
       [&] {
         Frame().SetChooseImportFile([&](const std::string&, std::string& chosen) {
           chosen = archive;
           return true;
         });
         Frame().OnCommand(kCmdImport);
       }},
  };
  for (const SRemoval& removal : removals) {
    SCOPED_TRACE(removal.what);
    std::vector<std::pair<const char*, QPointer<QWidget>>> windows;
    for (const SToolWindow& tool : tools) {
      const std::vector<QPointer<QWidget>> opened = tool.open();
      EXPECT_FALSE(opened.empty()) << tool.what << ": " << Boxes();
      for (const QPointer<QWidget>& window : opened) {
        EXPECT_FALSE(window.isNull()) << tool.what << ": " << Boxes();
        windows.emplace_back(tool.what, window);
      }
    }
    removal.remove();
    Pause(200);  // the windows' deferred deletes, and a few polls with the tools gone
    for (const auto& [what, window] : windows) {
      EXPECT_TRUE(window.isNull() || !window->isVisible()) << what << " is still open";
    }
    EXPECT_EQ(OpenDialogCount(), 0u);
    // The units come back: from the next discovery after Clear All, from the archive on import.
    EXPECT_TRUE(AllListed()) << Boxes();
  }
  EXPECT_TRUE(m_pApp->Document()->IsFrozen());
}

TEST_F(UnitToolsLabTest, SniffingAsksForAuthenticationAndShowsATuningTheRadioRefuses) {
  CAccessPoint* unit = Unit("cl1");
  ASSERT_FALSE(unit->GetAuthState().IsAuthenticated());
  // Not authenticated: the command opens the authentication dialog; Cancel opens no sniffing tool
  // and sends no sniffer request.
  bool asked = false;
  RunModal([&] { RunOn({"cl1"}, kCmdSniffing); },
           [&](QDialog& dialog) {
             asked = dynamic_cast<CAuthDlg*>(&dialog) != nullptr;
             dialog.reject();
           },
           kReplyWaitMs);
  EXPECT_TRUE(asked);
  EXPECT_EQ(FindOpenDialog<CSniffDlg>(unit), nullptr);
  EXPECT_EQ(SimControl("sniffer cl1").find("\"modes\": [1"), std::string::npos) << SimControl("sniffer cl1");
  EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
  // The cancelled dialog's challenge still comes back; the next authentication starts after it.
  EXPECT_TRUE(WaitUntil([&] { return unit->GetAuthState().GetState() == kAuthChallenged; }, kReplyWaitMs, kPollMs));

  // Authenticated, the tool opens; the unit's radio sniffs on 20 MHz only.
  ASSERT_TRUE(SimOk("set cl1 sniff_bandwidths [3]"));
  ASSERT_TRUE(Authenticate(unit)) << Boxes();
  RunOn({"cl1"}, kCmdSniffing);
  auto* sniff = FindOpenDialog<CSniffDlg>(unit);
  ASSERT_NE(sniff, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetBandwidthBox()->currentText() == "20 MHz"; }, kReplyWaitMs, kPollMs));
  sniff->GetTargetEdit()->setText("02:5A:04:00:00:01");
  sniff->GetBandwidthBox()->setCurrentIndex(sniff->GetBandwidthBox()->findText("40 MHz"));
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return !sniff->GetProblemText()->isHidden(); }, kReplyWaitMs, kPollMs)) << Boxes();
  EXPECT_EQ(sniff->GetProblemText()->text().toStdString(),
            "The unit did not start sniffing on 5180 MHz (channel 36), 40 MHz: its radio cannot use this channel or "
            "bandwidth. Choose another and start again.");
  EXPECT_EQ(sniff->GetMainButton()->text().toStdString(), "Start Sniffing");
  // On the bandwidth it can use, it sniffs and the message goes.
  sniff->GetBandwidthBox()->setCurrentIndex(sniff->GetBandwidthBox()->findText("20 MHz"));
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, kReplyWaitMs, kPollMs))
      << SimControl("sniffer cl1") << " " << sniff->GetProblemText()->text().toStdString() << " " << Boxes();
  EXPECT_TRUE(sniff->GetProblemText()->isHidden());
  CloseOpenDialog(sniff);
  EXPECT_TRUE(WaitUntil([&] { return SimControl("sniffer cl1").find("\"state\": 0") != std::string::npos; },
                        kReplyWaitMs));
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// ---- the archive against its golden file ---------------------------------------------------------

// The values of a run that no two runs share are replaced by "*": times, counts of the clock, the
// program's own build and this computer's identity (the lab's PC side gets a new MAC each time).
std::string Masked(std::string xml) {
  // A unit's settings blob holds its mode as it was when its settings were fetched, which the
  // changes this test makes may come before or after: its length and record count stay.
  static const char* const kVarying[] = {
      "AppStartup", "AppVersion", "AppBuildTime", "AppExportTime", "Windows", "WinBuild", "WinPack", "Host",
      "misses", "UpTime", "LinkTime", "scan_time", "settingsTime", "age", "entry_timer", "timestamp",
      "local_timestamp", "time", "software", "bootver", "blob"};
  for (const char* name : kVarying) {
    const std::regex value("<" + std::string(name) + ">[^<]*</" + name + ">");
    xml = std::regex_replace(xml, value, "<" + std::string(name) + ">*</" + name + ">");
  }
  // This computer's own interface goes (it sorts among the others by its MAC), and its MAC is
  // named where the units' records mention it.
  const size_t me = xml.find("<me>yes</me>");
  const size_t mac = me == std::string::npos ? std::string::npos : xml.rfind("<MAC>", me);
  if (mac != std::string::npos) {
    const std::string pc = xml.substr(mac + 5, xml.find('<', mac + 5) - mac - 5);
    const size_t start = xml.rfind("\t<Interface>\n", mac);
    const size_t end = xml.find("\t</Interface>\n", me);
    if (start != std::string::npos && end != std::string::npos) xml.erase(start, end + 14 - start);
    for (size_t at = xml.find(pc); !pc.empty() && at != std::string::npos; at = xml.find(pc, at)) {
      xml.replace(at, pc.size(), "PC-MAC");
    }
  }
  return xml;
}

// The archive with its "AP" elements in name order (the document keeps units in the order they
// were heard) and this computer's own element left out (its MAC and name are the machine's).
std::string InNameOrder(const std::string& xml) {
  const std::string open = "\t<AP>\n";
  const std::string close = "\t</AP>\n";
  std::map<std::string, std::string> units;
  std::string rest;
  size_t at = 0;
  while (true) {
    const size_t start = xml.find(open, at);
    if (start == std::string::npos) break;
    const size_t end = xml.find(close, start);
    if (end == std::string::npos) break;
    rest += xml.substr(at, start - at);
    const std::string unit = xml.substr(start, end + close.size() - start);
    at = end + close.size();
    if (unit.find("<me>yes</me>") != std::string::npos) continue;
    const size_t name = unit.find("<name>");
    units[unit.substr(name, unit.find('<', name + 6) - name)] = unit;
  }
  const size_t marker = rest.size();
  rest += xml.substr(at);
  std::string sorted;
  for (const auto& [name, unit] : units) sorted += unit;
  return rest.substr(0, marker) + sorted + rest.substr(marker);
}

TEST_F(UnitToolsLabTest, ExportArchiveOfTheLabMatchesItsGoldenFile) {
  // A master that reports hop count 0 and a repeater that reports two bridges but no association.
  ASSERT_TRUE(SimOk("set ap1 hops 0"));
  ASSERT_TRUE(SimOk("set cl2 mode 7"));
  ASSERT_TRUE(SimOk("set cl2 bridges 2"));
  ASSERT_TRUE(SimOk("set cl2 associations 0"));
  ASSERT_TRUE(WaitUntil([&] { return Unit("cl2") != nullptr && Unit("cl2")->m_mode == 7; }, kStartWaitMs, kPollMs));
  const std::string archive = Env("WMXQV_LAB_WORK") + "/lab-export.xml";
  const std::string log = ExportThroughDialog(Frame(), archive);
  ASSERT_NE(log.find("All AP's responded!"), std::string::npos) << log;
  const std::string written = InNameOrder(Masked(ReadFile(archive)));
  const std::string goldenFile = WMXQV_SOURCE_DIR "/tests/e2e/lab_app/golden/lab-export.xml";
  // WMXQV_UPDATE_GOLDEN=1 writes the golden file anew (to be read through before it is kept).
  if (Env("WMXQV_UPDATE_GOLDEN") == "1") std::ofstream(goldenFile, std::ios::binary) << written;
  EXPECT_EQ(written, ReadFile(goldenFile));
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "lab_app.sh"); }
