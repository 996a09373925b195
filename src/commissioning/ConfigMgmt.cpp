// The device-management dialog: its making and ending, the options it reads and keeps, and the
// messages and timers that carry update requests and transfer results to it.
#include "commissioning/ConfigMgmt.h"

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "app/App.h"
#include "commissioning/ConfigMgmtParts.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/LumoraDoc.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/DlgInfo.h"

using namespace config_mgmt;

namespace {

namespace fs = std::filesystem;

CConfigMgmt* g_Instance = nullptr;

int64_t JoinHalves(int low, int high) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                              static_cast<uint32_t>(low));
}

}  // namespace

CConfigMgmt* MgmtInstance() { return g_Instance; }

CConfigMgmt::CConfigMgmt(const std::vector<CAccessPoint*>& units, CLumoraDoc* doc, CAppOptions* options,
                         QWidget* parent)
    : CBaseDlg(units, parent),
      m_pDoc(doc != nullptr ? doc : CApp::Instance()->Document()),
      m_pOptions(options != nullptr ? options : &CApp::Instance()->Options()),
      m_Mgmt(*m_pDoc, *this) {
  m_pDlgInfo = DlgInfoTable[kOpDeviceManagement];
  setWindowTitle(kTitle);
  const CAppOptions& o = *m_pOptions;
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.password = o.m_MgmtPassword;
  m.commPassword = o.m_MgmtCommPassword;
  m.txPower = o.m_MgmtTxPower;
  // The Tx power limit chosen before is the one shown again, as its value is.
  m.txPowerEnabled = o.m_MgmtTxPowerEnabled != 0 ? 1 : 0;
  m.operatingMode = o.m_MgmtOperatingMode;
  m.commOperatingMode = o.m_MgmtCommOperatingMode;
  m.maxFtp = o.m_MgmtMaxFtp;
  m.ledNotifications = o.m_MgmtLedNotifications;
  m_PlanPath = o.m_MgmtCsvConfig;
  m_OutDir = o.m_MgmtOutDir;
  m_ThreadsMax = o.m_MgmtThreadsMax;
  m_ThreadsMin = o.m_MgmtThreadsMin;
  m_ScheduledTime = JoinHalves(o.m_MgmtSchedTimeLow, o.m_MgmtSchedTimeHigh);
  TellLogFileFailures();
  BuildControls();
}

CConfigMgmt::~CConfigMgmt() {
  if (g_Instance == this) g_Instance = nullptr;
  // A unit record may be gone by now: the window's end touches no unit from here.
  m_InDestructor = true;
  WindowGone();
}

bool CConfigMgmt::RequestData() {
  CBaseDlg::RequestData();
  // Nothing is asked of the units: the dialog reads the document.
  std::fill(m_Pending.begin(), m_Pending.end(), 0);
  return true;
}

// ---- initialisation and options -----------------------------------------------------------------

