// Error reporting: the lines of the error record, one box per number at a time, reports from two
// threads shown one box at a time through the main frame's queue, and plain-text boxes.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MessageBoxPump.h"
#include "app/MessageQueue.h"
#include "ui/ErrorReporter.h"
#include "ui/PlainMessageBox.h"

namespace {

constexpr const char* kNote = "\nThis error has been recorded in your event log.";

std::string RecordPath() { return CErrorReporter::RecordFileName(); }

std::string Head() { return "------------------\nBegin error record\nStartup timestamp: " + StartupStamp() + ".\n"; }

// Hooks with texts "text <number>", a clock that counts 1, 2, 3 ... at a fixed local time, a
// steady clock two seconds further at each look (so no report falls within a second of another)
// unless a test sets the step, and every box counted.
struct SFakeUi {
  std::atomic<uint32_t> m_Clock{0};
  std::atomic<int64_t> m_SteadyMs{0};
  int64_t m_SteadyStep = 2000;
  std::vector<std::string> m_Owned;
  std::vector<std::string> m_Queued;
  std::mutex m_Mutex;

  CErrorReporter::SHooks Hooks() {
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "text " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Owned.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) {
      std::lock_guard<std::mutex> guard(m_Mutex);
      m_Queued.push_back(text);
    };
    hooks.m_IsUiThread = [] { return true; };
    hooks.m_Now = [this] { return ++m_Clock; };
    hooks.m_LocalTime = [] { return std::string("2025-03-04 05:06:07"); };
    hooks.m_SteadyMs = [this] { return m_SteadyMs += m_SteadyStep; };
    return hooks;
  }
};

// Processes events until `done` or a generous bound.
template <typename Done>
void ProcessUntil(Done done) {
  for (int round = 0; round < 2000 && !done(); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

}  // namespace

TEST(ErrorRecord, LinesOfEachReport) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  reporter.SetHooks(ui.Hooks());
  QWidget owner;
  reporter.Report({150});
  reporter.Report({150});
  reporter.Report({151, "Unit <b>north</b> did not answer", 13, &owner});
  reporter.Report({151, nullptr, 13});
  reporter.CloseErrorRecord();
  EXPECT_FALSE(reporter.IsRecordOpen());

  const std::string expected = Head() +
                               "\nError occurred at 2025-03-04 05:06:07 (1).\nMessage code: 150.\n"
                               "text 150" + kNote + "\n"
                               "Again at 2025-03-04 05:06:07 (2).\n"
                               "text 150" + kNote + "\n"
                               "\nError occurred at 2025-03-04 05:06:07 (3).\nMessage code: 151.\nWindows code: 13.\n"
                               "Unit <b>north</b> did not answer" + kNote + "\n"
                               "Again at 2025-03-04 05:06:07 (4).\n"
                               "text 151" + kNote + "\n"
                               "\nSession ends normally.\n\n";
  EXPECT_EQ(CScratch::Read(scratch.Start() + "/" + RecordPath()), expected);
  EXPECT_EQ(ui.m_Owned, std::vector<std::string>{std::string("Unit <b>north</b> did not answer") + kNote});
  EXPECT_EQ(ui.m_Queued.size(), 3u);
}

// The first report of a session is written in full even when its number and code are those a
// record starts from (0 and 0).
TEST(ErrorRecord, TheFirstReportIsNeverARepeat) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  reporter.SetHooks(ui.Hooks());
  reporter.Report({0, "No number"});
  reporter.CloseErrorRecord();
  EXPECT_EQ(CScratch::Read(scratch.Start() + "/" + RecordPath()),
            Head() + "\nError occurred at 2025-03-04 05:06:07 (1).\nMessage code: 0.\nNo number" + kNote +
                "\n\nSession ends normally.\n\n");
}

TEST(ErrorRecord, NumberBeingShownIsNotShownAgain) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  CErrorReporter::SHooks hooks = ui.Hooks();
  QWidget owner;
  int shown = 0;
  // While the box of 160 is open, 160 is reported again (and 161 once).
  hooks.m_ShowOwned = [&](QWidget*, const std::string&) {
    if (++shown == 1) {
      reporter.Report({160, nullptr, 0, &owner});
      reporter.Report({161, nullptr, 0, &owner});
    }
  };
  reporter.SetHooks(hooks);
  reporter.Report({160, nullptr, 0, &owner});
  EXPECT_EQ(shown, 2);  // 160 and 161
  reporter.Report({160, nullptr, 0, &owner});
  EXPECT_EQ(shown, 3);  // closed, so shown again
  reporter.CloseErrorRecord();
  const std::string record = CScratch::Read(scratch.Start() + "/" + RecordPath());
  // The second 160 is recorded without its text.
  EXPECT_NE(record.find("Again at 2025-03-04 05:06:07 (2).\n\n"
                        "Error occurred at 2025-03-04 05:06:07 (3).\nMessage code: 161.\n"),
            std::string::npos)
      << record;
}

