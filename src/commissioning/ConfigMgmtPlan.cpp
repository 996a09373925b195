// The device-management dialog's plan commands: choosing, loading and clearing the management
// plan, and saving the units as one; the LED notifications that follow what the plan says of them.
#include "commissioning/ConfigMgmt.h"

#include <QLabel>
#include <QLineEdit>

#include <filesystem>

#include "app/MainFrame.h"
#include "commissioning/ConfigMgmtParts.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace config_mgmt;

namespace {

namespace fs = std::filesystem;

// Control bytes of the LED notifications.
constexpr uint8_t kLedUncommissioned = 0x38;
constexpr uint8_t kLedNoRecord = 0xB8;
constexpr uint8_t kLedNormal = 0x08;

}  // namespace

void CConfigMgmt::SetPlanPath(const std::string& path) {
  m_PlanPath = path;
  m_pPlanPath->setText(Q(path));
}

void CConfigMgmt::SendLedBytes(bool on) {
  for (const auto& row : m_Mgmt.Rows()) {
    CAccessPoint* unit = row->unit.Get();
    if (unit == nullptr) continue;
    if (on) {
      if (row->Uncommissioned != 0) {
        SendControlByte(*unit, kLedUncommissioned);
      } else if (row->NoMonitorRecord != 0) {
        SendControlByte(*unit, kLedNoRecord);
      }
    } else if (row->Uncommissioned != 0 || row->NoMonitorRecord != 0) {
      SendControlByte(*unit, kLedNormal);
    }
  }
}

void CConfigMgmt::LoadPlan() {
  ReadControls();
  m_PlanErrors = false;
  const std::string path = m_pPlanPath->text().toStdString().empty() ? m_PlanPath : m_pPlanPath->text().toStdString();
  if (path.empty()) {
    WriteLog("CSV file must be specified!", true);
    AppMessageBox("The CSV file must be specified! Please reload", kTitle);
    return;
  }
  int64_t fileTime = 0;
  GetFileWriteTime(path, fileTime);
  std::string message;
  bool failed = false;
  if (m_pDoc->LoadMgmtCsv(path, std::string(), message) != 0) {
    WriteLog(message, true);
    AppMessageBox(message + "\n please check and reload!", "Fail to load CSV file!");
    failed = true;
  }
  const int failedRow = m_pDoc->ValidateMgmtRecords();
  if (failedRow != 0) {
    m_PlanErrors = true;
    m_Indicator = kIndicatorPlanErrors;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
    // Records with errors stay in a plan that was read; a file that could not be read at all is
    // still a failure and never replaces the stored plan.
    WriteLog(Printf("CSV file row validation error (row %d)", failedRow), true);
    AppMessageBox("The CSV file specified has errors, please check and reload", kTitle);
  }
  const PlanLoadStop stop = m_pDoc->GetMgmtPlan().GetLoadStop();
  if (!failed && stop.Stopped()) {
    // The rows before the stop are taken into use, as a plan with faulty rows is; the user learns
    // where the file stopped and how much of it is missing.
    m_PlanErrors = true;
    m_Indicator = kIndicatorPlanErrors;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
    WriteLog(stop.Describe(), true);
    AppMessageBox("The CSV file specified was not read to its end, please check and reload\n" + stop.Describe(),
                  kTitle);
  }
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if (!failed) {
    m_pDoc->StoreMgmtCsv(path);
    if (m.operatingMode == 0) m.operatingMode = 1;
    if (m.commOperatingMode == 0) m.commOperatingMode = 1;
    m_PlanPath = path;
    m_pOptions->m_MgmtCsvConfig = path;
    m_pOptions->m_MgmtCsvTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
    m_pOptions->m_MgmtCsvTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
    m_pOptions->SaveToRegistry();
    WriteLog("CSV file saved to Non Volitile!", true);
    m_pPlanName->setText(Q(fs::path(path).filename().string()));
    m_pPlanPath->clear();
    m.ledNotifications = m_pOptions->m_MgmtLedNotifications;
    WriteLog(message, true);
    WriteLog("File's Last Modified Time (" + FormatFileTimeLocal(fileTime) + ")", true);
  } else {
    m_PlanPath.clear();
    m_pPlanPath->clear();
    m_pPlanName->clear();
    m.operatingMode = 0;
    m.commOperatingMode = 0;
  }
  SetView(m_View);
  if (m.ledNotifications != 0) SendLedBytes(true);
  UpdateModeControls();
}

void CConfigMgmt::ClearPlan() {
  m_PlanPath.clear();
  m_pPlanPath->clear();
  m_pPlanName->clear();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.operatingMode = 0;
  m.commOperatingMode = 0;
  if (m_pDoc->DeleteStoredMgmtCsv() == 0) {
    m_pOptions->m_MgmtCsvConfig.clear();
    m_pOptions->m_MgmtCsvTimeLow = 0;
    m_pOptions->m_MgmtCsvTimeHigh = 0;
    m_pOptions->SaveToRegistry();
    WriteLog("CSV file Cleared, Operating mode Disabled!", true);
  }
  m_pOptions->m_MgmtLedNotifications = m.ledNotifications;
  m.ledNotifications = 0;
  for (const auto& row : m_Mgmt.Rows()) {
    CAccessPoint* unit = row->unit.Get();
    if (unit != nullptr && (row->Uncommissioned != 0 || row->NoMonitorRecord != 0)) SendControlByte(*unit, kLedNormal);
  }
  m_PlanErrors = false;
  SetView(m_View);
  UpdateModeControls();
}

void CConfigMgmt::SaveUnitsAsPlan(const std::string& path) {
  const int records = m_pDoc->SaveDevicesAsMgmtCsv(path);
  if (records > 0) {
    WriteLog("Current AP settings saved to CSV file - " + path, true);
    WriteLog(Printf("   Records Saved - %d", records), true);
  }
}
