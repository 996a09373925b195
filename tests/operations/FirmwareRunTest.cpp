// The multi-unit firmware run with a scripted upload: what is logged and what counts as a success.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "ReportFolder.h"
#include "model/AccessPoint.h"
#include "operations/FirmwareRun.h"

namespace {

using operations_test::EnterReportFolder;
using operations_test::LeaveReportFolder;

struct Reply {
  int result;
  std::string text;
};

class FirmwareRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnterReportFolder("/tmp/firmwarerun.XXXXXX", m_Dir, m_OldDir, m_Errors));
    m_Upload = [this](const CFirmwareRow& row, const std::string& path, const std::string& password,
                      std::string& reply) {
      m_Uploads.push_back(row.m_Facts.m_Unit.Get());
      EXPECT_EQ(path, "/srv/fw image.img");
      EXPECT_EQ(password, "secret");
      const Reply r = m_Replies.at(m_Uploads.size() - 1);
      reply = r.text;
      return r.result;
    };
    m_Run.m_Log = [this](const std::string& text) { m_Log += text + "\r\n"; };
    m_Run.m_RequestInfo = [this](const CUnitRef& unit) { m_Asked.push_back(unit.Get()); };
  }
  void TearDown() override {
    LeaveReportFolder(m_Dir, m_OldDir);
  }
  std::vector<CFirmwareRow> Rows(int n) {
    std::vector<CFirmwareRow> rows;
    for (int i = 0; i < n; ++i) {
      const std::string ip = "10.0.0." + std::to_string(i + 1);
      rows.push_back({TakeUnitFacts(&m_Units.emplace_back()), "ap" + std::to_string(i), ip});
    }
    return rows;
  }

  std::filesystem::path m_Dir, m_OldDir;
  std::deque<CAccessPoint> m_Units;
  CFirmwareRun m_Run;
  CFirmwareRun::Upload m_Upload;
  std::vector<Reply> m_Replies;
  std::vector<CAccessPoint*> m_Uploads, m_Asked;
  std::vector<std::string> m_Errors;
  std::string m_Log;
};

