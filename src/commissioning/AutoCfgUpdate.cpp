// The per-unit commissioning dialog.
#include "commissioning/AutoCfgUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "commissioning/AutoCfgSettings.h"
#include "imaging/OverrideKey.h"
#include "imaging/UnitImage.h"
#include "model/AccessPoint.h"
#include "model/CountryChannelTable.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "operations/AddressCheck.h"
#include "operations/ConfigUpdate.h"
#include "operations/FirmwarePaths.h"
#include "operations/IpAssigner.h"
#include "operations/TransferEngine.h"
#include "operations/UnitNameCheck.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

namespace {

constexpr uint8_t kControlLocate = 0xB7;
constexpr uint32_t kLocateMsgType = 21;
constexpr const char* kNoTempIp =
    "We were not able to temporarily assign an IP address for this device. Please close Dialog and check this "
    "before proceeding!!";
constexpr const char* kNoConfigAp =
    "The no config file for an Access Point is specified, Cannot continue, please set a file in the Settings!";
constexpr const char* kNoConfigClient =
    "The no config file for a Repeater/Client is specified, Cannot continue, please set a file in the Settings!";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("ctl%1").arg(id));
  return widget;
}

// A private folder of one transfer, removed with the last holder.
struct CImageFolder {
  explicit CImageFolder(std::string path) : m_Path(std::move(path)) {}
  ~CImageFolder() { RemoveTransferFolder(m_Path); }
  CImageFolder(const CImageFolder&) = delete;
  CImageFolder& operator=(const CImageFolder&) = delete;
  std::string m_Path;
};

// Why the channel field's `text` cannot go to `unit` as its channel override ("" when it can);
// `channel` gets the number, 0 for none. "N/A" (the unit takes no override), an empty field and 0
// send no override; they are refused only where a channel is what is asked for (`required`). A
// channel is judged against the unit's country only when `judged` and the country is in the table:
// one that is not judged goes to the transfer, which leaves out a channel the country does not
// allow and says so.
std::string ChannelProblem(const CAccessPoint& unit, const std::string& text, bool required, bool judged,
                           int& channel) {
  channel = 0;
  if (text == "N/A") return required ? "Channel: this unit does not take a channel override." : std::string();
  const bool digits = !text.empty() && text.size() <= 3 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!text.empty() && !digits) return "Channel: \"" + text + "\" is not a channel number.";
  const int number = text.empty() ? 0 : std::atoi(text.c_str());
  if (number == 0) return required ? "Channel: enter the channel to send (0 or an empty field sends none)." : "";
  if (judged && CCountryChannelTable::BuiltIn().IsCountryKnown(unit.m_countryCode) &&
      !unit.LookupKeyedValue(static_cast<uint32_t>(number))) {
    return "Channel: channel " + std::to_string(number) + " is not allowed in the unit's country (" +
           unit.m_countryCode + ").";
  }
  channel = number;
  return std::string();
}

std::string VersionText(const CAccessPoint& unit) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < unit.m_software.size(); ++i) {
    std::snprintf(part, sizeof part, "%02x", unit.m_software[i]);
    if (i != 0) text += '.';
    text += part;
  }
  return text;
}

}  // namespace

