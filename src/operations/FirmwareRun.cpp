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

CFirmwareRunResult CFirmwareRun::Run(const std::vector<CFirmwareRow>& rows, const std::string& path,
                                     const std::string& password) const {
  CFirmwareRunResult result;
  result.m_Rows = static_cast<int>(rows.size());
  auto log = [this](const std::string& text) {
    if (m_Log) m_Log(text);
  };
  log("Starting to update firmware on devices\r\n");
  for (const CFirmwareRow& row : rows) {
    if (path.empty()) {
      ReportAppError({kErrNoImageFile, nullptr, 0, nullptr});
      continue;
    }
    log("Updating firmware on AP " + row.m_Name + " IP " + row.m_Ip);
    std::string reply;
    const int uploaded = row.m_Unit != nullptr && m_Upload ? m_Upload(*row.m_Unit, path, password, reply) : 0;
    std::string line;
    if (uploaded != 0) {
      if (m_RequestInfo) m_RequestInfo(*row.m_Unit);
      line = reply;
      if (IsFirmwareUploadConfirmed(uploaded, reply)) ++result.m_Successes;
    } else {
      line = "FTP returned Error : " + reply;
    }
    log(line);
    log("Completed Firmware Update on AP " + row.m_Name + "\r\n");
    if (m_RowDone) m_RowDone();
  }
  log(FirmwareRunSummary(result));
  return result;
}
