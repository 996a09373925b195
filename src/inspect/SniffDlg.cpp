// The packet sniffing control dialog.
#include "inspect/SniffDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "inspect/DeviceDlg.h"
#include "inspect/SniffChannels.h"
#include "inspect/ToolGrid.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/SniffState.h"
#include "model/TableText.h"
#include "model/UnitSender.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "protocol/MsgCatalogue.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

namespace {

constexpr const char* kPickerTitle = "Device List";
constexpr const char* kPickerPrompt = "Double click a device to select its MAC address.";
constexpr const char* kNoCounter = " - ";

SniffSendFn& Sender() {
  static SniffSendFn sender;
  return sender;
}

CLumoraDoc* AppDocument() {
  CApp* app = CApp::Instance();
  return app != nullptr ? app->Document() : nullptr;
}

}  // namespace

void SetSniffSender(SniffSendFn fn) { Sender() = std::move(fn); }

CSniffDlg::CSniffDlg(const std::vector<CAccessPoint*>& units, QWidget* parent) : CBaseDlg(units, parent) {
  m_pDlgInfo = DlgInfoTable[kOpSniffing];
  m_pUnitName = new QLabel(this);
  m_pUnitName->setTextFormat(Qt::PlainText);
  m_pTarget = new QLineEdit(this);
  m_pDeviceList = new QPushButton("...", this);
  m_pBandwidth = new QComboBox(this);
  m_pChannel = new QComboBox(this);
  m_pRadio1 = new QRadioButton("Target traffic only", this);
  m_pRadio2 = new QRadioButton("All traffic on the channel", this);
  m_pControl = new QCheckBox("Include control frames", this);
  m_pMainButton = new QPushButton(this);
  m_pCounter1 = new QLabel(kNoCounter, this);
  m_pCounter2 = new QLabel(kNoCounter, this);
  m_pProblem = new QLabel(this);
  m_pProblem->setTextFormat(Qt::PlainText);
  m_pProblem->setWordWrap(true);
  m_pProblem->setStyleSheet("QLabel { color: rgb(200, 10, 10); }");
  m_pProblem->hide();
  m_pOk = new QPushButton("OK", this);
  SetCtrlId(m_pUnitName, kIdUnitName);
  SetCtrlId(m_pTarget, kIdTarget);
  SetCtrlId(m_pDeviceList, kIdDeviceList);
  SetCtrlId(m_pBandwidth, kIdBandwidth);
  SetCtrlId(m_pChannel, kIdChannel);
  SetCtrlId(m_pRadio1, kIdRadio1);
  SetCtrlId(m_pRadio2, kIdRadio2);
  SetCtrlId(m_pControl, kIdControl);
  SetCtrlId(m_pMainButton, kIdMainButton);
  SetCtrlId(m_pCounter1, kIdCounter1);
  SetCtrlId(m_pCounter2, kIdCounter2);

  CToolGrid grid(this);
  grid.AddRow("Unit:", m_pUnitName);
  grid.AddRow("Target MAC:", m_pTarget, m_pDeviceList);
  grid.AddRow("Bandwidth:", m_pBandwidth);
  grid.AddRow("Channel:", m_pChannel);
  grid.AddRow(nullptr, m_pRadio1);
  grid.AddRow(nullptr, m_pRadio2);
  grid.AddRow(nullptr, m_pControl);
  grid.AddRow("Packets seen:", m_pCounter1);
  grid.AddRow("Packets captured:", m_pCounter2);
  grid.AddFullRow(m_pProblem);
  grid.AddButtons(m_pMainButton, m_pOk);

  connect(m_pMainButton, &QPushButton::clicked, this, &CSniffDlg::OnMainButton);
  connect(m_pDeviceList, &QPushButton::clicked, this, &CSniffDlg::OnDeviceList);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
}

CSniffDlg::~CSniffDlg() { WindowGone(); }

bool CSniffDlg::RequestData() {
  const bool any = CBaseDlg::RequestData();
  if (!any) return false;
  // This computer has no sniffer to ask.
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Units[i] != nullptr && m_Units[i]->IsLocalInterface()) m_Pending[i] = 0;
  }
  return std::any_of(m_Pending.begin(), m_Pending.end(), [](uint32_t flag) { return flag != 0; });
}