bool CConfigMgmt::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  // From here the document's announcements find this dialog (a second one made only to find the
  // open one never gets here).
  g_Instance = this;
  CheckLogFolder();
  m_PoolOpen = InitTransferPool(m_ThreadsMax, m_ThreadsMin) != 0;
  DeviceMgmtOptions& m = m_Mgmt.Options();
  std::string message;
  if (m_pDoc->LoadStoredMgmtCsv(std::string(), message) != 0) {
    WriteLog(message, true);
    // No plan is in use, so no plan file is named as the one in use.
    m_PlanPath.clear();
    if (m.operatingMode != 0 || m.commOperatingMode != 0) {
      m.operatingMode = 0;
      m.commOperatingMode = 0;
      AppMessageBox(
          "Device Management Dialog : There was a problem loading the previous CSV file, Please Load file again!",
          kTitle);
    }
  } else {
    const std::string problems = CheckPlanRows();
    if (m_pDoc->GetMgmtPlan().GetLoadStop().Stopped()) {
      // A plan read only in part is a plan with errors: the rows after the stop are missing.
      AppMessageBox("Device Management Dialog : The previous CSV file was not read to its end, Please Check and "
                    "Reload!\n" + problems,
                    kTitle);
    } else if (m_PlanErrors) {
      AppMessageBox(
          "Device Management Dialog : There was a problem validating rows in the previous CSV file, Please Check and "
          "Reload!\n" + problems,
          kTitle);
    } else {
      if (m.operatingMode == 0) m.operatingMode = 1;
      if (m.commOperatingMode == 0) m.commOperatingMode = 1;
    }
  }
  m_View = CDeviceMgmt::kViewDifferences;
  ShowViewRadio();
  SetColumnWidths();
  StartDlgTimer(kRefreshTimerId, kRefreshMs);
  m_Mgmt.RefreshRows(DocumentUnits(), false);
  m_Mgmt.RescanMonitorRows();
  RefreshList(false, true);
  WriteLog("Device Mgmt dialog opened!", true);
  const std::string version = CApp::Instance() != nullptr ? CApp::Instance()->GetVersionText() : std::string();
  WriteLog("ZI_Zuderiz_Version(" + version + ")", true);
  // At start-up no unit may be known yet: the periodic pass tries again without a message box.
  ShowCountryChannels(!m_Mgmt.Rows().empty());
  const size_t records = m_pDoc->GetMgmtPlan().Records().size();
  if (!m_PlanPath.empty() && records > 0) {
    WriteLog(Printf("Previous stored CSV file loaded. (%d) records loaded.", static_cast<int>(records)), true);
    WriteLog("File was from (" + m_PlanPath + ") with a last modified time - " +
                 FormatFileTimeLocal(JoinHalves(m_pOptions->m_MgmtCsvTimeLow, m_pOptions->m_MgmtCsvTimeHigh)),
             true);
  }
  // A scheduled time that has passed leaves scheduled mode: monitoring is manual again.
  if (m.operatingMode == kModeScheduled && CDeviceMgmt::FromFileTime(m_ScheduledTime) < Now()) m.operatingMode = 1;
  ShowSchedule();
  UpdateModeControls();
  m_pPlanName->setText(Q(fs::path(m_PlanPath).filename().string()));
  WriteControls();
  return true;
}

void CConfigMgmt::ReadControls() {
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.password = m_pPassword->text().toStdString();
  m.commPassword = m_pCommPassword->text().toStdString();
  // The plan field names a file to load; the plan in use changes only when one loads.
}

void CConfigMgmt::WriteControls() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m_pPassword->text().toStdString() != m.password) m_pPassword->setText(Q(m.password));
  if (m_pCommPassword->text().toStdString() != m.commPassword) m_pCommPassword->setText(Q(m.commPassword));
  m_pOutDir->setText(Q(m_OutDir));
  m_pLed->setChecked(m.ledNotifications != 0);
  const int index = m_pTxPower->findData(m.txPowerEnabled != 0 ? m.txPower : kNoTxPower);
  if (index >= 0) m_pTxPower->setCurrentIndex(index);
}

void CConfigMgmt::CopyToOptions() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  CAppOptions& o = *m_pOptions;
  o.m_MgmtPassword = m.password;
  o.m_MgmtCommPassword = m.commPassword;
  o.m_MgmtCsvConfig = m_PlanPath;
  o.m_MgmtTxPower = m.txPower;
  o.m_MgmtTxPowerEnabled = m.txPowerEnabled;
  o.m_MgmtOperatingMode = m.operatingMode;
  o.m_MgmtCommOperatingMode = m.commOperatingMode;
  o.m_MgmtOutDir = m_OutDir;
  o.m_MgmtLedNotifications = m.ledNotifications;
}

void CConfigMgmt::ReadStatusLogValues(StatusLogSettings& settings) const {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  settings.mgmtOperatingMode = m.operatingMode;
  settings.mgmtCommissioningMode = m.commOperatingMode;
  settings.mgmtCsvFileInUse = m_PlanPath;
  settings.ledNotification = LedActive();
}

bool CConfigMgmt::LedActive() const {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  return m.ledNotifications != 0 && (m.operatingMode != 0 || m.commOperatingMode != 0);
}

void CConfigMgmt::SaveOptions() {
  ReadControls();
  CopyToOptions();
  m_pOptions->SaveToRegistry();
}

std::string CConfigMgmt::PcName() const {
  const std::vector<CAccessPoint*>& units = GetUnits();
  CAccessPoint* first = m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  if (first == nullptr && !units.empty()) first = units.front();
  return first != nullptr ? first->GetName() : std::string();
}

