// The launch operations with a starter that records each argument vector instead of running it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReportFolder.h"
#include "Common/Logging/LogItem.h"
#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/TransferTestSupport.h"
#include "operations/TransferTask.h"
#include "operations/UnitClaims.h"
#include "operations/UnitLaunch.h"
#include "support/LogCapture.h"
#include "ui/AppMessageBox.h"
#include "ui/OperationKinds.h"

namespace {

using operations_test::EnterReportFolder;
using operations_test::LeaveReportFolder;

struct Started {
  std::string program;
  std::vector<std::string> args;
};

class UnitLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error reporter keeps its record in the working directory.
    ASSERT_TRUE(EnterReportFolder("/tmp/unitlaunch.XXXXXX", m_Dir, m_OldDir, m_Shown));
    SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
      m_Started.push_back({program, args});
      return m_Succeed;
    });
    SetAppMessageBox([this](const std::string& text, const std::string&) { m_Boxes.push_back(text); });
  }
  void TearDown() override {
    // A TFTP put a test left running ends here, its unit let go.
    EndAllTransferThreads();
    TakeWindowMail();
    SetAppMessageBox({});
    SetProgramStarter({});
    LeaveReportFolder(m_Dir, m_OldDir);
  }
  // A unit with the feature bits of `kinds` and `address` on its first interface (none when empty).
  CAccessPoint* Unit(const char* address, std::initializer_list<int> kinds) {
    CAccessPoint& unit = m_Units.emplace_back();
    uint32_t mask = 0;
    for (int kind : kinds) mask |= 1u << kind;
    unit.SetFeatureMask(mask);
    if (address != nullptr) {
      const uint8_t mac[6] = {0x00, 0x30, 0x1a, 0x00, 0x00, static_cast<uint8_t>(m_Units.size())};
      CHostIntf& intf = m_Intfs.emplace_back(CMacAddr(mac));
      intf.SetIp(Ip(address));
      unit.AddInterface(&intf);
    }
    return &unit;
  }
  static CIpAddr Ip(const char* dotted) {
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    return CIpAddr((a << 24) | (b << 16) | (c << 8) | d);
  }

  // An executable that does nothing (or runs `script`), named `program`, in the test's folder.
  void StandIn(const std::string& program, const std::string& script = "exit 0") {
    const std::filesystem::path file = m_Dir / program;
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  // PATH set to one folder while it lives.
  class CPathSetting {
   public:
    explicit CPathSetting(const std::string& folder) {
      const char* old = std::getenv("PATH");
      m_Had = old != nullptr;
      if (m_Had) m_Old = old;
      ::setenv("PATH", folder.c_str(), 1);
    }
    ~CPathSetting() {
      if (m_Had) {
        ::setenv("PATH", m_Old.c_str(), 1);
      } else {
        ::unsetenv("PATH");
      }
    }
    CPathSetting(const CPathSetting&) = delete;
    CPathSetting& operator=(const CPathSetting&) = delete;

   private:
    bool m_Had = false;
    std::string m_Old;
  };

  std::filesystem::path m_Dir, m_OldDir;
  // The units let go of their interfaces when they end, so the interfaces outlive them.
  std::deque<CHostIntf> m_Intfs;
  std::deque<CAccessPoint> m_Units;
  std::vector<Started> m_Started;
  std::vector<std::string> m_Shown;
  std::vector<std::string> m_Boxes;
  bool m_Succeed = true;
};

TEST_F(UnitLaunchTest, ArgumentVectorsKeepEachValueWhole) {
  const CIpAddr ip = Ip("10.1.2.3");
  EXPECT_EQ(WebPageArgs(ip), (std::vector<std::string>{"http://10.1.2.3"}));
  EXPECT_EQ(ConsoleArgs(ip), (std::vector<std::string>{"-e", "telnet", "10.1.2.3"}));
  // A path with blanks and shell characters stays one argument: nothing reaches a shell.
  EXPECT_EQ(TftpPutArgs(ip, "/home/tech/fw images/new; rm -rf x.img", "new image.img"),
            (std::vector<std::string>{"-m", "binary", "10.1.2.3", "-c", "put", "/home/tech/fw images/new; rm -rf x.img",
                                      "new image.img"}));
}

