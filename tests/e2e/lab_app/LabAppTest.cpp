// The program's own window against simulated units in a radio lab: the application object is built
// as the program builds it, with its real network side, and the main list and the authentication
// dialog are read while the units answer, fall silent and come back. The network side is opened at
// start-up, so this program refuses to run unless the lab script started it on the lab's PC side
// (it names the simulator's control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/MainListModel.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "Common/Base/CrtFile.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "inspect/ExportDlg.h"
#include "inspect/InspectTool.h"
#include "inspect/ScanDlg.h"
#include "inspect/NodeDlg.h"
#include "inspect/PortTableDlg.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffDlg.h"
#include "model/AccessPoint.h"
#include "model/AuthState.h"
#include "model/Host.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "model/LumoraDoc.h"
#include "model/SettingsArchive.h"
#include "model/XmlParser.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"
#include "network/Network.h"
#include "network/TcpRecSocket.h"
#include "ui/AppMessageBox.h"
#include "ui/CommandIds.h"
#include "topology/AP.h"
#include "topology/Node.h"
#include "views/TopView.h"
#include "views/AuthDlg.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

constexpr char kSimPassword[] = "radiolab";   // the simulated units' own password
constexpr int kAuthWaitMs = 10000;            // a few request/reply exchanges, under load too

// What the main list shows of one unit, read from its row.
struct SUnitRow {
  bool m_Found = false;
  std::string m_Name;
  std::string m_Misses;
  bool m_Lost = false;
  CAccessPoint* m_pUnit = nullptr;
};

