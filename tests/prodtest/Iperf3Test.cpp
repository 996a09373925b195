// iperf3 runs: argument vectors, the process start without a shell, and the rates read back.
#include "prodtest/Iperf3.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <thread>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(Iperf3, ArgumentVectorsKeepServerAndFileAsOneArgumentEach) {
  const std::string file = "/srv/test records/Production_Test_Throughput_Results_00.30.1a.01.02.03-x.txt";
  EXPECT_EQ(IperfArguments(EIperfRun::kTx, "/usr/bin/iperf3", "-t15  -w250k", "10.0.0.9", file),
            (Args{"/usr/bin/iperf3", "-t15", "-w250k", "-fk", "-i1", "--client", "10.0.0.9", "--logfile", file}));
  EXPECT_EQ(IperfArguments(EIperfRun::kRx, "/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9", file),
            (Args{"/usr/bin/iperf3", "-t15", "-w250k", "-fk", "-i1", "--client", "10.0.0.9", "-R", "--logfile", file}));
  // The server check ignores the options.
  EXPECT_EQ(IperfArguments(EIperfRun::kServerCheck, "iperf3", "-t15 -w250k", "10.0.0.9", file),
            (Args{"iperf3", "-t1", "--client", "10.0.0.9", "-fk", "-R", "--logfile", file}));
  // An address text holding more than an address stays one argument: it cannot add an option.
  const Args injected = IperfArguments(EIperfRun::kTx, "iperf3", "", "1.2.3.4 --logfile /etc/x; rm -rf /", file);
  EXPECT_EQ(injected.size(), 7u);
  EXPECT_EQ(injected[4], "1.2.3.4 --logfile /etc/x; rm -rf /");
  EXPECT_EQ(IperfCommandLine({"iperf3", "-t1", "/a b/c.txt"}), "iperf3 -t1 \"/a b/c.txt\"");
  // The settings dialog's own run: no interval reports, the file one argument.
  EXPECT_EQ(IperfStandaloneArguments("iperf3", "-t20 -w250k", "10.0.0.9", file),
            (Args{"iperf3", "-t20", "-w250k", "--client", "10.0.0.9", "-fk", "--logfile", file}));
}

TEST(Iperf3, RatesComeFromTheSeventhFieldOfTheLastSummaryLineOfTheDirection) {
  const std::string text =
      "Connecting to host 10.0.0.9, port 5201\n"
      "[  5]   0.00-1.00   sec  10.2 MBytes  85432 Kbits/sec    0    300 KBytes\n"
      "- - - - - - - - - - - - - - - - - - - - - - - - -\r\n"
      "[ ID] Interval           Transfer     Bitrate         Retr\r\n"
      "[  5]   0.00-15.00  sec   152 MBytes  85123 Kbits/sec    3             sender\r\n"
      "[  5]   0.00-15.04  sec   151 MBytes  84321 Kbits/sec                  receiver\r\n"
      "\n"
      "\t[  5]   0.00-15.04  sec   151 MBytes  84999 Kbits/sec                  receiver\n";
  EXPECT_EQ(ParseIperfRate(text, EIperfRun::kTx), 84999);
  EXPECT_EQ(ParseIperfRate(text, EIperfRun::kRx), 85123);
  EXPECT_EQ(ParseIperfRate("[ 5] 0.00-1 sec 1 MB  -12x receiver", EIperfRun::kTx), -12);
  EXPECT_EQ(ParseIperfRate("[ 5] 0.00-1 sec 1 MB Kbits receiver", EIperfRun::kTx), 0);
  EXPECT_EQ(ParseIperfRate("too short receiver", EIperfRun::kTx), 0);
  EXPECT_EQ(ParseIperfRate("", EIperfRun::kRx), 0);
}

TEST(Iperf3, TheServerCheckLooksAtTheFirstLineOnly) {
  EXPECT_FALSE(IperfServerAnswered("iperf3: error - unable to connect to server: Connection refused\n"));
  EXPECT_FALSE(IperfServerAnswered("iperf3: error - unable to connect to server: Connection timed out\r\nmore"));
  EXPECT_TRUE(IperfServerAnswered("Connecting to host 10.0.0.9, port 5201\nConnection refused later"));
  EXPECT_TRUE(IperfServerAnswered(""));
}

TEST(Iperf3, OptionValuesAndResultsFileNames) {
  EXPECT_EQ(IperfOptionValue("-t15 -w250k", "-t"), "15");
  EXPECT_EQ(IperfOptionValue("-t15 -w250k", "-w"), "250k");
  EXPECT_EQ(IperfOptionValue("-w250k -t20", "-t"), "20");
  EXPECT_EQ(IperfOptionValue("-w250k", "-t"), "");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(IperfResultsFile("/rec", "00.30.1a.01.02.03", 1765706645),
            "/rec/Production_Test_Throughput_Results_00.30.1a.01.02.03-12.14.2025.10.04.05.txt");
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest iperf XXXXXX";  // a blank, as in many record folders
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(Iperf3, TheProcessGetsItsArgumentsAsTheyAreAndItsExitCodeIsRead) {
  TempFolder folder;
  const fs::path stand = folder.path / "fake iperf3";
  const fs::path results = folder.path / "results file.txt";
  {
    std::ofstream script(stand);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$4\"\nexit 3\n";
  }
  ::chmod(stand.c_str(), 0755);
  const Args args{stand.string(), "x", "y z", "$(touch /tmp/never)", results.string()};
  const IperfExit exit = RunIperfProcess(args);
  EXPECT_TRUE(exit.started);
  EXPECT_EQ(exit.exitCode, 3);
  std::string text;
  ASSERT_TRUE(ReadIperfResultsFile(results, text));
  EXPECT_EQ(text, "x\ny z\n$(touch /tmp/never)\n" + results.string() + "\n");

  const IperfExit missing = RunIperfProcess({(folder.path / "no iperf3").string()});
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.error.empty());
  EXPECT_FALSE(RunIperfProcess({""}).started);
  EXPECT_FALSE(ReadIperfResultsFile(folder.path / "absent.txt", text));
}