TEST(ErrorRecord, RecordThatCannotOpenIsTriedAgain) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  reporter.SetHooks(ui.Hooks());
  std::filesystem::create_directory(RecordPath());  // a folder where the file would go
  reporter.Report({170});
  EXPECT_FALSE(reporter.IsRecordOpen());
  EXPECT_EQ(ui.m_Queued.size(), 1u);  // still shown
  std::filesystem::remove(RecordPath());
  reporter.Report({171});
  EXPECT_TRUE(reporter.IsRecordOpen());
  reporter.CloseErrorRecord();
  EXPECT_EQ(CScratch::Read(RecordPath()), Head() +
                                              "\nError occurred at 2025-03-04 05:06:07 (2).\n"
                                              "Message code: 171.\ntext 171" + kNote +
                                              "\n\nSession ends normally.\n\n");
}

// The box says the error was recorded only when it reached the record: on a full disk (the
// record's writes fail) or from a start folder that cannot be written (the record does not open)
// nothing is recorded, and the box says nothing of it; once a record takes the lines, it says so.
TEST(ErrorRecord, TheBoxSaysRecordedOnlyOfWhatReachedTheRecord) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  reporter.SetHooks(ui.Hooks());
  // A disk that takes nothing: the record opens, and every write to it fails.
  std::filesystem::create_symlink("/dev/full", RecordPath());
  reporter.Report({150});
  EXPECT_TRUE(reporter.IsRecordOpen());
  reporter.Report({150});
  reporter.Report({151, "Unit north did not answer"});
  reporter.CloseErrorRecord();
  std::filesystem::remove(RecordPath());
  EXPECT_EQ(ui.m_Queued, (std::vector<std::string>{"text 150", "text 150", "Unit north did not answer"}));

  // A start folder that cannot be written (root writes anywhere: this thread works as an ordinary
  // account meanwhile, through folders it may pass).
  const std::string root = std::filesystem::path(scratch.Start()).parent_path().string();
  ::chmod(root.c_str(), 0755);
  ::chmod(scratch.Start().c_str(), 0555);
  constexpr uid_t kNobody = 65534;
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) ::setfsuid(kNobody);
  const bool nobody = !asRoot || static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
  reporter.Report({152});
  EXPECT_FALSE(reporter.IsRecordOpen());
  if (asRoot) ::setfsuid(0);
  ::chmod(scratch.Start().c_str(), 0755);
  ::chmod(root.c_str(), 0700);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(ui.m_Queued.back(), "text 152");

  reporter.Report({153});
  EXPECT_EQ(ui.m_Queued.back(), std::string("text 153") + kNote);
  reporter.CloseErrorRecord();
  EXPECT_NE(CScratch::Read(RecordPath()).find(std::string("text 153") + kNote), std::string::npos);
}

TEST(ErrorRecord, OwnerFromAnotherThreadGoesThroughTheQueue) {
  CScratch scratch;
  SFakeUi ui;
  CErrorReporter reporter;
  CErrorReporter::SHooks hooks = ui.Hooks();
  hooks.m_IsUiThread = [] { return false; };
  reporter.SetHooks(hooks);
  QWidget owner;
  reporter.Report({180, nullptr, 0, &owner});
  EXPECT_TRUE(ui.m_Owned.empty());
  EXPECT_EQ(ui.m_Queued.size(), 1u);
  reporter.CloseErrorRecord();
}

