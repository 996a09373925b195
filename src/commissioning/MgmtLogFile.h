// The day's device-management log file: "Device_Mgmt_Log_<this computer>_<year-month-day>.txt" in
// the log folder, appended to, and a new file when the day changes. A line the file does not take (a
// full disk) is told once; once it takes lines again it first gets a line saying how many it missed.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include "platform/FileFailure.h"

class CMgmtLogFile {
 public:
  // What the file tells of itself.
  struct SNotices {
    // The first line the open file did not take since it opened or last took one (`error`: why).
    std::function<void(const std::string& path, int error)> m_StartsFailing;
    // The file takes lines again: `note`, the line it took first, says how many it missed.
    std::function<void(const std::string& note)> m_WorksAgain;
  };

  CMgmtLogFile() = default;
  ~CMgmtLogFile() { Close(); }
  CMgmtLogFile(const CMgmtLogFile&) = delete;
  CMgmtLogFile& operator=(const CMgmtLogFile&) = delete;

  static std::string FileName(const std::string& pcName, std::time_t now);
  // Opens the day's file when none is open or the day changed; false (with the path it tried)
  // when it could not be opened.
  bool Open(const std::string& folder, const std::string& pcName, std::time_t now, std::string& path);
  void SetNotices(SNotices notices) { m_Notices = std::move(notices); }
  // Appends the line to the open file, after the count of the lines it missed (stamped `stamp`)
  // when writing failed before; a line it does not take is counted, and the first one told.
  void AddLine(const std::string& line, const std::string& stamp);
  // Appends the line (the file must be open); false when it did not reach the file (a full disk, a
  // file gone from under it). A later line is tried again all the same.
  bool Write(const std::string& line);
  void Close();
  bool IsOpen() const { return m_File != nullptr; }
  bool IsCurrent(std::time_t now) const;
  const std::string& Path() const { return m_Path; }

 private:
  std::FILE* m_File = nullptr;
  int m_DayOfYear = -1;
  int m_Year = -1;
  std::string m_Path;
  SNotices m_Notices;
  platform::CFileFailure m_Failure;  // the lines the open file missed since it last took one
};