TEST(Iperf3, SettingsDialogOptionsAndAddressChecks) {
  EXPECT_EQ(IperfOptionsText("15", "250k"), "-t15 -w250k");
  EXPECT_EQ(IperfOptionsText("15", ""), "-t15 ");
  EXPECT_EQ(IperfOptionsText("", "250k"), "-w250k");
  EXPECT_EQ(IperfOptionsText("", ""), "");
  const struct {
    const char* text;
    bool valid;
  } addresses[] = {{"10.0.0.9", true},      {"255.255.255.255", true}, {"0.0.0.0", true}, {"256.1.1.1", false},
                   {"10.0.0", false},       {"10.0.0.9.1", false},     {"10..0.9", false}, {"10.0.0.9 ", false},
                   {"a.b.c.d", false},      {"", false},               {"-1.0.0.1", false}};
  for (const auto& a : addresses) EXPECT_EQ(IsDottedIpv4(a.text), a.valid) << a.text;
}

// The ends a run reports, collected from its thread.
struct Ends {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<IperfExit> exits;
  CIperfProcess::Done Collect() {
    return [this](const IperfExit& exit) {
      std::lock_guard<std::mutex> hold(lock);
      exits.push_back(exit);
      changed.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return exits.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return exits.size();
  }
};

// The run on its own thread: its end is reported once with the exit code, a kill ends a long run
// and reports nothing, and a program that cannot start is reported as not started.
TEST(Iperf3, ProcessOnItsOwnThreadReportsItsEndAndCanBeKilled) {
  Ends ends;
  CIperfProcess process;
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", "exit 4"}, ends.Collect()));
  ASSERT_TRUE(ends.WaitFor(1));
  EXPECT_TRUE(ends.exits[0].started);
  EXPECT_EQ(ends.exits[0].exitCode, 4);

  ASSERT_TRUE(process.Start({"/bin/sleep", "30"}, ends.Collect()));
  EXPECT_TRUE(process.IsRunning());
  EXPECT_FALSE(process.Start({"/bin/sleep", "30"}, ends.Collect()));  // one run at a time
  process.Kill();
  EXPECT_FALSE(process.IsRunning());

  ASSERT_TRUE(process.Start({"/nonexistent/iperf3"}, ends.Collect()));
  ASSERT_TRUE(ends.WaitFor(2));
  EXPECT_FALSE(ends.exits[1].started);  // the killed run said nothing
  EXPECT_FALSE(ends.exits[1].error.empty());
  process.Kill();
  EXPECT_EQ(ends.Count(), 2u);
}

// A program that does not end when told (iperf3 stuck in a connection, or one that ignores the
// signal) never holds up the window that kills it: Kill returns while the program still runs, a
// new run can start at once, and the old run's end, when it comes, is reported to nobody.
TEST(Iperf3, KillNeverWaitsForTheProgramAndItsLateEndReachesNobody) {
  TempFolder folder;
  const fs::path fifo = folder.path / "hold";
  const fs::path pidFile = folder.path / "pid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Ends ends;
  CIperfProcess process;
  // Blocks on the pipe until the test opens it; deaf to the kill's signal.
  const std::string script = "trap '' TERM; echo $$ > '" + pidFile.string() + "'; read x < '" + fifo.string() + "'";
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", script}, ends.Collect()));
  pid_t pid = 0;
  for (int i = 0; i < 1000 && pid == 0; ++i) {
    std::ifstream(pidFile) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(pid, 0);

  auto killed = std::async(std::launch::async, [&process] { process.Kill(); });
  const bool returned = killed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Kill waited for a program that does not end";
  EXPECT_EQ(::kill(pid, 0), 0) << "the program is still running";
  if (returned) {
    EXPECT_FALSE(process.IsRunning());
    ASSERT_TRUE(process.Start({"/bin/sh", "-c", "exit 2"}, ends.Collect()));
    ASSERT_TRUE(ends.WaitFor(1));
    EXPECT_EQ(ends.exits[0].exitCode, 2);
  }

  // The old program ends now; its thread reaps it and tells nobody.
  { std::ofstream(fifo) << "go\n"; }
  killed.wait();
  for (int i = 0; i < 3000 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(::kill(pid, 0), 0) << "the old program was not reaped";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ends.Count(), returned ? 1u : 0u);
}

}  // namespace
