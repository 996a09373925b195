// Error reporting and the error record.
#include "ui/ErrorReporter.h"

#include <QCoreApplication>
#include <QThread>

#include <ctime>

#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "Common/System/SystemInfo.h"
#include "ui/AppNames.h"
#include "ui/PlainMessageBox.h"
#include "ui/ResCont.h"
#include "ui/SessionStamps.h"
#include "ui/UiHost.h"

namespace {

constexpr const char* kLogSource = "App.cpp";
constexpr const char* kRecordedNote = "\nThis error has been recorded in your event log.";

CErrorReporter::SHooks DefaultHooks() {
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return LoadResString(number); };
  hooks.m_ShowOwned = [](QWidget* owner, const std::string& text) { ShowPlainMessageBox(owner, text, kProgramTitle); };
  hooks.m_QueueToFrame = [](const std::string& text) {
    if (IUiHost* host = UiHost()) host->QueueMessage(text);
  };
  hooks.m_IsUiThread = [] {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
  };
  hooks.m_Now = [] { return static_cast<uint32_t>(GetHighTimeElapsed()); };
  hooks.m_LocalTime = [] { return CErrorReporter::LocalTimeText(); };
  return hooks;
}

}  // namespace

CErrorReporter::CErrorReporter() : m_Hooks(DefaultHooks()) {}

CErrorReporter::~CErrorReporter() {
  if (m_pRecord != nullptr) std::fclose(m_pRecord);
}

void CErrorReporter::SetHooks(SHooks hooks) {
  const SHooks defaults = DefaultHooks();
  if (!hooks.m_LoadText) hooks.m_LoadText = defaults.m_LoadText;
  if (!hooks.m_ShowOwned) hooks.m_ShowOwned = defaults.m_ShowOwned;
  if (!hooks.m_QueueToFrame) hooks.m_QueueToFrame = defaults.m_QueueToFrame;
  if (!hooks.m_IsUiThread) hooks.m_IsUiThread = defaults.m_IsUiThread;
  if (!hooks.m_Now) hooks.m_Now = defaults.m_Now;
  if (!hooks.m_LocalTime) hooks.m_LocalTime = defaults.m_LocalTime;
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Hooks = std::move(hooks);
}

std::string CErrorReporter::RecordFileName() {
  return "log - " + GetComputerNameString().substr(0, kMaxComputerName) + " " + MonthStamp() + ".txt";
}

std::string CErrorReporter::LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool CErrorReporter::OpenErrorRecord() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return OpenLocked();
}

bool CErrorReporter::OpenLocked() {
  if (m_pRecord != nullptr) return true;
  // A relative name: the record goes to the working directory of the moment.
  m_pRecord = std::fopen(RecordFileName().c_str(), "a");
  if (m_pRecord == nullptr) return false;
  std::fputs("------------------\nBegin error record\n", m_pRecord);
  std::fprintf(m_pRecord, "Startup timestamp: %s.\n", StartupStamp().c_str());
  std::fflush(m_pRecord);
  return true;
}

bool CErrorReporter::IsRecordOpen() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_pRecord != nullptr;
}

void CErrorReporter::CloseErrorRecord() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_pRecord == nullptr) return;
  std::fputs("\nSession ends normally.\n\n", m_pRecord);
  std::fclose(m_pRecord);
  m_pRecord = nullptr;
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
  {
    // One lock from the record's lines to the shown text: two threads' reports never interleave.
    std::lock_guard<std::mutex> guard(m_Mutex);
    hooks = m_Hooks;
    const uint32_t now = hooks.m_Now();
    if (OpenLocked()) {
      // The reader of the record needs the date and time; the program clock's count beside it
      // orders errors that come within the same second.
      const std::string when = hooks.m_LocalTime();
      if (report.m_Number == m_LastNumber && report.m_WinError == m_LastWinError) {
        std::fprintf(m_pRecord, "Again at %s (%u).\n", when.c_str(), now);
      } else {
        std::fprintf(m_pRecord, "\nError occurred at %s (%u).\n", when.c_str(), now);
        std::fprintf(m_pRecord, "Message code: %u.\n", static_cast<unsigned>(report.m_Number));
        if (report.m_WinError != 0) {
          std::fprintf(m_pRecord, "Windows code: %u.\n", static_cast<unsigned>(report.m_WinError));
        }
        m_LastTime = now;
        m_LastNumber = report.m_Number;
        m_LastWinError = report.m_WinError;
      }
      std::fflush(m_pRecord);
    }
    // The same number is not shown twice at the same time.
    if (!m_Showing.insert(report.m_Number).second) return;
    text = report.m_Text != nullptr ? std::string(report.m_Text) : hooks.m_LoadText(report.m_Number);
    text += kRecordedNote;
    if (m_pRecord != nullptr) {
      std::fprintf(m_pRecord, "%s\n", text.c_str());
      std::fflush(m_pRecord);
    }
  }

  // A window may only be touched on its own thread: a report from another thread goes through the
  // main frame's queue even when the caller named an owner.
  if (report.m_Owner != nullptr && hooks.m_IsUiThread()) {
    hooks.m_ShowOwned(report.m_Owner, text);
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
