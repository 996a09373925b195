// The session's log files: one folder per day, one file per unit and hour, and a temporary file for
// the part of a backlog that cannot be placed in time.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "seriallog/AP_Log.h"
#include "seriallog/SerialFormat.h"
#include "seriallog/SerialLogHost.h"

namespace {

constexpr int kTempNumberRange = 100'000;  // temp_vardent_00000 to _99999
constexpr int kTempNameTries = 100;        // names already taken by other sessions are skipped
constexpr int64_t kOpenRetrySecs = 60;     // a folder or hourly file that failed is tried again

using serial_text::Format;

// Whether day a comes after day b.
bool LaterDay(const CSerialTime& a, const CSerialTime& b) {
  if (a.year != b.year) return a.year > b.year;
  if (a.month != b.month) return a.month > b.month;
  return a.day > b.day;
}

std::string DateText(const CSerialTime& t) {
  char text[32];
  std::snprintf(text, sizeof(text), "%02d.%02d.%04d", t.month, t.day, t.year);
  return text;
}

}  // namespace

std::string SafeFileNamePart(const std::string& name) {
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    safe.push_back(c == '/' || c == '\\' || u < 0x20 || u == 0x7f ? '_' : c);
  }
  // No ".." may remain, so a name can never climb out of the day folder.
  for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) safe.replace(at, 2, "__");
  return safe;
}

std::string CAP_Log::GetHourlyFileName() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_ShownHourlyName;
}
std::string CAP_Log::GetDayFolder() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_ShownDayFolder;
}
std::string CAP_Log::GetTempFileName() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_ShownTempName;
}

// ---- what the operations queue (under the session's lock) ------------------------------------------

void CAP_Log::QueueLine(std::string_view text, SEffect::EWrite write, uint64_t micros) {
  SEffect effect;
  effect.kind = SEffect::EKind::kLine;
  effect.write = write;
  effect.micros = micros;
  effect.text.assign(text.data(), text.size());
  Queue(std::move(effect));
}

void CAP_Log::QueueTemp(std::string_view text) {
  SEffect effect;
  effect.kind = SEffect::EKind::kTemp;
  effect.text.assign(text.data(), text.size());
  Queue(std::move(effect));
}

void CAP_Log::DumpBacklog() {
  const COperation op(*this);
  TellRingDrops();
  if (m_pRing == nullptr || m_pRing->Available() == 0) return;
  SEffect open;
  open.kind = SEffect::EKind::kOpenForDump;
  open.micros = m_Clock.LocalMicros();
  Queue(std::move(open));
  Log("Dumping Backlog ");
  // Written when the file is open; the ring's lines are consumed either way.
  QueueLine("\n************ Disconnecting - Dump Backlog  ************\n\n");
  char line[kLineBufSize];
  for (uint32_t n = 0; (n = m_pRing->ReadLine(line, sizeof(line))) > 0;) QueueLine(std::string_view(line, n));
  QueueLine("\n************ End Dump Backlog  ************\n\n");
}

void CAP_Log::DumpBacklogToTemp() {
  TellRingDrops();
  if (m_pRing == nullptr || m_pRing->PeekedBytes() == 0) return;
  Log("Writing Current Backlog - Due to Persistent Time Jump");
  // The file's making comes with the dump's first text, so that a queue that is full drops (and
  // counts) the one with the other: a clock that keeps jumping makes one at every fifth line.
  SEffect begin;
  begin.kind = SEffect::EKind::kTempBegin;
  begin.text = "\n************ Time Jump - Dump Backlog Begin ************\n\n";
  Queue(std::move(begin));
  // Without a temporary file (it could not be made) these lines are thrown away where they are
  // written; they leave the ring here either way. A long line whose first piece was examined goes
  // whole (its end is in the ring: a piece is examined only once its line is complete).
  char line[kLineBufSize];
  for (uint32_t n = 0;
       (m_pRing->PeekedBytes() > 0 || m_pRing->ReadInLine()) && (n = m_pRing->ReadLine(line, sizeof(line))) > 0;) {
    QueueTemp(std::string_view(line, n));
  }
  QueueTemp("\n************ Time Jump - Dump Backlog End  ************\n\n");
}

void CAP_Log::WriteReconnectMarker() {
  const COperation op(*this);
  char text[96];
  std::snprintf(text, sizeof(text), "\n************ ReConnect Attempt #%d  ************\n\n", m_RetryCount);
  QueueLine(text);
}

void CAP_Log::CloseFiles(bool all) {
  const COperation op(*this);
  SEffect close;
  close.kind = SEffect::EKind::kClose;
  close.keep = !all && m_LinkPhase == kPhaseReconnecting;
  close.micros = m_Clock.LocalMicros();
  TellRingDrops();
  Queue(std::move(close));
  m_pRing.reset();
}

