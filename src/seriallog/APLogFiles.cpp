// The session's log files: one folder per day, one file per unit and hour, and a temporary file for
// the part of a backlog that cannot be placed in time.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "seriallog/AP_Log.h"
#include "seriallog/SerialLogHost.h"

namespace {

constexpr int kTempNumberRange = 100'000;  // temp_vardent_00000 to _99999
constexpr int kTempNameTries = 100;        // names already taken by other sessions are skipped
constexpr int64_t kOpenRetrySecs = 60;     // a folder or hourly file that failed is tried again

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
  return m_HourlyName;
}
std::string CAP_Log::GetDayFolder() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_DayFolder;
}
std::string CAP_Log::GetTempFileName() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_TempName;
}

void CAP_Log::QueueWrite(const std::shared_ptr<CSerialLogFile>& file, std::string_view text, std::string path) {
  if (file == nullptr) return;
  SEffect effect;
  effect.kind = SEffect::EKind::kWrite;
  effect.file = file;
  effect.text.assign(text.data(), text.size());
  effect.text2 = std::move(path);
  m_Outbox.push_back(std::move(effect));
}

void CAP_Log::WriteHourly(std::string_view text) {
  if (m_pHourly != nullptr) QueueWrite(m_pHourly, text, m_DayFolder + "/" + m_HourlyName);
}

void CAP_Log::WriteTemp(std::string_view text) { QueueWrite(m_pTemp, text, m_TempName); }

void CAP_Log::ReportFileError(const std::string& path) {
  if (m_bFileErrorReported) return;
  m_bFileErrorReported = true;
  SEffect effect;
  effect.kind = SEffect::EKind::kReport;
  effect.text = path;
  m_Outbox.push_back(std::move(effect));
}

std::string CAP_Log::HourlyName(const CSerialTime& t) const {
  char time[32];
  // The session's first file carries the minute and second of its first line.
  if (m_CurrentHour == 25 || !m_bFileOpened) {
    std::snprintf(time, sizeof(time), ".%02d.%02d.%02d", t.hour, t.minute, t.second);
  } else {
    std::snprintf(time, sizeof(time), ".%02d.00.00", t.hour);
  }
  return SafeFileNamePart(m_Info.name) + "-" + m_Info.ip + "-" + DateText(t) + time + ".txt";
}

bool CAP_Log::EnterDayFolder(const CSerialTime& t) {
  const std::string folder = m_BaseDir + "/" + DateText(t);
  std::error_code ec;
  // The whole date is compared (the same day of another month is another folder), and a folder
  // removed since it was entered is made again.
  if (m_FolderDay != 32 && folder == m_DayFolder && std::filesystem::is_directory(folder, ec)) return true;
  m_DayFolder = folder;
  if (!std::filesystem::is_directory(folder, ec)) {
    // Every session of the day makes the same folder, each on its own thread: one made by another
    // session between the look and the making is as good as one made here.
    std::filesystem::create_directories(folder, ec);
    const bool made = std::filesystem::is_directory(folder, ec);
    char text[64];
    std::snprintf(text, sizeof(text), " (%d)", made ? 0 : -1);
    Log("Create new date directory - " + folder + text);
    if (!made) {
      m_FolderDay = 32;  // not entered: the next try makes it again
      return false;
    }
  }
  m_FolderDay = t.day;
  return true;
}

void CAP_Log::OpenFailed(const std::string& path) {
  Log("Unable to open hourly logfile - " + path);
  ReportFileError(path);
  Retire(m_pHourly);
  m_FileHour = 25;
  m_OpenRetryDue = m_Clock.Now() + kOpenRetrySecs;
}

