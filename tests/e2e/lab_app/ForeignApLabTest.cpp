// Foreign-AP detection against simulated units in a radio lab: the application object is built as
// the program builds it, the detection dialog is opened from the main list and the topology, and
// its CSV log is read while two scanning masters report what they hear. The lab script starts this
// program on the lab's PC side (WMXQV_LAB_CTL names the simulator's control socket; without it:
// exit 77, skipped).
#include <QApplication>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "foreignap/ForeignAPDlg.h"
#include "foreignap/ForeignApTool.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"
#include "views/TopView.h"

#include "LabSupport.h"

namespace {

constexpr int kPassWaitMs = 10000;   // a request, its reply and the pass a second later, under load too

// The text after "<time>, " of each line that has one: the event lines without their time.
std::vector<std::string> Events(const std::vector<std::string>& lines) {
  std::vector<std::string> events;
  for (const std::string& line : lines) {
    if (line.size() > 21 && line[4] == '/' && line.compare(19, 2, ", ") == 0) events.push_back(line.substr(21));
  }
  return events;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class ForeignApLabTest : public testing::Test {
 protected:
  void SetUp() override {
    ToolRegistry().Clear();
    RegisterForeignApTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-fap-lab");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    m_LogDir = Env("WMXQV_LAB_WORK") + "/fap-logs";
    m_pApp->Options().m_ForeignApLogDir = m_LogDir;
  }
  void TearDown() override {
    if (CForeignAPDlg* dlg = Dialog()) {
      dlg->OnStop();
      dlg->OnOK();
    }
    CloseLabApp(m_pApp);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CAccessPoint* Unit(const std::string& name) const {
    CLumoraDoc* doc = m_pApp->Document();
    return doc->FindAccessPointByName(name);
  }
  bool Listed(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      if (Unit(name) == nullptr) return false;
    }
    return true;
  }
  CForeignAPDlg* Dialog() const {
    if (!m_pApp || m_pApp->Document() == nullptr) return nullptr;
    return dynamic_cast<CForeignAPDlg*>(
        FindFrameTool(EFrameTool::kForeignAp, m_pApp->Document()->GetAccessPoint(0)));
  }

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kInFront};
  std::unique_ptr<CApp> m_pApp;
  std::string m_LogDir;
};

TEST_F(ForeignApLabTest, StartAgainstTwoMastersLogsNewApsAndAMove) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"m1", "m2", "rep1"}); }, kStartWaitMs)) << Boxes();
  CMainFrame* frame = m_pApp->MainFrame();
  frame->GetListView()->OnDeviceCommand(kCmdForeignAp);
  CForeignAPDlg* dlg = Dialog();
  ASSERT_NE(dlg, nullptr) << Boxes();
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPaneDisabled);
  EXPECT_EQ(dlg->Engine().SelectScanningUnits(), 2);  // the two masters

  dlg->OnStart();
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPanePopOut);
  const std::string log = dlg->GetLogPath();
  const std::string foreign = "02:66:00:00:00:01";
  const std::string m1 = "m1 (" + Unit("m1")->GetIp().ToString() + ")";
  const std::string m2 = "m2 (" + Unit("m2")->GetIp().ToString() + ")";
  const std::string newForeign = "2,02:66:00:00:00:01, 36, far-site, Detected New Foreign AP,-60," + m1 + ",";
  const std::string newUnit = "5,02:5A:07:00:00:03, 11, lab, Detected New WMX2 attached Unit,-48," + m1 + ",";
  ASSERT_TRUE(WaitUntil([&] { return Events(FileLines(log)).size() >= 2; }, kPassWaitMs)) << Joined(FileLines(log));
  std::vector<std::string> events = Events(FileLines(log));
  ASSERT_EQ(events.size(), 2u) << Joined(FileLines(log));
  // The first sighting's time closes each line; the rest is fixed.
  EXPECT_EQ(events[0].substr(0, newForeign.size()), newForeign) << events[0];
  EXPECT_EQ(events[1].substr(0, newUnit.size()), newUnit) << events[1];
  ASSERT_EQ(dlg->Root(0)->childCount(), 1);
  ASSERT_EQ(dlg->Root(1)->childCount(), 1);

  // m2 now hears the foreign AP best: one move, then nothing more for the same winner.
  ASSERT_TRUE(SimOk("set m2 scan_list [{\"bssid\": \"" + foreign +
                    "\", \"ssid\": \"far-site\", \"channel\": 40, \"rssi\": -50, \"hops\": 0}]"));
  dlg->OnScanNow();
  const std::string moved = "4,02:66:00:00:00:01, 36, far-site, Foreign AP moved,-50," + m2 + ",";
  ASSERT_TRUE(WaitUntil([&] { return Events(FileLines(log)).size() >= 3; }, kPassWaitMs)) << Joined(FileLines(log));
  events = Events(FileLines(log));
  EXPECT_EQ(events[2].substr(0, moved.size()), moved) << events[2];
  ASSERT_TRUE(WaitUntil([&] { return dlg->GetCountdownText() != "" && dlg->Engine().Detected().size() == 2 &&
                                     dlg->Engine().Detected()[0]->m_Channel == 40; }, kPassWaitMs));
  dlg->OnScanNow();
  Pause(2500);
  EXPECT_EQ(Events(FileLines(log)).size(), 3u) << Joined(FileLines(log));
  // Pop-ups are off by default: the indicator says "found" and no box was shown.
  EXPECT_TRUE(Boxes().empty()) << Boxes();

  // While it detects, the frame refuses to exit and the dialog only hides.
  EXPECT_FALSE(frame->close());
  EXPECT_NE(Boxes().find("Foreign AP detection is currently active you must stop to exit application!"),
            std::string::npos);
}