void CAP_Log::TellRingDrops() {
  if (m_pRing == nullptr) return;
  uint64_t bytes = 0;
  if (const uint32_t lines = m_pRing->TakeDroppedLines(bytes)) {
    Log(Format("The console said more than the %u bytes kept while its session starts: its %u oldest lines "
               "(%llu bytes) were dropped",
               kLineRingSize, lines, static_cast<unsigned long long>(bytes)));
  }
}

// ---- the file work (the thread carrying out the queue, no lock held) -----------------------------

void CAP_Log::Tell(const std::string& text) { m_Host.LogUnitText(this, text); }

void CAP_Log::PublishFiles() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_ShownHourlyName = m_Files.hourlyName;
  m_ShownDayFolder = m_Files.dayFolder;
  m_ShownTempName = m_Files.tempName;
}

void CAP_Log::Apply(SEffect& effect, std::vector<std::string>& reports) {
  switch (effect.kind) {
    case SEffect::EKind::kLog:
      Tell(effect.text);
      break;
    case SEffect::EKind::kStart: {
      m_Files.baseDir = effect.text;
      const CSerialTime today = SerialTimeFromMicros(effect.micros);
      m_Files.dayFolder = m_Files.baseDir + "/" + DateText(today);
      if (!effect.keep) {
        CloseHourly();
        m_Files.hourlyName.clear();
        KeepTemp("a new start of logging");
        m_Files.currentHour = 25;
        m_Files.folderDay = 32;
        m_Files.fileOpened = false;
        m_Files.openRetryDue = 0;
      }
      m_Files.errorReported = false;
      PublishFiles();
      break;
    }
    case SEffect::EKind::kLine:
      switch (effect.write) {
        case SEffect::EWrite::kIfOpen:
          WriteHourly(effect.text, reports);
          break;
        case SEffect::EWrite::kOrReport:
          if (m_Files.hourly == nullptr) {
            ReportFileError(m_Files.dayFolder, reports);
          } else {
            WriteHourly(effect.text, reports);
          }
          break;
        case SEffect::EWrite::kStamped: {
          const CSerialTime t = SerialTimeFromMicros(effect.micros);
          FollowHour(t, reports);
          if (m_Files.hourly == nullptr) {
            ReportFileError(m_Files.dayFolder, reports);
          } else {
            WriteHourly(FormatLineStamp(t).append(effect.text), reports);
          }
          break;
        }
      }
      break;
    case SEffect::EKind::kOpenFirst:
      CheckHourChange(SerialTimeFromMicros(effect.micros), reports);
      break;
    case SEffect::EKind::kOpenForDump: {
      // The current hour stays: the lines after the dump still find their own hour's file.
      const CSerialTime t = SerialTimeFromMicros(effect.micros);
      if (NeedsOtherFile(t)) OpenLogFile(t, reports);
      // The lines set aside are older than the ring's: they go first, into whatever file is open.
      AppendTempToHourly(reports);
      break;
    }
    case SEffect::EKind::kTempBegin:
      if (m_Files.temp == nullptr) {
        std::error_code ec;
        std::filesystem::create_directories(m_Files.baseDir, ec);
        if (!m_Files.tempName.empty()) {
          ::unlink(m_Files.tempName.c_str());
          m_Files.tempName.clear();
        }
        if (!CreateTempFile()) {
          ReportFileError(m_Files.baseDir, reports);
          Tell("Unable to open TempFile - Throwing away Current Backlog");
        }
        PublishFiles();
      }
      WriteTemp(effect.text, reports);
      break;
    case SEffect::EKind::kTemp:
      WriteTemp(effect.text, reports);
      break;
    case SEffect::EKind::kCutMarker:
      WriteHourly(Format("\n************  Line of more than %zu bytes without a line feed - cut  ************\n",
                         effect.count),
                  reports);
      Tell(Format("Console line of more than %zu bytes without a line feed cut%s", effect.count,
                  m_Files.hourly != nullptr ? "" : " (no log file open: its text is lost)"));
      break;
    case SEffect::EKind::kClose:
      if (m_Files.temp != nullptr) {
        if (m_Files.hourly == nullptr && !effect.keep) {
          // A stop before any hourly file opened: the lines set aside open the file of the stop's
          // hour, as a dump of the ring would.
          OpenLogFileMoveTemp(SerialTimeFromMicros(effect.micros), reports);
        }
        if (m_Files.hourly != nullptr) {
          AppendTempToHourly(reports);
        } else if (!effect.keep) {
          KeepTemp("no hourly file could be opened");
        }
        // Otherwise a reconnect that had no hourly file yet keeps the temporary file open: the
        // first file of the next backlog takes it, as it would have.
      }
      if (!effect.keep) CloseHourly();
      PublishFiles();
      break;
  }
}

