#include "operations/FirmwareOperation.h"

#include <QDialog>

#include <cstdio>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/FirmwarePaths.h"
#include "operations/FtpUpload.h"
#include "operations/TransferHost.h"
#include "operations/UnitLaunch.h"
#include "operations/UpdFwMulti.h"
#include "operations/UpdTrainDlg.h"
#include "operations/UpdfwDlg.h"
#include "platform/InetSession.h"
#include "protocol/EventLog.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ErrorReport.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"

namespace {

// Wait cursor for the span of one accepted dialog.
class CWaitCursor {
 public:
  CWaitCursor() { TransferHost().BeginWaitCursor(); }
  ~CWaitCursor() { TransferHost().EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

void ReportNoImage(QWidget* parent) { ReportAppError({kErrNoFirmwareImage, nullptr, 0, parent}); }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int IFirmwareOpHost::RunModal(QDialog& dialog) { return dialog.exec(); }

bool IFirmwareOpHost::UploadFirmware(QWidget* dialog, CAccessPoint& unit, const std::string& path,
                                     const std::string& password) {
  return UploadFirmwareToUnit(dialog, unit, path, password);
}

bool UploadFirmwareToUnit(QWidget* dialog, CAccessPoint& unit, const std::string& path, const std::string& password) {
  platform::CInetSession* session = TransferHost().SharedSession();
  if (session == nullptr) {
    AppMessageBox("The internet session is not open.", kProgramTitle);
    return true;
  }
  ApplyFtpTimeouts(*session);
  const std::string address = unit.GetIp().ToString();
  const platform::CFtpPutResult put =
      session->FtpPutFile(address, platform::kFtpPort, kFtpUserName, password, path, FileNameOf(path));
  LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "FTP dialogue with %s:\n%s\n", address.c_str(),
             platform::CInetSession::GetLastDialogue().c_str());
  if (!put.m_Connected) {
    AppMessageBox(put.m_ErrorText, kProgramTitle);
    return true;
  }
  if (put.m_Error != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Error Code %d\n", put.m_Error);
    AppMessageBox(line, kProgramTitle);
  }
  if (put.m_Error == 0 || put.m_Error == platform::kInetErrorExtended) {
    const CHostIntf* first = unit.GetFirstInterface();
    const CMacAddr mac = first != nullptr ? first->GetMac() : CMacAddr();
    LOG_EVENT(LogFlags(kLogEvent, kAreaNetwork), kEventFirmwareUpdating, mac.Bytes());
    AppMessageBox(platform::CInetSession::GetFtpResultText(), kProgramTitle);
  } else {
    TransferHost().ReportError(kErrorFtpStoreFailed, std::string(), put.m_Error, dialog);
  }
  return false;
}

int TftpPutToUnit(CAccessPoint& unit, IFirmwareOpHost& host) {
  CUpdTrainDlg dialog(unit, host.MainWindow());
  dialog.m_FirmwarePath = RememberedPaths().m_ConfigFirmware;
  for (;;) {
    dialog.OnInitDialog();
    if (host.RunModal(dialog) != QDialog::Accepted) break;
    CWaitCursor wait;
    if (dialog.m_FirmwarePath.empty()) {
      ReportNoImage(host.MainWindow());
      continue;
    }
    RememberedPaths().m_ConfigFirmware = dialog.m_FirmwarePath;
    if (StartTftpPut(unit, dialog.m_FirmwarePath, dialog.m_RemoteName, &dialog)) {
      AppMessageBox(LoadResString(kStrTftpRunning), "WARNING");
    }
    break;
  }
  return 1;
}

int FirmwareUpdateOperation(const std::vector<CAccessPoint*>& units, IFirmwareOpHost& host) {
  if (units.size() >= 2) {
    std::vector<CAccessPoint*> capable;
    for (CAccessPoint* unit : units) {
      if (unit != nullptr && unit->CanSend(kOpFirmwareUpdate)) capable.push_back(unit);
    }
    CUpdFwMulti dialog(capable, host.MainWindow());
    dialog.SetRequestInfo([&host](CAccessPoint& unit) { host.RequestInfo(unit); });
    dialog.m_FirmwarePath = RememberedPaths().m_FtpFirmware;
    dialog.OnInitDialog();
    if (host.RunModal(dialog) == QDialog::Accepted) RememberedPaths().m_FtpFirmware = dialog.m_FirmwarePath;
    return 1;
  }
  if (units.empty() || units.front() == nullptr || !units.front()->CanSend(kOpFirmwareUpdate)) return 1;
  CAccessPoint& unit = *units.front();
  if (unit.IsTrain()) TftpPutToUnit(unit, host);

  CUpdfwDlg dialog(unit, host.MainWindow());
  dialog.m_FirmwarePath = RememberedPaths().m_FtpFirmware;
  for (bool again = true; again;) {
    dialog.OnInitDialog();
    if (host.RunModal(dialog) != QDialog::Accepted) break;
    CWaitCursor wait;
    host.OpenStatusDialog(unit);
    if (dialog.m_FirmwarePath.empty()) {
      ReportNoImage(&dialog);
    } else {
      RememberedPaths().m_FtpFirmware = dialog.m_FirmwarePath;
      again = unit.GetIp() != CIpAddr() &&
              host.UploadFirmware(&dialog, unit, dialog.m_FirmwarePath, dialog.m_Password);
    }
    host.CloseStatusDialog();
  }
  host.RequestInfo(unit);
  return 1;
}
