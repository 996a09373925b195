// The application object's start-up and shut-down: options in three layers, options.xml kept in
// the start directory, failed starts that save nothing (a refused copy opens no log destination,
// and the error record ends normally only after a completed start), the polling thread and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include <filesystem>

#include "AppTestSupport.h"
#include "Common/Base/TreeOut.h"
#include "Common/Logging/EventRecordHead.h"
#include "Common/Logging/LogFixedBuf.h"
#include "Common/Logging/Logging.h"
#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/AppDocHost.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/SettingsArchive.h"
#include "model/XmlParser.h"
#include "network/EventSource.h"
#include "platform/DamagedCopy.h"
#include "platform/InstanceLock.h"
#include "platform/LocalTime.h"
#include "Common/Logging/LogFile.h"
#include "ui/ErrorReporter.h"
#include "protocol/EventLog.h"
#include "support/EnvSetting.h"
#include "support/FrenchLocale.h"
#include "ui/ClientMode.h"

namespace {

// A network manager with a queue of pretend messages that records what was asked of it.
class CFakeNetwork : public IAppNetwork {
 public:
  struct CLog {
    std::atomic<int> m_Queued{0};
    std::atomic<int> m_Dispatched{0};
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Stopped{false};
    std::atomic<bool> m_DispatchAfterStop{false};
    std::atomic<int> m_Rounds{0};
    std::atomic<int> m_Scans{0};
    std::atomic<bool> m_SlowDispatch{false};
    bool m_ReportQueue = false;  // whether QueuedMessages tells the queue's length
    bool m_Notices = false;  // whether the network says when it queued messages
    std::function<void()> m_Notify;  // how it says so
    std::atomic<int> m_PollRounds{0};
  };
  explicit CFakeNetwork(CLog& log) : m_Log(log) {}
  void GetLocalHostName() override {}
  bool Start() override {
    m_Log.m_Started = true;
    return true;
  }
  void Stop() override { m_Log.m_Stopped = true; }
  bool DispatchNext() override {
    if (m_Log.m_Stopped) m_Log.m_DispatchAfterStop = true;
    int queued = m_Log.m_Queued.load();
    while (queued > 0 && !m_Log.m_Queued.compare_exchange_weak(queued, queued - 1)) {
    }
    if (queued <= 0) return false;
    if (m_Log.m_SlowDispatch) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++m_Log.m_Dispatched;
    return true;
  }
  int DispatchBatch(int max) override {
    ++m_Log.m_PollRounds;
    return IAppNetwork::DispatchBatch(max);
  }
  bool SetMessagesQueued(std::function<void()> notify) override {
    m_Log.m_Notify = std::move(notify);
    return m_Log.m_Notices;
  }
  size_t QueuedMessages() const override {
    return m_Log.m_ReportQueue ? static_cast<size_t>(std::max(0, m_Log.m_Queued.load())) : 0;
  }
  void DiscoveryRound() override { ++m_Log.m_Rounds; }
  void StartScan() override { ++m_Log.m_Scans; }
  void ScanNext() override {}

 private:
  CLog& m_Log;
};

class AppTest : public testing::Test {
 protected:
  CAppSetup Setup(const std::string& rcc) {
    CAppSetup setup;
    setup.m_ResourceFile = rcc;
    setup.m_MakeNetwork = [this] { return std::make_unique<CFakeNetwork>(m_Net); };
    setup.m_InstanceName = m_InstanceName;
    return setup;
  }
  std::string OptionsFile() const { return m_Scratch.Start() + "/options.xml"; }