TEST_F(FirmwareRunTest, ConfirmationRule) {
  struct Case {
    int result;
    const char* reply;
    bool confirmed;
  } cases[] = {
      {1, "Transfer Succeeded (226 Transfer complete).", true},
      {1, "Transfer Succeeded (250 OK).", true},
      {1, "426 Connection closed; transfer aborted.", false},
      {1, "Transfer ended (code 14260).", false},  // 426 anywhere in the text
      {1, "", false},                               // no reply is no confirmation
      {0, "Transfer Succeeded (226 Transfer complete).", false},
      {0, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFirmwareUploadConfirmed(c.result, c.reply), c.confirmed) << c.reply;
}

// Only a unit that confirmed the stored image ends with "Completed Firmware Update"; every other row
// ends with its failure.
TEST_F(FirmwareRunTest, CountsOnlyConfirmedUnitsAndLogsEachRow) {
  m_Replies = {{1, "Transfer Succeeded (226 Transfer complete)."},
               {1, "426 Connection closed; transfer aborted."},
               {0, "Could not connect to the unit."},
               {1, ""}};
  const std::vector<CFirmwareRow> rows = Rows(4);
  const CFirmwareRunResult result = m_Run.Run(rows, "/srv/fw image.img", "secret", m_Upload);
  EXPECT_EQ(result.m_Successes, 1);
  EXPECT_EQ(result.m_Rows, 4);
  EXPECT_FALSE(result.AllSucceeded());
  // Every unit that answered is asked for fresh information; the one never reached is not.
  EXPECT_EQ(m_Asked, (std::vector<CAccessPoint*>{rows[0].m_Facts.m_Unit.Get(), rows[1].m_Facts.m_Unit.Get(),
                                                rows[3].m_Facts.m_Unit.Get()}));
  EXPECT_EQ(m_Log,
            "Starting to update firmware on devices\r\n\r\n"
            "Updating firmware on AP ap0 IP 10.0.0.1\r\n"
            "Transfer Succeeded (226 Transfer complete).\r\n"
            "Completed Firmware Update on AP ap0\r\n\r\n"
            "Updating firmware on AP ap1 IP 10.0.0.2\r\n"
            "426 Connection closed; transfer aborted.\r\n"
            "Firmware Update failed on AP ap1\r\n\r\n"
            "Updating firmware on AP ap2 IP 10.0.0.3\r\n"
            "FTP returned Error : Could not connect to the unit.\r\n"
            "Firmware Update failed on AP ap2\r\n\r\n"
            "Updating firmware on AP ap3 IP 10.0.0.4\r\n"
            "\r\n"
            "Firmware Update failed on AP ap3\r\n\r\n"
            "Firmware Transfers completed.\r\nSuccess on 1 out of 4 APs. Please Check log for details\r\n\r\n");
  EXPECT_TRUE(m_Errors.empty());
}

TEST_F(FirmwareRunTest, EmptyPathReportsOncePerRowAndSendsNothing) {
  const CFirmwareRunResult result = m_Run.Run(Rows(3), "", "secret", m_Upload);
  EXPECT_EQ(result.m_Successes, 0);
  EXPECT_EQ(result.m_Rows, 3);
  EXPECT_TRUE(m_Uploads.empty());
  EXPECT_EQ(m_Log, "Starting to update firmware on devices\r\n\r\n"
                   "Firmware Transfers completed.\r\nSuccess on 0 out of 3 APs. Please Check log for details\r\n\r\n");
  // One report per row, each with the error's own text and nothing of its row: the main window
  // queues a text that is already queued or shown only once, so the technician gets one box.
  ASSERT_EQ(m_Errors.size(), 3u);
  for (const std::string& error : m_Errors) {
    EXPECT_EQ(error.rfind("text 173", 0), 0u) << error;
    EXPECT_EQ(error, m_Errors[0]);
  }
}

// A cancelled upload is logged as cancelled and never counts, whatever the upload said; the unit is
// not asked for fresh information.
TEST_F(FirmwareRunTest, ACancelledUploadIsNeverASuccess) {
  m_Run.Start(Rows(2), "/srv/fw image.img", "secret");
  ASSERT_NE(m_Run.Next(), nullptr);
  m_Run.Finish(1, "Transfer Succeeded (226 Transfer complete).", /*cancelled=*/true);
  ASSERT_NE(m_Run.Next(), nullptr);
  m_Run.Finish(1, "Transfer Succeeded (226 Transfer complete).", false);
  EXPECT_EQ(m_Run.Next(), nullptr);
  EXPECT_EQ(m_Run.Result().m_Successes, 1);
  EXPECT_EQ(m_Run.Result().m_Cancelled, 1);
  EXPECT_FALSE(m_Run.Result().AllSucceeded());
  EXPECT_EQ(m_Asked.size(), 1u);
  EXPECT_NE(m_Log.find("FTP returned Error : Transfer cancelled by the user.\r\nFirmware Update failed on AP ap0"),
            std::string::npos)
      << m_Log;
  EXPECT_NE(m_Log.find("Completed Firmware Update on AP ap1"), std::string::npos) << m_Log;
}

TEST_F(FirmwareRunTest, AllConfirmedIsASuccess) {
  m_Replies = {{1, "Transfer Succeeded (226 Transfer complete)."}, {1, "Transfer Succeeded (250 OK)."}};
  const CFirmwareRunResult result = m_Run.Run(Rows(2), "/srv/fw image.img", "secret", m_Upload);
  EXPECT_TRUE(result.AllSucceeded());
  EXPECT_EQ(FirmwareRunSummary(result),
            "Firmware Transfers completed.\r\nSuccess on 2 out of 2 APs. Please Check log for details\r\n");
}

}  // namespace
