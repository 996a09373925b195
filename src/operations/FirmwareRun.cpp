#include "operations/FirmwareRun.h"

#include <cstdio>

#include "ui/ErrorReport.h"

bool IsFirmwareUploadConfirmed(int uploadResult, const std::string& reply) {
  // An empty reply is no confirmation, whatever the upload said.
  return uploadResult != 0 && !reply.empty() && reply.find("426") == std::string::npos;
}

std::string FirmwareRunSummary(const CFirmwareRunResult& result) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Firmware Transfers completed.\r\nSuccess on %d out of %d APs. Please Check log for details\r\n",
                result.m_Successes, result.m_Rows);
  return text;
}

void CFirmwareRun::Start(std::vector<CFirmwareRow> rows, std::string path, std::string password) {
  m_Rows = std::move(rows);
  m_Path = std::move(path);
  m_Password = std::move(password);
  m_Next = 0;
  m_Result = CFirmwareRunResult();
  m_Result.m_Rows = static_cast<int>(m_Rows.size());
  m_Running = true;
  Log("Starting to update firmware on devices\r\n");
}

const CFirmwareRow* CFirmwareRun::Next() {
  if (!m_Running) return nullptr;
  while (m_Next < m_Rows.size() && m_Path.empty()) {
    // Every row's report carries the error's own text, so the main window shows it once however many
    // rows there are; the record still counts each.
    ReportAppError({kErrNoFirmwareImage, nullptr, 0, nullptr});
    ++m_Next;
  }
  if (m_Next >= m_Rows.size()) {
    m_Running = false;
    Log(FirmwareRunSummary(m_Result));
    return nullptr;
  }
  const CFirmwareRow& row = m_Rows[m_Next];
  Log("Updating firmware on AP " + row.m_Name + " IP " + row.m_Ip);
  return &row;
}

void CFirmwareRun::Finish(int uploaded, const std::string& reply, bool cancelled) {
  if (!m_Running || m_Next >= m_Rows.size()) return;
  const CFirmwareRow& row = m_Rows[m_Next++];
  std::string line;
  bool stored = false;
  if (cancelled) {
    ++m_Result.m_Cancelled;
    line = std::string("FTP returned Error : ") + kTransferCancelledText;
  } else if (uploaded != 0) {
    if (m_RequestInfo) m_RequestInfo(row.m_Facts.m_Unit);
    line = reply;
    stored = IsFirmwareUploadConfirmed(uploaded, reply);
    if (stored) ++m_Result.m_Successes;
  } else {
    line = "FTP returned Error : " + reply;
  }
  Log(line);
  Log(FirmwareUpdateEndLine(row.m_Name, stored));
}

CFirmwareRunResult CFirmwareRun::Run(const std::vector<CFirmwareRow>& rows, const std::string& path,
                                     const std::string& password, const Upload& upload) {
  Start(rows, path, password);
  while (const CFirmwareRow* row = Next()) {
    std::string reply;
    const int uploaded = upload ? upload(*row, m_Path, m_Password, reply) : 0;
    Finish(uploaded, reply, false);
  }
  return m_Result;
}
