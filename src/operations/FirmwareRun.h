// The multi-unit firmware run: sends one firmware image to each unit of a list, one after the other,
// logging each step, and counts the units that confirmed the image.
//
//   CFirmwareRun run;
//   run.m_Upload = [&](CAccessPoint& unit, const std::string& path, const std::string& password,
//                      std::string& reply) { return FtpUploadToUnit(dialog, unit, path, password, true, reply); };
//   run.m_Log = [&](const std::string& text) { AppendToStatusLog(text); };
//   const CFirmwareRunResult result = run.Run(rows, path, password);
#pragma once

#include <functional>
#include <string>
#include <vector>

class CAccessPoint;

// Reported for each row when no image file was given.
constexpr int kErrNoImageFile = 173;

struct CFirmwareRow {
  CAccessPoint* m_Unit = nullptr;
  std::string m_Name;
  std::string m_Ip;
};

struct CFirmwareRunResult {
  int m_Successes = 0;
  int m_Rows = 0;
  bool AllSucceeded() const { return m_Successes == m_Rows; }
};

// Whether an upload the unit answered counts as done: the upload said so, the reply is not empty and
// does not carry 426 (the unit aborted the transfer after the data went out).
bool IsFirmwareUploadConfirmed(int uploadResult, const std::string& reply);
// "Firmware Transfers completed.\r\nSuccess on %d out of %d APs. Please Check log for details\r\n".
std::string FirmwareRunSummary(const CFirmwareRunResult& result);

struct CFirmwareRun {
  // Sends the image to the unit; non-zero when the unit confirmed it, with the unit's reply text.
  std::function<int(CAccessPoint& unit, const std::string& path, const std::string& password, std::string& reply)>
      m_Upload;
  // Appends one entry to the status log, which ends each entry with "\r\n" of its own.
  std::function<void(const std::string& text)> m_Log;
  // Asks a unit that took the image for fresh information (may be empty).
  std::function<void(CAccessPoint& unit)> m_RequestInfo;
  // Called after each row, so the dialog can refresh (may be empty).
  std::function<void()> m_RowDone;

  // Runs the rows in order; an empty path reports kErrNoImageFile once for each row.
  CFirmwareRunResult Run(const std::vector<CFirmwareRow>& rows, const std::string& path,
                         const std::string& password) const;
};
