// The program's own window against simulated units in a radio lab: the application object is built
// as the program builds it, with its real network side, and the main list and the authentication
// dialog are read while the units answer, fall silent and come back. The network side is opened at
// start-up, so this program refuses to run unless the lab script started it on the lab's PC side
// (it names the simulator's control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
// This file: the units listed under the lab's interface, lost and back, the subnet sweep and an
// idle connection; the unit tables, authentication and sniffing, and export, import and remote
// scan are in the files LabAppFixture.h names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/AppNetwork.h"
#include "model/Host.h"
#include "network/Network.h"
#include "network/TcpRecSocket.h"
#include "ui/CommandIds.h"

#include "LabAppFixture.h"

namespace {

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

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "lab_app.sh"); }