class LabAppTest : public testing::Test {
 protected:
  void SetUp() override {
    // The tools the program registers at start-up, before the document exists: the frame's export
    // and remote-scan commands open the inspection tools, as in the program.
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-lab-app");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_NE(m_pApp->MainFrame()->GetListView(), nullptr);
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  const CMainListRow* LabInterfaceRow() const { return ::LabInterfaceRow(List()); }
  // The names of the rows under the lab's interface, in list order.
  std::vector<std::string> UnitNames() const {
    std::vector<std::string> names;
    if (const CMainListRow* lab = LabInterfaceRow()) {
      for (const auto& child : lab->m_Children) names.push_back(child->m_Cells.at(kColName));
    }
    return names;
  }
  SUnitRow UnitRow(const std::string& name) const {
    SUnitRow seen;
    const CMainListRow* lab = LabInterfaceRow();
    if (lab == nullptr) return seen;
    for (const auto& child : lab->m_Children) {
      if (child->m_Cells.at(kColName) != name) continue;
      seen.m_Found = true;
      seen.m_Name = name;
      seen.m_Misses = child->m_Cells.at(kColMisses);
      seen.m_pUnit = List().GetDeviceAt(child.get());
      seen.m_Lost = seen.m_pUnit != nullptr && seen.m_pUnit->IsLost();
    }
    return seen;
  }
  void SelectUnits(const std::vector<std::string>& names) { ::SelectUnits(List(), names); }
  bool Listed(const std::vector<std::string>& wanted) const {
    const std::vector<std::string> names = UnitNames();
    for (const std::string& name : wanted) {
      if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    }
    return true;
  }

  CLabBoxes m_Boxes;
  std::unique_ptr<CApp> m_pApp;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

TEST_F(LabAppTest, UnitsAreListedUnderTheLabInterface) {
  const std::vector<std::string> units = {"ap1", "cl1", "cl2"};
  ASSERT_TRUE(WaitUntil([&] { return Listed(units); }, kStartWaitMs))
      << "listed under the lab interface: " << Joined(UnitNames())
      << (LabInterfaceRow() == nullptr ? " (no row for the lab interface)" : "");
  EXPECT_EQ(UnitNames().size(), units.size()) << Joined(UnitNames());
  // The program's own row comes first; the lab interface is a row of its own at the top level.
  ASSERT_GT(List().Model()->TopLevelCount(), 1);
  EXPECT_EQ(List().Model()->Root().m_Children.front()->m_pNode, nullptr);
  EXPECT_EQ(LabInterfaceRow()->m_pParent, &List().Model()->Root());
  for (const std::string& name : units) {
    const SUnitRow row = UnitRow(name);
    ASSERT_TRUE(row.m_Found) << name;
    ASSERT_NE(row.m_pUnit, nullptr) << name;
    EXPECT_FALSE(row.m_Lost) << name;
    EXPECT_EQ(row.m_Misses, "0") << name;
  }
  // The texts the list paints come from the model.
  const CMainListRow* lab = LabInterfaceRow();
  const QModelIndex first = List().Model()->IndexOf(lab->m_Children.front().get(), kColName);
  EXPECT_EQ(List().Model()->data(first).toString().toStdString(), lab->m_Children.front()->m_Cells[kColName]);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, SilentUnitIsShownLostAndComesBack) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  ASSERT_TRUE(SimOk("stop cl1"));
  // Past the misses a unit may have before it counts as lost, one per poll interval.
  const int pollMs = m_pApp->Options().m_ScanTimeout;
  const int lostWithinMs = (kMaxMissedReplies + 3) * pollMs + kStartWaitMs;
  std::vector<std::string> missesSeen;
  const bool lost = WaitUntil(
      [&] {
        const SUnitRow row = UnitRow("cl1");
        if (missesSeen.empty() || missesSeen.back() != row.m_Misses) missesSeen.push_back(row.m_Misses);
        // The list shows the misses once its notifications are drained, a moment after the model.
        return row.m_Lost && std::atoi(row.m_Misses.c_str()) > kMaxMissedReplies;
      },
      lostWithinMs);
  ASSERT_TRUE(lost) << "misses shown: " << Joined(missesSeen);
  // The list counted up as the windows closed; it never went back while the unit was silent.
  for (size_t i = 1; i < missesSeen.size(); ++i) {
    EXPECT_GT(std::atoi(missesSeen[i].c_str()), std::atoi(missesSeen[i - 1].c_str())) << Joined(missesSeen);
  }
  SUnitRow row = UnitRow("cl1");
  ASSERT_TRUE(row.m_Found) << "a lost unit stays in the list";
  for (const char* other : {"ap1", "cl2"}) {
    const SUnitRow answering = UnitRow(other);
    EXPECT_FALSE(answering.m_Lost) << other;
    EXPECT_EQ(answering.m_Misses, "0") << other;
  }

  ASSERT_TRUE(SimOk("start cl1"));
  EXPECT_TRUE(WaitUntil([&] { return UnitRow("cl1").m_Misses == "0"; }, 3 * pollMs + kStartWaitMs))
      << "misses shown: " << UnitRow("cl1").m_Misses;
  row = UnitRow("cl1");
  EXPECT_FALSE(row.m_Lost);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// The dialog as the dispatcher opens it, talking to the simulated unit through the program's network.
// The lab subnet's addresses that the PC side's neighbour table holds (complete or not).
std::set<std::string> ArpAddresses(const std::string& prefix) {
  std::set<std::string> seen;
  std::ifstream arp("/proc/net/arp");
  std::string line;
  std::getline(arp, line);  // headings
  while (std::getline(arp, line)) {
    std::istringstream fields(line);
    std::string ip;
    fields >> ip;
    if (ip.rfind(prefix, 0) == 0) seen.insert(ip);
  }
  return seen;
}

TEST_F(LabAppTest, SubnetSweepReachesEveryHostOfTheLabSubnet) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  // Before the sweep only the units that talked to the program are neighbours.
  ASSERT_LT(ArpAddresses("10.213.1.").size(), 10u);
  CNetwork* network = m_pApp->Network() != nullptr ? m_pApp->Network()->Manager() : nullptr;
  ASSERT_NE(network, nullptr);
  CMainFrame& frame = *m_pApp->MainFrame();
  frame.UpdateCommandUI();
  ASSERT_TRUE(frame.Action(kCmdSubnetSweep)->isEnabled());
  // The window's event loop keeps turning while the sweep runs: a 10 ms beat is never held up long.
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worstGap = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worstGap = std::max(worstGap, now - last);
    last = now;
  });
  clock.start();
  beat.start(10);
  frame.Action(kCmdSubnetSweep)->trigger();
  const qint64 triggerMs = clock.elapsed();
  EXPECT_TRUE(network->IsSweeping());  // it goes on behind the window
  frame.Action(kCmdSubnetSweep)->trigger();  // a second sweep while one runs does nothing
  EXPECT_TRUE(WaitUntil([&] { return !network->IsSweeping(); }, 10000));
  beat.stop();
  EXPECT_LT(triggerMs, 100);
  EXPECT_LT(worstGap, 250) << "the event loop stood still for " << worstGap << " ms";
  // A null datagram to every host of the /24 makes the kernel resolve each address.
  EXPECT_TRUE(WaitUntil([] { return ArpAddresses("10.213.1.").size() >= 250; }, 5000))
      << ArpAddresses("10.213.1.").size() << " neighbours";
  // The units are still listed and answering, each at the address it reports: the ARP table names
  // the units namespace's one MAC for every address of the subnet, and that never takes a unit's
  // address away (a double click would then offer to assign a working radio an address).
  Pause(500);
  const std::pair<const char*, const char*> addresses[] = {
      {"ap1", "10.213.1.10"}, {"cl1", "10.213.1.11"}, {"cl2", "10.213.1.12"}};
  for (const auto& [name, ip] : addresses) {
    const SUnitRow row = UnitRow(name);
    EXPECT_FALSE(row.m_Lost) << name;
    ASSERT_NE(row.m_pUnit, nullptr) << name;
    EXPECT_EQ(row.m_pUnit->GetIp().ToString(), ip) << name;
    EXPECT_FALSE(row.m_pUnit->HasZeroIp()) << name;
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// Nobody on the LAN keeps a connection to port 800 open for nothing: a connection that sends nothing
// is closed by the program once it has been idle for the named time, and one that brings a message
// is served.
TEST_F(LabAppTest, IdleTcpConnectionIsClosedByTheProgram) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1"}); }, kStartWaitMs)) << Joined(UnitNames());
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(800);
  ASSERT_EQ(::inet_pton(AF_INET, kLabInterfaceIp, &to.sin_addr), 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << errno;
  const auto opened = std::chrono::steady_clock::now();
  bool closed = false;
  const auto closedByProgram = [&] {
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    closed = ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    return closed;
  };
  EXPECT_TRUE(WaitUntil(closedByProgram, kTcpIdleCloseMs + 5000));
  const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count();
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_GE(idleMs, kTcpIdleCloseMs - 100);
  EXPECT_FALSE(UnitRow("ap1").m_Lost);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, UnitTablesFillFromMultiRecordReplies) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* ap = UnitRow("ap1").m_pUnit;
  ASSERT_NE(ap, nullptr);
  {
    // What a table dialog asks for: the scan list and parameters, and with the refresh flag set the
    // port and address tables after the scan reply; and the event log, which comes in parts.
    ap->m_tableRefresh = 1;
    ap->RequestScanAndParams();
    ap->RequestEvents(-1);
  }
  const auto counts = [ap, this] {
    return std::array<size_t, 4>{ap->m_portTable.GetCount(), ap->m_addrTable.GetCount(),
                                 ap->m_eventTable.GetCount(), ap->m_eventTable.GetReplyCount()};
  };
  const bool filled = WaitUntil([&] {
    const std::array<size_t, 4> c = counts();
    return c[0] >= 2 && c[1] >= 2 && c[2] >= 150;
  }, 10000);
  const std::array<size_t, 4> c = counts();
  EXPECT_TRUE(filled) << "ports " << c[0] << ", addresses " << c[1] << ", events " << c[2];
  // 150 records do not fit one reply: the rest came after "more data" answers.
  EXPECT_GT(c[3], 1u) << "event replies";
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

class CLabAuth {
 public:
  explicit CLabAuth(CAccessPoint* unit) : m_Dlg({unit}) {
    m_bRequested = m_Dlg.RequestData();
    RegisterOpenDialog({unit}, &m_Dlg);
    m_bStarted = m_Dlg.OnInitDialog();
    m_Dlg.show();
  }
  std::string Status() const { return m_Dlg.GetStatusLabel()->text().toStdString(); }
  bool WaitStatus(const std::string& wanted) {
    return WaitUntil([&] { return Status() == wanted; }, kAuthWaitMs);
  }
  bool WaitForPassword() {
    return WaitUntil([&] { return m_Dlg.GetPasswordEdit()->isEnabled() && m_Dlg.GetMainButton()->isEnabled(); },
                     kAuthWaitMs);
  }
  void Try(const char* password) {
    m_Dlg.GetPasswordEdit()->clear();
    QTest::keyClicks(m_Dlg.GetPasswordEdit(), password);
    m_Dlg.GetMainButton()->click();
  }

  CAuthDlg m_Dlg;
  bool m_bRequested = false;
  bool m_bStarted = false;
};

TEST_F(LabAppTest, AuthenticationAgainstASimulatedUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  // A fresh profile has no default password yet: the user is asked at once. cl1 refuses a wrong
  // answer, takes the lab's password, and that password is kept as the default for the session.
  {
    CAccessPoint* unit = UnitRow("cl1").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bRequested) << "the unit does not offer authentication";
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Please enter the password.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());

    auth.Try("radiolab-not");
    EXPECT_EQ(auth.Status(), "Trying password...");
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Authentication rejected.  Enter the password.");
    EXPECT_EQ(auth.m_Dlg.GetMainButton()->text(), "Authenticate");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());

    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    EXPECT_EQ(auth.m_Dlg.GetMainButton()->text(), "OK");
    ASSERT_TRUE(auth.m_Dlg.GetKeepBox()->isEnabled());
    auth.m_Dlg.GetKeepBox()->setChecked(true);
    QTest::keyClicks(auth.m_Dlg.GetPasswordEdit(), kSimPassword);
    auth.m_Dlg.GetMainButton()->click();
    EXPECT_EQ(auth.m_Dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(auth.m_Dlg.GetPasswordEdit()->text().isEmpty());
  }
  // cl2 has the same password: the kept default answers for the user.
  {
    CAccessPoint* unit = UnitRow("cl2").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded with default password.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    EXPECT_FALSE(auth.m_Dlg.GetKeepBox()->isEnabled());
    auth.m_Dlg.GetMainButton()->click();
  }
  // ap1 has a password of its own and calls a wrong answer a security failure: the default fails,
  // then a wrong typed one, then its own succeeds.
  {
    CAccessPoint* unit = UnitRow("ap1").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Please enter the password.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "The password failed.  Enter a new one.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
    auth.Try("Tarn-7-Vessel");
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    auth.m_Dlg.GetMainButton()->click();
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// ---- export, import, settings archive, remote scan -------------------------------------------

// One field of a line of the simulator's record (flat JSON as Python writes it).
std::string RecordField(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\": ";
  size_t at = line.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  if (at < line.size() && line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  return line.substr(at, line.find_first_of(",}", at) - at);
}

// The types of the requests `unit` received from `since` (seconds since 1970) on, of the types
// wanted, in the order they came.
std::vector<int> RequestsTo(const std::string& unit, double since, const std::set<int>& types) {
  std::vector<int> seen;
  std::ifstream record(Env("WMXQV_LAB_WORK") + "/rx.jsonl");
  std::string line;
  while (std::getline(record, line)) {
    if (RecordField(line, "dir") != "in" || RecordField(line, "unit") != unit) continue;
    if (std::atof(RecordField(line, "time").c_str()) < since) continue;
    const std::string type = RecordField(line, "type");
    if (type.empty()) continue;
    const int t = std::atoi(type.c_str());
    if (types.count(t) != 0) seen.push_back(t);
  }
  return seen;
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct SUnitState {
  std::string m_Name;
  std::string m_Mac;
  int m_Kind = 0;
  int m_Level = 0;
  std::array<size_t, 3> m_Tables{};  // address, scan, port
  bool operator==(const SUnitState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SUnitState& u) {
  return out << u.m_Name << " " << u.m_Mac << " kind " << u.m_Kind << " level " << u.m_Level << " tables "
             << u.m_Tables[0] << "/" << u.m_Tables[1] << "/" << u.m_Tables[2];
}

std::vector<SUnitState> ModelOf(CLumoraDoc& doc) {
  std::vector<SUnitState> units;
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    const CAccessPoint* unit = doc.GetAccessPoint(i);
    if (!CHost::IsRadio(unit)) continue;
    SUnitState s;
    s.m_Name = unit->GetName();
    s.m_Mac = unit->GetFirstInterface() != nullptr ? FormatMac(unit->GetFirstInterface()->GetMac().Bytes()) : "";
    s.m_Kind = unit->GetKind();
    s.m_Level = unit->GetInfoLevel();
    s.m_Tables = {unit->m_addrTable.GetCount(), unit->m_scanTable.GetCount(), unit->m_portTable.GetCount()};
    units.push_back(s);
  }
  std::sort(units.begin(), units.end(), [](const SUnitState& a, const SUnitState& b) { return a.m_Name < b.m_Name; });
  return units;
}

TEST_F(LabAppTest, ExportOfTheLabImportsBackIntoTheSameModel) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  // cl2 never answers a scan-list request; cl1 answers every request a second late, so its tables
  // come after its batch's time, while the retry step waits.
  ASSERT_TRUE(SimOk("set cl2 ignore_types [4]"));
  ASSERT_TRUE(SimOk("set cl1 reply_delay_ms 1000"));
  const std::string archive = Env("WMXQV_LAB_WORK") + "/lab-export.xml";
  CMainFrame& frame = *m_pApp->MainFrame();
  const double started = NowSeconds();
  const std::string log = ExportThroughDialog(frame, archive);
  ASSERT_TRUE(SimOk("set cl1 reply_delay_ms 0"));
  ASSERT_NE(log.find("Done!!"), std::string::npos) << log;
  EXPECT_EQ(frame.GetExportFile(), archive);
  EXPECT_NE(log.find("  retry AP - cl1 (10.213.1.11)"), std::string::npos) << log;
  EXPECT_NE(log.find("  retry AP - cl2 (10.213.1.12)"), std::string::npos) << log;
  EXPECT_NE(log.find("AP - cl2 (10.213.1.12) TABLES not available - No Response"), std::string::npos) << log;
  EXPECT_EQ(log.find("AP - cl1 (10.213.1.11) TABLES not available"), std::string::npos) << log;
  EXPECT_EQ(log.find("All AP's responded!"), std::string::npos) << log;
  // On the wire, for a unit that answers at once: its version, its scan list, then the port and
  // address tables the scan-list reply brings.
  const std::vector<int> ap1 = RequestsTo("ap1", started, {11, 4, 5, 2});
  ASSERT_GE(ap1.size(), 4u);
  EXPECT_EQ(std::vector<int>(ap1.begin(), ap1.begin() + 4), (std::vector<int>{11, 4, 5, 2}));
  EXPECT_EQ(std::count(ap1.begin(), ap1.end(), 4), 1);
  EXPECT_EQ(RequestsTo("cl2", started, {4}).size(), 2u);  // asked and retried

  // The settings archive of the same units, written and read back.
  CLumoraDoc& doc = *m_pApp->Document();
  const std::string settingsFile = Env("WMXQV_LAB_WORK") + "/lab.settings";
  {
    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(settingsFile));
    {
      std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, 1);
      WriteSettingsArchive(*out, doc, [this](ITreeOut& o) { m_pApp->WriteAppInfo(o); });
    }
    ASSERT_EQ(file.Close(), 0);
  }
  std::ifstream in(settingsFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  xml.push_back('\0');
  {
    CXmlParser parser(xml.data(), xml.size() - 1);
    ASSERT_EQ(CheckSettingsArchive(parser), ESettingsArchiveCheck::kReadable);
    SettingsRecords records;
    int mismatches = 0;
    ReadSettingsImport(parser, doc.GetTemplate(), records, [&](const CSettingsRecord&) { ++mismatches; });
    EXPECT_EQ(mismatches, 0);
    std::vector<std::string> names;
    for (const auto& r : records) {
      names.push_back(r->m_name);
      for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
        const CAccessPoint* unit = doc.GetAccessPoint(i);
        if (unit->GetName() == r->m_name) {
          EXPECT_EQ(r->m_blob, unit->m_settingsBlob) << r->m_name;
        }
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ap1", "cl1", "cl2"}));
  }

  // Imported through the frame's import, the archive gives the model it was written from.
  const std::vector<SUnitState> before = ModelOf(doc);
  ASSERT_EQ(before.size(), 3u);
  frame.SetChooseImportFile([&](const std::string&, std::string& chosen) {
    chosen = archive;
    return true;
  });
  frame.OnCommand(kCmdImport);
  EXPECT_TRUE(doc.IsFrozen());
  EXPECT_EQ(ModelOf(doc), before);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, RemoteScanSettingsReachTheProfileAndTheWire) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CMainFrame& frame = *m_pApp->MainFrame();
  int step = 0;
  RunModal([&] { frame.OnCommand(kCmdRemoteScan); },
           [&](QDialog& dialog) {
             if (step == 0) {
               dialog.findChild<QLineEdit*>("1032")->setText("10.213.1.30");
               dialog.findChild<QLineEdit*>("1033")->setText("10.213.1.20");
               dialog.findChild<QPushButton*>("1031")->click();
               for (const char* name : {"labhost", "nohost.invalid"}) {
                 dialog.findChild<QLineEdit*>("1046")->setText(name);
                 dialog.findChild<QPushButton*>("1036")->click();
               }
               step = 1;
               return;
             }
             // The names are resolved behind the window; their rows fill when the answers come.
             auto* scan = dynamic_cast<CScanDlg*>(&dialog);
             if (step != 1 || scan == nullptr || scan->PendingLookups() != 0) return;
             step = 2;
             dialog.findChild<QLineEdit*>("1044")->setText("2");
             dialog.findChild<QPushButton*>("IDOK")->click();  // refused: 2 s is too short
             dialog.findChild<QLineEdit*>("1044")->setText("5");
             dialog.findChild<QPushButton*>("IDOK")->click();
           },
           20000);
  EXPECT_EQ(Boxes(), "[This name (nohost.invalid) cannot be resolved!] "
                     "[Invalid scan time 2. Enter an integer between 5 and 3600] ");
  // The profile holds the lists as the options read them back.
  CAppOptions stored;
  stored.SetDefaults();
  stored.LoadFromRegistry();
  const uint32_t first = (10u << 24) | (213u << 16) | (1u << 8) | 20u;
  EXPECT_EQ(stored.m_ScanRanges, (std::vector<uint32_t>{first, first + 10}));
  EXPECT_EQ(stored.m_ScanHosts, (std::vector<CScanHost>{{"labhost", first - 8}, {"nohost.invalid", 0}}));
  EXPECT_EQ(stored.m_ScanTimeout, 5000);
  // Every address of the range is probed in the next scan round with the remote scan: the PC side
  // asks the lab's link for each of them.
  frame.OnCommand(kCmdScanNow);
  const auto probed = [] {
    const std::set<std::string> arp = ArpAddresses("10.213.1.");
    for (int host = 20; host <= 30; ++host) {
      if (arp.count("10.213.1." + std::to_string(host)) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(probed, 15000)) << ArpAddresses("10.213.1.").size() << " neighbours";
}

TEST_F(LabAppTest, UnitTablesOfOneAndTwoUnitsFillAndRefresh) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* ap = UnitRow("ap1").m_pUnit;
  CAccessPoint* cl = UnitRow("cl1").m_pUnit;
  ASSERT_TRUE(ap != nullptr && cl != nullptr);
  // The list's command opens all four tables of the selected unit.
  SelectUnits({"ap1"});
  List().OnDeviceCommand(kCmdAllTables);
  auto* clients = FindOpenDialog<CClientDlg>(ap);
  auto* nodes = FindOpenDialog<CNodeDlg>(ap);
  auto* scans = FindOpenDialog<CScanTableDlg>(ap);
  auto* ports = FindOpenDialog<CPortTableDlg>(ap);
  ASSERT_TRUE(clients != nullptr && nodes != nullptr && scans != nullptr && ports != nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return Rows(clients) == 2 && Rows(nodes) == 1 && Rows(ports) >= 2; }, 10000))
      << "clients " << Rows(clients) << ", nodes " << Rows(nodes) << ", ports " << Rows(ports);
  EXPECT_EQ(Column(clients, 1), (std::vector<std::string>{"10.213.1.11", "10.213.1.12"}));
  EXPECT_EQ(Column(nodes, 1), std::vector<std::string>{"10.213.1.99"});
  EXPECT_EQ(clients->windowTitle().toStdString(), "Client list for ap1");
  EXPECT_EQ(ports->windowTitle().toStdString(), "Port list for ap1  -  ROOT");
  EXPECT_EQ(scans->windowTitle().toStdString(), "Scan list for ap1 (a star indicates an alternate path)");
  EXPECT_FALSE(clients->GetExportButton()->isVisible());

  // The unit's table changes; the refresh button asks again and the rows follow.
  ASSERT_TRUE(SimOk("set ap1 addr_table [{\"unit\": \"cl1\"}]"));
  clients->OnRefreshNow();
  EXPECT_TRUE(WaitUntil([&] { return Rows(clients) == 1; }, 10000)) << Rows(clients);

  // Two units in one scan list: each row names its unit, and a refresh of one leaves the other's.
  SelectUnits({"cl1", "cl2"});
  List().OnDeviceCommand(kCmdScanTable);
  CScanTableDlg* both = nullptr;
  for (QWidget* open : OpenDialogsInOrder()) {
    auto* scan = dynamic_cast<CScanTableDlg*>(open);
    if (scan != nullptr && scan->GetUnitCount() == 2) both = scan;
  }
  ASSERT_NE(both, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return Rows(both) == 2; }, 10000)) << Rows(both);
  std::vector<std::string> owners = Column(both, 0);
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::string>{"cl1", "cl2"}));
  EXPECT_EQ(Column(both, 2), (std::vector<std::string>{"ap1", "ap1"}));
  EXPECT_EQ(both->windowTitle().toStdString(), "Scan list for multiple AP's (a star indicates an alternate path)");
  both->OnNotify(cl);
  EXPECT_EQ(Rows(both), 2);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, UnitTablesOpenFromTheTopology) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* unit = UnitRow("cl2").m_pUnit;
  ASSERT_NE(unit, nullptr);
  CMainFrame* frame = m_pApp->MainFrame();
  frame->resize(1200, 800);
  frame->show();
  frame->SwitchView(kCmdTopologyView);
  CTopView* top = frame->GetTopView();
  ASSERT_NE(top, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return top->FindNode(unit) != nullptr; }, 10000));
  const CNode* node = top->FindNode(unit);
  const QPoint radio = top->NodeClientPoint(*node) +
                       QPoint(node->GetRadio().m_x - node->m_x + 20, 20) * top->GetZoom() / 100;
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, radio);
  ASSERT_EQ(top->GetSelectedNode(), node);
  top->OnDeviceCommand(kCmdAllTables);
  EXPECT_NE(FindOpenDialog<CClientDlg>(unit), nullptr);
  EXPECT_NE(FindOpenDialog<CNodeDlg>(unit), nullptr);
  auto* scans = FindOpenDialog<CScanTableDlg>(unit);
  ASSERT_NE(scans, nullptr);
  EXPECT_NE(FindOpenDialog<CPortTableDlg>(unit), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Rows(scans) == 1; }, 10000)) << Rows(scans);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, SniffingStartSuspendResumeAndStopAfterAuthentication) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* unit = UnitRow("cl1").m_pUnit;
  ASSERT_NE(unit, nullptr);
  {
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    auth.m_Dlg.GetMainButton()->click();
  }
  ASSERT_TRUE(unit->GetAuthState().IsAuthenticated());
  // The unit is authenticated: the command opens the sniffing tool without asking again.
  SelectUnits({"cl1"});
  List().OnDeviceCommand(kCmdSniffing);
  auto* sniff = FindOpenDialog<CSniffDlg>(unit);
  ASSERT_NE(sniff, nullptr) << Boxes();
  EXPECT_EQ(sniff->windowTitle().toStdString(), "Packet Sniffing Control Dialog");
  // The first status reply sets the tool to the unit's tuning: 20 MHz on 5180 MHz.
  ASSERT_TRUE(WaitUntil([&] {
    return sniff->GetChannelBox()->currentText() == "5180 MHz (channel 36)" &&
           sniff->GetBandwidthBox()->currentText() == "20 MHz";
  }, 10000)) << sniff->GetChannelBox()->currentText().toStdString() << ", "
             << sniff->GetBandwidthBox()->currentText().toStdString();
  EXPECT_EQ(sniff->GetMainButton()->text().toStdString(), "Start Sniffing");
  EXPECT_EQ(sniff->GetCounter(1)->text().toStdString(), " - ");

  sniff->GetBandwidthBox()->setCurrentIndex(sniff->GetBandwidthBox()->findText("10 MHz"));
  sniff->GetTargetEdit()->setText("02:5A:04:00:00:01");  // ap1, a unit the document knows
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, 10000)) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetCounter(1)->text().toInt() > 0; }, 10000))
      << sniff->GetCounter(1)->text().toStdString();
  const std::string started = SimControl("sniffer cl1");
  EXPECT_NE(started.find("\"target\": \"025a04000001\""), std::string::npos) << started;
  EXPECT_NE(started.find("\"channel_code\": 21564"), std::string::npos) << started;  // 2 x 8192 + 5180

  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Resume"; }, 10000)) << Boxes();
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, 10000)) << Boxes();
  // Closing the tool while the unit sniffs stops the sniffer.
  CloseOpenDialog(sniff);
  ASSERT_TRUE(WaitUntil([&] { return SimControl("sniffer cl1").find("\"state\": 0") != std::string::npos; }, 10000))
      << SimControl("sniffer cl1");
  const std::string modes = SimControl("sniffer cl1");
  EXPECT_NE(modes.find("1, 4"), std::string::npos) << modes;
  EXPECT_NE(modes.find("2, "), std::string::npos) << modes;
  EXPECT_NE(modes.find("3, "), std::string::npos) << modes;
  EXPECT_NE(modes.find(", 0]"), std::string::npos) << modes;
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "lab_app.sh"); }