TEST_F(UnitLaunchTest, WebPagesOpenOnlyForUnitsThatServeThem) {
  CLogCapture log;
  CAccessPoint* served = Unit("10.0.0.5", {kOpWebPage});
  CAccessPoint* noFeature = Unit("10.0.0.6", {kOpTelnet});
  CAccessPoint* noAddress = Unit("0.0.0.0", {kOpWebPage});
  CAccessPoint* noInterface = Unit(nullptr, {kOpWebPage});
  CAccessPoint* second = Unit("192.168.7.20", {kOpWebPage});
  EXPECT_EQ(OpenUnitWebPage({served, noFeature, noAddress, noInterface, second}, nullptr), 2);
  ASSERT_EQ(m_Started.size(), 2u);
  EXPECT_EQ(m_Started[0].program, "xdg-open");
  EXPECT_EQ(m_Started[0].args, (std::vector<std::string>{"http://10.0.0.5"}));
  EXPECT_EQ(m_Started[1].args, (std::vector<std::string>{"http://192.168.7.20"}));
  int events = 0;
  for (const std::string& text : log.TextsAt(kLogEvent)) {
    if (text.find("web pages at 10.0.0.5") != std::string::npos) ++events;
  }
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(m_Shown.empty());

  // Nothing that serves pages: no start and a result of 0.
  m_Started.clear();
  EXPECT_EQ(OpenUnitWebPage({noAddress, noFeature}, nullptr), 0);
  EXPECT_TRUE(m_Started.empty());
}

TEST_F(UnitLaunchTest, FailedStartsAreReportedAndNotCounted) {
  // Every program is installed (stand-ins in PATH): the reports are the resource texts alone.
  for (const char* program : {kTerminalProgram, kTelnetProgram, kTftpProgram}) StandIn(program);
  const CPathSetting path(m_Dir.string());
  m_Succeed = false;
  CAccessPoint* unit = Unit("10.0.0.5", {kOpWebPage, kOpTelnet});
  EXPECT_EQ(OpenUnitWebPage({unit}, nullptr), 0);
  EXPECT_EQ(LaunchTelnet({unit}, nullptr), 0);
  EXPECT_EQ(StartTftpPut(*unit, "/tmp/a b.img", "a b.img", nullptr), ETftpStart::kFailed);
  ASSERT_EQ(m_Shown.size(), 3u);
  EXPECT_EQ(m_Shown[0].rfind("text 146", 0), 0u);
  EXPECT_EQ(m_Shown[1].rfind("text 168", 0), 0u);
  EXPECT_EQ(m_Shown[2].rfind("text 169", 0), 0u);

  // The real starter says so when the program cannot be run.
  SetProgramStarter({});
  EXPECT_FALSE(StartProgram("wmxqv-no-such-program", {"x"}));
}

// A program that is not installed is named in the box with the Debian package that brings it,
// under the resource text; a console is not started at all without telnet, since its terminal would
// only flash open and shut.
TEST_F(UnitLaunchTest, AMissingProgramIsNamedWithItsPackage) {
  const CPathSetting path(m_Dir.string());  // nothing installed
  m_Succeed = false;
  CAccessPoint* unit = Unit("10.0.0.5", {kOpTelnet});
  EXPECT_EQ(LaunchTelnet({unit}, nullptr), 0);
  EXPECT_EQ(StartTftpPut(*unit, "/tmp/a.img", "a.img", nullptr), ETftpStart::kFailed);
  ASSERT_EQ(m_Shown.size(), 2u);
  EXPECT_NE(m_Shown[0].find("The program x-terminal-emulator is not installed: install the Debian package xterm"),
            std::string::npos)
      << m_Shown[0];
  EXPECT_NE(m_Shown[1].find("The program tftp is not installed: install the Debian package tftp-hpa"),
            std::string::npos)
      << m_Shown[1];

  // A terminal but no telnet: named, and the real starter starts nothing.
  m_Shown.clear();
  StandIn(kTerminalProgram);
  SetProgramStarter({});
  EXPECT_EQ(LaunchTelnet({unit}, nullptr), 0);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find("The program telnet is not installed: install the Debian package telnet"),
            std::string::npos)
      << m_Shown[0];
  EXPECT_TRUE(MissingProgramText(kTerminalProgram, kTerminalPackage).empty());
}

