// A program this one starts (the detection log's viewer, iperf3) inherits none of its files: each
// file is opened close-on-exec, and the launcher closes in the child whatever a library left open
// without it. A viewer that outlives the tool would otherwise hold day logs, hourly files, session
// texts, transfer images and the error record open (a deleted image keeping its space).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Base/InFileStream.h"
#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogApndr.h"
#include "commissioning/CommissionLog.h"
#include "commissioning/MgmtLogFile.h"
#include "foreignap/DetectionLog.h"
#include "imaging/ReadFile.h"
#include "seriallog/SerialLogFile.h"
#include "ui/ErrorReporter.h"

namespace {

namespace fs = std::filesystem;

// The files below `folder` that process `pid` holds open, by descriptor.
std::vector<std::pair<int, std::string>> OpenFilesBelow(pid_t pid, const std::string& folder) {
  std::vector<std::pair<int, std::string>> found;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(folder, 0) == 0) {
      found.emplace_back(std::atoi(entry->d_name), std::string(target, static_cast<size_t>(n)));
    }
  }
  ::closedir(dir);
  return found;
}

class ChildDescriptorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wmxqv-children-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_OldCwd = fs::current_path();
    // The error record goes to the working directory.
    fs::current_path(m_Root);
  }
  void TearDown() override {
    fs::current_path(m_OldCwd);
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
  }
  std::string File(const std::string& name) const { return m_Root + "/" + name; }
  std::string m_Root;
  fs::path m_OldCwd;
};

TEST_F(ChildDescriptorsTest, NoFileOfOursReachesAProgramWeStart) {
  // Each kind of file the program keeps open, opened by its own class.
  CApndrCfg cfg;
  cfg.m_Type = kApndrFile;
  cfg.m_Dest = File("program log.txt");
  std::unique_ptr<CLogApndr> programLog(CreateAppender(cfg));
  programLog->Configure(cfg);
  ASSERT_TRUE(programLog->Open());
  CSerialLogFile hourly;
  ASSERT_TRUE(hourly.Open(File("unit-10.0.0.2-12.14.2026.12.00.00.txt"), false, true, true));
  CCrtFile replaced;
  ASSERT_TRUE(replaced.OpenReplace(File("apdata.xml")));
  CDetectionLog detections;
  ASSERT_TRUE(detections.Open(m_Root, "ForeignAP_log.csv"));
  std::tm noon{};
  noon.tm_year = 126;
  noon.tm_mday = 14;
  CCommissionLog commissioning([&noon] { return noon; }, nullptr, nullptr);
  commissioning.SetFolder(m_Root);
  commissioning.AddLog("opened");
  CMgmtLogFile management;
  std::string managementPath;
  ASSERT_TRUE(management.Open(m_Root, "bench", std::time(nullptr), managementPath));
  CErrorReporter reporter;
  ASSERT_TRUE(reporter.OpenErrorRecord());
  { std::ofstream(File("image.bin")) << "image"; }
  CReadFile image(File("image.bin"));
  ASSERT_TRUE(image.IsOpen());
  CInFileStream read(File("image.bin"));
  ASSERT_TRUE(read.is_open());

  const std::vector<std::pair<int, std::string>> ours = OpenFilesBelow(::getpid(), m_Root);
  EXPECT_EQ(ours.size(), 9u) << testing::PrintToString(ours);
  for (const auto& [fd, path] : ours) {
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << path << " is not closed on exec";
  }

  // One that a library opened without close-on-exec: the launcher closes it in the child.
  const int foreign = ::open(File("foreign.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(foreign, 0);
  int error = 0;
  const pid_t child = SpawnChild({"/bin/sleep", "30"}, error);
  ASSERT_GT(child, 0) << error;
  // The child runs the program image by now: what it holds is what it inherited.
  const std::vector<std::pair<int, std::string>> inherited = OpenFilesBelow(child, m_Root);
  EXPECT_TRUE(inherited.empty()) << testing::PrintToString(inherited);
  ::kill(child, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  ::close(foreign);
  reporter.CloseErrorRecord();
}

// A program that cannot be started is told, with the system's reason, and leaves nothing to reap.
TEST_F(ChildDescriptorsTest, AProgramThatCannotStartIsToldWithItsReason) {
  int error = 0;
  EXPECT_EQ(SpawnChild({File("no such program")}, error), 0);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(SpawnChild({}, error), 0);
  EXPECT_NE(error, 0);
}

}  // namespace