CAutoCfgUpdate::CAutoCfgUpdate(CAccessPoint& unit, std::weak_ptr<CCommissionEngine> engine, CAutoCfgSettings* settings,
                               CAppOptions& options, IAssignDlgEnv& env, QWidget* parent)
    : QDialog(parent), m_unit(&unit), m_engine(std::move(engine)), m_settings(settings), m_options(options), m_env(env) {
  setWindowTitle("Commissioning Progress");
  auto edit = [this](int id, bool readOnly) {
    auto* e = Named(new QLineEdit(this), id);
    e->setReadOnly(readOnly);
    return e;
  };
  m_logView = Named(new QPlainTextEdit(this), kIdLog);
  m_logView->setReadOnly(true);
  m_macEdit = edit(kIdMac, true);
  m_softwareEdit = edit(kIdSoftware, true);
  m_configEdit = edit(kIdConfig, true);
  m_firmwareEdit = edit(kIdFirmware, true);
  m_passwordEdit = edit(kIdPassword, false);
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_nameEdit = edit(kIdName, false);
  m_addressEdit = edit(kIdAddress, false);
  m_channelEdit = edit(kIdChannel, false);
  m_firmwareCheck = Named(new QCheckBox("Send F/W", this), kIdSendFirmware);
  m_dhcpCheck = Named(new QCheckBox("DHCP", this), kIdDhcp);
  m_udCheck = Named(new QCheckBox("UD", this), kIdUd);
  m_suCheck = Named(new QCheckBox("SU", this), kIdSu);
  m_ndCheck = Named(new QCheckBox("ND", this), kIdNd);
  m_bit8000Check = Named(new QCheckBox("Keep", this), kIdBit8000);
  // These show the settings; what is sent follows the option word, so they cannot be changed here.
  for (QCheckBox* shown : {m_firmwareCheck, m_dhcpCheck, m_bit8000Check}) shown->setEnabled(false);
  m_apRadio = Named(new QRadioButton("Access Point", this), kIdAccessPoint);
  m_clientRadio = Named(new QRadioButton("Repeater/Client", this), kIdClient);
  auto* locate = Named(new QPushButton("Locate", this), kIdLocate);
  auto* channelOnly = Named(new QPushButton("Channel only", this), kIdChannelOnly);
  m_channelOnlyButton = channelOnly;
  locate->setAutoDefault(false);
  channelOnly->setAutoDefault(false);
  m_okButton = new QPushButton("OK", this);
  m_okButton->setObjectName("ctlOK");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctlCancel");

  auto* grid = new QGridLayout;
  int row = 0;
  auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(a, row, 1);
    if (b != nullptr) grid->addWidget(b, row, 2);
    ++row;
  };
  line("MAC", m_macEdit, locate);
  line("Software", m_softwareEdit);
  line("Role", m_apRadio, m_clientRadio);
  line("Config file", m_configEdit);
  line("F/W file", m_firmwareEdit, m_firmwareCheck);
  line("Password", m_passwordEdit);
  line("Name", m_nameEdit);
  line("IP address", m_addressEdit, m_dhcpCheck);
  line("Channel", m_channelEdit, channelOnly);
  auto* flags = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(m_udCheck), static_cast<QWidget*>(m_suCheck),
                     static_cast<QWidget*>(m_ndCheck), static_cast<QWidget*>(m_bit8000Check)}) {
    flags->addWidget(w);
  }
  grid->addLayout(flags, row++, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_okButton);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(m_logView, 1);
  top->addLayout(buttons);
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_apRadio, &QRadioButton::clicked, this, [this] { OnRole(true); });
  connect(m_clientRadio, &QRadioButton::clicked, this, [this] { OnRole(false); });
  connect(locate, &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(channelOnly, &QPushButton::clicked, this, [this] { OnChannelOnly(); });
  // While the dialog is open the engine starts none of its queued units; the proposal follows the
  // counters.
  if (const auto e = Engine()) {
    e->SetUnitDialogOpen(true);
    e->SetChangeListener(this, [this] { RefreshProposal(); });
  }
}

CAutoCfgUpdate::~CAutoCfgUpdate() {
  m_timers.KillAll();
  // A transfer still waiting is withdrawn; one still running ends soon and its result reaches nobody.
  if (m_control) m_control->Cancel();
  const auto e = Engine();
  if (!e) return;  // commissioning ended first (Clear All)
  e->SetChangeListener(this, nullptr);
  if (CAccessPoint* unit = m_unit.Get(); unit != nullptr && m_busy && !m_control) e->WithdrawDialogTransfer(*unit);
  e->SetUnitDialogOpen(false);
}

void CAutoCfgUpdate::SetOkEnabled(bool enabled) {
  // While a transfer waits or runs OK rests; it comes back as set here once that is over.
  if (m_busy) {
    m_okWasEnabled = enabled;
  } else if (!m_rebootWait) {
    m_okButton->setEnabled(enabled);
  }
}

void CAutoCfgUpdate::SetBusy(bool busy) {
  if (busy && !m_busy) m_okWasEnabled = m_okButton->isEnabled();
  m_busy = busy;
  if (!busy) m_control.reset();
  m_okButton->setEnabled(busy ? false : m_okWasEnabled);
  m_channelOnlyButton->setEnabled(!busy);
}

