// The device-management dialog's plan commands: choosing, loading and clearing the management
// plan, and saving the units as one; the LED notifications that follow what the plan says of them.
#include "commissioning/ConfigMgmt.h"

#include <QLabel>
#include <QLineEdit>

#include <filesystem>

#include "app/MainFrame.h"
#include "commissioning/ConfigMgmtParts.h"
#include "commissioning/PlanText.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace config_mgmt;
using plan_text::JoinRowMessages;

namespace {

namespace fs = std::filesystem;

// Control bytes of the LED notifications.
constexpr uint8_t kLedUncommissioned = 0x38;
constexpr uint8_t kLedNoRecord = 0xB8;
constexpr uint8_t kLedNormal = 0x08;

}  // namespace

void CConfigMgmt::SetPlanPath(const std::string& path) { m_pPlanPath->setText(Q(path)); }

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

std::string CConfigMgmt::CheckPlanRows() {
  m_pDoc->ValidateMgmtRecords();
  std::vector<std::string> faults;
  int number = 0;
  for (const MgmtPlanRecordPtr& record : m_pDoc->GetMgmtPlan().Records()) {
    ++number;
    if (record->resultCode != 0) faults.push_back(Printf("Row %d: ", number) + record->resultText);
  }
  // Every faulty row is named in the log; the message box shows the first of them.
  for (const std::string& fault : faults) WriteLog("CSV file row validation error - " + fault, true);
  std::string text = JoinRowMessages(faults);
  const PlanLoadStop stop = m_pDoc->GetMgmtPlan().GetLoadStop();
  if (stop.Stopped()) {
    WriteLog(stop.Describe(), true);
    text += (text.empty() ? "" : "\n") + stop.Describe();
  }
  m_PlanErrors = !faults.empty() || stop.Stopped();
  return text;
}

bool CConfigMgmt::ConfirmWhileBusy(const std::string& command) {
  if (!m_Mgmt.IsBusy()) return true;
  const int running = m_Mgmt.RunningUpdates();
  const std::string what = running > 0 ? Printf("Updates are still running on (%d) units", running)
                                       : std::string("Transfers to units are still queued or running");
  return AppAskYesNo(what + "; they finish with the plan rows they started with.\n" + command + " now?", "Warning");
}

void CConfigMgmt::TakeBackStoredPlan() {
  std::string message;
  if (m_pDoc->LoadStoredMgmtCsv(std::string(), message) != 0) {
    m_pDoc->GetMgmtPlan().Clear();
    m_pDoc->SetMgmtPlanChanged(true);
  }
  m_pDoc->ValidateMgmtRecords();
}

void CConfigMgmt::LoadPlan() {
  ReadControls();
  const std::string typed = m_pPlanPath->text().toStdString();
  const std::string path = typed.empty() ? m_PlanPath : typed;
  if (path.empty()) {
    WriteLog("CSV file must be specified!", true);
    AppMessageBox("The CSV file must be specified! Please reload", kTitle);
    return;
  }
  if (!ConfirmWhileBusy("Load the CSV file")) return;
  int64_t fileTime = 0;
  GetFileWriteTime(path, fileTime);
  std::string message;
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m_pDoc->LoadMgmtCsv(path, std::string(), message) != 0) {
    // The plan table and its stored copy stay as they were; nothing automatic runs on from a plan
    // the technician meant to replace.
    WriteLog(message, true);
    AppMessageBox(message + "\n please check and reload!", "Fail to load CSV file!");
    LoadFailed();
    return;
  }
  std::string storeError;
  if (m_pDoc->StoreMgmtCsv(path, &storeError) != 0) {
    // A plan that is not stored would be replaced by the old stored one at the next start: it is
    // not taken into use, and the table goes back to the stored plan.
    const std::string text = "Unable to store the CSV file as " + m_pDoc->GetStoredMgmtPath() + " (" + storeError +
                             ")! The CSV file was not loaded.";
    WriteLog(text, true);
    TakeBackStoredPlan();
    AppMessageBox(text, "Fail to load CSV file!");
    LoadFailed();
    return;
  }
  const std::string problems = CheckPlanRows();
  if (m_PlanErrors) {
    // Records with errors stay in the plan and never match; a plan cut short keeps its rows read.
    m_Indicator = kIndicatorPlanErrors;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
    const char* text = m_pDoc->GetMgmtPlan().GetLoadStop().Stopped()
                           ? "The CSV file specified was not read to its end, please check and reload\n"
                           : "The CSV file specified has errors, please check and reload\n";
    AppMessageBox(text + problems, kTitle);
  }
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
  WriteLog(message, true);
  WriteLog("File's Last Modified Time (" + FormatFileTimeLocal(fileTime) + ")", true);
  SetView(m_View);
  // The technician's LED choice holds for the new plan.
  if (LedActive()) SendLedBytes(true);
  UpdateModeControls();
}

void CConfigMgmt::StopPlanModes() {
  m_PlanPath.clear();
  m_pPlanPath->clear();
  m_pPlanName->clear();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.operatingMode = 0;
  m.commOperatingMode = 0;
}

void CConfigMgmt::LoadFailed() {
  StopPlanModes();
  // Kept at once: a program ended now starts again with the modes off.
  SaveOptions();
  SetView(m_View);
  UpdateModeControls();
}

void CConfigMgmt::ClearPlan() {
  if (!ConfirmWhileBusy("Clear the CSV file")) return;
  StopPlanModes();
  std::string error;
  const bool deleted = m_pDoc->DeleteStoredMgmtCsv(&error) == 0;
  if (deleted) {
    m_pOptions->m_MgmtCsvTimeLow = 0;
    m_pOptions->m_MgmtCsvTimeHigh = 0;
    m_PlanErrors = false;
  }
  SaveOptions();
  if (deleted) {
    WriteLog("CSV file Cleared, Operating mode Disabled!", true);
  } else {
    // The plan table and its stored copy stay (the stored plan comes back at the next start, in
    // manual mode); nothing automatic runs meanwhile.
    const std::string text = "Unable to delete the stored CSV file " + m_pDoc->GetStoredMgmtPath() + " (" + error +
                             ")! Operating mode Disabled.";
    WriteLog(text, true);
    AppMessageBox(text, kTitle);
  }
  // Without a plan no LED tells anything: the units' LEDs go back to normal. The technician's
  // choice stays for the next plan.
  for (const auto& row : m_Mgmt.Rows()) {
    CAccessPoint* unit = row->unit.Get();
    if (unit != nullptr && (row->Uncommissioned != 0 || row->NoMonitorRecord != 0)) SendControlByte(*unit, kLedNormal);
  }
  SetView(m_View);
  UpdateModeControls();
}

void CConfigMgmt::SaveUnitsAsPlan(const std::string& path) {
  const int records = m_pDoc->SaveDevicesAsMgmtCsv(path);
  if (records > 0) {
    WriteLog("Current AP settings saved to CSV file - " + path, true);
    WriteLog(Printf("   Records Saved - %d", records), true);
  } else if (records < 0) {
    // The message box said why; an old file of the name is whole as it was.
    WriteLog("Current AP settings could not be saved to CSV file - " + path, true);
  }
}