bool CSniffDlg::Send(uint8_t mode) { return m_pFirstUnit != nullptr && SendSniffMode(*m_pFirstUnit, mode); }

void CSniffDlg::CloseSniffer() {
  if (m_pFirstUnit == nullptr) return;
  const uint8_t state = m_pFirstUnit->GetSniffState().View().m_State;
  // A start the unit has not answered yet may have started its sniffer all the same: it is closed
  // as a running one is, so that it does not go on capturing for a window that is gone.
  if (m_bStartAwaited || state == kSniffRunning || state == kSniffSuspended) Send(kSniffClose);
  m_bStartAwaited = false;
}

void CSniffDlg::OnUnitsRemoved() {
  // The unit's sniffer is not left running for a dialog that is about to go.
  CloseSniffer();
  CBaseDlg::OnUnitsRemoved();
}

void CSniffDlg::ShowProblem(const std::string& text) {
  m_pProblem->setText(QString::fromStdString(text));
  m_pProblem->setVisible(!text.empty());
}

void CSniffDlg::CheckStart(const SniffView& view) {
  // Another of the unit's messages may come before the answer to the start: the buffer then still
  // holds the request, whose state byte is that of the answer before it.
  if (!m_bStartAwaited || !view.m_Replied) return;
  if (view.m_Status != 0) {
    m_bStartAwaited = false;
    KillDlgTimer(kBaseTimerId);
    char text[256];
    std::snprintf(text, sizeof text, "The unit refused to start sniffing on %s (status %u: %s).",
                  m_StartedSettings.c_str(), static_cast<unsigned>(view.m_Status), StatusName(view.m_Status));
    ShowProblem(text);
    return;
  }
  if (view.m_State == kSniffRunning || view.m_State == kSniffSuspended) {
    m_bStartAwaited = false;
    ShowProblem(std::string());
    return;
  }
  // Still idle: the answer to the start itself, or to a status query sent after it (an answer to
  // a query sent before the start may still have been on its way).
  const bool startAnswered = view.m_Mode == kSniffStart || (view.m_Mode == kSniffStatus && m_StatusSentSinceStart > 0);
  if (!startAnswered) return;
  m_bStartAwaited = false;
  KillDlgTimer(kBaseTimerId);
  ShowProblem("The unit did not start sniffing on " + m_StartedSettings +
              ": its radio cannot use this channel or bandwidth. Choose another and start again.");
}

bool SendSniffMode(CAccessPoint& unit, uint8_t mode) {
  bool sent = false;
  if (const SniffSendFn& sender = Sender()) {
    sent = sender(unit, mode);
  } else if (const IUiHost* host = UiHost(); host != nullptr && host->NetworkManager() != nullptr) {
    sent = CUnitSender(*host->NetworkManager()).SendSniffRequest(unit, mode);
  }
  if (!sent) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "Sniff request %u to %s could not be sent.\n", mode,
               unit.GetDisplayName().c_str());
  }
  return sent;
}

bool CSniffDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog() || m_pFirstUnit == nullptr) return false;
  Send(kSniffStatus);
  setWindowTitle(kTitle);
  m_pUnitName->setText(QString::fromStdString(m_pFirstUnit->GetName()));
  const CHostIntf* first = m_pFirstUnit->GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter != nullptr) m_pTarget->setText(QString::fromStdString(FormatMac(adapter->GetMac().Bytes())));

  const SniffChoices choices = OfferedSniffChoices(m_pFirstUnit->GetRadioCaps(), m_pFirstUnit->m_channel);
  m_BandwidthRows = choices.m_Bandwidths;
  m_ChannelRows = choices.m_Channels;
  m_pBandwidth->clear();
  m_pChannel->clear();
  RefreshButtons();
  if (m_BandwidthRows.empty()) {
    AppMessageBox(kNoBandwidth, kProgramTitle);
    return true;
  }
  for (int row : m_BandwidthRows) m_pBandwidth->addItem(kSniffBandwidths[static_cast<size_t>(row)].m_Name);
  m_pBandwidth->setCurrentIndex(0);
  if (m_ChannelRows.empty()) {
    AppMessageBox(kNoChannel, kProgramTitle);
    return true;
  }
  for (int row : m_ChannelRows) {
    m_pChannel->addItem(QString::fromStdString(SniffChannelText(kSniffChannels[static_cast<size_t>(row)])));
  }
  m_pChannel->setCurrentIndex(choices.m_SelectedChannel);
  m_pRadio2->setChecked(true);
  return true;
}

