// Detection log lines, the log file, and the time texts of the detection tree.
#include "foreignap/DetectionLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "Common/Logging/Logging.h"
#include "foreignap/ForeignApEngine.h"
#include "foreignap/TreeEntry.h"
#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "platform/LocalTime.h"

namespace {

// Builds the texts of detection events and appends them line by line to a CSV file. An event line
// is put together from the entry's fields, with outside texts escaped on the way, and the same
// time format serves the log and other displays. The file side works on a raw descriptor: Open
// must succeed before WriteLine takes a line, and Close returns the object to its unopened state.
// While lines are lost a failure state is kept, so that the loss and the recovery are each
// reported rather than repeated for each line.
constexpr int64_t kSecondsPerDay = 86400;

std::tm LocalTime(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  platform::LocalTimeOf(t, tm);
  return tm;
}

std::string Strftime(const char* format, int64_t time) {
  const std::tm tm = LocalTime(time);
  char text[64];
  const size_t n = std::strftime(text, sizeof(text), format, &tm);
  // strftime returns 0 when the result does not fit the buffer, and the text is then empty.
  return std::string(text, n);
}

// Appends a text from outside as one CSV field whose ordinary form is `lead` followed by the text.
void AppendOutsideField(std::string& line, const char* lead, const std::string& text) {
  // The lead goes inside the quotes, because a quote that follows a space would not open a quoted
  // field. With lead " " and text "=A,1" the apostrophe test looks at the text alone, and the
  // field becomes " '=A,1" in quotes.
  std::string value = lead;
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) value += '\'';
  value += text;
  if (value.find_first_of(",\"\r\n") == std::string::npos) {
    line += value;
    return;
  }
  line += '"';
  for (char c : value) {
    // A quote within a quoted field is written twice, so a"b becomes "a""b".
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

}  // namespace

std::string FormatEntryTime(int64_t time, int64_t now) {
  const std::tm at = LocalTime(time);
  const std::tm today = LocalTime(now);
  // The day of the year repeats from year to year, so the year has to match as well.
  const bool sameDay = at.tm_year == today.tm_year && at.tm_yday == today.tm_yday;
  return Strftime(sameDay ? "%H:%M:%S" : "%Y-%m-%d", time);
}

std::string FormatEntryAge(int64_t now, int64_t then) {
  int64_t diff = now - then;
  if (diff < 0) diff = 0;  // a sighting stamped after the pass (a unit's timer ran ahead) is new
  // For a difference of 93784 seconds, days is 1 and rest is 7384, which gives "01 days -
  // 02:03:04".
  const int days = static_cast<int>(diff / kSecondsPerDay);
  const int rest = static_cast<int>(diff % kSecondsPerDay);
  char text[64];
  if (days > 0) {
    std::snprintf(text, sizeof(text), "%02i days - %02i:%02i:%02i", days, rest / 3600, rest / 60 % 60, rest % 60);
  } else {
    std::snprintf(text, sizeof(text), "%02i:%02i:%02i", rest / 3600, rest / 60 % 60, rest % 60);
  }
  return text;
}

const char* EventText(int eventId) {
  switch (eventId) {
    case kEvNewForeign: return "Detected New Foreign AP";
    case kEvMoved: return "Foreign AP moved";
    case kEvNewUnit: return "Detected New WMX2 attached Unit";
    case kEvWhitelistAdd: return "Add Whitelist Entry by User";
    case kEvWhitelistRemove: return "Remove Whitelist Entry by User";
    case kEvWhitelistUpdate: return "Update Modified Whitelist Entry by User";
    case kEvWhitelistLoad: return "Load Whitelist Entry from File";
    case kEvRemoveInactive: return "User - Removed Inactive Foreign AP";
    default: return "";
  }
}

std::string FormatEventLine(int eventId, const CTreeEntry& entry, int64_t now) {
  std::string line = Strftime("%Y/%m/%d-%H:%M:%S", now);
  line += ", " + std::to_string(eventId) + ",";
  line += FormatMac(entry.m_Bssid.Bytes());
  line += ", " + std::to_string(entry.m_Channel) + ",";
  AppendOutsideField(line, " ", entry.m_Ssid);
  line += ", ";
  line += EventText(eventId);
  // Only these three events go on with the RSSI, unit and first-detected columns; the others end
  // after the message. The cast below relies on the kind test, as it checks nothing itself.
  const bool detection = eventId == kEvNewForeign || eventId == kEvMoved || eventId == kEvNewUnit;
  if (detection && entry.m_Kind == kEntryKindDetected) {
    const auto& ap = static_cast<const CfAPentry&>(entry);
    line += "," + std::to_string(ap.m_Rssi);
    if (const CAccessPoint* by = ap.m_DetectedBy.Get()) {
      line += ",";
      AppendOutsideField(line, "", by->GetName() + " (" + by->GetIp().ToString() + ")");
      line += "," + FormatEntryTime(ap.m_FirstDetected, now);
    } else {
      // With no unit to name, the last two columns are still written, blank, so the line keeps the
      // nine columns of the header.
      line += ", ,";
    }
  }
  return line;
}

std::string LogViewerMissingText(const std::string& path) {
  return std::string("The log ") + path + " cannot be shown: the program \"" + kLogViewerProgram +
         "\" is not installed. Install the Debian package \"" + kLogViewerPackage +
         "\" (as root: apt-get install " + kLogViewerPackage + ").";
}

std::string LogViewerFailedText(const std::string& path, int exitCode) {
  // xdg-open's exit codes: 2 the file is missing, 3 no program for the file was found.
  constexpr int kNoProgramFound = 3;
  constexpr int kFileMissing = 2;
  if (exitCode == kNoProgramFound) {
    return std::string("The log ") + path + " cannot be shown: \"" + kLogViewerProgram +
           "\" found no program for CSV files. Install one, for example \"gnumeric\" (Debian package "
           "\"gnumeric\") or \"mousepad\" (Debian package \"mousepad\").";
  }
  if (exitCode == kFileMissing) return std::string("The log ") + path + " cannot be shown: the file is not there.";
  // A negative code stands for a crash and has no number worth showing, so the message then ends
  // without the parenthesis.
  return std::string("The log ") + path + " cannot be shown: \"" + kLogViewerProgram + "\" failed" +
         (exitCode >= 0 ? " (exit code " + std::to_string(exitCode) + ")." : ".");
}

std::string DetectionLogName(int64_t now) { return "ForeignAP_log_" + Strftime("%m.%d.%Y-%H.%M.%S", now) + ".csv"; }

bool CDetectionLog::Open(const std::string& folder, const std::string& name) {
  // Closing first keeps the descriptor of an earlier log from leaking, and a failed open then
  // leaves the object closed with an empty path.
  Close();
  std::error_code ec;
  // An error in making the folder is not examined here: it shows up as the open below failing.
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + name;
  m_File = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_File < 0) return false;
  m_Path = path;
  return true;
}