bool CAutoCfgUpdate::IsWaitingForTurn() const {
  const CAccessPoint* unit = m_unit.Get();
  const auto e = Engine();
  return e && unit != nullptr && e->IsDialogWaiting(*unit);
}

void CAutoCfgUpdate::RefreshProposal() {
  CAccessPoint* unit = m_unit.Get();
  // Not while a transfer of the dialog waits or runs: its turn takes the counters as they are then.
  const auto e = Engine();
  if (unit == nullptr || !e || m_busy || m_rebootWait) return;
  const CounterTake proposal = e->ProposeCounters(*unit);
  const bool autoName = !m_opts.Has(kAutoCfgKeepConfigName) && m_opts.Has(kAutoCfgAutoName);
  bool moved = false;
  // Only what the technician left as proposed follows the counters.
  if (autoName && m_nameEdit->text() == Q(m_shownName) && proposal.name != m_shownName) {
    m_nameEdit->setText(Q(proposal.name));
    m_shownName = proposal.name;
    moved = true;
  }
  if (!m_dhcp && S(m_addressEdit->text()) == m_shownAddress && proposal.address != m_shownAddress) {
    m_addressEdit->setText(Q(proposal.address));
    m_shownAddress = proposal.address;
    moved = true;
  }
  if (moved) ReadControls();
}

bool CAutoCfgUpdate::QueueTurn(CAccessPoint& unit,
                               std::function<void(CAccessPoint& unit, const CounterTake& take)> start) {
  const auto e = Engine();
  if (!e) return false;
  SetBusy(true);
  const uint64_t turn = ++m_turn;
  const QPointer<CAutoCfgUpdate> self(this);
  std::string why;
  const bool queued = e->QueueDialogTransfer(
      unit,
      [self, turn, start = std::move(start)](CAccessPoint& u, const CounterTake& take) {
        if (!self.isNull() && turn == self->m_turn) start(u, take);
      },
      [self, turn] {
        // Commissioning was switched off (or the units went) before the turn came.
        if (self.isNull() || turn != self->m_turn) return;
        self->AddLog("Auto Commissioning was switched off before this unit's turn: nothing was sent.");
        self->TransferEnded(0, std::string());
      },
      why);
  if (!queued) {
    SetBusy(false);
    AddLog(why);
    AppMessageBox(why, "Warning");
    return false;
  }
  if (m_busy && !m_control && e->IsDialogWaiting(unit)) {
    AddLog("The transfer starts once the one under way has ended: it waits behind " + e->UnderWayLabel() + ".");
  }
  return true;
}

void CAutoCfgUpdate::Started(uint64_t turn, const TransferControlPtr& control) {
  // A result that came at once has ended the turn already.
  if (turn == m_turn && m_busy) m_control = control;
}

bool CAutoCfgUpdate::TransferEnded(int ok, const std::string& result) {
  const bool cancelTook = m_control && m_control->IsCancelled();
  SetBusy(false);
  if (!m_cancelWhenEnded) return true;
  m_cancelWhenEnded = false;
  if (ok == 0 && cancelTook) {
    AddLog("Abort Commissioning on Device!!");
  } else {
    // The Cancel came too late to stop it: the unit has what the transfer gave it (or not).
    AddLog(std::string("The transfer had ended before Cancel: it ") + (ok != 0 ? "succeeded" : "failed") + " - " +
           result);
  }
  done(QDialog::Rejected);
  return false;
}

std::shared_ptr<CCommissionEngine> CAutoCfgUpdate::Engine() const {
  std::shared_ptr<CCommissionEngine> engine = m_engine.lock();
  return engine && !engine->IsRetired() ? engine : nullptr;
}

CAccessPoint* CAutoCfgUpdate::Unit() {
  CAccessPoint* unit = m_unit.Get();
  if (unit == nullptr && isVisible()) {
    m_timers.KillAll();
    done(QDialog::Rejected);
  }
  return unit;
}

bool CAutoCfgUpdate::IsOkEnabled() const { return m_okButton->isEnabled(); }