void CSniffDlg::OnTimerEvent(int timerId) {
  if (timerId == kBaseTimerId) {
    if (m_bStartAwaited && m_StatusSentSinceStart >= kStartAnswerQueries) {
      // The unit answered neither the start nor the queries after it: it is not waited for any
      // longer, so another start can be tried.
      m_bStartAwaited = false;
      KillDlgTimer(kBaseTimerId);
      ShowProblem("The unit did not answer the request to start sniffing on " + m_StartedSettings +
                  ". Start again when it can be reached.");
      RefreshButtons();
      return;
    }
    if (Send(kSniffStatus) && m_bStartAwaited) ++m_StatusSentSinceStart;
    return;
  }
  CBaseDlg::OnTimerEvent(timerId);
}

void CSniffDlg::OnNotify(CAccessPoint* unit) {
  if (unit == nullptr || unit != m_pFirstUnit) return;
  const SniffView view = unit->GetSniffState().View();
  CheckStart(view);
  if (view.m_Mode == kSniffStatus) {
    if (view.m_State != kSniffIdle) {
      m_pCounter1->setText(QString::number(static_cast<int32_t>(view.m_Counter1)));
      m_pCounter2->setText(QString::number(static_cast<int32_t>(view.m_Counter2)));
    } else {
      m_pCounter1->setText(kNoCounter);
      m_pCounter2->setText(kNoCounter);
    }
    if (!m_bSettingsTaken) {
      m_bSettingsTaken = true;
      const int mhz = ChannelCodeMHz(view.m_ChannelCode);
      const int code = ChannelCodeBandwidth(view.m_ChannelCode);
      for (size_t i = 0; i < m_ChannelRows.size(); ++i) {
        if (kSniffChannels[static_cast<size_t>(m_ChannelRows[i])].m_MHz == mhz) {
          m_pChannel->setCurrentIndex(static_cast<int>(i));
        }
      }
      bool offered = false;
      for (size_t i = 0; i < m_BandwidthRows.size(); ++i) {
        if (kSniffBandwidths[static_cast<size_t>(m_BandwidthRows[i])].m_Code == code) {
          m_pBandwidth->setCurrentIndex(static_cast<int>(i));
          offered = true;
        }
      }
      if (!offered) {
        LOG_PRINTF(LogFlags(kLogError, kAreaGui), "%s\n", kUnsupportedBandwidth);
        ShowProblem(kUnsupportedBandwidth);
      }
      (view.m_Capture != 0 ? m_pRadio2 : m_pRadio1)->setChecked(true);
    }
  }
  RefreshButtons();
}