TEST_F(UnitLaunchTest, ConsolesStartForEveryUnitWithoutCapabilityCheck) {
  CAccessPoint* a = Unit("10.0.0.5", {});
  CAccessPoint* b = Unit("10.0.0.9", {kOpTelnet});
  EXPECT_EQ(LaunchTelnet({a, b}, nullptr), 2);
  ASSERT_EQ(m_Started.size(), 2u);
  EXPECT_EQ(m_Started[0].program, "x-terminal-emulator");
  EXPECT_EQ(m_Started[1].args, (std::vector<std::string>{"-e", "telnet", "10.0.0.9"}));
  EXPECT_TRUE(m_Shown.empty());
}

TEST_F(UnitLaunchTest, TftpPutStartsTheClientWithTheUnitAddress) {
  transfertest::App();
  CAccessPoint* train = Unit("10.20.0.7", {kOpFirmwareUpdate});
  EXPECT_EQ(StartTftpPut(*train, "/srv/fw dir/train fw.img", "train fw.img", nullptr), ETftpStart::kStarted);
  ASSERT_EQ(m_Started.size(), 1u);
  EXPECT_EQ(m_Started[0].program, "tftp");
  EXPECT_EQ(m_Started[0].args, (std::vector<std::string>{"-m", "binary", "10.20.0.7", "-c", "put",
                                                         "/srv/fw dir/train fw.img", "train fw.img"}));
  EXPECT_TRUE(transfertest::RunUntil([] { return ClaimedUnits() == 0; }));
}

