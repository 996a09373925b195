// The device-management dialog's modes: monitoring and commissioning, the main frame's indicator,
// the scheduled time, the LED notifications, the Tx power limit and the country's channels.
#include "commissioning/ConfigMgmt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "app/MainFrame.h"
#include "commissioning/ConfigMgmtParts.h"
#include "model/CountryChannelTable.h"
#include "model/LumoraDoc.h"
#include "platform/LocalTime.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace config_mgmt;

void CConfigMgmt::OnMonitorMode(int mode) {
  ReadControls();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if ((mode == 2 || mode == kModeScheduled) && m.password.empty()) {
    AppMessageBox(" The Admin Password must be filled in to enable this mode", kTitle);
    mode = 1;
  }
  m.operatingMode = mode;
  if (mode == 1) m_Mgmt.ResetFailures(kMgmtMatchMonitor);
  if (mode == kModeScheduled) {
    StoreSchedule(CDeviceMgmt::AdvanceSchedule(m_ScheduledTime, Now()));
    ShowSchedule();
  }
  UpdateModeControls();
}

void CConfigMgmt::OnCommissionMode(int mode) {
  ReadControls();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if (mode == 2 && m.commPassword.empty()) {
    AppMessageBox(" The Commissioning Password must be filled in to enable this mode", kTitle);
    mode = 1;
  }
  m.commOperatingMode = mode;
  if (mode == 1) m_Mgmt.ResetFailures(kMgmtMatchCommission);
  UpdateModeControls();
}

void CConfigMgmt::CheckOnly(QButtonGroup* group, QAbstractButton* checked) {
  // An exclusive group keeps one button checked: with the mode off, none may be.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(button == checked);
  group->setExclusive(true);
}

void CConfigMgmt::EnableMonitorControls() {
  const int mon = m_Mgmt.Options().operatingMode;
  for (QRadioButton* r : {m_pMonManual, m_pMonAuto, m_pMonScheduled}) r->setEnabled(mon != 0);
  m_pReadBack->setEnabled(mon == 1);
  m_pPassword->setEnabled(mon == 0 || mon == 1);
  EnableUpdateButton();
  // The controls a running batch holds stay held until it ends, whatever mode is chosen meanwhile.
  if (m_Mgmt.IsUpdateRunning()) SetUpdateControlsEnabled(false);
}

void CConfigMgmt::UpdateModeControls() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const int mon = m.operatingMode;
  QRadioButton* const monRadios[] = {nullptr, m_pMonManual, m_pMonAuto, m_pMonScheduled};
  CheckOnly(m_pMonGroup, mon >= 0 && mon <= kModeScheduled ? monRadios[mon] : nullptr);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pDate, m_pTime, m_pSetSchedule}) {
    w->setEnabled(mon == kModeScheduled);
  }
  const int comm = m.commOperatingMode;
  m_pCommManual->setEnabled(comm != 0);
  m_pCommAuto->setEnabled(comm != 0);
  CheckOnly(m_pCommGroup, comm == 1 ? m_pCommManual : comm == 2 ? m_pCommAuto : nullptr);
  m_pCommPassword->setEnabled(comm != 2);
  CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  flags.mgmtMonitorMode = mon == 2;
  flags.mgmtCommissioningMode = comm == 2;
  m_pDoc->SetCommissioningFlags(flags);
  // A mode chosen while a batch runs leaves it running: its Cancel stays, Update waits for its end.
  EnableMonitorControls();
  m_pLed->setEnabled(mon != 0 || comm != 0);
  UpdateIndicator();
}