void CSniffDlg::OnMainButton() {
  if (m_pFirstUnit == nullptr) return;
  const SniffView view = m_pFirstUnit->GetSniffState().View();
  switch (view.m_State) {
    case kSniffIdle: {
      // A start already sent is answered first: a second one would go out with whatever the
      // settings show now, and the answer could not tell the two apart.
      if (m_bStartAwaited) break;
      const int bandwidth = m_pBandwidth->currentIndex();
      const int channel = m_pChannel->currentIndex();
      if (bandwidth < 0 || channel < 0) break;  // the unit offers nothing to sniff on
      uint8_t bytes[CMacAddr::kSize] = {};
      const std::string typed = m_pTarget->text().toStdString();
      ParseHex6(typed, bytes);
      const CMacAddr target(bytes);
      // A text read only in part (a field of three digits, a stray character, too few or too many
      // fields) still gives a MAC, which is used; the log says what it was read as.
      if (!IsWholeHexFields(typed, CMacAddr::kSize)) {
        LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "Sniff target \"%s\" of %s read as %s.\n", typed.c_str(),
                   m_pFirstUnit->GetDisplayName().c_str(), FormatMac(bytes).c_str());
      }
      CLumoraDoc* doc = AppDocument();
      if (doc == nullptr || doc->FindHostIntf(target, false) == nullptr) {
        char question[160];
        std::snprintf(question, sizeof question, kUnknownTarget, FormatMacDotted(bytes).c_str());
        if (!AppAskOkCancel(question, kProgramTitle)) break;
      }
      const SniffBandwidth& width = kSniffBandwidths[static_cast<size_t>(m_BandwidthRows[static_cast<size_t>(bandwidth)])];
      const SniffChannel& centre = kSniffChannels[static_cast<size_t>(m_ChannelRows[static_cast<size_t>(channel)])];
      m_pFirstUnit->GetSniffState().SetStartSettings(target, ChannelCode(width.m_Code, centre.m_MHz),
                                                     m_pRadio2->isChecked() ? 1 : 0);
      m_StartedSettings = SniffChannelText(centre) + ", " + width.m_Name;
      ShowProblem(std::string());
      if (Send(kSniffStart)) {
        m_bStartAwaited = true;
        m_StatusSentSinceStart = 0;
      }
      StartDlgTimer(kBaseTimerId, kStatusPeriodMs);
      break;
    }
    case kSniffRunning:
      Send(kSniffStop);
      KillDlgTimer(kBaseTimerId);
      break;
    case kSniffSuspended:
      Send(kSniffResume);
      StartDlgTimer(kBaseTimerId, kStatusPeriodMs);
      break;
    default:
      break;
  }
  RefreshButtons();
}

void CSniffDlg::OnDeviceList() {
  CDeviceDlg picker(this);
  picker.SetTitle(kPickerTitle);
  picker.SetPrompt(kPickerPrompt);
  // Hosts with an address that are not radios: the PCs and other devices a radio carries.
  picker.SetFilter([](const CHostIntf& intf) {
    return !(intf.GetIp() == CIpAddr()) && !CHost::IsRadio(intf.GetAccessPoint());
  });
  if (picker.DoModal() != QDialog::Accepted) return;
  // OK without a chosen row leaves the target as it was.
  if (const std::optional<CMacAddr>& chosen = picker.GetChosenMac()) {
    m_pTarget->setText(QString::fromStdString(FormatMac(chosen->Bytes())));
  }
}

void CSniffDlg::RefreshButtons() {
  if (m_pFirstUnit == nullptr) return;
  const SniffView view = m_pFirstUnit->GetSniffState().View();
  SniffButtons buttons = SniffButtonsFor(view.m_State, view.m_Options);
  // While a start waits for the unit's answer, the settings it carries stay as they were sent.
  if (m_bStartAwaited) buttons.m_Settings = buttons.m_Control = buttons.m_Radio1 = buttons.m_Radio2 = false;
  m_pMainButton->setText(buttons.m_MainText);
  m_pMainButton->setEnabled(!m_bStartAwaited);
  m_pOk->setEnabled(buttons.m_Ok);
  m_pControl->setEnabled(buttons.m_Control);
  m_pRadio1->setEnabled(buttons.m_Radio1);
  m_pRadio2->setEnabled(buttons.m_Radio2);
  for (QWidget* setting : {static_cast<QWidget*>(m_pTarget), static_cast<QWidget*>(m_pDeviceList),
                           static_cast<QWidget*>(m_pBandwidth), static_cast<QWidget*>(m_pChannel)}) {
    setting->setEnabled(buttons.m_Settings);
  }
}

void CSniffDlg::OnDestroy() {
  KillDlgTimer(kBaseTimerId);
  // The unit's sniffer is not left running for a dialog that is gone (a unit whose record went
  // was told when the removal was announced).
  CloseSniffer();
  CBaseDlg::OnDestroy();
}
