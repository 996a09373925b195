// The ping, event log and event-logging tools of the program's own window against simulated units
// in a radio lab: opened from the main list's commands, they talk to the units through the
// program's real network side while the simulator drops or delays chosen pings and serves event
// logs. Like the other window lab tests, this program runs only on the lab's PC side (lab_app.sh
// names the simulator's control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "Common/Base/ProgramClock.h"
#include "inspect/EventTableDlg.h"
#include "inspect/InspectTool.h"
#include "inspect/LogEventsDlg.h"
#include "inspect/PingDlg.h"
#include "inspect/PingOptions.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "protocol/EventLayout.h"
#include "topology/Node.h"
#include "ui/CommandIds.h"
#include "views/OpenDialogRegistry.h"
#include "views/TableLogic.h"
#include "views/TopView.h"

#include "LabSupport.h"
#include "support/WallClockSteps.h"

namespace {

constexpr int kLabEvents = 150;  // ap1's event log in lab_app.sh
constexpr int kPollMs = 20;      // tables and ping counts change quickly: looked at every 20 ms

// A number field of the simulator's one-line JSON reply; -1 when it is not there.
long long JsonNumber(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  return std::atoll(json.c_str() + at + key.size() + 4);
}
std::string JsonText(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": \"");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 5;
  return json.substr(from, json.find('"', from) - from);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// An event export with what differs from run to run replaced: the local dates and times the units'
// clocks give, the event records' raw times, the program's build and this computer. With `sorted`
// its lines in order (two units' events interleave by times that differ from run to run; the time
// order itself is checked on the window's rows).
std::string MaskedExport(std::string text, bool sorted) {
  const std::pair<const char*, const char*> kMasks[] = {
      {R"(\d{4}/\d{2}/\d{2})", "YYYY/MM/DD"},
      {R"(\d{2}:\d{2}:\d{2}\.\d{3}\.\d{3})", "hh:mm:ss.mmm.uuu"},
      {R"(ZI_Zuderiz_Version\([^)]*\))", "ZI_Zuderiz_Version(*)"},
      {R"(<(TimeHigh|TimeLow|misses|UpTime|LinkTime|AppStartup|AppVersion|AppBuildTime|AppExportTime|Windows|WinBuild|WinPack|Host|software|bootver)>[^<]*</)",
       "<$1>*</"},
  };
  for (const auto& [pattern, replacement] : kMasks) text = std::regex_replace(text, std::regex(pattern), replacement);
  if (!sorted) return text;
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The export against its golden file; WMXQV_UPDATE_GOLDEN=1 writes the file anew instead (to be
// read through before it is kept).
void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = WMXQV_SOURCE_DIR "/tests/e2e/lab_app/golden/" + name;
  if (Env("WMXQV_UPDATE_GOLDEN") == "1") std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, ReadFile(path)) << name;
}

class PingLabTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", Env("WMXQV_LAB_WORK").c_str(), 1);
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-lab-ping");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Unit("ap1") && Unit("cl1") && Unit("cl2"); }, kStartWaitMs, kPollMs));
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }
  // Selects the named units in the main list and runs one of its commands on them.
  void RunOn(const std::vector<std::string>& names, uint32_t command) {
    SelectUnits(List(), names);
    List().OnDeviceCommand(command);
  }
  template <class Dlg>
  Dlg* FindFor(size_t units) const {
    for (QWidget* open : OpenDialogsInOrder()) {
      auto* dlg = dynamic_cast<Dlg*>(open);
      if (dlg != nullptr && dlg->GetUnitCount() == static_cast<int>(units)) return dlg;
    }
    return nullptr;
  }
  // The event log of the named units, opened from the list and filled.
  CEventTableDlg* OpenEventLog(const std::vector<std::string>& names, int rows) {
    RunOn(names, kCmdEventLog);
    CEventTableDlg* dlg = FindFor<CEventTableDlg>(names.size());
    if (dlg == nullptr) return nullptr;
    WaitUntil([&] { return Rows(dlg) >= rows; }, kReplyWaitMs, kPollMs);
    return dlg;
  }

  CLabBoxes m_Boxes;
  std::unique_ptr<CApp> m_pApp;
};