  CScratch m_Scratch;
  CMessageRecorder m_Boxes;
  CFakeNetwork::CLog m_Net;
  std::string m_InstanceName = "wmxqv-test-" + std::to_string(::getpid());
};

const char* kOptionsXml =
    "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n"
    "<test.layer>\n\t<type>string</type>\n\t<modified>0</modified>\n\t<value>file</value>\n</test.layer>\n"
    "<test.only_file>\n\t<type>unsigned int</type>\n\t<modified>0</modified>\n\t<value>9</value>\n</test.only_file>\n"
    "</Options>\n";

std::string NamedString(COptions& options, const char* name) {
  COptionEntry entry(name);
  return options.GetEntryValue(entry) ? entry.GetString() : "(absent)";
}

TEST_F(AppTest, OptionsComeInThreeLayersAndGoBackToTheStartDirectory) {
  CScratch::Write(OptionsFile(), kOptionsXml);
  {
    CApp app(Setup(TestRcc("modes")));
    // The profile layer: written through the program's own names.
    ASSERT_TRUE(app.InitInstance()) << (m_Boxes.m_Boxes.empty() ? "" : m_Boxes.m_Boxes[0].first);
    EXPECT_EQ(app.ClientMode(), kClientModeTrain);
    EXPECT_EQ(app.Options().m_ScanTimeout, 60000);
    EXPECT_EQ(NamedString(app.Options(), "test.layer"), "file");  // options.xml over the defaults
    COptionEntry onlyDefault("test.only_default");
    ASSERT_TRUE(app.Options().GetEntryValue(onlyDefault));
    EXPECT_EQ(onlyDefault.GetInt(), 7);
    COptionEntry onlyFile("test.only_file");
    ASSERT_TRUE(app.Options().GetEntryValue(onlyFile));
    EXPECT_EQ(onlyFile.GetUInt(), 9u);
    EXPECT_EQ(app.StartDirectory(), m_Scratch.Start());

    app.Options().m_ScanTimeout = 0;  // saved to the profile at exit
    COptionEntry changed("test.layer");
    changed.SetValue(std::string("changed at run time"));
    app.Options().SetOrAdd(changed);
    EXPECT_EQ(app.ExitInstance(0), 0);
    // Nothing changed the working directory, and the file went to the start directory by its path.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_Scratch.Start()));
  }
  EXPECT_FALSE(CScratch::Exists(m_Scratch.Elsewhere() + "/options.xml"));
  const std::string written = CScratch::Read(OptionsFile());
  EXPECT_NE(written.find("<value>changed at run time</value>"), std::string::npos) << written;
  EXPECT_NE(written.find("<test.only_default>"), std::string::npos);
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n", 0), 0u);
  EXPECT_EQ(std::filesystem::status(OptionsFile()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The next run: the profile now beats the compiled-in default, options.xml beats resource 189,
  // and a poll interval of 0 starts no first round.
  m_Net.m_Rounds = 0;
  CApp app(Setup(TestRcc("modes")));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.Options().m_ScanTimeout, 0);
  EXPECT_EQ(NamedString(app.Options(), "test.layer"), "changed at run time");
  EXPECT_EQ(m_Net.m_Rounds, 0);
  app.ExitInstance(0);
}

TEST_F(AppTest, EmptyOrBrokenOptionsFileLeavesTheOtherLayers) {
  const std::string bad = OptionsFile() + ".bad";
  // Each damaged file is kept under the first free name, and told with that name; a later one never
  // overwrites an earlier copy.
  const struct {
    const char* text;
    const char* keptAs;  // "" when there is nothing to keep
  } cases[] = {{"", ""}, {"<Options><test.layer><type>string", ".bad"}, {"\x01\x02 not xml", ".bad.2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CScratch::Write(OptionsFile(), c.text);
    m_Boxes.m_Boxes.clear();
    CApp app(Setup(TestRcc("modes")));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(NamedString(app.Options(), "test.layer"), "default");
    app.ExitInstance(0);
    if (*c.keptAs == 0) {
      EXPECT_TRUE(m_Boxes.m_Boxes.empty());  // an empty file has nothing to lose
      EXPECT_FALSE(CScratch::Exists(bad));
      continue;
    }
    ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
    EXPECT_NE(m_Boxes.m_Boxes[0].first.find("damaged"), std::string::npos);
    EXPECT_NE(m_Boxes.m_Boxes[0].first.find("It was kept as " + OptionsFile() + c.keptAs + ","), std::string::npos)
        << m_Boxes.m_Boxes[0].first;
    EXPECT_EQ(CScratch::Read(OptionsFile() + c.keptAs), c.text);
  }
  EXPECT_EQ(CScratch::Read(bad), "<Options><test.layer><type>string");
}

// A hand-edited value of another type: taken where its text reads whole as the option's type, else
// the file is kept as it was and the user told before the option's own value is written back; a
// file of which no copy can be kept is not written over.
TEST_F(AppTest, AValueOfAnotherTypeIsTakenOrItsFileKeptAndTold) {
  const auto file = [](const char* type, const char* value) {
    return std::string("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n<test.only_default>\n\t<type>") +
           type + "</type>\n\t<modified>0</modified>\n\t<value>" + value + "</value>\n</test.only_default>\n</Options>\n";
  };
  const struct {
    const char* what;
    std::string text;
    int loaded;        // the option's value in the session
    int written;       // the value options.xml holds after the session
    bool copyBlocked;  // every name a copy could take is in use
    const char* says;  // "" for no box
  } cases[] = {
      {"an int written as a string", file("string", "5"), 5, 5, false, ""},
      {"as an unsigned int", file("unsigned int", "12"), 12, 12, false, ""},
      {"not a number", file("string", "seven"), 7, 7, false, "It was kept as "},
      {"out of the int's range", file("unsigned int", "4294967295"), 7, 7, false, "It was kept as "},
      {"no copy can be kept", file("string", "seven"), 7, -1, true, "A copy could not be kept beside it ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& left : std::filesystem::directory_iterator(m_Scratch.Start())) std::filesystem::remove_all(left);
    CScratch::Write(OptionsFile(), c.text);
    if (c.copyBlocked) {
      for (int n = 1; n <= platform::kMaxDamagedCopies; ++n) {
        std::filesystem::create_directory(platform::DamagedCopyName(OptionsFile(), n));
      }
    }
    m_Boxes.m_Boxes.clear();
    CApp app(Setup(TestRcc("modes")));
    ASSERT_TRUE(app.InitInstance());
    COptionEntry entry("test.only_default");
    ASSERT_TRUE(app.Options().GetEntryValue(entry));
    EXPECT_EQ(entry.GetInt(), c.loaded);
    if (*c.says == 0) {
      EXPECT_TRUE(m_Boxes.m_Boxes.empty());
      EXPECT_FALSE(CScratch::Exists(OptionsFile() + ".bad"));
    } else {
      // Told at the start, long before the file is written at the end; the box names the option,
      // what the file gives and the value kept.
      ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
      const std::string& box = m_Boxes.m_Boxes[0].first;
      EXPECT_NE(box.find("option test.only_default: the file gives the "), std::string::npos) << box;
      EXPECT_NE(box.find("; it keeps 7"), std::string::npos) << box;
      EXPECT_NE(box.find(c.says), std::string::npos) << box;
      if (!c.copyBlocked) { EXPECT_EQ(CScratch::Read(OptionsFile() + ".bad"), c.text); }
    }
    app.ExitInstance(0);
    const std::string written = CScratch::Read(OptionsFile());
    if (c.written < 0) {
      EXPECT_EQ(written, c.text);
    } else {
      EXPECT_NE(written.find("<test.only_default>\n\t<type>int</type>\n\t<modified>0</modified>\n\t<value>" +
                             std::to_string(c.written) + "</value>"),
                std::string::npos)
          << written;
    }
  }
}

TEST_F(AppTest, TheOptionsBeforeTheDamageStillLoad) {
  std::string text = kOptionsXml;
  text.resize(text.find("<test.only_file>"));  // cut short after the first entry
  text += std::string("<test.only_file>\n\t<type>unsigned int</type>\0garbage", 51);
  CScratch::Write(OptionsFile(), text);
  CApp app(Setup(TestRcc("modes")));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(NamedString(app.Options(), "test.layer"), "file");
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(CScratch::Read(OptionsFile() + ".bad"), text);
  app.ExitInstance(0);
}

// An options file that is there but cannot be read may hold the user's settings: the session runs
// on the defaults and the profile, the user is told, and the file is left as it is. A missing file
// is no failure and is written at the end.
TEST_F(AppTest, AnOptionsFileThatCannotBeReadIsToldAndLeftAsItIs) {
  namespace fs = std::filesystem;
  const fs::path failingFile = "/proc/self/mem";  // opens, and every read of it fails
  enum class EFile { kMissing, kFolder, kReadError };
  const struct {
    const char* what;
    EFile file;
    const char* says;  // "" for no box
  } cases[] = {
      {"missing", EFile::kMissing, ""},
      {"a folder in its place", EFile::kFolder, "cannot be read (Is a directory)"},
      {"a read fails", EFile::kReadError, "cannot be read (Input/output error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& left : fs::directory_iterator(m_Scratch.Start())) fs::remove_all(left);
    if (c.file == EFile::kFolder) fs::create_directory(OptionsFile());
    if (c.file == EFile::kReadError) fs::create_symlink(failingFile, OptionsFile());
    m_Boxes.m_Boxes.clear();
    CApp app(Setup(TestRcc("modes")));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(NamedString(app.Options(), "test.layer"), "default");
    if (*c.says == 0) {
      EXPECT_TRUE(m_Boxes.m_Boxes.empty());
    } else {
      // Told at the start, before anything is written.
      ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
      const std::string& box = m_Boxes.m_Boxes[0].first;
      EXPECT_EQ(box.rfind("The options file " + OptionsFile() + " " + c.says + ": the options in force are the "
                          "defaults and the profile's.\nThe file is left as it is and not written over when the "
                          "program ends.",
                          0),
                0u)
          << box;
    }
    app.ExitInstance(0);
    EXPECT_FALSE(CScratch::Exists(OptionsFile() + ".bad"));
    if (c.file == EFile::kMissing) {
      EXPECT_NE(CScratch::Read(OptionsFile()).find("<test.layer>"), std::string::npos);
    } else if (c.file == EFile::kFolder) {
      EXPECT_TRUE(fs::is_directory(OptionsFile()));
    } else {
      ASSERT_TRUE(fs::is_symlink(OptionsFile()));
      EXPECT_EQ(fs::read_symlink(OptionsFile()), failingFile);
    }
  }
}

TEST_F(AppTest, StartRunsTheFirstRoundAndShutDownStopsThePollingThreadFirst) {
  m_Net.m_Queued = 250;
  m_Net.m_SlowDispatch = true;
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_TRUE(m_Net.m_Started);
  EXPECT_EQ(m_Net.m_Rounds, 1);
  EXPECT_EQ(m_Net.m_Scans, 1);
  ASSERT_NE(CMainFrame::Instance(), nullptr);
  EXPECT_EQ(CMainFrame::Instance()->LastViewHint(), 100);
  EXPECT_TRUE(app.IsPollThreadRunning());
  EXPECT_TRUE(CMainFrame::Instance()->isVisible());
  for (int i = 0; i < 200 && m_Net.m_Dispatched < 250; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(m_Net.m_Dispatched, 250);

  m_Net.m_Queued = 1000;  // still dispatching when the program ends
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  app.ExitInstance(0);
  EXPECT_FALSE(app.IsPollThreadRunning());
  EXPECT_TRUE(m_Net.m_Stopped);
  EXPECT_FALSE(m_Net.m_DispatchAfterStop);
  EXPECT_EQ(CMainFrame::Instance(), nullptr);
  EXPECT_EQ(app.Document(), nullptr);
}

// A network that says when it queued messages: the polling thread takes them when told and does
// not wake in between (a clock of its own would cost a wake-up ten times a second for nothing).
TEST_F(AppTest, PollingThreadWakesOnlyWhenTheNetworkQueuedMessages) {
  m_Net.m_Notices = true;
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  ASSERT_TRUE(m_Net.m_Notify);
  // The first round takes what came before the thread ran.
  for (int i = 0; i < 500 && m_Net.m_PollRounds == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int rounds = m_Net.m_PollRounds;
  EXPECT_EQ(rounds, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * CApp::kPollWaitMs));
  EXPECT_EQ(m_Net.m_PollRounds, rounds);

  for (int batch = 1; batch <= 3; ++batch) {
    m_Net.m_Queued = 30;
    m_Net.m_Notify();
    for (int i = 0; i < 500 && m_Net.m_Dispatched < 30 * batch; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_Net.m_Dispatched, 30 * batch);
  }
  EXPECT_GE(m_Net.m_PollRounds, rounds + 3);
  app.ExitInstance(0);
  EXPECT_FALSE(app.IsPollThreadRunning());
}

TEST_F(AppTest, PollingRoundTakesAtLeastAHundredMessagesWithoutAQueueLength) {
  CFakeNetwork network(m_Net);
  m_Net.m_Queued = 250;
  EXPECT_EQ(CApp::PollRound(network), 100);
  EXPECT_EQ(CApp::PollRound(network), 100);
  EXPECT_EQ(CApp::PollRound(network), 50);
  EXPECT_EQ(CApp::PollRound(network), 0);
}

// A large site's replies all go in the round they were queued for, up to the round's bound; a
// flood beyond it waits for the next round.
TEST_F(AppTest, PollingRoundTakesEveryQueuedMessageUpToItsBound) {
  CFakeNetwork network(m_Net);
  m_Net.m_ReportQueue = true;
  struct Case {
    int queued;
    std::vector<int> rounds;
  };
  const Case cases[] = {
      {40, {40, 0}},
      {3000, {3000, 0}},
      {CApp::kPollRoundMax + 7, {CApp::kPollRoundMax, 7, 0}},
  };
  for (const Case& c : cases) {
    m_Net.m_Queued = c.queued;
    for (int expected : c.rounds) EXPECT_EQ(CApp::PollRound(network), expected) << c.queued;
  }
}

TEST_F(AppTest, ProgramStartsWithoutANetworkSide) {
  CAppSetup setup = Setup(ProgramRcc());
  setup.m_MakeNetwork = [] { return std::unique_ptr<IAppNetwork>(); };
  CApp app(std::move(setup));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.Network(), nullptr);
  EXPECT_EQ(app.ExitInstance(0), 0);
  EXPECT_TRUE(CScratch::Exists(OptionsFile()));
}

// Each failed start shows its messages and leaves options.xml and the profile as they were.
TEST_F(AppTest, FailedStartSavesNothing) {
  struct Case {
    const char* what;
    std::string rcc;
    bool holdLock;
    std::vector<std::pair<std::string, std::string>> boxes;
    bool docMade = false;
  } cases[] = {
      {"missing library", "/nonexistent/wmxqv.rcc", false,
       {{"The resource DLL could not be loaded.", "Wavimorph Quasar Vane Zurazuz"},
        {"The application's resource file could not be found.  The utility will now quit.",
         "Wavimorph Quasar Vane Zurazuz"}}},
      {"second copy", ProgramRcc(), true,
       {{"There is already a copy of Wavimorph QV Zurazuz running on this system.\nPress OK to exit.", "Error"}}},
      {"no client mode", TestRcc("nomode"), false, {}},
      {"bad list layout", TestRcc("badlayout"), false,
       {{"Invalid data (res=181): no listnode.", "Wavimorph Quasar Vane Zurazuz"}}},
      {"no page-layout toolbar", TestRcc("nobars"), false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScratch::Write(OptionsFile(), kOptionsXml);
    m_Boxes.m_Boxes.clear();
    platform::CInstanceLock other;
    if (c.holdLock) {
      ASSERT_EQ(other.Acquire(m_InstanceName), platform::CInstanceLock::EResult::kAcquired);
    }
    CApp app(Setup(c.rcc));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(m_Boxes.m_Boxes, c.boxes);
    EXPECT_FALSE(app.IsPollThreadRunning());
    app.ExitInstance(1);
    EXPECT_EQ(CScratch::Read(OptionsFile()), kOptionsXml);
    if (c.docMade) {
      // The document comes before the window, and going it resets its frozen flag; the window
      // saves nothing of its own.
      EXPECT_EQ(CScratch::Read(m_Scratch.Profile()), "[state]\nfrozen=0\n");
    } else {
      EXPECT_FALSE(CScratch::Exists(m_Scratch.Profile())) << CScratch::Read(m_Scratch.Profile());
    }
    EXPECT_FALSE(m_Net.m_Started);
  }
}

// A copy refused because another runs opens none of the configured log destinations: the log file
// of a fixed name that the running copy writes keeps its lines (the refusal is told in its box).
TEST_F(AppTest, ARefusedCopyOpensNoLogDestination) {
  const std::string machine = m_Scratch.Elsewhere() + "/xdg";
  const std::string log = m_Scratch.Elsewhere() + "/running.log";
  std::filesystem::create_directories(machine + "/Morwen Datacom");
  CScratch::Write(machine + "/Morwen Datacom/log0.ini",
                  "[General]\ntype=1\nitems=0\nmarkup=0\nlevel=trace\ndest=" + log + "\n");
  CScratch::Write(log, "the running copy's first lines\n");
  const char* dirsBefore = std::getenv("XDG_CONFIG_DIRS");
  const std::string keptDirs = dirsBefore != nullptr ? dirsBefore : "";
  ::setenv("XDG_CONFIG_DIRS", machine.c_str(), 1);
  // A viewer started by mistake (an error logged into a file appender opens one at its end) runs
  // this stand-in, never the desktop's.
  const std::string bin = m_Scratch.Elsewhere() + "/bin";
  std::filesystem::create_directories(bin);
  CScratch::Write(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >>" + m_Scratch.Elsewhere() + "/viewer.calls\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string keptPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + keptPath).c_str(), 1);

  platform::CInstanceLock running;
  ASSERT_EQ(running.Acquire(m_InstanceName), platform::CInstanceLock::EResult::kAcquired);
  {
    CApp app(Setup(ProgramRcc()));
    size_t files = 0;
    for (CLogApndr* appender : CLogging::Instance()->Appenders()) {
      files += dynamic_cast<CLogFile*>(appender) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(files, 0u);
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance(1);
  }
  EXPECT_EQ(CScratch::Read(log), "the running copy's first lines\n");
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "There is already a copy of Wavimorph QV Zurazuz running on this system.\nPress OK to exit.");
  ::setenv("PATH", keptPath.c_str(), 1);
  if (dirsBefore != nullptr) {
    ::setenv("XDG_CONFIG_DIRS", keptDirs.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_DIRS");
  }
}

// The error record says how the session ended: only a start that completed ends it "normally"; a
// start that failed with a numbered error ends it with that error, which reaches the technician on
// standard error while there is no window to show it in.
TEST_F(AppTest, TheErrorRecordEndsNormallyOnlyAfterAStartThatCompleted) {
  constexpr int kErrorShownByTheRun = 147;  // an import file that does not open
  struct Case {
    const char* what;
    std::string rcc;
    bool starts;
  } cases[] = {
      {"no client mode", TestRcc("nomode"), false},
      {"a completed start", TestRcc("modes"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reporter remembers the process's last error (an earlier test's 151 would be recorded as a
    // repeat): another error goes first, into a record of its own that is then thrown away.
    CErrorReporter::SHooks quiet;
    quiet.m_QueueToFrame = [](const std::string&) {};
    AppErrorReporter().SetHooks(quiet);
    AppErrorReporter().Report({kErrorShownByTheRun, "an earlier error"});
    AppErrorReporter().CloseErrorRecord();
    std::filesystem::remove(m_Scratch.Start() + "/" + CErrorReporter::RecordFileName());
    AppErrorReporter().SetHooks({});
    std::string record;
    testing::internal::CaptureStderr();
    {
      CApp app(Setup(c.rcc));
      // Named after the month the application object stamps.
      record = m_Scratch.Start() + "/" + CErrorReporter::RecordFileName();
      std::filesystem::remove(record);
      ASSERT_EQ(app.InitInstance(), c.starts);
      if (c.starts) app.ReportError({kErrorShownByTheRun, "reported while the program runs"});
      app.ExitInstance(c.starts ? 0 : 1);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string text = CScratch::Read(record);
    const size_t normal = text.find("\nSession ends normally.\n\n");
    if (c.starts) {
      EXPECT_NE(normal, std::string::npos) << text;
      EXPECT_EQ(normal + std::strlen("\nSession ends normally.\n\n"), text.size()) << text;
    } else {
      EXPECT_EQ(normal, std::string::npos) << text;
      EXPECT_NE(text.find("Message code: 151.\n"), std::string::npos) << text;
      // The text is told as the record has it.
      const size_t shown = text.find("This error has been recorded in your event log.");
      ASSERT_NE(shown, std::string::npos) << text;
      const size_t from = text.rfind("Message code: 151.\n") + std::strlen("Message code: 151.\n");
      EXPECT_NE(told.find(text.substr(from, text.size() - from)), std::string::npos) << told;
    }
  }
  AppErrorReporter().CloseErrorRecord();
}

TEST_F(AppTest, StartUpInstallsTheFolderPicker) {
  SetBrowseForFolderHook(nullptr);
  CApp app(Setup(TestRcc("modes")));
  ASSERT_TRUE(app.InitInstance());
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    opened = dialog != nullptr;
    if (dialog != nullptr) static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
  });
  EXPECT_EQ(BrowseForFolder(nullptr, "Folder", m_Scratch.Elsewhere().c_str()), m_Scratch.Elsewhere());
  EXPECT_TRUE(opened);
  app.ExitInstance(0);
  SetBrowseForFolderHook(nullptr);
}

TEST_F(AppTest, UserIdIsMadeOnceAndKept) {
  InstallId first{};
  {
    CApp app(Setup(ProgramRcc()));
    ASSERT_TRUE(app.InitInstance());
    first = app.UserId();
    EXPECT_NE(first, InstallId{});
    app.ExitInstance(0);
  }
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.UserId(), first);
  app.ExitInstance(0);
}

// The program reads back what it writes: its own version passes the settings archives' gate, and
// its import reads its own exports as the current form, not as old archives to merge.
TEST(AppVersion, OwnArchivesAreReadAsCurrent) {
  uint32_t version = 0;
  ASSERT_TRUE(ParseAppVersion(WMXQV_FILE_VERSION_TEXT, version));
  EXPECT_GE(version, kMinSettingsArchiveVersion);
  EXPECT_FALSE(CLumoraDoc::IsMergeVersion(version));
}

TEST_F(AppTest, ProgramInformation) {
  CApp app(Setup(TestRcc("modes")));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.GetVersionText(), WMXQV_FILE_VERSION_TEXT);
  EXPECT_EQ(StartupStamp().size(), 13u);
  EXPECT_EQ(StartupStamp()[6], ' ');
  EXPECT_EQ(MonthStamp(), StartupStamp().substr(0, 4));
  EXPECT_NE(LocalFeatureMask & (1u << 3), 0u);
  EXPECT_NE(LocalFeatureMask & (1u << 9), 0u);
  EXPECT_NE(LocalFeatureMask & (1u << 10), 0u);
  app.ExitInstance(0);
}

// The values a writer was given, by name.
class CValueRecorder : public ITreeOut {
 public:
  int GetKind() override { return 1; }
  int BeginNode(const char*, int level) override { return level; }
  int EndNode(int level) override { return level; }
  void Value(const char* name, const char* text) override { m_Values[name] = text; }
  void Buffer(const char*, const uint8_t*, size_t) override {}
  std::map<std::string, std::string> m_Values;
};

// The program's times in its exports (its build and the export itself) keep their English names
// under a French desktop, where the toolkit sets the process's locale to French: the files stay the
// ASCII they declare.
TEST_F(AppTest, ExportTimesKeepEnglishNamesUnderAFrenchDesktop) {
  test_support::CFrenchLocale french;
  ASSERT_TRUE(french.Active()) << french.Why();
  {
    test_support::CEnvSetting utc("TZ", "UTC");
    platform::RereadTimeZone();  // as the program does within a second
    EXPECT_EQ(FormatAppTime(1706790896), "Thu,  01 February 24  (12:34:56)");  // "jeu.,  01 février 24" in French
  }
  CApp app(Setup(TestRcc("modes")));
  ASSERT_TRUE(app.InitInstance());
  CValueRecorder out;
  app.WriteAppInfo(out);
  app.ExitInstance(0);
  const std::regex english(
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun),  [0-9]{2} (January|February|March|April|May|June|July|August|September|"
      "October|November|December) [0-9]{2}  \\([0-9]{2}:[0-9]{2}:[0-9]{2}\\)");
  for (const char* name : {"AppExportTime", "AppBuildTime"}) {
    EXPECT_TRUE(std::regex_match(out.m_Values[name], english)) << name << ": " << out.m_Values[name];
  }
  for (const auto& [name, text] : out.m_Values) {
    for (const char c : text) EXPECT_LT(static_cast<unsigned char>(c), 128u) << name << ": " << text;
  }
}

// One record of the event log: its type and data bytes.
struct CLogRecord {
  uint16_t m_Type;
  std::string m_Data;
};

std::vector<CLogRecord> ReadAll(IEventSource& source) {
  std::vector<uint8_t> bytes(CApp::kEventLogCapacity);
  uint32_t byteLimit = 0, countLimit = 0, startSeq = 0, lastSeq = 0;
  source.Read(bytes.data(), byteLimit, countLimit, startSeq, lastSeq);
  std::vector<CLogRecord> records;
  for (size_t at = 0; at + kEventRecordHeadSize <= byteLimit;) {
    const EventRecordHead head = EventRecordHead::Read(&bytes[at]);
    records.push_back({head.m_Type, std::string(reinterpret_cast<const char*>(&bytes[at + kEventRecordHeadSize]),
                                                head.Size() - kEventRecordHeadSize)});
    at += head.Size();
  }
  return records;
}

// The two texts of a start event, "version\0stamp\0" and padding.
std::vector<std::string> Texts(const std::string& data) {
  std::vector<std::string> texts;
  for (size_t at = 0; at < data.size() && data[at] != '\0';) {
    const size_t end = data.find('\0', at);
    texts.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  return texts;
}

TEST_F(AppTest, EventLogInMemoryHoldsTheStartAndTheEnd) {
  constexpr uint16_t kStart = 21, kEnd = 22;
  {
    CApp app(Setup(ProgramRcc()));
    // The ring is the one record sink and one of the service's appenders, from construction on.
    ASSERT_NE(app.EventLog(), nullptr);
    EXPECT_EQ(GetEventRecordSink(), app.EventLog());
    const auto& appenders = CLogging::Instance()->Appenders();
    EXPECT_NE(std::find(appenders.begin(), appenders.end(), app.EventLog()), appenders.end());
    EXPECT_EQ(app.EventLog()->Bytes().size(), 0x8000u);
    ASSERT_NE(app.EventSource(), nullptr);
    const std::vector<CLogRecord> records = ReadAll(*app.EventSource());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].m_Type, kStart);
    EXPECT_EQ(Texts(records[0].m_Data), (std::vector<std::string>{WMXQV_FILE_VERSION_TEXT, CLogSession::SessionStamp()}));
    // Text lines of the other levels go into the ring as records of type 0.
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "a line of text\n");
    const std::vector<CLogRecord> after = ReadAll(*app.EventSource());
    ASSERT_EQ(after.size(), records.size() + 1);
    EXPECT_EQ(after.back().m_Type, 0);
    EXPECT_EQ(after.back().m_Data.substr(0, 14), "a line of text");
  }
  EXPECT_EQ(GetEventRecordSink(), nullptr);
  EXPECT_EQ(CLogging::Instance(), nullptr);  // the service the application started went with it

  // With a logging service of its own the ring outlives the application and shows its end.
  auto* service = new CLogging;
  {
    CApp app(Setup(ProgramRcc()));
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance(0);
  }
  EXPECT_EQ(GetEventRecordSink(), nullptr);
  CLogFixedBuf* ring = nullptr;
  for (CLogApndr* appender : service->Appenders()) {
    if (auto* r = dynamic_cast<CLogFixedBuf*>(appender)) ring = r;
  }
  ASSERT_NE(ring, nullptr);
  CEventSourceOf<CLogFixedBuf> source(*ring);
  const std::vector<CLogRecord> records = ReadAll(source);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().m_Type, kStart);
  EXPECT_EQ(records.back().m_Type, kEnd);
  const std::vector<std::string> end = Texts(records.back().m_Data);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].size(), 13u);  // yymmdd hhmmss
  EXPECT_EQ(end[0][6], ' ');
  delete service;
}