void CDetectionLog::Close() {
  if (m_File >= 0) ::close(m_File);
  m_File = -1;
  m_Path.clear();
  m_Failure.Reset();
}

bool CDetectionLog::WriteLine(const std::string& line) {
  if (m_File < 0) return false;
  const std::string text = line + '\n';
  // The offset before the line is kept so that a partly written line can be cut off again at this
  // point.
  const off_t start = ::lseek(m_File, 0, SEEK_CUR);
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(m_File, text.data() + done, text.size() - done);
    // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported as the reason.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    // A write may take only part of the text; the loop goes on with the remaining bytes.
    done += static_cast<size_t>(n);
  }
  if (done == text.size()) {
    if (const platform::CFileFailure::SNotice again = m_Failure.Written()) {
      LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "The detection log %s is written again (%s lines were lost).\n",
                 m_Path.c_str(), std::to_string(again.m_Lost).c_str());
    }
    return true;
  }
  // A line cut short by a full disk is taken back, so the next line written starts a line.
  if (done > 0 && start >= 0 && ::ftruncate(m_File, start) == 0) ::lseek(m_File, start, SEEK_SET);
  // Told once, when the log stops taking lines (a full disk, a folder gone): not for each line.
  if (!m_Failure.Failed()) return false;
  // The reason comes from the saved error, since the truncate and seek above may have changed
  // errno.
  const std::string message = "The detection log " + m_Path + " cannot be written (" + std::strerror(error) +
                              "): detection events are not logged until it can be written again.";
  if (m_Failed) {
    m_Failed(message, error);
  } else {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "%s\n", message.c_str());
  }
  return false;
}