void CAutoCfgUpdate::AddLog(const std::string& text) {
  m_logView->appendPlainText(Q(text));
  if (m_settings) m_settings->AddLog(text, true);
}

void CAutoCfgUpdate::TakeRoleFiles(bool accessPoint) {
  m_role = accessPoint ? 2 : 1;
  m_config = accessPoint ? m_options.m_AutoCfgConfigFileAp : m_options.m_AutoCfgConfigFile;
  m_firmware = accessPoint ? m_options.m_AutoCfgFwImageAp : m_options.m_AutoCfgFwImage;
  m_sendFirmware = m_opts.Has(accessPoint ? kAutoCfgFirmwareAps : kAutoCfgFirmwareClients);
  if (m_config.empty()) {
    AppMessageBox(accessPoint ? kNoConfigAp : kNoConfigClient, "Warning");
    SetOkEnabled(false);
  }
}

bool CAutoCfgUpdate::OnInitDialog() {
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return false;
  const std::string mac = UnitMacText(*unit);
  m_macEdit->setText(Q(mac));
  m_softwareEdit->setText(Q(VersionText(*unit)));
  m_opts = CAutoCfgOptions::FromAppOptions(m_options);
  m_baseName = m_options.m_AutoCfgBaseName;
  const bool accessPoint = m_options.m_AutoCfgMode == 2;
  TakeRoleFiles(accessPoint);
  m_apRadio->setChecked(accessPoint);
  m_clientRadio->setChecked(!accessPoint);
  m_ud = m_opts.Has(kAutoCfgUserDefaults);
  m_su = m_opts.Has(kAutoCfgSetUncommissioned);
  m_nd = m_opts.Has(kAutoCfgNameDetection);
  m_bit8000 = m_opts.Has(kAutoCfgReserved8000);
  m_password = m_options.m_AutoCfgPassword;
  m_channelNumber = m_options.m_AutoCfgDsChannel;
  m_channelSupported = unit->SupportsChannelOverride();
  m_channel = m_channelSupported ? std::to_string(m_channelNumber) : "N/A";
  m_channelEdit->setEnabled(m_channelSupported);
  m_dhcp = m_opts.Has(kAutoCfgDhcp);
  m_addressEdit->setEnabled(!m_dhcp);
  m_firmwareEdit->setEnabled(m_opts.Has(kAutoCfgFirmwareClients));
  // The next name and address the counters give (the engine's transfer under way counted as using
  // its own up); the unit takes them as its transfer starts.
  const auto e = Engine();
  const CounterTake proposal = e ? e->ProposeCounters(*unit) : CounterTake();
  if (m_opts.Has(kAutoCfgKeepConfigName)) {
    m_name = "***Don't Override Config";
    m_nameEdit->setEnabled(false);
  } else if (m_opts.Has(kAutoCfgAutoName)) {
    m_name = proposal.name;
  } else {
    m_name = unit->GetName();
  }
  if (!m_dhcp) m_address = proposal.address;
  m_shownName = m_name;
  m_shownAddress = m_address;
  AddLog("\n-----------------------------");
  AddLog("Open Commissioning Dialog for device - " + mac);
  ShowValues();
  if (!unit->HasUsableInterface()) {
    SetOkEnabled(false);
    AddLog("IP Address is not set for this Device - " + mac + " ");
    if (!m_opts.Has(kAutoCfgTempIp)) {
      Fail("There is no IP address for this device. Please close Dialog and Assign IP before proceeding!!");
      AddLog("There is no IP address for this device. Please close Dialog and Assign IP before proceeding!!");
      return false;
    }
    if (!StartSearch()) {
      Fail(kNoTempIp);
      return false;
    }
    AddLog("Begin assigning temporary IP, searching for available address.");
  }
  return true;
}

void CAutoCfgUpdate::Fail(const std::string& text) {
  m_timers.KillAll();
  AppMessageBox(text, "Error");
  done(QDialog::Accepted);
}