// Runs the event loop for `ms` milliseconds.
void RunEvents(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(AppTest, DiscoveryRoundEveryPollInterval) {
  std::filesystem::create_directories(std::filesystem::path(m_Scratch.Profile()).parent_path());
  {
    // The shortest interval the profile may hold: one response window.
    CScratch::Write(m_Scratch.Profile(), "[scan]\ntimeout=1200\n");
    CApp app(Setup(ProgramRcc()));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(m_Net.m_Rounds, 1);  // the first round at start-up
    ASSERT_TRUE(CMainFrame::Instance()->IsPolling());
    RunEvents(3500);
    // The first tick after 2000 ms, then one every 1200 ms; a loaded machine may lose one.
    EXPECT_GE(m_Net.m_Rounds, 2);
    EXPECT_LE(m_Net.m_Rounds, 4);
    EXPECT_EQ(m_Net.m_Scans, 1);  // only the first round starts the unicast scan
    app.ExitInstance(0);
  }
  m_Net.m_Rounds = 0;
  CScratch::Write(m_Scratch.Profile(), "[scan]\ntimeout=0\n");
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_FALSE(CMainFrame::Instance()->IsPolling());
  RunEvents(100);
  EXPECT_EQ(m_Net.m_Rounds, 0);
  app.ExitInstance(0);
}

TEST_F(AppTest, DocumentHostGivesTheRemoteScanListAndPostsMessageBoxes) {
  CApp app(Setup(TestRcc("modes")));
  CAppDocHost host(app);
  app.Options().m_ScanRanges = {0x0A000001, 0x0A000003, 0xC0A80105, 0};
  app.Options().m_ScanHosts = {{"north", 0x0A000009}, {"unresolved", 0}};
  app.Options().m_IsFastScan = 1;
  const RemoteScanList list = host.GetRemoteScanList();
  ASSERT_EQ(list.ranges.size(), 2u);
  EXPECT_EQ(list.ranges[0].first, 0x0A000001u);
  EXPECT_EQ(list.ranges[0].last, 0x0A000003u);
  EXPECT_EQ(list.ranges[1].first, 0xC0A80105u);
  EXPECT_EQ(list.ranges[1].last, 0u);
  EXPECT_EQ(list.hosts, (std::vector<uint32_t>{0x0A000009, 0}));  // 0: not resolved
  EXPECT_TRUE(list.fast);

  // The box comes after the caller has returned (and let go of whatever it held).
  host.ShowMessageBox("Error Parsing input file", "Import Error");
  EXPECT_TRUE(m_Boxes.m_Boxes.empty());
  RunEvents(20);
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0], std::make_pair(std::string("Error Parsing input file"), std::string("Import Error")));
}