TEST_F(PingLabTest, PingFromTheMenuCountsDropsAndLateReplies) {
  CAccessPoint* unit = Unit("cl1");
  ASSERT_NE(unit, nullptr);
  // Every tenth ping and ping 3 go unanswered; pings 1050 and 1085 come back 1.5 s late.
  ASSERT_TRUE(SimOk("set cl1 ping_drop [3]"));
  ASSERT_TRUE(SimOk("set cl1 ping_drop_every 10"));
  ASSERT_TRUE(SimOk("set cl1 ping_late [1050, 1085]"));
  ASSERT_TRUE(SimOk("set cl1 ping_late_ms 1500"));
  // The test sends each ping itself: the session's own timer is set to its longest period.
  CPingOptions options;
  options.SetInterval(CPingOptions::kMaxInterval);
  options.MergeInto(m_pApp->Options());

  RunOn({"cl1"}, kCmdPing);
  CPingDlg* dlg = FindOpenDialog<CPingDlg>(unit);
  ASSERT_NE(dlg, nullptr) << Boxes();
  dlg->GetStartButton()->click();  // sends ping 0
  constexpr uint32_t kPings = 1100;
  for (uint32_t sent = 1; sent < kPings; ++sent) {
    dlg->RequestUnit(0);
    if (sent % 50 == 0) Pause(15);
  }
  const auto heard = [] {
    const std::string pings = SimControl("pings cl1");
    return JsonNumber(pings, "heard") == kPings && JsonNumber(pings, "late") == 2;
  };
  ASSERT_TRUE(WaitUntil(heard, kReplyWaitMs, kPollMs)) << SimControl("pings cl1");
  Pause(2500);  // the late replies are in

  const std::string pings = SimControl("pings cl1");
  EXPECT_EQ(JsonNumber(pings, "answered"), 987);
  EXPECT_EQ(JsonNumber(pings, "dropped"), 111);
  struct Window {
    int entry;
    std::string counts;
  } windows[] = {
      {0, "1100 / 989  (lost 111 - 10.09%) "},
      // 1090-1099: 1099 lost; the late reply to 1085 came after it had left this window.
      {1, "10 / 9  (lost 1 - 10.00%) "},
      {2, "100 / 90  (lost 10 - 10.00%) "},
      {3, "1000 / 900  (lost 100 - 10.00%) "},
  };
  for (const Window& window : windows) {
    dlg->OnWindowChanged(window.entry);
    EXPECT_EQ(dlg->GetCounts()->text().toStdString(), window.counts) << window.entry;
  }

  // The last ping on the wire: the session, its sequence, the PC adapter's MAC and the filler.
  const std::string request = JsonText(pings, "last_request");
  ASSERT_EQ(request.size(), 2 * (kPingHeadSize + 100)) << request;
  char head[32];
  const uint32_t session = dlg->GetSession(0);
  std::snprintf(head, sizeof head, "%02x%02x%02x%02x", session & 0xFF, (session >> 8) & 0xFF, (session >> 16) & 0xFF,
                session >> 24);
  EXPECT_EQ(request.substr(2 * kPingHandleOffset, 8), head);
  EXPECT_EQ(request.substr(2 * kPingSequenceOffset, 8), "4b040000");  // 1099
  CNetwork* network = m_pApp->Network()->Manager();
  const std::shared_ptr<CIpInterface> adapter = network->FindListed(unit->GetFirstInterface()->GetLocalInterface());
  ASSERT_NE(adapter, nullptr);
  std::string mac;
  for (uint8_t byte : std::vector<uint8_t>(adapter->GetMac().Bytes(), adapter->GetMac().Bytes() + 6)) {
    std::snprintf(head, sizeof head, "%02x", byte);
    mac += head;
  }
  EXPECT_EQ(request.substr(2 * kPingMacOffset, 12), mac);
  EXPECT_EQ(request.substr(2 * kPingHeadSize, 8), "61626364");  // "abcd"
  dlg->GetStartButton()->click();
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// The PC's time set back an hour before a ping session and forward or back two hours between pings
// and their replies, each change taken as the program takes the system's notice of it: the round
// trips stay what the link took, and the units' events and this computer's own are shown on the
// PC's time as it is set now.
TEST_F(PingLabTest, ChangesOfThePcsTimeLeaveRoundTripsAndEventTimesRight) {
  constexpr int64_t kHour = CWallClockSteps::kHour;
  constexpr int64_t kTicksPerMs = 10'000;
  CAccessPoint* unit = Unit("cl1");
  ASSERT_NE(unit, nullptr);
  // Pings 1 to 4 come back 300 ms late: the PC's time is set while they are out.
  ASSERT_TRUE(SimOk("set cl1 ping_late [1, 2, 3, 4]"));
  ASSERT_TRUE(SimOk("set cl1 ping_late_ms 300"));
  CPingOptions options;
  options.SetInterval(CPingOptions::kMaxInterval);
  options.MergeInto(m_pApp->Options());
  CMainFrame* frame = m_pApp->MainFrame();
  CWallClockSteps clock;
  const auto notice = [frame] { frame->OnTimeChange(); };

  clock.Step(-kHour, notice);
  RunOn({"cl1"}, kCmdPing);
  CPingDlg* dlg = FindOpenDialog<CPingDlg>(unit);
  ASSERT_NE(dlg, nullptr) << Boxes();
  dlg->GetStartButton()->click();  // ping 0, answered at once
  CPingResults* results = dlg->GetResults(0);
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return results->GetResponses() == 1; }, kReplyWaitMs, kPollMs));
  for (uint32_t ping = 1; ping <= 4; ++ping) {
    dlg->RequestUnit(0);
    clock.Step(ping % 2 == 1 ? 2 * kHour : -2 * kHour, notice);
    ASSERT_TRUE(WaitUntil([&] { return results->GetResponses() == ping + 1; }, kReplyWaitMs, kPollMs)) << ping;
  }
  EXPECT_EQ(results->GetNotSent(), 0u);
  for (uint32_t ping = 0; ping <= 4; ++ping) {
    const CPingResults::Sample sample = results->GetSample(ping);
    ASSERT_TRUE(sample.answered) << ping;
    EXPECT_GT(sample.time, 0) << ping;
    EXPECT_LT(sample.time, ScaledMs(2000) * kTicksPerMs) << ping;
    if (ping > 0) {
      EXPECT_GE(sample.time, 250 * kTicksPerMs) << ping;  // the 300 ms it was held
    }
  }
  dlg->GetStartButton()->click();

  // Events read now: ap1's, logged in the minutes before the lab started, and this computer's,
  // logged since the program started; all on the PC's time as it is now set (back an hour).
  const int64_t now = GetHighTimeNow();
  CEventTableDlg* events = OpenEventLog({"ap1"}, kLabEvents);
  ASSERT_NE(events, nullptr) << Boxes();
  ASSERT_EQ(Rows(events), kLabEvents);
  CAccessPoint* ap1 = Unit("ap1");
  ASSERT_NE(ap1, nullptr);
  for (const CEventEntry* row : ap1->m_eventTable.GetEntryList()) {
    const int64_t at = static_cast<int64_t>(row->GetHostTime());
    ASSERT_LT(at, now + ScaledMs(5000) * kTicksPerMs) << row->GetSequence();
    ASSERT_GT(at, now - 15 * 60'000 * kTicksPerMs) << row->GetSequence();
  }
  // This computer is the row of the lab's interface.
  CAccessPoint* self = m_pApp->Document()->GetAccessPoint(0);
  const CMainListRow* pc = LabInterfaceRow(List());
  ASSERT_NE(pc, nullptr);
  ASSERT_EQ(List().GetDeviceAt(pc), self);
  List().selectionModel()->clearSelection();
  List().selectionModel()->select(List().Model()->IndexOf(pc), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  List().OnDeviceCommand(kCmdEventLog);
  CEventTableDlg* own = FindOpenDialog<CEventTableDlg>(self);
  ASSERT_NE(own, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return Rows(own) > 0; }, kReplyWaitMs, kPollMs));
  const int64_t started = HighTimeSteadyToCurrent(GetHighTimeBase());
  for (const CEventEntry* row : self->m_eventTable.GetEntryList()) {
    const int64_t at = static_cast<int64_t>(row->GetHostTime());
    EXPECT_GE(at, started - 1000 * kTicksPerMs) << row->GetSequence();
    EXPECT_LE(at, GetHighTimeNow()) << row->GetSequence();
  }
  EXPECT_NE(Column(own, 2).front(), "1601/01/01");
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(PingLabTest, EventLogOfUnitsReadFilteredAndExported) {
  CEventTableDlg* one = OpenEventLog({"ap1"}, kLabEvents);
  ASSERT_NE(one, nullptr) << Boxes();
  ASSERT_EQ(Rows(one), kLabEvents);
  EXPECT_EQ(one->windowTitle().toStdString(), "Event Log for ap1 (displaying 150 events)");
  const std::vector<std::string> sequences = Column(one, 1);
  EXPECT_EQ(sequences.front(), "1");
  EXPECT_EQ(sequences.back(), "150");
  // Types cycle through 4, 12, 15 and 19: an include filter on 12 keeps every fourth.
  CEventFilter filter;
  filter.m_Ids = {12};
  one->ApplyFilter(filter);
  EXPECT_EQ(Rows(one), 38);
  EXPECT_EQ(Column(one, 5), std::vector<std::string>(38, "12"));
  const std::string work = Env("WMXQV_LAB_WORK");
  ASSERT_TRUE(one->ExportTo(work + "/ap1.xml", CTableLogic::kExportXml));
  const std::string xml = ReadFile(work + "/ap1.xml");
  EXPECT_EQ(Count(xml, "<event>"), 38u);
  ExpectGolden(MaskedExport(xml, false), "event-log-ap1.xml");
  ASSERT_TRUE(one->ExportTo(work + "/ap1.txt", CTableLogic::kExportText));
  ExpectGolden(MaskedExport(ReadFile(work + "/ap1.txt"), false), "event-log-ap1.txt");

  // Two units: merged in time order, each row and each exported line naming its own unit.
  ASSERT_TRUE(SimOk("set cl2 events 5"));
  CEventTableDlg* both = OpenEventLog({"ap1", "cl2"}, kLabEvents + 5);
  ASSERT_NE(both, nullptr) << Boxes();
  ASSERT_EQ(Rows(both), kLabEvents + 5);
  std::vector<std::string> stamps;
  for (int row = 0; row < Rows(both); ++row) {
    const QTreeWidgetItem* item = both->GetList()->topLevelItem(row);
    stamps.push_back((item->text(2) + " " + item->text(3) + "." + item->text(4)).toStdString());
  }
  EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
  const std::vector<std::string> owners = Column(both, 0);
  EXPECT_EQ(std::count(owners.begin(), owners.end(), "cl2"), 5);
  EXPECT_EQ(std::count(owners.begin(), owners.end(), "ap1"), kLabEvents);
  ASSERT_TRUE(both->ExportTo(work + "/both.csv", CTableLogic::kExportCsv));
  ExpectGolden(MaskedExport(ReadFile(work + "/both.csv"), true), "event-log-ap1-cl2.csv");
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(PingLabTest, EventLoggingSavesTheCollectedEvents) {
  ASSERT_TRUE(SimOk("set cl2 events 5"));
  ASSERT_NE(OpenEventLog({"ap1", "cl2"}, kLabEvents + 5), nullptr) << Boxes();
  RunOn({"ap1", "cl2"}, kCmdEventLogging);
  CLogEventsDlg* dlg = FindFor<CLogEventsDlg>(2);
  ASSERT_NE(dlg, nullptr) << Boxes();
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Event Logging Dialog");
  const std::string work = Env("WMXQV_LAB_WORK");
  EXPECT_EQ(dlg->GetFileName(), work + "/eventlog.xml");
  ASSERT_TRUE(dlg->OnSave());
  const std::string xml = ReadFile(work + "/eventlog.xml");
  EXPECT_LT(xml.find("<AccessPoints>"), xml.find("<eventTable>"));
  ExpectGolden(MaskedExport(xml, false), "event-logging-ap1-cl2.xml");

  // The events themselves, unit after unit, each in its table's order.
  dlg->ChooseFile(work + "/events", 1);
  ASSERT_TRUE(dlg->OnSave());
  ExpectGolden(MaskedExport(ReadFile(work + "/events.csv"), false), "event-logging-ap1-cl2.csv");
  // The dialog asked the first unit for its sniffer's status.
  EXPECT_NE(SimControl("stats").find("\"sniff\""), std::string::npos) << SimControl("stats");
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(PingLabTest, ToolsOpenFromTheTopology) {
  ASSERT_TRUE(SimOk("set cl2 events 5"));
  CAccessPoint* unit = Unit("cl2");
  ASSERT_NE(unit, nullptr);
  CMainFrame* frame = m_pApp->MainFrame();
  frame->resize(1200, 800);
  frame->show();
  frame->SwitchView(kCmdTopologyView);
  CTopView* top = frame->GetTopView();
  ASSERT_NE(top, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return top->FindNode(unit) != nullptr; }, kReplyWaitMs, kPollMs));
  const CNode* node = top->FindNode(unit);
  const QPoint radio = top->NodeClientPoint(*node) +
                       QPoint(node->GetRadio().m_x - node->m_x + 20, 20) * top->GetZoom() / 100;
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, radio);
  ASSERT_EQ(top->GetSelectedNode(), node);
  top->OnDeviceCommand(kCmdEventLog);
  auto* events = FindOpenDialog<CEventTableDlg>(unit);
  ASSERT_NE(events, nullptr) << Boxes();
  EXPECT_TRUE(WaitUntil([&] { return Rows(events) == 5; }, kReplyWaitMs, kPollMs)) << Rows(events);
  top->OnDeviceCommand(kCmdEventLogging);
  EXPECT_NE(FindOpenDialog<CLogEventsDlg>(unit), nullptr) << Boxes();
  top->OnDeviceCommand(kCmdPing);
  EXPECT_NE(FindOpenDialog<CPingDlg>(unit), nullptr) << Boxes();
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "lab_app.sh"); }
