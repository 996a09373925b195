// Every file the program writes again and again, on a disk that fills up while it is written and
// then has room again: each tells its failure once however many lines (or saves) are lost, tells
// once that it is written again with how many were lost, and puts that count where its form lets a
// line of its own stand: in the file (the program log, the session text, the day logs) or else in
// the program log (the detection CSV, the JSON status log, the settings).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/Logging/LogApndr.h"
#include "commissioning/CommissionLog.h"
#include "commissioning/MgmtLogFile.h"
#include "foreignap/DetectionLog.h"
#include "model/DocFixture.h"
#include "model/LumoraDoc.h"
#include "platform/Profile.h"
#include "seriallog/SerialFileThread.h"
#include "seriallog/SessionTextFile.h"
#include "support/EnvSetting.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#include "ui/ProfileNotices.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (up to ten seconds) until `done`; whether it came.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One of the files, as a test writes it and hears what it tells. The notices may come from the
// thread that writes the file.
class CFileUser {
 public:
  virtual ~CFileUser() = default;
  virtual std::string Path() const = 0;
  // What the full disk takes of the file: a file appended to keeps its size, one written whole
  // (through a temporary file) gets no byte.
  virtual off_t FullAt() const { return static_cast<off_t>(fs::file_size(Path())); }
  // One line (a save) handed over to the disk, and its outcome known.
  virtual void Write(const std::string& text) = 0;
  // The notices so far that the file fails, and that it is written again.
  std::vector<std::string> Failing() const {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Failing;
  }
  std::vector<std::string> Again() const {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Again;
  }

 protected:
  void TellFailing(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Failing.push_back(text);
  }
  void TellAgain(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Again.push_back(text);
  }
  // The program log's lines that contain `text`, as the notices of that kind.
  void FailingFromProgramLog(const CLogCapture& log, const std::string& text) { FromProgramLog(log, text, m_Failing); }
  void AgainFromProgramLog(const CLogCapture& log, const std::string& text) { FromProgramLog(log, text, m_Again); }

 private:
  void FromProgramLog(const CLogCapture& log, const std::string& text, std::vector<std::string>& notices) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    notices.clear();
    for (const CLogCapture::SItem& item : log.Items()) {
      if (item.m_Text.find(text) != std::string::npos) notices.push_back(item.m_Text);
    }
  }

  mutable std::mutex m_Mutex;
  std::vector<std::string> m_Failing;
  std::vector<std::string> m_Again;
};

// The program's log file: its notices go to standard error.
class CProgramLog : public CFileUser {
 public:
  CProgramLog(const std::string& folder, const CLogCapture&) : m_Path(folder + "/program log.txt") {
    CApndrCfg cfg;
    cfg.m_Type = kApndrFile;
    cfg.m_Dest = m_Path;
    m_File.reset(CreateAppender(cfg));
    m_File->Configure(cfg);
    EXPECT_TRUE(m_File->Open());
  }
  std::string Path() const override { return m_Path; }
  void Write(const std::string& text) override {
    testing::internal::CaptureStderr();
    m_File->WriteText((text + "\n").c_str());
    m_File->Flush();
    std::istringstream told(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(told, line);) {
      if (line.find("cannot be written") != std::string::npos) TellFailing(line);
      if (line.find("is written again") != std::string::npos) TellAgain(line);
    }
  }

 private:
  std::string m_Path;
  std::unique_ptr<CLogApndr> m_File;
};

// The serial logging window's session text, written on a file thread of its own.
class CSessionText : public CFileUser {
 public:
  CSessionText(const std::string& folder, const CLogCapture&) : m_Path(folder + "/session.txt") {
    auto file = std::make_unique<CSerialLogFile>();
    EXPECT_TRUE(file->Open(m_Path, true, false, true));
    m_Text = std::make_unique<CSessionTextFile>(std::move(file), m_Thread, m_Path, [this](const std::string& told) {
      if (told.find("is written again") != std::string::npos) {
        TellAgain(told);
      } else {
        TellFailing(told);
      }
    });
  }
  ~CSessionText() override {
    m_Text->Close();
    WaitFor([this] { return m_Thread.Pending() == 0; });
  }
  std::string Path() const override { return m_Path; }
  void Write(const std::string& text) override {
    m_Text->Append(text);
    m_Text->Flush();
    EXPECT_TRUE(WaitFor([this] { return m_Text->WaitingBytes() == 0 && m_Thread.Pending() == 0; }));
  }