bool CAP_Log::OpenHourlyIn(const std::string& name, int hour) {
  auto file = std::make_shared<CSerialLogFile>();
  if (!file->Open(m_DayFolder + "/" + name, false, true, true)) {
    OpenFailed(m_DayFolder + "/" + name);
    return false;
  }
  Retire(m_pHourly);
  m_pHourly = std::move(file);
  m_HourlyName = name;
  m_FileHour = hour;
  m_bFileOpened = true;
  m_OpenRetryDue = 0;
  m_bFileErrorReported = false;  // a later failure is news again
  Log("Create new hourly logfile - " + name);
  const CSerialTime now = SerialTimeFromMicros(m_Clock.LocalMicros());
  char header[96];
  std::snprintf(header, sizeof(header), "************** (Re)Open File %02d-%02d-%04d %02d:%02d:%02d\n\n", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  WriteHourly(header);
  return true;
}

bool CAP_Log::OpenLogFile(const CSerialTime& t) {
  const std::string name = HourlyName(t);
  if (!EnterDayFolder(t)) {
    OpenFailed(m_DayFolder + "/" + name);
    return false;
  }
  return OpenHourlyIn(name, t.hour);
}

bool CAP_Log::OpenLogFileMoveTemp(const CSerialTime& t) {
  const std::string name = HourlyName(t);
  if (!EnterDayFolder(t)) {
    // The temporary file stays: the next file to open takes it.
    OpenFailed(m_DayFolder + "/" + name);
    return false;
  }
  if (m_pTemp != nullptr) {
    // Closed after its own writes; the name is moved now, and the writes still on their way reach
    // the same file under its new name, ahead of the hourly file's own.
    Retire(m_pTemp);
    // Linking refuses an existing target, so an hourly file of the same name is never replaced.
    const std::string target = m_DayFolder + "/" + name;
    if (::link(m_TempName.c_str(), target.c_str()) != 0) {
      char text[64];
      std::snprintf(text, sizeof(text), ") failed - err %d ", errno);
      Log("Moving Temp logfile (" + m_TempName + text);
    } else {
      ::unlink(m_TempName.c_str());
    }
    m_TempName.clear();
  }
  return OpenHourlyIn(name, t.hour);
}

void CAP_Log::FollowHour(const CSerialTime& t) {
  if (m_pHourly != nullptr && t.hour == m_FileHour) return;
  if (m_pHourly == nullptr && m_OpenRetryDue != 0 && m_Clock.Now() < m_OpenRetryDue) return;
  OpenLogFile(t);
  m_CurrentHour = t.hour;
}

void CAP_Log::CheckHourChange() {
  const CSerialTime t = SerialTimeFromMicros(m_Base);
  if (m_pHourly != nullptr && t.hour == m_FileHour) return;
  if (m_pTemp != nullptr) {
    OpenLogFileMoveTemp(t);
  } else {
    OpenLogFile(t);
  }
  m_CurrentHour = t.hour;
}

void CAP_Log::DumpBacklog() {
  const COperation op(*this);
  if (m_pRing == nullptr || m_pRing->Available() == 0) return;
  const CSerialTime t = SerialTimeFromMicros(m_Clock.LocalMicros());
  if (m_pHourly == nullptr || t.hour != m_FileHour) {
    if (m_pTemp != nullptr) {
      OpenLogFileMoveTemp(t);
    } else {
      OpenLogFile(t);
    }
  }
  Log("Dumping Backlog ");
  if (m_pHourly == nullptr) return;
  WriteHourly("\n************ Disconnecting - Dump Backlog  ************\n\n");
  char line[kLineBufSize];
  for (uint32_t n = 0; (n = m_pRing->ReadLine(line, sizeof(line))) > 0;) WriteHourly(std::string_view(line, n));
  WriteHourly("\n************ End Dump Backlog  ************\n\n");
}

bool CAP_Log::CreateTempFile() {
  std::uniform_int_distribution<int> numbers(0, kTempNumberRange - 1);
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof(name), "/temp_vardent_%05d.txt", numbers(m_Random));
    const std::string path = m_BaseDir + name;
    // Created exclusively: two sessions never share a temporary file.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    auto file = std::make_shared<CSerialLogFile>();
    if (!file->Open(path, true, false, true)) {
      ::unlink(path.c_str());
      return false;
    }
    m_pTemp = std::move(file);
    m_TempName = path;
    return true;
  }
  return false;
}

void CAP_Log::DumpBacklogToTemp() {
  if (m_pRing == nullptr || m_pRing->PeekedBytes() == 0) return;
  Log("Writing Current Backlog - Due to Persistent Time Jump");
  if (m_pTemp == nullptr) {
    std::error_code ec;
    std::filesystem::create_directories(m_BaseDir, ec);
    if (!m_TempName.empty()) {
      ::unlink(m_TempName.c_str());
      m_TempName.clear();
    }
    if (!CreateTempFile()) {
      ReportFileError(m_BaseDir);
      Log("Unable to open TempFile - Throwing away Current Backlog");
      m_pRing->DropPeeked();
      return;
    }
  }
  WriteTemp("\n************ Time Jump - Dump Backlog Begin ************\n\n");
  char line[kLineBufSize];
  for (uint32_t n = 0; m_pRing->PeekedBytes() > 0 && (n = m_pRing->ReadLine(line, sizeof(line))) > 0;) {
    WriteTemp(std::string_view(line, n));
  }
  WriteTemp("\n************ Time Jump - Dump Backlog End  ************\n\n");
}

void CAP_Log::WriteReconnectMarker() {
  const COperation op(*this);
  if (m_pHourly == nullptr) return;
  char text[96];
  std::snprintf(text, sizeof(text), "\n************ ReConnect Attempt #%d  ************\n\n", m_RetryCount);
  WriteHourly(text);
}

void CAP_Log::CloseFiles(bool all) {
  const COperation op(*this);
  if (all || m_LinkPhase != kPhaseReconnecting) {
    Retire(m_pHourly);
    m_FileHour = 25;
  }
  Retire(m_pTemp);
  if (!m_TempName.empty()) {
    ::unlink(m_TempName.c_str());
    m_TempName.clear();
  }
  m_pRing.reset();
}
