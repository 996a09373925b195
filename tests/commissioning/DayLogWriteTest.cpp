// The day logs of commissioning and device management on a disk that fills after the file opened:
// the first line the file does not take is told once (in the log window and by a message), the
// lines go on in the window, and once the file takes lines again it first learns how many it
// missed. A file of a new day or folder starts clean.
#include <string>
#include <vector>

#include "CommissionFakes.h"
#include "FileLimits.h"
#include "PlanFixture.h"
#include "commissioning/CommissionLog.h"

#ifdef WMXQV_TOOL_REGISTRY
#include <QCoreApplication>

#include "ConfigMgmtDlgFixture.h"
#include "commissioning/ConfigMgmt.h"
#endif

using namespace plan_test;
using file_limits::CFileSizeLimit;

namespace {

size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DayLogWriteTest : public CPlanTest {};

TEST_F(DayLogWriteTest, TheCommissioningLogTellsAFullDiskOnceAndRecovers) {
  std::tm now = commission_test::Day(2026, 12, 14);
  std::vector<std::string> shown;
  std::vector<std::string> told;
  CCommissionLog log([&] { return now; }, [&](const std::string& line) { shown.push_back(line); }, nullptr,
                     [&](const std::string& path, const std::string& reason) { told.push_back(path + " | " + reason); });
  log.SetFolder(scratch);
  log.SetComputerName("bench");
  log.AddLog("before");
  const std::string path = scratch + "/" + log.FileName();
  {
    CFileSizeLimit full(CFileSizeLimit::SizeOf(path));
    for (int i = 0; i < 3; ++i) log.AddLog("lost " + std::to_string(i));
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(path + " | ", 0), 0u) << told[0];
  EXPECT_EQ(Count(shown, "Unable to write to Log file at location " + path), 1u);
  EXPECT_EQ(Count(shown, "lost 2"), 1u);  // the window keeps them
  log.AddLog("after");
  const std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "lost "), 0u) << file;
  EXPECT_NE(file.find("The log file is written again: 3 line(s) before this one are missing from it"), std::string::npos)
      << file;
  EXPECT_LT(file.find("written again"), file.find("after"));
  EXPECT_EQ(Count(shown, "The log file is written again"), 1u);
  // A later failure is news again.
  {
    CFileSizeLimit full(CFileSizeLimit::SizeOf(path));
    log.AddLog("lost again");
  }
  EXPECT_EQ(told.size(), 2u);
  // A new day's file starts clean: nothing is missing from it.
  now = commission_test::Day(2026, 12, 15);
  log.AddLog("next day");
  const std::string next = ReadFile(scratch + "/" + log.FileName());
  EXPECT_EQ(next.find("written again"), std::string::npos) << next;
  EXPECT_NE(next.find("next day"), std::string::npos);
}

#ifdef WMXQV_TOOL_REGISTRY
using mgmt_dlg_test::ConfigMgmtDlgTest;

class MgmtDayLogWriteTest : public ConfigMgmtDlgTest {};

TEST_F(MgmtDayLogWriteTest, TheDeviceManagementLogTellsAFullDiskOnceAndRecovers) {
  CConfigMgmt& mgmt = Open();
  const std::string path = mgmt.GetLogPath();
  ASSERT_FALSE(path.empty());
  {
    CFileSizeLimit full(CFileSizeLimit::SizeOf(path));
    for (int i = 0; i < 4; ++i) mgmt.WriteLog("lost " + std::to_string(i), true);
  }
  EXPECT_TRUE(boxes.empty());  // not inside the calls that wrote
  QCoreApplication::processEvents();
  ASSERT_EQ(Count(boxes, "Unable to write to Log file at location " + path + " ("), 1u);
  EXPECT_EQ(Count(Log(), "Unable to write to Log file at location"), 1u);
  EXPECT_EQ(Count(Log(), "lost 3"), 1u);
  mgmt.WriteLog("after", true);
  const std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "lost "), 0u) << file;
  EXPECT_NE(file.find("The log file is written again: 4 line(s) before this one are missing from it"), std::string::npos)
      << file;
  EXPECT_LT(file.find("written again"), file.find("after"));
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.size(), 1u);
}
#endif

}  // namespace
