// The detection log: a CSV file with one line per detection event, and the texts of times and
// ages that the log and the detection tree share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/FileFailure.h"

class CTreeEntry;

constexpr const char* kDetectionLogHeader = "Time,Msg ID, BSSID,Channel,SSID,Message,RSSI,Detected By,First Detected";

// The local time of `time` as "%H:%M:%S" when it falls on the local date of `now`, else "%Y-%m-%d".
std::string FormatEntryTime(int64_t time, int64_t now);
// The whole seconds from `then` to `now` as "hh:mm:ss", or "dd days - hh:mm:ss" from a day on.
std::string FormatEntryAge(int64_t now, int64_t then);
// The text of an event id; empty for an id that has none.
const char* EventText(int eventId);
// One event line (no line end) for the entry at local time `now`. Texts that came from the air or
// from the units (SSIDs, unit names) are quoted when they hold a comma, quote or line break, and
// one that starts with = + - @ gets a leading apostrophe, so a spreadsheet shows it as text.
std::string FormatEventLine(int eventId, const CTreeEntry& entry, int64_t now);
// "ForeignAP_log_" with the local time as month.day.year-hour.minute.second and ".csv".
std::string DetectionLogName(int64_t now);

// The desktop's opener that shows the log in whatever viewer the desktop has for CSV files.
constexpr const char* kLogViewerProgram = "xdg-open";
constexpr const char* kLogViewerPackage = "xdg-utils";
// The message when the opener is not installed: it names the program and its Debian package.
std::string LogViewerMissingText(const std::string& path);
// The message when the opener ran but did not show the log (its exit code, -1 when it crashed):
// with code 3 it found no viewer for the file, and a viewer with its package is named.
std::string LogViewerFailedText(const std::string& path, int exitCode);

// The open log file. Each line goes to the disk whole or not at all, so a disk that fills and then
// has room again leaves no broken line between the lines written. A line the file does not take is
// counted: the first is told (the failure notice), and once lines go to the file again the program
// log says how many were lost (the CSV has no room for a line of its own).
class CDetectionLog {
 public:
  // Told once as the file stops taking lines: `text` names the file and the system's reason, `error`.
  using FailureNotice = std::function<void(const std::string& text, int error)>;

  CDetectionLog() = default;
  ~CDetectionLog() { Close(); }
  CDetectionLog(const CDetectionLog&) = delete;
  CDetectionLog& operator=(const CDetectionLog&) = delete;

  // Closes an open file, makes the folder when it is missing and creates the named file in it;
  // false (with errno) when it cannot be created.
  bool Open(const std::string& folder, const std::string& name);
  void Close();
  bool IsOpen() const { return m_File >= 0; }
  const std::string& GetPath() const { return m_Path; }
  // Without one, the failure goes to the program log.
  void SetFailureNotice(FailureNotice failed) { m_Failed = std::move(failed); }
  // The line and a line feed; false when no file is open or the line did not reach it.
  bool WriteLine(const std::string& line);

 private:
  int m_File = -1;
  std::string m_Path;
  FailureNotice m_Failed;
  platform::CFileFailure m_Failure;
};
