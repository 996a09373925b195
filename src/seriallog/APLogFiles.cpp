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

void CAP_Log::WriteHourly(std::string_view text) {
  if (m_pHourly == nullptr) return;
  m_pHourly->Write(text.data(), text.size());
  // A full disk or a folder gone from under the file: told once, not for every line.
  if (!m_pHourly->Flush()) ReportFileError(m_DayFolder + "/" + m_HourlyName);
}

void CAP_Log::ReportFileError(const std::string& path) {
  if (m_bFileErrorReported) return;
  m_bFileErrorReported = true;
  m_Host.ReportError(kErrorSerialLogFile, path);
}

std::string CAP_Log::HourlyName(const CSerialTime& t) const {
  char time[32];
  if (m_CurrentHour == 25) {
    std::snprintf(time, sizeof(time), ".%02d.%02d.%02d", t.hour, t.minute, t.second);
  } else {
    std::snprintf(time, sizeof(time), ".%02d.00.00", t.hour);
  }
  return SafeFileNamePart(m_Info.name) + "-" + m_Info.ip + "-" + DateText(t) + time + ".txt";
}

bool CAP_Log::EnterDayFolder(const CSerialTime& t) {
  if (t.day == m_FolderDay) return true;
  m_DayFolder = m_BaseDir + "/" + DateText(t);
  std::error_code ec;
  if (!std::filesystem::is_directory(m_DayFolder, ec)) {
    const int result = std::filesystem::create_directories(m_DayFolder, ec) && !ec ? 0 : -1;
    char text[64];
    std::snprintf(text, sizeof(text), " (%d)", result);
    Log("Create new date directory - " + m_DayFolder + text);
  }
  m_FolderDay = t.day;
  return true;
}

bool CAP_Log::OpenHourlyIn(const std::string& name) {
  auto file = std::make_unique<CSerialLogFile>();
  if (!file->Open(m_DayFolder + "/" + name, false, true, true)) {
    Log("Unable to open hourly logfile - " + m_DayFolder + "/" + name);
    ReportFileError(m_DayFolder + "/" + name);
    return false;
  }
  m_pHourly = std::move(file);
  m_HourlyName = name;
  m_bFileErrorReported = false;  // a later failure is news again
  Log("Create new hourly logfile - " + name);
  const CSerialTime now = SerialTimeFromMicros(m_Clock.LocalMicros());
  char header[96];
  std::snprintf(header, sizeof(header), "************** (Re)Open File %02d-%02d-%04d %02d:%02d:%02d\n\n", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  WriteHourly(header);
  return true;
}

void CAP_Log::OpenLogFile(const CSerialTime& t) {
  const std::string name = HourlyName(t);
  EnterDayFolder(t);
  OpenHourlyIn(name);
}

void CAP_Log::OpenLogFileMoveTemp(const CSerialTime& t) {
  const std::string name = HourlyName(t);
  EnterDayFolder(t);
  if (m_pTemp != nullptr) {
    m_pTemp->Close();
    m_pTemp.reset();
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
  OpenHourlyIn(name);
}

void CAP_Log::CheckHourChange() {
  const CSerialTime t = SerialTimeFromMicros(m_Base);
  if (t.hour == m_CurrentHour) return;
  if (m_pTemp != nullptr) {
    OpenLogFileMoveTemp(t);
  } else {
    OpenLogFile(t);
  }
  m_CurrentHour = t.hour;
}

void CAP_Log::DumpBacklog() {
  auto lock = Lock();
  if (m_pRing == nullptr || m_pRing->Available() == 0) return;
  const CSerialTime t = SerialTimeFromMicros(m_Clock.LocalMicros());
  if (t.hour != m_CurrentHour) {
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
    auto file = std::make_unique<CSerialLogFile>();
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
  m_pTemp->WriteString("\n************ Time Jump - Dump Backlog Begin ************\n\n");
  char line[kLineBufSize];
  for (uint32_t n = 0; m_pRing->PeekedBytes() > 0 && (n = m_pRing->ReadLine(line, sizeof(line))) > 0;) {
    m_pTemp->Write(line, n);
  }
  m_pTemp->WriteString("\n************ Time Jump - Dump Backlog End  ************\n\n");
}

void CAP_Log::WriteReconnectMarker() {
  auto lock = Lock();
  if (m_pHourly == nullptr) return;
  char text[96];
  std::snprintf(text, sizeof(text), "\n************ ReConnect Attempt #%d  ************\n\n", m_RetryCount);
  WriteHourly(text);
}

void CAP_Log::CloseFiles(bool all) {
  auto lock = Lock();
  if (all || m_LinkPhase != kPhaseReconnecting) {
    if (m_pHourly != nullptr) m_pHourly->Close();
    m_pHourly.reset();
  }
  if (m_pTemp != nullptr) {
    m_pTemp->Close();
    m_pTemp.reset();
  }
  if (!m_TempName.empty()) {
    ::unlink(m_TempName.c_str());
    m_TempName.clear();
  }
  m_pRing.reset();
}