bool CAutoCfgUpdate::StartSearch() {
  m_env.CheckAddressChange();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return false;
  const CHostIntf* first = unit->GetFirstInterface();
  CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter == nullptr || !adapter->IsOpen()) {
    m_env.ReportError(kErrAdapterNotOpen);
    return false;
  }
  AssignSubnet taken;
  if (TakeAssignSubnet(*adapter, *unit, taken) != 0) {
    m_env.ReportError(kErrAdapterMaskUnusable);
    return false;
  }
  m_netmask = taken.netmask;
  m_gateway = taken.gateway;
  // The PC's own address and its gateway are never offered.
  const CIpAddr own[] = {adapter->GetIp(), adapter->GetGateway()};
  m_scan.Start(taken.subnet, own, [this](const CIpAddr& address) {
    CAccessPoint* probed = m_unit.Get();
    const CHostIntf* intf = probed != nullptr ? probed->GetFirstInterface() : nullptr;
    CIpInterface* a = intf != nullptr ? intf->GetLocalInterface() : nullptr;
    if (a != nullptr && a->IsOpen()) m_env.SendNullPacket(*a, address);
  });
  m_searching = true;
  m_timers.Start(kSearchTimer, kSearchTickMs);
  return true;
}

void CAutoCfgUpdate::timerEvent(QTimerEvent* event) {
  if (m_timers.Find(event->timerId()) == std::optional<uint32_t>(kSearchTimer)) {
    OnTimer();
    return;
  }
  QDialog::timerEvent(event);
}

void CAutoCfgUpdate::OnTimer() {
  m_scan.AddTick();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  const CHostIntf* first = unit->GetFirstInterface();
  CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter == nullptr || !adapter->IsOpen()) return;
  if (m_searching) {
    m_scan.ProbeNext();
    const ArpReading arp = m_env.ReadArpCache();
    if (!arp.read) {
      // Nothing is known of the probes this time: none may look free. Said once while it lasts.
      if (!m_arpFailing) AddLog(ArpReadFailureText(arp.error));
      m_arpFailing = true;
      return;
    }
    m_arpFailing = false;
    m_scan.ApplyArp(arp.rows, adapter->GetName());
    if (m_scan.Rows().empty()) return;  // nothing free yet: the next tick looks again
    m_found = m_scan.RowAddress(0).ToString();
    AddLog("Available IP address found (" + m_found + "). Begin assigning to device\n");
    SendSetIp();
    return;
  }
  // Only the unit's own info message counts as the address being taken.
  if (unit->HasUsableInterface()) {
    AddLog("The Device has been set with a Temporary IP address for commissioning - " + unit->GetIp().ToString());
    SetOkEnabled(true);
    m_timers.Kill(kSearchTimer);
    return;
  }
  const uint32_t waited = m_scan.Ticks() - m_requestTick;
  if (waited > kAnswerTicks) {
    Fail(kNoTempIp);
    return;
  }
  // The unit answers at its new address only when asked.
  if (m_askInfo && !m_found.empty() && waited % kAskTicks == 0) m_askInfo(*unit, ParseDottedBytes(m_found));
}

void CAutoCfgUpdate::SendSetIp() {
  m_searching = false;
  m_requestTick = m_scan.Ticks();
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  if (m_gateway.empty() || m_netmask.empty()) {
    AppMessageBox("You must set the Network IP mask and gateway to continue", "");
    return;
  }
  const auto area = BuildSetIpRequest(*unit, m_found, m_netmask, m_gateway);
  const std::span<const uint8_t> request(area.data(), kSetIpRequestSize);
  int error = 0;
  if (!BroadcastSetIpRequest(m_env, *unit, request, error)) {
    char line[160];
    std::snprintf(line, sizeof line, "Error %x attempting to set IP=%s to %s.\n", static_cast<unsigned>(error),
                  m_found.c_str(), UnitMacText(*unit).c_str());
    AddLog(line);
    return;
  }
  LogAddressAssigned(request);
  AddLog("The address " + m_found + " has been assigned to " + UnitMacText(*unit) + ".");
}

void CAutoCfgUpdate::ReadControls() {
  m_password = S(m_passwordEdit->text());
  // The name as shown stays byte for byte (a unit's own name may hold bytes the field cannot show).
  m_name = m_nameEdit->text() == Q(m_shownName) ? m_shownName : S(m_nameEdit->text());
  m_address = S(m_addressEdit->text());
  m_channel = S(m_channelEdit->text());
  m_sendFirmware = m_firmwareCheck->isChecked();
  m_dhcp = m_dhcpCheck->isChecked();
  m_ud = m_udCheck->isChecked();
  m_su = m_suCheck->isChecked();
  m_nd = m_ndCheck->isChecked();
  m_bit8000 = m_bit8000Check->isChecked();
}