TEST_F(ForeignApLabTest, ALogOpenedAfterAWhitelistLoadStartsWithItsEntries) {
  const std::string folder = Env("XDG_DATA_HOME") + "/Vardent";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/WhiteList.xml")
      << "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<WhiteList>\n<System>\n</System>\n<WLEntry>\n"
         "\t<BSSID>02.66.00.00.00.01</BSSID>\n\t<AddTime>1700000000</AddTime>\n\t<Ssid>far-site</Ssid>\n"
         "\t<Channel>40</Channel>\n\t<IsVardent>0</IsVardent>\n</WLEntry>\n</WhiteList>\n";
  ASSERT_TRUE(WaitUntil([&] { return Listed({"m1", "m2", "rep1"}); }, kStartWaitMs)) << Boxes();
  CMainFrame* frame = m_pApp->MainFrame();
  frame->resize(1200, 800);
  frame->show();
  frame->SwitchView(kCmdTopologyView);
  ASSERT_NE(frame->GetTopView(), nullptr);
  frame->GetTopView()->OnDeviceCommand(kCmdForeignAp);
  CForeignAPDlg* dlg = Dialog();
  ASSERT_NE(dlg, nullptr) << Boxes();
  const std::vector<std::string> lines = FileLines(dlg->GetLogPath());
  ASSERT_EQ(lines.size(), 3u) << Joined(lines);
  EXPECT_EQ(lines[0], "Time,Msg ID, BSSID,Channel,SSID,Message,RSSI,Detected By,First Detected");
  EXPECT_EQ(lines[1], "ZI_Zuderiz_Version(" + m_pApp->GetVersionText() + ")");
  EXPECT_EQ(Events(lines).at(0), "9,02:66:00:00:00:01, 40, far-site, Load Whitelist Entry from File");
  EXPECT_EQ(dlg->Root(4)->childCount(), 1);

  // Heard on channel 36, the entry moves under Active, marked as modified, and stays out of the
  // foreign list.
  dlg->OnStart();
  ASSERT_TRUE(WaitUntil([&] { return dlg->Root(3)->childCount() == 1; }, kPassWaitMs)) << Joined(FileLines(dlg->GetLogPath()));
  EXPECT_EQ(dlg->Root(0)->childCount(), 0);
  EXPECT_EQ(dlg->Root(3)->child(0)->background(0).color(), QColor(200, 100, 100));
  dlg->OnStop();
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// Stop ends the countdown only: Start sends the masters their scan requests and Stop follows before
// the pass; the masters answer and the pass still runs, so the log gets its events, the entries are
// made and the lamp says "found". The same for a scan asked for just before Stop.
TEST_F(ForeignApLabTest, StopBeforeThePassStillEndsTheCycleWithItsPass) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"m1", "m2", "rep1"}); }, kStartWaitMs)) << Boxes();
  CMainFrame* frame = m_pApp->MainFrame();
  frame->GetListView()->OnDeviceCommand(kCmdForeignAp);
  CForeignAPDlg* dlg = Dialog();
  ASSERT_NE(dlg, nullptr) << Boxes();
  auto* scanNow = dlg->findChild<QPushButton*>(QString::number(kIdcScanNow));
  ASSERT_NE(scanNow, nullptr);
  const std::string log = dlg->GetLogPath();
  dlg->OnStart();
  dlg->OnStop();
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPaneDisabled);
  EXPECT_FALSE(dlg->IsDlgTimerRunning(kTimerCountdown));
  ASSERT_TRUE(WaitUntil([&] { return Events(FileLines(log)).size() >= 2; }, kPassWaitMs)) << Joined(FileLines(log));
  EXPECT_EQ(Events(FileLines(log)).at(0).substr(0, 58), "2,02:66:00:00:00:01, 36, far-site, Detected New Foreign AP");
  EXPECT_EQ(dlg->Engine().Detected().size(), 2u);
  EXPECT_EQ(dlg->Root(0)->childCount(), 1);
  EXPECT_EQ(dlg->Root(1)->childCount(), 1);
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPanePopOut);
  EXPECT_FALSE(dlg->IsActive());
  EXPECT_FALSE(scanNow->isEnabled());

  // A scan asked for a moment before Stop, after a cycle that did run.
  dlg->OnStart();
  ASSERT_TRUE(WaitUntil([&] { return !dlg->IsDlgTimerRunning(kTimerPass); }, kPassWaitMs));
  ASSERT_TRUE(SimOk("set m2 scan_list [{\"bssid\": \"02:66:00:00:00:09\", \"ssid\": \"late\", \"channel\": 40, "
                    "\"rssi\": -50, \"hops\": 0}]"));
  const size_t before = Events(FileLines(log)).size();
  dlg->OnScanNow();
  dlg->OnStop();
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPaneDisabled);
  ASSERT_TRUE(WaitUntil([&] { return Events(FileLines(log)).size() > before; }, kPassWaitMs)) << Joined(FileLines(log));
  EXPECT_EQ(Events(FileLines(log)).at(before).substr(0, 50), "2,02:66:00:00:00:09, 40, late, Detected New Foreig");
  EXPECT_EQ(frame->GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPanePopOut);
  EXPECT_FALSE(scanNow->isEnabled());
  // Pop-ups are off by default: no box.
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "foreignap_lab.sh"); }
