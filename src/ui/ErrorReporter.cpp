// Error reporting and the error record.
#include "ui/ErrorReporter.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "Common/System/SystemInfo.h"
#include "platform/LocalTime.h"
#include "ui/AppNames.h"
#include "ui/PlainMessageBox.h"
#include "ui/ResCont.h"
#include "ui/SessionStamps.h"
#include "ui/UiHost.h"

namespace {

constexpr const char* kLogSource = "App.cpp";
constexpr const char* kRecordedNote = "\nThis error has been recorded in your event log.";

// No window to show the text in (before the main window is made, or after it went): the technician
// who started the program still reads it where the program was started.
void TellOnStandardError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

CErrorReporter::SHooks DefaultHooks() {
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return LoadResString(number); };
  hooks.m_ShowOwned = [](QWidget* owner, const std::string& text) { ShowPlainMessageBox(owner, text, kProgramTitle); };
  hooks.m_QueueToFrame = [](const std::string& text) {
    if (IUiHost* host = UiHost()) {
      host->QueueMessage(text);
    } else {
      TellOnStandardError(text);
    }
  };
  hooks.m_QueueNumbered = [](int number, const std::string& text) {
    if (IUiHost* host = UiHost()) {
      host->QueueGroupedMessage(text, number);
    } else {
      TellOnStandardError(text);
    }
  };
  hooks.m_IsUiThread = [] {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
  };
  hooks.m_Now = [] { return static_cast<uint32_t>(GetHighTimeElapsed()); };
  hooks.m_LocalTime = [] { return CErrorReporter::LocalTimeText(); };
  hooks.m_SteadyMs = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  return hooks;
}

// "hh:mm:ss" of a local time text "yyyy-mm-dd hh:mm:ss".
std::string ClockOf(const std::string& when) {
  const size_t blank = when.rfind(' ');
  return blank == std::string::npos ? when : when.substr(blank + 1);
}

}  // namespace

CErrorReporter::CErrorReporter() : m_Hooks(DefaultHooks()) {}

CErrorReporter::~CErrorReporter() {
  if (m_pRecord == nullptr) return;
  PutLocked(FoldTextLocked());
  std::fclose(m_pRecord);
}

void CErrorReporter::SetHooks(SHooks hooks) {
  const SHooks defaults = DefaultHooks();
  if (!hooks.m_LoadText) hooks.m_LoadText = defaults.m_LoadText;
  if (!hooks.m_ShowOwned) hooks.m_ShowOwned = defaults.m_ShowOwned;
  if (!hooks.m_QueueNumbered) {
    if (hooks.m_QueueToFrame) {
      hooks.m_QueueNumbered = [queue = hooks.m_QueueToFrame](int, const std::string& text) { queue(text); };
    } else {
      hooks.m_QueueNumbered = defaults.m_QueueNumbered;
    }
  }
  if (!hooks.m_QueueToFrame) hooks.m_QueueToFrame = defaults.m_QueueToFrame;
  if (!hooks.m_IsUiThread) hooks.m_IsUiThread = defaults.m_IsUiThread;
  if (!hooks.m_Now) hooks.m_Now = defaults.m_Now;
  if (!hooks.m_LocalTime) hooks.m_LocalTime = defaults.m_LocalTime;
  if (!hooks.m_SteadyMs) hooks.m_SteadyMs = defaults.m_SteadyMs;
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Hooks = std::move(hooks);
}

std::string CErrorReporter::RecordFileName() {
  return "log - " + GetComputerNameString().substr(0, kMaxComputerName) + " " + MonthStamp() + ".txt";
}

std::string CErrorReporter::GroupedCount(uint64_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string CErrorReporter::LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (platform::LocalTimeOf(now, local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool CErrorReporter::OpenErrorRecord() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return OpenLocked();
}

bool CErrorReporter::OpenLocked() {
  if (m_pRecord != nullptr) return true;
  // A relative name: the record goes to the working directory of the moment.
  m_pRecord = std::fopen(RecordFileName().c_str(), "ae");
  if (m_pRecord == nullptr) return false;
  m_bRecordFailing = false;
  PutLocked("------------------\nBegin error record\nStartup timestamp: " + StartupStamp() + ".\n");
  return true;
}

bool CErrorReporter::PutLocked(const std::string& text) {
  if (m_pRecord == nullptr) return false;
  if (text.empty()) return !m_bRecordFailing;
  const bool written = std::fputs(text.c_str(), m_pRecord) >= 0 && std::fflush(m_pRecord) == 0 &&
                       std::ferror(m_pRecord) == 0;
  // The stream drops what it could not write; the next report tries afresh.
  if (!written) std::clearerr(m_pRecord);
  m_bRecordFailing = !written;
  return written;
}

bool CErrorReporter::IsRecordOpen() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_pRecord != nullptr;
}

void CErrorReporter::CloseErrorRecord(bool normalEnd) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_pRecord == nullptr) return;
  PutLocked(FoldTextLocked() + (normalEnd ? "\nSession ends normally.\n\n" : ""));
  std::fclose(m_pRecord);
  m_pRecord = nullptr;
}