// The TFTP client for real (stand-ins for it in PATH): the unit is held exactly while it runs, and
// how it ended goes to the program log when it ends. What it says, an exit code other than 0, or
// that it was stopped, is also shown; a client that ends with 0 and says nothing sent the image, and
// no box follows the one that announced the transfer.
TEST_F(UnitLaunchTest, TftpPutHoldsTheUnitWhileTheClientRunsAndShowsOnlyAFailure) {
  SetProgramStarter({});
  transfertest::App();
  const CPathSetting path(m_Dir.string());
  CAccessPoint* train = Unit("10.20.0.7", {kOpFirmwareUpdate});
  train->SetName("car7");
  const CMacAddr mac = train->GetFirstInterface()->GetMac();
  const std::string failed = "The firmware image fw.img could not be sent to car7 (10.20.0.7) over TFTP:\n";
  struct Case {
    const char* script;
    std::string logged;
    bool shown;
  };
  const Case cases[] = {
      {"echo \"$@\" >args\nexit 0", "The firmware image fw.img was sent to car7 (10.20.0.7) over TFTP.", false},
      {"echo 'Error code 1: File not found'\nexit 0", failed + "Error code 1: File not found", true},
      {"echo 'tftp: fw.img: No such file or directory' >&2\nexit 0",
       failed + "tftp: fw.img: No such file or directory", true},
      {"exit 69", failed + "tftp ended with exit code 69.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    StandIn(kTftpProgram, c.script);
    m_Boxes.clear();
    CLogCapture log;
    ASSERT_EQ(StartTftpPut(*train, "/srv/fw.img", "", nullptr), ETftpStart::kStarted);
    // The unit is let go just before the result is handled, in the same turn of the event loop.
    ASSERT_TRUE(transfertest::RunUntil([&] { return ClaimedUnits() == 0; }));
    EXPECT_EQ(m_Boxes, c.shown ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    EXPECT_TRUE(LogContains(log, c.logged));
  }
  std::ifstream args(m_Dir / "args");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "-m binary 10.20.0.7 -c put /srv/fw.img");

  // A client that does not end holds the unit: another put is refused, until the transfers are
  // stopped (Clear All), which ends the client.
  StandIn(kTftpProgram, "exec /bin/sleep 60");
  m_Boxes.clear();
  ASSERT_EQ(StartTftpPut(*train, "/srv/fw.img", "", nullptr), ETftpStart::kStarted);
  EXPECT_EQ(UnitTransferHolder(mac), kTrainFirmwareTool);
  EXPECT_EQ(StartTftpPut(*train, "/srv/fw.img", "", nullptr), ETftpStart::kHeld);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_NE(m_Boxes[0].find("car7 (00:30:1A:00:00:01) is in a transfer of Train Unit Firmware Update"),
            std::string::npos)
      << m_Boxes[0];
  EXPECT_FALSE(transfertest::RunUntil([] { return ClaimedUnits() == 0; }, 300));
  EXPECT_EQ(CancelAllTransfers(), 1u);
  ASSERT_TRUE(transfertest::RunUntil([&] { return m_Boxes.size() == 2; }));
  EXPECT_EQ(m_Boxes[1], "The firmware transfer of fw.img to car7 (10.20.0.7) over TFTP was stopped before it ended.");
  EXPECT_EQ(ClaimedUnits(), 0u);
}

// A browser that cannot be started is named with the Debian package that brings it; one that starts
// and ends at once with an error (no browser to open the page) is reported when it ends, with its
// exit code. The program itself is started for real here (a harmless stand-in).
TEST_F(UnitLaunchTest, AWebPageThatCannotOpenSaysWhichProgramIsMissing) {
  SetProgramStarter({});
  transfertest::App();
  CAccessPoint* unit = Unit("10.0.0.7", {kOpWebPage});
  SetBrowserProgram("/nonexistent/xdg-open");
  EXPECT_EQ(OpenUnitWebPage({unit}, nullptr), 0);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find("the program /nonexistent/xdg-open is not installed"), std::string::npos) << m_Shown[0];
  EXPECT_EQ(BrowserFailureText(kBrowserProgram, "http://10.0.0.7", ENOENT, 0),
            "The web browser could not be started to open http://10.0.0.7: the program xdg-open is not installed. "
            "Install the Debian package xdg-utils.");
  EXPECT_NE(BrowserFailureText(kBrowserProgram, "http://10.0.0.7", 0, 3).find("Debian package firefox-esr"),
            std::string::npos);

  m_Shown.clear();
  SetBrowserProgram("false");  // starts, then ends at once with exit code 1
  EXPECT_EQ(OpenUnitWebPage({unit}, nullptr), 1);
  EXPECT_TRUE(m_Shown.empty());  // nothing waited for the program
  EXPECT_TRUE(transfertest::RunUntil([&] { return !m_Shown.empty(); }, 5000));
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find("false ended with exit code 1"), std::string::npos) << m_Shown[0];
  SetBrowserProgram("");
}

// A console terminal that starts and ends at once with an error (no display to open its window on)
// is reported when it ends, as a browser that does: it was once counted as started and never heard
// of again. The terminal is started for real here (harmless stand-ins in PATH).
TEST_F(UnitLaunchTest, AConsoleTerminalThatEndsAtOnceIsReported) {
  SetProgramStarter({});
  transfertest::App();
  StandIn(kTelnetProgram);
  StandIn(kTerminalProgram, "echo \"$@\" >" + (m_Dir / "console-args").string() + "\nexit 2");
  const CPathSetting path(m_Dir.string());
  CAccessPoint* unit = Unit("10.0.0.5", {kOpTelnet});
  EXPECT_EQ(LaunchTelnet({unit}, nullptr), 1);
  EXPECT_TRUE(transfertest::RunUntil([&] { return !m_Shown.empty(); }, 5000));
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find(ConsoleFailureText("10.0.0.5", 2)), std::string::npos) << m_Shown[0];
  EXPECT_EQ(ConsoleFailureText("10.0.0.5", 2),
            "The telnet console to 10.0.0.5 could not be started: x-terminal-emulator ended with exit code 2.");
  std::ifstream args(m_Dir / "console-args");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "-e telnet 10.0.0.5");
}

}  // namespace