TEST_F(AppTest, CommissioningRequestsFromThePollingThreadReachTheToolOnTheUiThreadForKnownUnitsOnly) {
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  CLumoraDoc* doc = app.Document();
  ASSERT_NE(doc, nullptr);
  CAccessPoint* known = doc->GetAccessPoint(0);
  ASSERT_NE(known, nullptr);
  CAccessPoint stranger;  // never in the document (a unit removed before the request arrived)
  std::vector<std::pair<CAccessPoint*, bool>> requests;  // unit, from the plan
  std::vector<std::string> lines;
  bool onUiThread = true;
  CDocHooks hooks;
  hooks.m_PostCommissionFromPlan = [&](CAccessPoint& unit) {
    onUiThread = onUiThread && QThread::currentThread() == app.thread();
    requests.emplace_back(&unit, true);
  };
  hooks.m_PostCommissionFromSettings = [&](CAccessPoint& unit) {
    onUiThread = onUiThread && QThread::currentThread() == app.thread();
    requests.emplace_back(&unit, false);
  };
  hooks.m_AddCommissioningLog = [&](const std::string& line) {
    onUiThread = onUiThread && QThread::currentThread() == app.thread();
    lines.push_back(line);
  };
  ToolRegistry().AddDocHooks(std::move(hooks));
  IDocHost& host = doc->GetDocHost();
  std::thread polling([&] {
    host.PostCommissionFromPlan(*known);
    host.PostCommissionFromSettings(stranger);
    host.AddCommissioningLog("Proceed to Commission Unit");
    host.PostCommissionFromSettings(*known);
  });
  polling.join();
  EXPECT_TRUE(requests.empty());  // nothing runs on the polling thread
  EXPECT_TRUE(lines.empty());
  RunEvents(30);
  const std::vector<std::pair<CAccessPoint*, bool>> expected{{known, true}, {known, false}};
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(lines, std::vector<std::string>{"Proceed to Commission Unit"});
  EXPECT_TRUE(onUiThread);
  ToolRegistry().Clear();
  app.ExitInstance(0);
}