std::string CErrorReporter::FoldTextLocked() {
  if (m_Folded == 0 || m_pRecord == nullptr) return {};
  const uint64_t folded = m_Folded;
  m_Folded = 0;
  // One repeat reads as it always did.
  if (folded == 1) return "Again at " + m_FoldedWhen + " (" + std::to_string(m_FoldedTime) + ").\n";
  return "Again " + GroupedCount(folded) + " times until " + ClockOf(m_FoldedWhen) + ".\n";
}

void CErrorReporter::FlushFoldedRepeats() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_Folded == 0 || m_pRecord == nullptr) return;
  const int64_t nowMs = m_Hooks.m_SteadyMs();
  if (nowMs - m_LastLineMs < kFoldMs) return;
  PutLocked(FoldTextLocked());
  m_LastLineMs = nowMs;
}

void CErrorReporter::Report(const ErrorReport& report) {
  {
    // Logged in the application object's name, where readers of the log look for it.
    CLogItem item(kLogSource, __LINE__, platform::CurrentThreadId());
    LogPrintf(&item, LogFlags(kLogError, kAreaApp), "Application error code = %d, winerr = %d, msg = %s.\n",
              report.m_Number, report.m_WinError, report.m_Text != nullptr ? report.m_Text : "(null)");
  }

  SHooks hooks;
  std::string text;
  bool show = false;
  {
    // One lock from the record's lines to the shown text: two threads' reports never interleave.
    std::lock_guard<std::mutex> guard(m_Mutex);
    hooks = m_Hooks;
    const uint32_t now = hooks.m_Now();
    // This report's lines in the record; its shown text follows them when it has lines of its own.
    std::string lines;
    bool ownLines = false;
    const bool open = OpenLocked();
    if (open) {
      // The reader of the record needs the date and time; the program clock's count beside it
      // orders errors that come within the same second.
      const std::string when = hooks.m_LocalTime();
      const std::string at = when + " (" + std::to_string(now) + ").\n";
      const int64_t nowMs = hooks.m_SteadyMs();
      const bool secondOver = nowMs - m_LastLineMs >= kFoldMs;
      const bool repeat = m_HaveLast && report.m_Number == m_LastNumber && report.m_WinError == m_LastWinError;
      if (repeat && (m_Folded != 0 || !secondOver)) {
        // Counted: one line a second says how many came, whatever the rate. Written here once the
        // second is over, else by the next line or the main window's once-a-second flush.
        ++m_Folded;
        m_FoldedWhen = when;
        m_FoldedTime = now;
        if (secondOver) {
          lines = FoldTextLocked();
          m_LastLineMs = nowMs;
        }
      } else if (repeat) {
        lines = "Again at " + at;
        m_LastLineMs = nowMs;
        ownLines = true;
      } else {
        // The count of the error before goes first, so the record stays in order.
        lines = FoldTextLocked() + "\nError occurred at " + at +
                "Message code: " + std::to_string(static_cast<unsigned>(report.m_Number)) + ".\n";
        if (report.m_WinError != 0) {
          lines += "Windows code: " + std::to_string(static_cast<unsigned>(report.m_WinError)) + ".\n";
        }
        m_HaveLast = true;
        m_LastNumber = report.m_Number;
        m_LastWinError = report.m_WinError;
        m_LastLineMs = nowMs;
        ownLines = true;
      }
    }
    // The same number is not shown twice at the same time.
    show = m_Showing.insert(report.m_Number).second;
    if (show) {
      text = report.m_Text != nullptr ? std::string(report.m_Text) : hooks.m_LoadText(report.m_Number);
      if (ownLines) lines += text + kRecordedNote + "\n";
    }
    // Recorded only when it reached the file: a record that did not open (a start folder that
    // cannot be written) or whose writes fail (a full disk) holds nothing of this error. A repeat
    // that is only counted yet is as good as the record's last write.
    const bool recorded = open && PutLocked(lines);
    if (show && recorded) text += kRecordedNote;
  }
  if (!show) return;

  // A window may only be touched on its own thread: a report from another thread goes through the
  // main frame's queue even when the caller named an owner.
  if (report.m_Owner != nullptr && hooks.m_IsUiThread()) {
    hooks.m_ShowOwned(report.m_Owner, text);
  } else if (report.m_OneBoxWaiting) {
    hooks.m_QueueNumbered(report.m_Number, text);
  } else {
    hooks.m_QueueToFrame(text);
  }

  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Showing.erase(report.m_Number);
}

CErrorReporter& AppErrorReporter() {
  static CErrorReporter reporter;
  return reporter;
}

void ReportAppError(const ErrorReport& report) { AppErrorReporter().Report(report); }

void ReportFileError(int number, const std::string& path, int error, QWidget* owner) {
  std::string text = LoadResString(number);
  // The file errors' own words, should the resource library lack the number's.
  if (text.empty()) text = "The chosen file could not be opened.";
  text += "\n" + path;
  if (error != 0) text += "\n(" + std::string(std::strerror(error)) + ")";
  ReportAppError(ErrorReport{number, text.c_str(), error, owner});
}