void CConfigMgmt::UpdateIndicator() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const bool differ = m_Mgmt.MonitorRowsDiffer() || m_Mgmt.CommissionRowsDiffer();
  bool close = false;
  if (m_PlanErrors) {
    m_Indicator = kIndicatorPlanErrors;
    m_pPlanError->show();
  } else {
    m_pPlanError->hide();
    if (m.operatingMode == 2 || m.operatingMode == 3 || m.commOperatingMode == 2) {
      m_Indicator = differ ? kIndicatorDiffers : kIndicatorInLine;
    } else if (m.operatingMode != 1 && m.commOperatingMode != 1) {
      m_Indicator = kIndicatorOff;
      close = true;
    } else {
      m_Indicator = differ ? kIndicatorDiffers : kIndicatorOff;
    }
  }
  m_pCloseHide->setText(close ? "Close" : "Hide");
  if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
}

void CConfigMgmt::ShowSchedule() {
  // A time never set (0, the year 1601) shows now rather than a date the pickers cannot show.
  const std::time_t at = m_ScheduledTime > 0 ? CDeviceMgmt::FromFileTime(m_ScheduledTime) : Now();
  // The local fields come from the platform's conversion, which reads the time zone under the one
  // lock that orders every such read of the program (Qt's own would read it outside).
  std::tm local{};
  if (!platform::LocalTimeOf(at, local)) return;
  // Showing the stored time is no choice of the user's.
  const QSignalBlocker quietDate(m_pDate);
  const QSignalBlocker quietTime(m_pTime);
  m_pDate->setDate(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  m_pTime->setTime(QTime(local.tm_hour, local.tm_min, local.tm_sec));
}

void CConfigMgmt::StoreSchedule(int64_t fileTime) {
  m_ScheduledTime = fileTime;
  m_pOptions->m_MgmtSchedTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
  m_pOptions->m_MgmtSchedTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
}

void CConfigMgmt::ReadScheduleControls() {
  const QDate date = m_pDate->date();
  const QTime time = m_pTime->time();
  std::tm fields{};
  fields.tm_year = date.year() - 1900;
  fields.tm_mon = date.month() - 1;
  fields.tm_mday = date.day();
  fields.tm_hour = time.hour();
  fields.tm_min = time.minute();
  fields.tm_sec = time.second();
  fields.tm_isdst = -1;  // as the zone has it on that day
  const int64_t fileTime = CDeviceMgmt::ToFileTime(platform::LocalFieldsToTime(fields));
  bool past = false;
  StoreSchedule(CDeviceMgmt::CheckScheduleChoice(fileTime, Now(), past));
  const std::string text = CDeviceMgmt::FormatSchedule(fileTime);
  if (past) {
    // The corrected time is in the pickers before the message shows.
    ShowSchedule();
    AppMessageBox("Error, time set to the past!! - " + text, kTitle);
  } else {
    WriteLog("Changed Scheduled Date-Time : " + text, true);
  }
}

void CConfigMgmt::OnLedNotifications(bool on) {
  m_Mgmt.Options().ledNotifications = on ? 1 : 0;
  SendLedBytes(on);
}

void CConfigMgmt::OnTxPowerChanged(int value) {
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.txPower = value;
  m.txPowerEnabled = value != kNoTxPower ? 1 : 0;
  ClearList();
  if (m_View == CDeviceMgmt::kViewPlan) {
    ShowPlanRecords();
  } else {
    RefreshList(true, true);
  }
}

bool CConfigMgmt::ShowCountryChannels(bool report) {
  std::string text;
  const auto& rows = m_Mgmt.Rows();
  if (!rows.empty()) {
    text = CCountryChannelTable::BuiltIn().FormatCountryChannels(rows.front()->CountryCode);
    if (text.empty()) text = CCountryChannelTable::BuiltIn().FormatCountryChannels(rows.back()->CountryCode);
  }
  if (text.empty()) {
    if (report) {
      const char* line = "Was not able to retrieve the Channel List for the Country! Please check your units.";
      WriteLog(line, true);
      AppMessageBox(line, kTitle);
    }
    return false;
  }
  WriteLog("\n", false);
  WriteLog("\nChannels allowed per Country Code - ", false);
  WriteLog(text, false);
  WriteLog("\n", false);
  m_ChannelsShown = true;
  return true;
}