TEST_F(AppTest, SettingsArrivingOnAnotherThreadRestartTheViewerOnTheWindowThread) {
  CApp app(Setup(ProgramRcc()));
  ASSERT_TRUE(app.InitInstance());
  QWidget viewer;
  std::vector<std::thread::id> restartedOn;
  CFrameToolOps ops;
  ops.m_Find = [&viewer, &app](CAccessPoint* unit) -> QWidget* {
    return unit == app.Document()->GetAccessPoint(0) ? &viewer : nullptr;
  };
  ops.m_RestartRetrieval = [&](QWidget* dialog) {
    EXPECT_EQ(dialog, &viewer);
    restartedOn.push_back(std::this_thread::get_id());
  };
  ToolRegistry().AddFrameTool(EFrameTool::kSettingsViewer, ops);
  CAppDocHost host(app);
  {
    // From another thread: handed to the window's thread.
    std::thread poller([&] {
      host.RestartSettingsRetrieval();
    });
    poller.join();
  }
  host.RestartSettingsRetrieval();  // from the window thread too, never at once
  EXPECT_TRUE(restartedOn.empty());
  RunEvents(50);
  ASSERT_EQ(restartedOn.size(), 2u);
  EXPECT_EQ(restartedOn[0], std::this_thread::get_id());
  EXPECT_EQ(restartedOn[1], std::this_thread::get_id());
  ToolRegistry().AddFrameTool(EFrameTool::kSettingsViewer, {});
  app.ExitInstance(0);
}

}  // namespace