void CAutoCfgUpdate::ShowValues() {
  m_configEdit->setText(Q(m_config));
  m_firmwareEdit->setText(Q(m_firmware));
  m_passwordEdit->setText(Q(m_password));
  m_nameEdit->setText(Q(m_name));
  m_addressEdit->setText(Q(m_address));
  m_channelEdit->setText(Q(m_channel));
  m_firmwareCheck->setChecked(m_sendFirmware);
  m_dhcpCheck->setChecked(m_dhcp);
  m_udCheck->setChecked(m_ud);
  m_suCheck->setChecked(m_su);
  m_ndCheck->setChecked(m_nd);
  m_bit8000Check->setChecked(m_bit8000);
}

void CAutoCfgUpdate::OnRole(bool accessPoint) {
  ReadControls();
  m_options.m_AutoCfgMode = accessPoint ? 2 : 1;
  // OK only for a unit that has its address: one still taking a temporary address gets OK once it
  // shows it.
  const CAccessPoint* unit = m_unit.Get();
  SetOkEnabled(unit != nullptr && unit->HasUsableInterface());
  TakeRoleFiles(accessPoint);
  if (accessPoint && m_channelSupported) {
    m_channel = std::to_string(m_channelNumber);
    m_channelEdit->setEnabled(true);
  } else if (!accessPoint) {
    m_channel = "N/A";
    m_channelEdit->setEnabled(false);
  }
  ShowValues();
}

bool CAutoCfgUpdate::Refuse(const std::string& text) {
  AddLog(text);
  AppMessageBox(text, "Error");
  return false;
}

bool CAutoCfgUpdate::NameAccepted(const CAccessPoint& unit, bool generated) {
  if (generated) {
    const auto e = Engine();
    const CounterTake proposal = e ? e->ProposeCounters(unit) : CounterTake();
    return proposal.nameRefusal.empty() || Refuse(proposal.nameRefusal);
  }
  const std::string problem = UnitNameProblem(m_name, "name");
  return problem.empty() || Refuse(problem);
}

bool CAutoCfgUpdate::AddressAccepted(CAccessPoint& unit, bool typed) {
  if (!typed) {
    // The counters' next address: one the numbering cannot give is refused now (and again at the
    // unit's turn, when the counters may have moved).
    const auto e = Engine();
    const CounterTake proposal = e ? e->ProposeCounters(unit) : CounterTake();
    return proposal.refusal.empty() || Refuse(proposal.refusal);
  }
  CIpAddr address;
  if (!ParseTypedIpv4(m_address, address)) return Refuse(BadAddressText("IP address", m_address));
  m_address = address.ToString();
  const CHostIntf* first = unit.GetFirstInterface();
  AddressReport report;
  report.Add(CheckUnitHost(address, first != nullptr ? first->GetMask() : CIpAddr()));
  if (address != unit.GetIp()) {
    report.Add(CheckAddressHeld(address, first != nullptr ? first->GetMac() : CMacAddr(), KnownUnitAddresses(unit)));
    const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
    if (!report.IsRefused() && adapter != nullptr) {
      report.Add(CheckAdapterSubnet(address, adapter->GetIp(), adapter->GetMask()));
    }
  }
  for (const std::string& refusal : report.refusals) AddLog(refusal);
  return ConfirmAddressReport(report);
}