// Repeats of an error within a second of its last line are counted, not written one by one: a
// flood of one error adds a line a second to the record, and nothing reported is lost (the first in
// full, then the counts). The count of the last second is written when its second is over (by the
// flush the main window calls each second), before another error's lines, and at the close.
TEST(ErrorRecord, RepeatsWithinASecondBecomeOneCountedLine) {
  CScratch scratch;
  SFakeUi ui;
  ui.m_SteadyStep = 0;  // the test moves the steady clock itself
  CErrorReporter reporter;
  reporter.SetHooks(ui.Hooks());
  const std::string record = scratch.Start() + "/" + RecordPath();
  const std::string first = Head() + "\nError occurred at 2025-03-04 05:06:07 (1).\nMessage code: 159.\nWindows code: 90.\n"
                                     "text 159" + kNote + "\n";
  // A datagram too long for any message, 9,813 times within one second.
  ui.m_SteadyMs = 50'000;
  reporter.Report({159, nullptr, 90});
  for (int i = 1; i <= 9812; ++i) {
    ui.m_SteadyMs = 50'000 + i / 10;
    reporter.Report({159, nullptr, 90});
  }
  EXPECT_EQ(CScratch::Read(record), first);
  ui.m_SteadyMs = 50'900;
  reporter.FlushFoldedRepeats();  // early: nothing yet
  EXPECT_EQ(CScratch::Read(record), first);
  ui.m_SteadyMs = 51'000;
  reporter.FlushFoldedRepeats();
  std::string expected = first + "Again 9,812 times until 05:06:07.\n";
  EXPECT_EQ(CScratch::Read(record), expected);

  // The flood goes on at 5,000 a second for almost three seconds: a line a second.
  for (int i = 1; i < 15000; ++i) {
    ui.m_SteadyMs = 51'000 + i / 5;
    reporter.Report({159, nullptr, 90});
  }
  expected += "Again 5,000 times until 05:06:07.\nAgain 5,000 times until 05:06:07.\n";
  EXPECT_EQ(CScratch::Read(record), expected);
  // The last second's count waits for the flush or, as here, for another error: it goes first.
  reporter.Report({160});
  expected += "Again 4,999 times until 05:06:07.\n\nError occurred at 2025-03-04 05:06:07 (24813).\n"
              "Message code: 160.\ntext 160" + std::string(kNote) + "\n";
  EXPECT_EQ(CScratch::Read(record), expected);

  // A lone repeat after a quiet second reads as always, its text with it; one within the second
  // is written as that same line once counted, here by the close.
  ui.m_SteadyMs = 60'000;
  reporter.Report({160});
  ui.m_SteadyMs = 60'010;
  reporter.Report({160});
  reporter.CloseErrorRecord();
  expected += "Again at 2025-03-04 05:06:07 (24814).\ntext 160" + std::string(kNote) +
              "\nAgain at 2025-03-04 05:06:07 (24815).\n\nSession ends normally.\n\n";
  EXPECT_EQ(CScratch::Read(record), expected);
  // A flush that comes after the close writes nothing.
  ui.m_SteadyMs = 70'000;
  reporter.FlushFoldedRepeats();
  EXPECT_EQ(CScratch::Read(record), expected);
}


TEST(ErrorRecord, CountGrouping) {
  EXPECT_EQ(CErrorReporter::GroupedCount(0), "0");
  EXPECT_EQ(CErrorReporter::GroupedCount(999), "999");
  EXPECT_EQ(CErrorReporter::GroupedCount(9812), "9,812");
  EXPECT_EQ(CErrorReporter::GroupedCount(1234567), "1,234,567");
}

// Boxes of one error number whose texts differ (a unit's name in each) wait once: the box that
// waits stands for the others, which are recorded and logged. Other numbers and plain texts queue
// as before, and once the box is on screen, the next one of the number may wait.
TEST(MessageBoxPump, BoxesOfOneErrorNumberWaitOnce) {
  CScratch scratch;
  CMessageRecorder boxes;
  CMainFrame frame(nullptr, nullptr, nullptr);
  std::vector<std::string> shown;
  frame.MessagePump().SetShowFunction([&](const std::string& text) { shown.push_back(text); });
  CErrorReporter reporter;
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return "text " + std::to_string(number); };
  reporter.SetHooks(hooks);  // the frame's own queue
  for (int i = 0; i < 1000; ++i) {
    const std::string text = "Unit spoof" + std::to_string(i) + " is not valid.";
    ErrorReport report{150, text.c_str()};
    report.m_OneBoxWaiting = true;
    reporter.Report(report);
  }
  EXPECT_EQ(frame.MessagePump().Queue().Waiting(), 1u);
  // Reports of a number that does not fold each keep their box: two units' failures are two boxes.
  reporter.Report({151, "unit a failed"});
  reporter.Report({151, "unit b failed"});
  frame.QueueMessage("a plain box");
  // Reports with the number's own text (a many-unit run's rows without an image) read alike: one box.
  for (int row = 0; row < 50; ++row) reporter.Report({173});
  EXPECT_EQ(frame.MessagePump().Queue().Waiting(), 5u);
  ProcessUntil([&] { return shown.size() == 5 && frame.MessagePump().Queue().Waiting() == 0; });
  EXPECT_EQ(shown, (std::vector<std::string>{std::string("Unit spoof0 is not valid.") + kNote,
                                             std::string("unit a failed") + kNote,
                                             std::string("unit b failed") + kNote, "a plain box",
                                             std::string("text 173") + kNote}));
  reporter.CloseErrorRecord();

  CMessageQueue queue;
  std::string text;
  EXPECT_TRUE(queue.Queue("unit a", 150));
  EXPECT_FALSE(queue.Queue("unit b", 150));
  EXPECT_FALSE(queue.Queue("unit a"));
  ASSERT_TRUE(queue.TakeNext(text));
  EXPECT_EQ(text, "unit a");
  EXPECT_TRUE(queue.Queue("unit c", 150));  // the other is on screen, not waiting
  EXPECT_FALSE(queue.Queue("unit d", 150));
  EXPECT_FALSE(queue.Queue("unit a", 151));  // on screen
  EXPECT_TRUE(queue.Done("unit a"));
  ASSERT_TRUE(queue.TakeNext(text));
  EXPECT_EQ(text, "unit c");
  EXPECT_FALSE(queue.Done("unit c"));
}