void CAP_Log::WriteHourly(std::string_view text, std::vector<std::string>& reports) {
  if (m_Files.hourly == nullptr) return;
  m_Files.hourly->Write(text.data(), text.size());
  // A full disk or a folder gone from under the file: told once, not for every line.
  if (!m_Files.hourly->Flush()) ReportFileError(m_Files.dayFolder + "/" + m_Files.hourlyName, reports);
}

void CAP_Log::WriteTemp(std::string_view text, std::vector<std::string>& reports) {
  if (m_Files.temp == nullptr) return;
  m_Files.temp->Write(text.data(), text.size());
  if (!m_Files.temp->Flush()) ReportFileError(m_Files.tempName, reports);
}

void CAP_Log::CloseHourly() {
  if (m_Files.hourly != nullptr) m_Files.hourly->Close();
  m_Files.hourly.reset();
}

bool CAP_Log::AppendTempToHourly(std::vector<std::string>& reports) {
  if (m_Files.tempName.empty() || m_Files.hourly == nullptr) return false;
  bool ok = true;
  if (m_Files.temp != nullptr) {
    ok = m_Files.temp->Flush();
    m_Files.temp->Close();
    m_Files.temp.reset();
  }
  const int fd = ok ? ::open(m_Files.tempName.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  ok = fd >= 0;
  // The copy is judged by its own writes: a failure told earlier in the hour (a disk that was full
  // for a moment) says nothing of these lines.
  if (ok) m_Files.hourly->ClearError();
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    m_Files.hourly->Write(buffer, static_cast<size_t>(got));
    ok = m_Files.hourly->Flush();
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    ReportFileError(m_Files.dayFolder + "/" + m_Files.hourlyName, reports);
    KeepTemp("its lines could not all be written to " + m_Files.hourlyName);
    return false;
  }
  ::unlink(m_Files.tempName.c_str());
  m_Files.tempName.clear();
  PublishFiles();
  return true;
}

void CAP_Log::KeepTemp(const std::string& why) {
  if (m_Files.temp != nullptr) {
    m_Files.temp->Close();
    m_Files.temp.reset();
  }
  if (m_Files.tempName.empty()) return;
  // Forgotten, never deleted: the lines in it reached no hourly file.
  Tell("Temp logfile kept - " + m_Files.tempName + " (" + why + ")");
  m_Files.tempName.clear();
  PublishFiles();
}

void CAP_Log::ReportFileError(const std::string& path, std::vector<std::string>& reports) {
  if (m_Files.errorReported) return;
  m_Files.errorReported = true;
  reports.push_back(path);
}

std::string CAP_Log::HourlyName(const CSerialTime& t) const {
  char time[32];
  // The session's first file carries the minute and second of its first line.
  if (m_Files.currentHour == 25 || !m_Files.fileOpened) {
    std::snprintf(time, sizeof(time), ".%02d.%02d.%02d", t.hour, t.minute, t.second);
  } else {
    std::snprintf(time, sizeof(time), ".%02d.00.00", t.hour);
  }
  const UnitInfo info = GetUnitInfo();
  return SafeFileNamePart(info.name) + "-" + info.ip + "-" + DateText(t) + time + ".txt";
}

bool CAP_Log::EnterDayFolder(const CSerialTime& t) {
  const std::string folder = m_Files.baseDir + "/" + DateText(t);
  std::error_code ec;
  // The whole date is compared (the same day of another month is another folder), and a folder
  // removed since it was entered is made again.
  if (m_Files.folderDay != 32 && folder == m_Files.dayFolder && std::filesystem::is_directory(folder, ec)) return true;
  m_Files.dayFolder = folder;
  if (!std::filesystem::is_directory(folder, ec)) {
    // Every session of the day makes the same folder: one made by another session between the
    // look and the making is as good as one made here.
    std::filesystem::create_directories(folder, ec);
    const bool made = std::filesystem::is_directory(folder, ec);
    char text[64];
    std::snprintf(text, sizeof(text), " (%d)", made ? 0 : -1);
    Tell("Create new date directory - " + folder + text);
    if (!made) {
      m_Files.folderDay = 32;  // not entered: the next try makes it again
      return false;
    }
  }
  m_Files.folderDay = t.day;
  return true;
}

void CAP_Log::OpenFailed(const std::string& path, std::vector<std::string>& reports) {
  // The file open before stays the current one: a line in the hour before's file, with its own
  // stamp, is better than a line lost.
  Tell("Unable to open hourly logfile - " + path);
  ReportFileError(path, reports);
  m_Files.openRetryDue = m_Clock.Now() + kOpenRetrySecs;
  PublishFiles();
}

