// The commissioning log (one text file a day in the output folder, beside the dialog's log view)
// and the per-unit result files. Every line comes from the user-interface thread (the device
// model's trigger runs there too), so the log has no lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>

#include "commissioning/DayLogLine.h"
#include "platform/FileFailure.h"

class CAccessPoint;

// Result code written for every refused unit.
constexpr int kCommissionRefused = 6;

class CCommissionLog {
 public:
  // Local time now (the engine's clock, a fake in tests).
  using Clock = std::function<std::tm()>;
  // A line as the log view shows it (without the line end).
  using ShowLine = std::function<void(const std::string& line)>;
  // The day's file could not be opened at `path`: tell the user and offer another folder. Called
  // once per folder (a folder that keeps failing is told once, a newly set one again).
  using OpenFailed = std::function<void(const std::string& path)>;

  // A line did not reach the open day's file at `path` (`reason`: the system's): called once,
  // until writing works again or another file opens. The log view shows it in any case.
  using WriteFailed = std::function<void(const std::string& path, const std::string& reason)>;

  CCommissionLog(Clock clock, ShowLine show, OpenFailed openFailed, WriteFailed writeFailed = nullptr);
  ~CCommissionLog();
  CCommissionLog(const CCommissionLog&) = delete;
  CCommissionLog& operator=(const CCommissionLog&) = delete;

  // The folder of the log and the result files, and this computer's name for the log's file name.
  void SetFolder(const std::string& folder);
  std::string Folder() const;
  void SetComputerName(const std::string& name);

  // One line: with `stamp`, "%D %T: " before the text. Shown, then appended to the day's file
  // (opened, or a new one opened when the day changed). A line the file does not take (a full disk)
  // is told once; once the file takes lines again, it first gets a line saying how many it missed.
  void AddLog(const std::string& text, bool stamp = true);
  // Moves the log to `folder`: the open file's contents go to the day's file there (appended).
  // False when the new file could not be opened (the folder is changed all the same).
  bool MoveTo(const std::string& folder);
  // One line to the unit's result file, only when `code` differs from the unit's last one. The
  // unit's last code is updated only when the line was written; a file that cannot be opened or
  // written is logged and gives 0 (the next result tries it again), else 1.
  int WriteCommissionResult(CAccessPoint& unit, int code, const std::string& text);

  // The day's file name (without folder) and the day of the year it is open for (-1: none).
  std::string FileName() const;
  int Day() const;
  static std::string ResultFileName(const CAccessPoint& unit);
  static std::string Stamp(const std::tm& time);  // "%D %T: "

 private:
  bool OpenForDay(const std::tm& now);
  void Close();
  // Appends the line to the open file; false when it did not reach it.
  bool Append(const std::string& line);
  void WriteToFile(const std::string& line, const std::tm& now);
  // The open file stopped taking lines (`error`: the system's reason): shown in the log view and
  // told through the callback.
  void TellWriteFailure(const std::tm& now, int error);

  Clock m_clock;
  ShowLine m_show;
  OpenFailed m_openFailed;
  WriteFailed m_writeFailed;
  bool m_failureTold = false;  // the folder's failure was told
  platform::CFileFailure m_writeFailure;  // the lines the open file missed since it last took one
  std::FILE* m_file = nullptr;
  std::string m_fileName;
  int m_day = -1;
  std::string m_folder;
  std::string m_computer;
};
