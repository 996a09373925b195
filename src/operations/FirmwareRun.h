// The multi-unit firmware run: sends one firmware image to each unit of a list, one after the other,
// logging each step, and counts the units that confirmed the image. The run is a sequence of steps
// on the user-interface thread; each upload runs on a transfer thread between Next and Finish.
//
//   CFirmwareRun run;
//   run.m_Log = [&](const std::string& text) { AppendToStatusLog(text); };
//   run.Start(rows, path, password);
//   while (const CFirmwareRow* row = run.Next()) {
//     ... upload row->m_Facts on a transfer thread; then, back on the user-interface thread:
//     run.Finish(uploaded, reply, cancelled);
//   }
//   run.Result();   // the summary is logged by the last Next
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "operations/TransferEngine.h"

class CAccessPoint;

// Reported with the error's own text when no image was given: for each row of a run, and by the
// one-unit dialogs.
constexpr int kErrNoFirmwareImage = 173;

struct CFirmwareRow {
  TransferUnitFacts m_Facts;  // the unit, copied when the run starts
  std::string m_Name;
  std::string m_Ip;
};

struct CFirmwareRunResult {
  int m_Successes = 0;
  int m_Rows = 0;
  int m_Cancelled = 0;
  bool AllSucceeded() const { return m_Successes == m_Rows; }
};

// Whether an upload the unit answered counts as done: the upload said so, the reply is not empty and
// does not carry 426 (the unit aborted the transfer after the data went out).
bool IsFirmwareUploadConfirmed(int uploadResult, const std::string& reply);
// "Firmware Transfers completed.\r\nSuccess on %d out of %d APs. Please Check log for details\r\n".
std::string FirmwareRunSummary(const CFirmwareRunResult& result);

class CFirmwareRun {
 public:
  // Appends one entry to the status log, which ends each entry with "\r\n" of its own.
  std::function<void(const std::string& text)> m_Log;
  // Asks a unit that took the image for fresh information (may be empty).
  std::function<void(const CUnitRef& unit)> m_RequestInfo;

  // Starts over: logs the start line.
  void Start(std::vector<CFirmwareRow> rows, std::string path, std::string password);
  // The next row to upload, or null when the run is over (the summary is then logged once). An empty
  // path reports kErrNoFirmwareImage once for each row, with the error's own text, and uploads
  // nothing.
  const CFirmwareRow* Next();
  // The upload of the row Next gave has ended: non-zero when the unit confirmed it, with its reply. A
  // cancelled upload is logged as such and never counts.
  void Finish(int uploaded, const std::string& reply, bool cancelled);
  bool IsRunning() const { return m_Running; }
  const CFirmwareRunResult& Result() const { return m_Result; }
  const std::string& Path() const { return m_Path; }
  const std::string& Password() const { return m_Password; }

  // The whole run on the calling thread with `upload` for each row (tests and tools without a window).
  using Upload = std::function<int(const CFirmwareRow& row, const std::string& path, const std::string& password,
                                   std::string& reply)>;
  CFirmwareRunResult Run(const std::vector<CFirmwareRow>& rows, const std::string& path, const std::string& password,
                         const Upload& upload);

 private:
  void Log(const std::string& text) const {
    if (m_Log) m_Log(text);
  }

  std::vector<CFirmwareRow> m_Rows;
  std::string m_Path;
  std::string m_Password;
  size_t m_Next = 0;
  bool m_Running = false;
  CFirmwareRunResult m_Result;
};