TEST(MessageBoxPump, BoxesFromTwoThreadsOneAtATime) {
  CMessageBoxPump pump;
  std::vector<std::string> shown;
  int open = 0;
  int mostOpen = 0;
  pump.SetShowFunction([&](const std::string& text) {
    ++open;
    mostOpen = std::max(mostOpen, open);
    shown.push_back(text);
    // A real box runs an event loop of its own: the other 0x401 events arrive inside it.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    --open;
  });
  std::thread a([&] {
    for (int i = 0; i < 5; ++i) pump.Post("a" + std::to_string(i));
  });
  std::thread b([&] {
    for (int i = 0; i < 5; ++i) pump.Post("b" + std::to_string(i));
  });
  a.join();
  b.join();
  pump.Post("a0");  // already waiting: not queued twice
  ProcessUntil([&] { return shown.size() == 10 && pump.Queue().Waiting() == 0 && !pump.Queue().IsShowing(); });
  EXPECT_EQ(mostOpen, 1);
  ASSERT_EQ(shown.size(), 10u);
  // Each thread's texts in the order it queued them.
  std::vector<std::string> fromA;
  for (const std::string& text : shown) {
    if (text[0] == 'a') fromA.push_back(text);
  }
  EXPECT_EQ(fromA, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
}

TEST(ErrorRecord, ReportsFromTwoThreadsAreRecordedAndShownOneAtATime) {
  CScratch scratch;
  CMessageRecorder boxes;
  CMainFrame frame(nullptr, nullptr, nullptr);
  std::vector<std::string> shown;
  int open = 0;
  int mostOpen = 0;
  frame.MessagePump().SetShowFunction([&](const std::string& text) {
    ++open;
    mostOpen = std::max(mostOpen, open);
    shown.push_back(text);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    --open;
  });
  CErrorReporter reporter;
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return "text " + std::to_string(number); };
  reporter.SetHooks(hooks);  // the frame's own queue behind the rest
  std::thread a([&] { reporter.Report({200, "from the polling thread"}); });
  std::thread b([&] { reporter.Report({201, nullptr, 5}); });
  a.join();
  b.join();
  ProcessUntil([&] { return shown.size() == 2 && !frame.MessagePump().Queue().IsShowing(); });
  EXPECT_EQ(mostOpen, 1);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{std::string("from the polling thread") + kNote,
                                             std::string("text 201") + kNote}));
  reporter.CloseErrorRecord();
  const std::string record = CScratch::Read(RecordPath());
  // Each report's lines stay together.
  EXPECT_NE(record.find("Message code: 200.\nfrom the polling thread" + std::string(kNote) + "\n"), std::string::npos)
      << record;
  EXPECT_NE(record.find("Message code: 201.\nWindows code: 5.\ntext 201" + std::string(kNote) + "\n"),
            std::string::npos)
      << record;
}

TEST(ErrorRecord, WithoutAMainFrameAReportIsOnlyLoggedAndRecorded) {
  CScratch scratch;
  ASSERT_EQ(CMainFrame::Instance(), nullptr);
  CErrorReporter reporter;
  reporter.Report({147, "no window yet"});
  reporter.CloseErrorRecord();
  EXPECT_NE(CScratch::Read(RecordPath()).find("no window yet"), std::string::npos);
}

// The record says when an error came as a person reads a date: the local date and time of the
// report, with the program clock's count beside it.
TEST(ErrorRecord, ErrorsAreStampedWithTheLocalDateAndTime) {
  CScratch scratch;
  CErrorReporter reporter;
  const std::string before = CErrorReporter::LocalTimeText();
  reporter.Report({147, "stamped"});
  reporter.Report({147, "stamped"});
  const std::string after = CErrorReporter::LocalTimeText();
  reporter.CloseErrorRecord();
  const std::string record = CScratch::Read(RecordPath());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(record, match,
                                std::regex("\nError occurred at (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) "
                                           "\\(\\d+\\)\\.\\n")))
      << record;
  EXPECT_GE(match[1].str(), before);
  EXPECT_LE(match[1].str(), after);
  EXPECT_TRUE(std::regex_search(record, std::regex("\nAgain at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(\\d+\\)\\.\\n")))
      << record;
}

TEST(PlainMessageBox, TextIsNeverReadAsMarkup) {
  Qt::TextFormat format = Qt::RichText;
  QString text;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      format = box->textFormat();
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  ShowPlainMessageBox(nullptr, "Unit <b>north</b> & <i>south</i>", "caption");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(text, "Unit <b>north</b> & <i>south</i>");
}
