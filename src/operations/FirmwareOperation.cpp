#include "operations/FirmwareOperation.h"

#include <QDialog>

#include <cstdio>
#include <memory>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "network/Network.h"
#include "operations/FirmwarePaths.h"
#include "operations/FtpUpload.h"
#include "operations/TransferHost.h"
#include "operations/UnitLaunch.h"
#include "operations/UpdFwMulti.h"
#include "operations/UpdTrainDlg.h"
#include "operations/TransferProgressDlg.h"
#include "operations/UpdfwDlg.h"
#include "platform/InetSession.h"
#include "protocol/EventLog.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ErrorReport.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"

namespace {

// The tool named when another transfer holds the unit.
constexpr char kFirmwareToolName[] = "Firmware Update";

// Wait cursor for the span of one accepted dialog.
class CWaitCursor {
 public:
  CWaitCursor() { TransferHost().BeginWaitCursor(); }
  ~CWaitCursor() { TransferHost().EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The error's own text, as the many-unit run reports it.
void ReportNoImage(QWidget* parent) { ReportAppError({kErrNoFirmwareImage, nullptr, 0, parent}); }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int IFirmwareOpHost::RunModal(QDialog& dialog) { return dialog.exec(); }

bool IFirmwareOpHost::UploadFirmware(QWidget* dialog, CAccessPoint& unit, const std::string& path,
                                     const std::string& password) {
  return UploadFirmwareToUnit(dialog, unit, path, password, [this] { CloseStatusDialog(); });
}

CFirmwareUpload RunFirmwareUpload(const std::string& address, uint32_t sendMs, uint32_t connectMs,
                                  uint32_t receiveMs, const std::string& path, const std::string& password,
                                  const TransferControlPtr& control, const QPointer<QObject>& window,
                                  const TransferUnitFacts& unit) {
  platform::CInetSession session(kInetAgentName);
  session.SetSendTimeout(sendMs);
  session.SetConnectTimeout(connectMs);
  session.SetReceiveTimeout(receiveMs);
  session.EnableStatusCallback([](uint32_t status) { TransferHost().DownloadStatus(status); });
  platform::CFtpPutControl put;
  if (control) put.m_Cancelled = [control] { return control->IsCancelled(); };
  put.m_Progress = [window, unit](uint64_t sent, uint64_t total) { PostTransferProgress(window, unit, sent, total); };
  CFirmwareUpload upload;
  upload.m_Put = session.FtpPutFile(address, platform::kFtpPort, kFtpUserName, password, path, FileNameOf(path), put);
  LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "FTP dialogue with %s:\n%s\n", address.c_str(),
             platform::CInetSession::GetLastDialogue().c_str());
  upload.m_ResultText = platform::CInetSession::GetFtpResultText();
  return upload;
}

bool UploadFirmwareToUnit(QWidget* dialog, CAccessPoint& unit, const std::string& path, const std::string& password,
                          const std::function<void()>& beforeResult) {
  platform::CInetSession* session = TransferHost().SharedSession();
  if (session == nullptr) {
    if (beforeResult) beforeResult();
    AppMessageBox("The internet session is not open.", kProgramTitle);
    return true;
  }
  // The time-outs are set on the shared session as always; the transfer thread takes a copy.
  ApplyFtpTimeouts(*session);
  const TransferUnitFacts facts = TakeUnitFacts(&unit);
  const std::string address = facts.m_Address;
  const uint32_t sendMs = session->GetSendTimeout();
  const uint32_t connectMs = session->GetConnectTimeout();
  const uint32_t receiveMs = session->GetReceiveTimeout();
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(facts.m_Mac, facts.m_Name, kFirmwareToolName, refusal);
  if (!claim) {
    if (beforeResult) beforeResult();
    AppMessageBox(refusal, kProgramTitle);
    return true;
  }
  auto upload = std::make_shared<CFirmwareUpload>();
  CTransferProgressDlg progress(kFirmwareToolName, facts.m_Name + " (" + address + ")", dialog);
  progress.SetStep("Connecting to the unit's FTP server...");
  progress.Run(claim, [=](const TransferControlPtr& control, const QPointer<QObject>& window) {
    *upload = RunFirmwareUpload(address, sendMs, connectMs, receiveMs, path, password, control, window, facts);
    return upload->m_Put.IsStored() ? 1 : 0;
  });
  if (beforeResult) beforeResult();
  if (!progress.Finished()) return false;  // the program is closing: nothing more to say
  const platform::CFtpPutResult& put = upload->m_Put;
  if (progress.Cancelled() || put.m_Cancelled) {
    AppMessageBox("The firmware transfer to " + facts.m_Name + " was cancelled; the unit keeps its firmware.",
                  kProgramTitle);
    return false;
  }
  if (!put.m_Connected) {
    AppMessageBox(put.m_ErrorText, kProgramTitle, EBoxIcon::kWarning);
    return true;
  }
  if (put.m_Error != 0) {
    // The box gives the number; the system's words for it go to the program log.
    LOG_PRINTF(LogFlags(kLogError, kAreaNetwork), "Firmware upload to %s: error code %d - %s\n", address.c_str(),
               put.m_Error, put.m_ErrorText.c_str());
    char line[32];
    std::snprintf(line, sizeof line, "Error Code %d\n", put.m_Error);
    AppMessageBox(line, kProgramTitle);
  }
  if (put.m_Error == 0 || put.m_Error == platform::kInetErrorExtended) {
    LogFirmwareUpload(facts.m_Mac.Bytes(), put.IsStored(), upload->m_ResultText);
    AppMessageBox(upload->m_ResultText, kProgramTitle);
  } else {
    LogFirmwareUpload(facts.m_Mac.Bytes(), false, put.m_ErrorText);
    TransferHost().ReportError(kErrorFtpStoreFailed, std::string(), put.m_Error, dialog);
  }
  return false;
}

int TftpPutToUnit(CAccessPoint& unit, IFirmwareOpHost& host) {
  // The modal run turns the event loop, where Clear All or an import may free the record.
  const CUnitRef ref(&unit);
  CUpdTrainDlg dialog(unit, host.MainWindow());
  dialog.m_FirmwarePath = RememberedPaths().m_ConfigFirmware;
  while (ref.Get() != nullptr) {
    dialog.OnInitDialog();
    if (host.RunModal(dialog) != QDialog::Accepted || ref.Get() == nullptr) break;
    CWaitCursor wait;
    if (dialog.m_FirmwarePath.empty()) {
      ReportNoImage(host.MainWindow());
      continue;
    }
    // A file the TFTP client could not send goes nowhere: the dialog comes back before anything
    // starts. A train unit's image is not judged by the FTP firmware header.
    if (const std::string problem = TrainImageProblem(dialog.m_FirmwarePath); !problem.empty()) {
      AppMessageBox(problem, kProgramTitle);
      continue;
    }
    RememberedPaths().m_ConfigFirmware = dialog.m_FirmwarePath;
    const ETftpStart started = StartTftpPut(unit, dialog.m_FirmwarePath, dialog.m_RemoteName, &dialog);
    // Another transfer holds the unit: the refusal was shown, and the dialog comes back as the FTP
    // update's does.
    if (started == ETftpStart::kHeld) continue;
    if (started == ETftpStart::kStarted) AppMessageBox(LoadResString(kStrTftpRunning), "WARNING", EBoxIcon::kWarning);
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
  // Every modal run below turns the event loop, where Clear All or an import may free the record:
  // the unit is looked up again after each.
  const CUnitRef ref(units.front());
  if (units.front()->IsTrain()) TftpPutToUnit(*units.front(), host);
  CAccessPoint* unit = ref.Get();
  if (unit == nullptr) return 1;

  CUpdfwDlg dialog(*unit, host.MainWindow());
  dialog.m_FirmwarePath = RememberedPaths().m_FtpFirmware;
  for (bool again = true; again;) {
    if ((unit = ref.Get()) == nullptr) return 1;
    dialog.OnInitDialog();
    if (host.RunModal(dialog) != QDialog::Accepted) break;
    if ((unit = ref.Get()) == nullptr) return 1;
    // No image, or a file that is no firmware image, is refused before the status window opens
    // and before any connection; the dialog comes back.
    if (dialog.m_FirmwarePath.empty()) {
      ReportNoImage(&dialog);
      continue;
    }
    if (const std::string problem = FirmwareImageProblem(dialog.m_FirmwarePath); !problem.empty()) {
      AppMessageBox(problem, kProgramTitle);
      continue;
    }
    CWaitCursor wait;
    host.OpenStatusDialog(*unit);
    RememberedPaths().m_FtpFirmware = dialog.m_FirmwarePath;
    again = unit->GetIp() != CIpAddr() &&
            host.UploadFirmware(&dialog, *unit, dialog.m_FirmwarePath, dialog.m_Password);
    host.CloseStatusDialog();
  }
  if ((unit = ref.Get()) != nullptr) host.RequestInfo(*unit);
  return 1;
}