void CAutoCfgUpdate::OnOK() {
  if (m_busy || m_rebootWait) return;  // its transfer waits, is under way, or is over
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  // What cannot be right is refused here, before anything is sent; the window stays open.
  // The settings' channel goes to the transfer as the settings give it; a channel typed here is
  // judged against the unit's country.
  int channel = 0;
  const bool channelTyped = m_channel != std::to_string(m_channelNumber);
  if (const std::string problem = ChannelProblem(*unit, m_channel, false, channelTyped, channel); !problem.empty()) {
    Refuse(problem);
    return;
  }
  ConfigTransferRequest request;
  request.m_Unit = unit;
  request.m_Owner = m_settings ? static_cast<QObject*>(m_settings.data()) : static_cast<QObject*>(this);
  request.m_Flags = m_opts.m_options;
  if (m_channel != "N/A") {
    request.m_Flags = channel == 0 ? static_cast<uint16_t>(request.m_Flags & ~kTransferChannelOverride)
                                   : static_cast<uint16_t>(request.m_Flags | kTransferChannelOverride);
    request.m_Channel = channel == 0 ? std::string() : std::to_string(channel);
  }
  const bool accessPoint = m_apRadio->isChecked();
  if ((request.m_Flags & (accessPoint ? kTransferFirmwareMaster : kTransferFirmware)) != 0) {
    // The firmware goes with the configuration: the file named now must be a firmware image.
    const std::string problem = m_firmware.empty()
                                    ? "F/W file: no firmware image is set for this role in the Settings, so nothing "
                                      "was sent."
                                    : FirmwareImageProblem(m_firmware);
    if (!problem.empty()) {
      Refuse(problem);
      return;
    }
  }
  request.m_Password = m_password;
  request.m_ConfigFile = m_config;
  request.m_FirmwareFile = m_firmware;
  if (m_ud) request.m_OverrideFlags |= 2;
  if (m_su) request.m_OverrideFlags |= 4;
  if (m_nd) request.m_OverrideFlags |= 8;
  request.m_Role = accessPoint ? kTransferRoleMaster : kTransferRoleUnit;
  const bool keepName = m_opts.Has(kAutoCfgKeepConfigName);
  const bool autoName = !keepName && m_opts.Has(kAutoCfgAutoName);
  const bool nameTyped = m_name != m_shownName;
  const bool addressTyped = m_address != m_shownAddress;
  // A name the unit gave itself goes back as it came; a generated or typed one is checked.
  if ((autoName || nameTyped) && !keepName && !NameAccepted(*unit, autoName && !nameTyped)) return;
  if ((request.m_Flags & kTransferDhcp) == 0 && !AddressAccepted(*unit, addressTyped)) return;
  const std::string typedName = m_name;
  const std::string typedAddress = m_address;
  const uint64_t turn = m_turn + 1;
  // At the dialog's turn: the name and address the counters give then, unless typed over.
  QueueTurn(*unit, [this, request, keepName, autoName, nameTyped, addressTyped, typedName, typedAddress, turn](
                       CAccessPoint& u, const CounterTake& take) mutable {
    // The counters moved while the unit waited, onto a name or address they cannot give.
    const std::string refused = autoName && !nameTyped && !take.nameRefusal.empty() ? take.nameRefusal
                                 : take.addressGiven && !addressTyped             ? take.refusal
                                                                                  : std::string();
    if (!refused.empty()) {
      SetBusy(false);
      Refuse(refused);
      return;
    }
    request.m_Unit = &u;
    request.m_Name = keepName ? std::string() : (autoName && !nameTyped ? take.name : typedName);
    request.m_IpAddress = take.addressGiven && !addressTyped ? take.address : typedAddress;
    if (!keepName && autoName && !nameTyped) m_name = take.name;
    if (take.addressGiven && !addressTyped) m_address = take.address;
    if ((autoName && !nameTyped && take.name != m_shownName) ||
        (take.addressGiven && !addressTyped && take.address != m_shownAddress)) {
      AddLog("The counters moved while this unit waited for its turn: it gets " + m_name + " (" + m_address + ").");
    }
    m_shownName = m_name;
    m_shownAddress = m_address;
    ShowValues();
    const auto e = Engine();
    if (!e) return;
    const TransferControlPtr control =
        e->StartDialogTransfer(u, request, take, [this, self = QPointer<CAutoCfgUpdate>(this), turn](
                                                           int sent, const std::string& result) {
          if (self.isNull() || turn != m_turn) return;
          if (sent != 0) ShowValues();
          if (!TransferEnded(sent, result)) return;
          AddLog("Please wait 45 seconds for Unit to reboot!!");
          if (m_rebootWaitMs <= 0) {
            done(QDialog::Accepted);
            return;
          }
          // The window stays responsive while the unit restarts; nothing more is started meanwhile.
          m_rebootWait = true;
          m_okButton->setEnabled(false);
          m_channelOnlyButton->setEnabled(false);
          QTimer::singleShot(m_rebootWaitMs, this, [this] {
            m_rebootWait = false;
            done(QDialog::Accepted);
          });
        });
    Started(turn, control);
  });
}