bool CAP_Log::OpenHourlyIn(const std::string& name, const CSerialTime& t, std::vector<std::string>& reports) {
  auto file = std::make_unique<CSerialLogFile>();
  if (!file->Open(m_Files.dayFolder + "/" + name, false, true, true)) {
    OpenFailed(m_Files.dayFolder + "/" + name, reports);
    return false;
  }
  CloseHourly();
  m_Files.hourly = std::move(file);
  m_Files.hourlyName = name;
  m_Files.fileTime = t;
  m_Files.fileOpened = true;
  m_Files.openRetryDue = 0;
  m_Files.errorReported = false;  // a later failure is news again
  PublishFiles();
  Tell("Create new hourly logfile - " + name);
  const CSerialTime now = SerialTimeFromMicros(m_Clock.LocalMicros());
  char header[96];
  std::snprintf(header, sizeof(header), "************** (Re)Open File %02d-%02d-%04d %02d:%02d:%02d\n\n", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  WriteHourly(header, reports);
  return true;
}

bool CAP_Log::OpenLogFile(const CSerialTime& t, std::vector<std::string>& reports) {
  // Lines set aside in a temporary file are older than any line still to be written: whichever
  // file opens first takes them first (the first file of a backlog may have failed to open).
  if (m_Files.temp != nullptr) return OpenLogFileMoveTemp(t, reports);
  const std::string name = HourlyName(t);
  if (!EnterDayFolder(t)) {
    OpenFailed(m_Files.dayFolder + "/" + name, reports);
    return false;
  }
  return OpenHourlyIn(name, t, reports);
}

bool CAP_Log::OpenLogFileMoveTemp(const CSerialTime& t, std::vector<std::string>& reports) {
  const std::string name = HourlyName(t);
  if (!EnterDayFolder(t)) {
    // The temporary file stays: the next file to open takes it.
    OpenFailed(m_Files.dayFolder + "/" + name, reports);
    return false;
  }
  int moveError = 0;
  const std::string tempPath = m_Files.tempName;
  if (m_Files.temp != nullptr) {
    // Linking refuses an existing target, so an hourly file of the same name is never replaced.
    const std::string target = m_Files.dayFolder + "/" + name;
    if (!m_Files.temp->Flush() || ::link(m_Files.tempName.c_str(), target.c_str()) != 0) {
      moveError = errno != 0 ? errno : EIO;
    } else {
      m_Files.temp->Close();
      m_Files.temp.reset();
      ::unlink(m_Files.tempName.c_str());
      m_Files.tempName.clear();
    }
  }
  const bool opened = OpenHourlyIn(name, t, reports);
  // Not moved (a file of that name is there already, say): its lines are copied in behind the
  // header. While no file opens, the temporary file waits for the next one.
  if (moveError != 0 && opened && !AppendTempToHourly(reports)) {
    char text[64];
    std::snprintf(text, sizeof(text), " failed - err %d ", moveError);
    Tell("Moving Temp logfile (" + tempPath + ")" + text);
  }
  return opened;
}

bool CAP_Log::NeedsOtherFile(const CSerialTime& t) const {
  if (m_Files.hourly == nullptr) return true;
  // Only a later day: a unit clock that runs back by whole days keeps to the file of its hour.
  return t.hour != m_Files.fileTime.hour || LaterDay(t, m_Files.fileTime);
}

void CAP_Log::FollowHour(const CSerialTime& t, std::vector<std::string>& reports) {
  if (!NeedsOtherFile(t)) return;
  if (m_Files.openRetryDue != 0 && m_Clock.Now() < m_Files.openRetryDue) return;
  OpenLogFile(t, reports);
  m_Files.currentHour = t.hour;
}

void CAP_Log::CheckHourChange(const CSerialTime& t, std::vector<std::string>& reports) {
  if (NeedsOtherFile(t)) {
    OpenLogFile(t, reports);
    m_Files.currentHour = t.hour;
  }
  // A resync within the hour of the open file: the lines set aside before its backlog go in ahead
  // of the backlog's.
  AppendTempToHourly(reports);
}

bool CAP_Log::CreateTempFile() {
  std::uniform_int_distribution<int> numbers(0, kTempNumberRange - 1);
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof(name), "/temp_vardent_%05d.txt", numbers(m_TempRandom));
    const std::string path = m_Files.baseDir + name;
    // Created exclusively: two sessions never share a temporary file.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    auto file = std::make_unique<CSerialLogFile>();
    if (!file->Open(path, true, false, true)) {
      ::unlink(path.c_str());
      return false;
    }
    m_Files.temp = std::move(file);
    m_Files.tempName = path;
    return true;
  }
  return false;
}