std::vector<CAccessPoint*> CConfigMgmt::DocumentUnits() const {
  std::vector<CAccessPoint*> units;
  const size_t count = m_pDoc->GetAccessPointCount();
  for (size_t i = 0; i < count; ++i) {
    if (CAccessPoint* unit = m_pDoc->GetAccessPoint(i)) units.push_back(unit);
  }
  return units;
}

// ---- messages, timers, closing ------------------------------------------------------------------------

bool CConfigMgmt::event(QEvent* e) {
  const int type = static_cast<int>(e->type());
  if (IsWindowGone() && (type == kMgmtUpdateRequestEvent || type == kTransferDoneEvent ||
                         type == kTransferFailedEvent || type == kTransferStatusEvent)) {
    // The window has closed (it goes with the next turn of the event loop): what arrives for it now
    // continues no update and writes no log.
    return true;
  }
  switch (type) {
    case kMgmtUpdateRequestEvent: {
      const auto* request = static_cast<CMgmtUpdateRequestEvent*>(e);
      CAccessPoint* unit = request->Unit();
      if (unit != nullptr && m_Mgmt.FindRow(unit) != nullptr) m_Mgmt.RequestUnitUpdate(*unit, request->RaisedAt());
      return true;
    }
    case kTransferDoneEvent:
    case kTransferFailedEvent: {
      auto* result = static_cast<CTransferResultEvent*>(e);
      CAccessPoint* unit = TakeResultUnit(result->Unit());
      if (unit == nullptr) return true;  // its unit left the list meanwhile
      if (e->type() == kTransferDoneEvent) {
        m_Mgmt.OnTransferDone(unit, result->Kind());
      } else {
        m_Mgmt.OnTransferFailed(unit, result->Kind());
      }
      return true;
    }
    case kTransferStatusEvent:
      WriteLog(static_cast<CTransferStatusEvent*>(e)->Text(), false);
      return true;
    default:
      return CBaseDlg::event(e);
  }
}

void CConfigMgmt::OnTimerEvent(int timerId) {
  if (m_Mgmt.OnWaitTimer(timerId)) return;
  if (timerId != kRefreshTimerId) {
    CBaseDlg::OnTimerEvent(timerId);
    return;
  }
  ReadControls();
  RefreshList(false, false);
  if (!m_ChannelsShown) ShowCountryChannels(false);
  const CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (flags.mgmtMonitorMode) {
    UpdateIndicator();
    if (m.operatingMode == 2) m_Mgmt.CopyMonitorFlags();
  }
  if (flags.mgmtCommissioningMode) {
    UpdateIndicator();
    if (m.commOperatingMode == 2) m_Mgmt.CopyCommissionFlags();
  }
  WriteControls();
}

void CConfigMgmt::OnCloseOrHide() {
  SaveOptions();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m.operatingMode != 0 || m.commOperatingMode != 0) {
    hide();
    return;
  }
  // Transfers still queued or running are let finish on the pool's threads, without this window and
  // without waiting for them: their units stay held until each ends.
  KillDlgTimer(kRefreshTimerId);
  DestroyWindow();
}

void CConfigMgmt::CloseForShutdown() {
  SaveOptions();
  if (PendingTransfers(this) != 0) CancelTransfers(this);
  KillDlgTimer(kRefreshTimerId);
  DestroyWindow();
}

void CConfigMgmt::OnUnitsRemoved() {
  m_Mgmt.UnitsRemoved();
  m_InFlight.clear();
  ClearList();
  SetCountersText(0, 0);
  CBaseDlg::OnUnitsRemoved();
  // The window goes now, without the questions of its close: the main window opens a fresh one.
  SaveOptions();
  DestroyWindow();
}

void CConfigMgmt::OnDestroy() {
  CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  flags.mgmtMonitorMode = false;
  flags.mgmtCommissioningMode = false;
  m_pDoc->SetCommissioningFlags(flags);
  // The document no longer finds the dialog once its window is gone.
  if (g_Instance == this) g_Instance = nullptr;
  // Updates still running end here, their units' flags cleared; from the destructor no unit is
  // touched (the records may be gone).
  if (!m_InDestructor) m_Mgmt.EndAllUpdates();
  // What the pool has of ours runs to its end there; from now on it is nobody's, so a window made
  // later at this address neither counts nor cancels it.
  if (m_PoolOpen) CloseTransferPool();
  m_PoolOpen = false;
  DisownTransfers(this);
  m_LogFile.Close();
  CBaseDlg::OnDestroy();
}
