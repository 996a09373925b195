// The session test's fixture: a session on a fake link, host and clock, writing below a folder of
// the test's own, and the console texts of its handshake.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <future>

#include "SerialFakes.h"
#include "seriallog/AP_Log.h"

namespace serial_fixture {

namespace fs = std::filesystem;

constexpr uint32_t kElapsed = 1234;
const char* const kElapsedLine = "Elapsed Seconds [0000001234] BackLOG: 3\n";

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Stamped(uint32_t stamp, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof(head), "%010u ", stamp);
  return head + text + "\n";
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("seriallog_test_" + std::to_string(::getpid()) + "_" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    session = Make("ap12", "192.168.1.20");
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<CAP_Log> Make(const std::string& name, const std::string& ip) {
    auto made = std::make_unique<CAP_Log>(nullptr, host, clock);
    CAP_Log::UnitInfo info;
    info.name = name;
    info.ip = ip;
    info.driftFactor = 0.0;
    info.timestampRate = 12'209'000;
    made->SetUnitInfo(info);
    made->SetLink(&link);
    made->SetState(kLogInitializing);
    return made;
  }

  void Feed(const std::string& text) { session->OnReceive(text.data(), text.size()); }

  // Connect, the initial bytes gone, and the startup escape out; the files below `folder` (the
  // test's own when none is given).
  void Connect(const fs::path& folder = {}) {
    session->ChangeState(kLogConnecting);
    session->SetLinkPhase(kPhaseConnecting);
    session->StartLogging((folder.empty() ? dir : folder).string());
    LinkUp();
  }
  // The link's connect reaches the session: the initial bytes go, then the startup escape.
  void LinkUp() {
    session->SetState(kLogConnectedWaiting);
    session->OnConnected();
    session->OnSendComplete();
  }
  // The dialog's reconnect of a failed session, up to the new link: the old link closed (the lines
  // examined so far dumped when `dump`), the marker written, the hourly file kept, the ring let go.
  void CloseForReconnect(bool dump = false) {
    session->SetState(kLogStopping);
    if (dump) session->DumpBacklog();
    session->SetLinkPhase(kPhaseReconnecting);
    session->WriteReconnectMarker();
    session->CloseFiles();
  }
  // Then the new link opens: logging starts again into the files kept.
  void Relink() {
    session->SetState(kLogReconnecting);
    session->StartLogging(dir.string());
  }
  std::string Echo(int number) { return "/* QVVezazez_Init_Session " + std::to_string(number) + " */\n"; }
  std::string EchoOfLastEscape() {
    int number = -1;
    std::sscanf(link.sent.back().c_str(), "\033/QVVezazez_Init_Session %d /", &number);
    return Echo(number);
  }
  std::string EndOfBacklog(uint32_t stamp) {
    return Stamped(stamp, "MoN_Query_Backlog Seconds [0000001234]");
  }
  // The unit's side of the handshake, from its first line to the end of the backlog, with the given
  // lines replayed as the backlog.
  void Handshake(const std::string& firstLine, uint32_t endStamp, const std::string& backlog = "") {
    Feed(firstLine);
    Feed(kElapsedLine);
    Feed(EchoOfLastEscape());
    Feed(backlog);
    Feed(EndOfBacklog(endStamp));
    ASSERT_EQ(session->GetState(), kLogSynced);
  }
  // Connect and the handshake up to "Synced".
  void Synchronise(uint32_t firstStamp, const std::string& backlog, uint32_t endStamp, const fs::path& folder = {}) {
    Connect(folder);
    Handshake(Stamped(firstStamp, "console up"), endStamp, backlog);
  }
  // Five lines of 400 s steps after the line at 1000: five jumps in a row.
  static std::string FiveJumps() {
    std::string jumps;
    for (uint32_t k = 1; k <= 5; ++k) jumps += Stamped(1000 + k * 400'000'000u, "jump " + std::to_string(k));
    return jumps;
  }
  // Connected, and the unit's clock jumps five times while its backlog is awaited: the lines
  // examined so far ("up", the answer, the echo, the five jumps) are set aside in the temporary
  // file, whose path it gives.
  std::string SetAsideByJumps() {
    Connect();
    Feed(Stamped(1000, "up"));
    Feed(kElapsedLine);
    Feed(EchoOfLastEscape());
    Feed(FiveJumps());
    return session->GetTempFileName();
  }
  fs::path HourlyPath() const { return fs::path(session->GetDayFolder()) / session->GetHourlyFileName(); }
  std::string Header() const { return "************** (Re)Open File 31-01-2024 13:05:09\n\n"; }

  fs::path dir;
  FakeClock clock;
  FakeLink link;
  FakeHost host;
  std::unique_ptr<CAP_Log> session;
};

}  // namespace serial_fixture