 private:
  std::string m_Path;
  CSerialFileThread m_Thread;
  std::unique_ptr<CSessionTextFile> m_Text;
};

// The foreign-AP detection CSV: its failure is a notice of its window, its recovery a line of the
// program log.
class CDetectionCsv : public CFileUser {
 public:
  CDetectionCsv(const std::string& folder, const CLogCapture& log) : m_ProgramLog(log) {
    m_Log.SetFailureNotice([this](const std::string& text, int) { TellFailing(text); });
    EXPECT_TRUE(m_Log.Open(folder, "ForeignAP_log.csv"));
  }
  std::string Path() const override { return m_Log.GetPath(); }
  void Write(const std::string& text) override {
    m_Log.WriteLine(text);
    AgainFromProgramLog(m_ProgramLog, "The detection log " + Path() + " is written again");
  }

 private:
  const CLogCapture& m_ProgramLog;
  CDetectionLog m_Log;
};

// The JSON status log, rewritten whole at its interval; both notices are program log lines.
class CStatusLog : public CFileUser {
 public:
  CStatusLog(const std::string&, const CLogCapture& log) : m_ProgramLog(log) {
    m_Host.settings.outputMode = 1;
    m_Doc = std::make_unique<CLumoraDoc>(&m_Host);
  }
  std::string Path() const override {
    return std::string(std::getenv("WMXQV_COMMON_APPDATA")) + "/Vardent/output_log.json";
  }
  off_t FullAt() const override { return 0; }
  void Write(const std::string&) override {
    while (m_Doc->GetStatusLogCountdown() > 0) m_Doc->WriteStatusLog();
    m_Doc->WriteStatusLog();
    FailingFromProgramLog(m_ProgramLog, "The status log " + Path() + " could not be written");
    AgainFromProgramLog(m_ProgramLog, "The status log " + Path() + " is written again");
  }

 private:
  const CLogCapture& m_ProgramLog;
  doc_test::CFakeDocHost m_Host;
  std::unique_ptr<CLumoraDoc> m_Doc;
};

// The commissioning window's day log: lines shown in its log view, the failure told to the window.
class CCommissioningDayLog : public CFileUser {
 public:
  CCommissioningDayLog(const std::string& folder, const CLogCapture&)
      : m_Log([] { return Noon(); }, [this](const std::string& line) { Shown(line); }, nullptr,
              [this](const std::string& path, const std::string& reason) { TellFailing(path + ": " + reason); }) {
    m_Log.SetFolder(folder);
    m_Log.SetComputerName("bench");
  }
  std::string Path() const override { return m_Log.Folder() + "/" + m_Log.FileName(); }
  void Write(const std::string& text) override { m_Log.AddLog(text); }

 private:
  // One day all along: the same day's file.
  static std::tm Noon() {
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mday = 14;
    return noon;
  }
  void Shown(const std::string& line) {
    if (line.find("is written again") != std::string::npos) TellAgain(line);
  }
  CCommissionLog m_Log;
};

// The device-management window's day log.
class CDeviceMgmtDayLog : public CFileUser {
 public:
  CDeviceMgmtDayLog(const std::string& folder, const CLogCapture&) {
    CMgmtLogFile::SNotices notices;
    notices.m_StartsFailing = [this](const std::string& path, int) { TellFailing(path); };
    notices.m_WorksAgain = [this](const std::string& note) { TellAgain(note); };
    m_File.SetNotices(std::move(notices));
    EXPECT_TRUE(m_File.Open(folder, "bench", std::time(nullptr), m_Path));
  }
  std::string Path() const override { return m_Path; }
  void Write(const std::string& text) override { m_File.AddLine(text, "12/14/26 12:00:00: "); }

 private:
  CMgmtLogFile m_File;
  std::string m_Path;
};