void CAutoCfgUpdate::OnCancel() {
  if (m_rebootWait) return;  // the dialog ends by itself once the unit had its time
  ReadControls();
  if (m_control) {
    // The transfer ends early; the dialog ends once its result is in.
    m_cancelWhenEnded = true;
    m_control->Cancel();
    return;
  }
  if (m_busy) {
    // Still waiting for its turn: withdrawn, nothing was sent.
    if (CAccessPoint* unit = m_unit.Get(); unit != nullptr) {
      if (const auto e = Engine()) e->WithdrawDialogTransfer(*unit);
    }
    ++m_turn;
    SetBusy(false);
  }
  AddLog("Abort Commissioning on Device!!");
  done(QDialog::Rejected);
}

void CAutoCfgUpdate::OnChannelOnly() {
  if (m_control || m_rebootWait) return;
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  // The channel the technician sees in the dialog's channel field; an override without a channel the
  // unit may use is never built.
  const std::string channel = S(m_channelEdit->text());
  int number = 0;
  if (const std::string problem = ChannelProblem(*unit, channel, true, true, number); !problem.empty()) {
    Refuse(problem);
    return;
  }
  AddLog("Starting to update channel config.");
  AddLog("Settings -");
  AddLog("   channel - " + channel);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", number);
  AddLog(std::string("   Channel Override - 0x") + hex);
  // Built in a private folder of its own; the process's folder stays where it is.
  const std::string folder = MakePrivateTransferFolder();
  const std::string path = folder + "/apfiletmp.img";
  const std::string completed =
      "Completed Configuration Update Attempt on Device " + m_name + " (" + UnitMacText(*unit) + ")";
  std::string message;
  // The unit reads the override's channel in hexadecimal, as every transfer writes it.
  char hexChannel[16] = "";
  std::snprintf(hexChannel, sizeof hexChannel, "%x", static_cast<unsigned>(number));
  if (folder.empty() ||
      !CreateOverrideImage(message, static_cast<uint8_t>(unit->GetHardwareClass()), path, std::string(), hexChannel,
                           std::string(), 0, ReadOverrideKey())) {
    AddLog("FTP returned Error : " + message);
    if (!folder.empty()) RemoveTransferFolder(folder);
    AddLog(completed);
    ShowValues();
    return;
  }
  AddLog("Start FTP to Device. File - apfiletmp.img");
  // The upload takes its turn behind the engine's transfer under way; the image's folder goes once
  // its result is taken or dropped (the dialog went first, or the turn never came).
  const auto image = std::make_shared<CImageFolder>(folder);
  const uint64_t turn = m_turn + 1;
  const std::string password = m_password;
  QueueTurn(*unit, [this, image, path, password, completed, turn](CAccessPoint& u, const CounterTake&) {
    const auto e = Engine();
    if (!e) return;
    const TransferControlPtr control = e->StartDialogUpload(
        u, path, password,
        [this, self = QPointer<CAutoCfgUpdate>(this), image, completed, turn](int uploaded, const std::string& result) {
          if (self.isNull() || turn != m_turn) return;
          if (uploaded == 1) {
            AddLog(result);
          } else {
            AddLog("FTP returned Error : " + result);
          }
          AddLog(completed);
          ShowValues();
          TransferEnded(uploaded, result);
        });
    Started(turn, control);
  });
}

void CAutoCfgUpdate::OnLocate() {
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  if (unit->SupportsMsgType(kLocateMsgType)) {
    unit->SendControlByte(kControlLocate);
  } else {
    AppMessageBox("Locate functionality is not implemented on this unit", "");
  }
}

bool CAutoCfgUpdate::event(QEvent* event) {
  if (event->type() == kTransferStatusEvent) {
    AddLog(static_cast<CTransferStatusEvent*>(event)->Text());
    return true;
  }
  return QDialog::event(event);
}
