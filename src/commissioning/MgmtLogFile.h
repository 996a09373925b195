// The day's device-management log file: "Device_Mgmt_Log_<this computer>_<year-month-day>.txt" in
// the log folder, appended to, and a new file when the day changes.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

class CMgmtLogFile {
 public:
  CMgmtLogFile() = default;
  ~CMgmtLogFile() { Close(); }
  CMgmtLogFile(const CMgmtLogFile&) = delete;
  CMgmtLogFile& operator=(const CMgmtLogFile&) = delete;

  static std::string FileName(const std::string& pcName, std::time_t now);
  // Opens the day's file when none is open or the day changed; false (with the path it tried)
  // when it could not be opened.
  bool Open(const std::string& folder, const std::string& pcName, std::time_t now, std::string& path);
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
};