// The program's settings: one value saved again and again; the program logs what the profile tells.
class CSettings : public CFileUser {
 public:
  CSettings(const std::string& folder, const CLogCapture& log)
      : m_ProgramLog(log), m_Folder(folder), m_ConfigHome("XDG_CONFIG_HOME", folder + "/config") {
    platform::SetProfileRegistryKey("Vardent Technology");
    platform::SetProfileAppName("Failures");
    InstallProfileNotices();
  }
  ~CSettings() override { RemoveProfileNotices(); }
  std::string Path() const override { return m_Folder + "/config/Vardent Technology/Failures.ini"; }
  off_t FullAt() const override { return 0; }
  void Write(const std::string& text) override {
    platform::WriteProfileString("failures", "line", text.c_str());
    FailingFromProgramLog(m_ProgramLog, "The program's settings could not be saved to " + Path());
    AgainFromProgramLog(m_ProgramLog, "The program's settings are saved to " + Path() + " again");
  }

 private:
  const CLogCapture& m_ProgramLog;
  std::string m_Folder;
  test_support::CEnvSetting m_ConfigHome;
};

template <typename User>
std::unique_ptr<CFileUser> Make(const std::string& folder, const CLogCapture& log) {
  return std::make_unique<User>(folder, log);
}

class FileFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root = MakeScratchDataDirs("wmxqv-failures-");
    ASSERT_FALSE(m_Root.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
  }
  std::string m_Root;
};

TEST_F(FileFailuresTest, EachFileTellsItsFailureOnceAndCountsWhatWasLost) {
  const struct Case {
    const char* name;
    std::unique_ptr<CFileUser> (*make)(const std::string& folder, const CLogCapture& log);
    const char* count;  // the text that says how many were lost
    bool countInFile;   // in the file itself; otherwise in the program log
    bool holdsLines;    // the file holds the lines written (the status log holds the units)
  } cases[] = {
      {"program log", Make<CProgramLog>, "Log lines lost: 3 lines could not be written to this file", true, true},
      {"session text", Make<CSessionText>, "The session text file could not be written: 3 lines lost", true, true},
      {"commissioning day log", Make<CCommissioningDayLog>,
       "The log file is written again: 3 line(s) before this one are missing from it", true, true},
      {"device management day log", Make<CDeviceMgmtDayLog>,
       "The log file is written again: 3 line(s) before this one are missing from it", true, true},
      {"detection CSV", Make<CDetectionCsv>, "is written again (3 lines were lost)", false, true},
      {"status log", Make<CStatusLog>, "is written again; it could not be written 3 times", false, false},
      {"settings", Make<CSettings>, "again (3 saves failed meanwhile)", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = m_Root + "/" + c.name;
    fs::create_directories(folder);
    CLogCapture log;
    std::unique_ptr<CFileUser> user = c.make(folder, log);
    // Longer than what standard error takes meanwhile: the full disk ends its capture file too.
    user->Write("before " + std::string(400, 'b'));
    {
      CFullDisk full(user->FullAt());
      ASSERT_TRUE(full.Ok());
      for (int i = 1; i <= 3; ++i) user->Write("lost " + std::to_string(i));
      EXPECT_EQ(user->Failing().size(), 1u) << testing::PrintToString(user->Failing());
      EXPECT_TRUE(user->Again().empty());
    }
    user->Write("after");
    const std::vector<std::string> again = user->Again();
    ASSERT_EQ(again.size(), 1u) << testing::PrintToString(again);
    EXPECT_EQ(user->Failing().size(), 1u);
    const std::string file = ReadAll(user->Path());
    EXPECT_EQ(file.find("lost 1"), std::string::npos) << file;
    if (c.holdsLines) {
      EXPECT_NE(file.find("after"), std::string::npos) << file;
    }
    if (c.countInFile) {
      EXPECT_NE(file.find(c.count), std::string::npos) << file;
      EXPECT_LT(file.find(c.count), file.find("after")) << file;
    } else {
      EXPECT_TRUE(LogContains(log, c.count)) << testing::PrintToString(log.TextsAt(kLogInfo));
      EXPECT_EQ(file.find(c.count), std::string::npos) << file;
    }
    user.reset();
  }
}

}  // namespace
