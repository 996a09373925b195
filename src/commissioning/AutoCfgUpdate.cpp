// The per-unit commissioning dialog: making it, the values it shows and reads, the role, Locate,
// the log, and its closing. The transfers it starts are in AutoCfgUpdateTransfers.cpp, the search
// for a temporary address in AutoCfgUpdateSearch.cpp.
#include "commissioning/AutoCfgUpdate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <utility>

#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdateParts.h"
#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "operations/TransferEngine.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace autocfg_update;

namespace {

// Lets a technician commission one unit: the dialog fills itself from the options and the engine's
// proposed counters, then keeps widgets and members in step through ReadControls and ShowValues.
// The constructor only builds the widgets and registers with the engine; OnInitDialog supplies the
// values. Unit and engine can both disappear while the dialog is open, so they are looked up again
// at each use. m_busy without m_control means a transfer is waiting for its turn, m_busy with
// m_control that it has been started, and Cancel and the destructor choose their clean-up by that.
constexpr uint8_t kControlLocate = 0xB7;
constexpr uint32_t kLocateMsgType = 21;
constexpr const char* kNoConfigAp =
    "The no config file for an Access Point is specified, Cannot continue, please set a file in the Settings!";
constexpr const char* kNoConfigClient =
    "The no config file for a Repeater/Client is specified, Cannot continue, please set a file in the Settings!";

// Returns the widget with its own type, so it can wrap a new expression directly. An id of 12
// gives the object name "ctl12".
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("ctl%1").arg(id));
  return widget;
}

// Writes the version bytes as two hex digits each, joined by dots: 0x01, 0x0a, 0x10 become
// "01.0a.10". No bytes give an empty text.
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
  // Push buttons in a QDialog are auto-default, so Enter in an edit field could otherwise press
  // one of these two instead of OK.
  locate->setAutoDefault(false);
  channelOnly->setAutoDefault(false);
  m_okButton = new QPushButton("OK", this);
  m_okButton->setObjectName("ctlOK");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctlCancel");

  auto* grid = new QGridLayout;
  int row = 0;
  // Fills the next grid row and advances the shared row counter, so the order of the calls is the
  // order on screen.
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
  // The nine lines above took rows 0 to 8, so the flags land in row 9, spanning columns 1 and 2.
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
  // The clicked signal comes only from the user: the setChecked calls in OnInitDialog do not emit
  // it and so do not run OnRole.
  connect(m_apRadio, &QRadioButton::clicked, this, [this] { OnRole(true); });
  connect(m_clientRadio, &QRadioButton::clicked, this, [this] { OnRole(false); });
  connect(locate, &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(channelOnly, &QPushButton::clicked, this, [this] { OnChannelOnly(); });
  // While the dialog is open the engine starts none of its queued units; the proposal follows the
  // counters.
  if (const auto e = Engine()) {
    e->SetUnitDialogOpen(true);
    // The callback holds a bare this, so the destructor has to remove it under the same key.
    e->SetChangeListener(this, [this] { RefreshProposal(); });
  }
}

CAutoCfgUpdate::~CAutoCfgUpdate() {
  m_timers.KillAll();
  // A transfer still waiting is withdrawn; one still running ends soon and its result reaches nobody.
  if (m_control) m_control->Cancel();
  const auto e = Engine();
  if (!e) return;  // commissioning ended first (Clear All)
  // Removed before the calls below, so that nothing they set off can come back into a dialog being
  // torn down.
  e->SetChangeListener(this, nullptr);
  // Busy without a control means the unit is still queued; a transfer that has a control was
  // already cancelled above.
  if (CAccessPoint* unit = m_unit.Get(); unit != nullptr && m_busy && !m_control) e->WithdrawDialogTransfer(*unit);
  e->SetUnitDialogOpen(false);
}

// During the reboot wait, with no transfer under way, the request is dropped and not remembered.
void CAutoCfgUpdate::SetOkEnabled(bool enabled) {
  // While a transfer waits or runs OK rests; it comes back as set here once that is over.
  if (m_busy) {
    m_okWasEnabled = enabled;
  } else if (!m_rebootWait) {
    m_okButton->setEnabled(enabled);
  }
}

// Saves the state of OK on the way in and restores it on the way out. If OK was on and
// SetOkEnabled(false) comes in between, the saved value becomes false and OK stays off afterwards.
void CAutoCfgUpdate::SetBusy(bool busy) {
  // Only the first of several SetBusy(true) calls may save: a second would record the button as
  // already disabled, and OK would not come back.
  if (busy && !m_busy) m_okWasEnabled = m_okButton->isEnabled();
  m_busy = busy;
  if (!busy) m_control.reset();
  m_okButton->setEnabled(busy ? false : m_okWasEnabled);
  m_channelOnlyButton->setEnabled(!busy);
}

// Uses m_unit.Get() and not Unit(), so that a mere question cannot close the dialog.
bool CAutoCfgUpdate::IsWaitingForTurn() const {
  const CAccessPoint* unit = m_unit.Get();
  const auto e = Engine();
  return e && unit != nullptr && e->IsDialogWaiting(*unit);
}

// Follows the engine's counters as long as a field still holds the last proposal. If "AP-05" was
// shown and the proposal is now "AP-06", an untouched field moves to "AP-06", while a typed
// "Lobby" stays. Name and address are judged separately.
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
  // Brings m_name and m_address in line with the fields. The m_shown values must be updated by
  // then, because ReadControls compares the name with m_shownName.
  if (moved) ReadControls();
}

// A retired engine counts as gone. The returned shared pointer keeps the engine alive while the
// caller works with it, so hold it in a local and test it.
std::shared_ptr<CCommissionEngine> CAutoCfgUpdate::Engine() const {
  std::shared_ptr<CCommissionEngine> engine = m_engine.lock();
  return engine && !engine->IsRetired() ? engine : nullptr;
}

// Has a side effect: if the unit has gone while the dialog is visible, the timers stop and the
// dialog closes as rejected. Callers must return at once on null. Before the dialog is shown it
// merely returns null.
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

// Sets the members only; ShowValues has to follow for the fields to change. It can switch OK off
// but never on, so a caller that wants OK back must enable it beforehand.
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
  // Must come before TakeRoleFiles, which reads m_opts to decide whether firmware is sent.
  m_opts = CAutoCfgOptions::FromAppOptions(m_options);
  m_baseName = m_options.m_AutoCfgBaseName;
  // Any mode other than 2 is taken as the client role.
  const bool accessPoint = m_options.m_AutoCfgMode == 2;
  TakeRoleFiles(accessPoint);
  m_apRadio->setChecked(accessPoint);
  m_clientRadio->setChecked(!accessPoint);
  m_ud = m_opts.Has(kAutoCfgUserDefaults);
  m_su = m_opts.Has(kAutoCfgSetUncommissioned);
  m_nd = m_opts.Has(kAutoCfgNameDetection);
  m_bit8000 = m_opts.Has(kAutoCfgReserved8000);
  m_password = m_options.m_AutoCfgPassword;
  // The number is kept beside the text because OnRole overwrites the text with "N/A" and later
  // needs the number back.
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
  // With no engine the proposal is a default CounterTake, and the dialog still opens.
  const CounterTake proposal = e ? e->ProposeCounters(*unit) : CounterTake();
  // Keeping the configured name wins over automatic naming; with neither option the unit's present
  // name is offered. RefreshProposal applies the same precedence.
  if (m_opts.Has(kAutoCfgKeepConfigName)) {
    m_name = "***Don't Override Config";
    m_nameEdit->setEnabled(false);
  } else if (m_opts.Has(kAutoCfgAutoName)) {
    m_name = proposal.name;
  } else {
    m_name = unit->GetName();
  }
  if (!m_dhcp) m_address = proposal.address;
  // These record what was offered, so that later edits by the technician can be told from
  // untouched proposals.
  m_shownName = m_name;
  m_shownAddress = m_address;
  AddLog("\n-----------------------------");
  AddLog("Open Commissioning Dialog for device - " + mac);
  ShowValues();
  // A unit without an address can go on only if temporary addresses are allowed and the search
  // starts; otherwise the dialog ends here. OK stays off while the search runs.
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

// Stops the timers first so that none fires while the box is up. The dialog ends with Accepted,
// unlike a cancel or a lost unit, which end with Rejected.
void CAutoCfgUpdate::Fail(const std::string& text) {
  m_timers.KillAll();
  AppMessageBox(text, "Error", EBoxIcon::kError);
  done(QDialog::Accepted);
}

// Needs an earlier ShowValues: read before that, the blank widgets would overwrite the members.
// The greyed check boxes are read too and give back what was last shown.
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

// The config and firmware paths go one way only: they are shown here, but ReadControls does not
// take them back.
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

// Reads the controls first because ShowValues at the end rewrites every field, and edits not yet
// in the members would be lost.
void CAutoCfgUpdate::OnRole(bool accessPoint) {
  ReadControls();
  m_options.m_AutoCfgMode = accessPoint ? 2 : 1;
  // OK only for a unit that has its address: one still taking a temporary address gets OK once it
  // shows it.
  const CAccessPoint* unit = m_unit.Get();
  // Has to precede TakeRoleFiles, which switches OK off when the role has no config file; the
  // other way round, OK would come back on without one.
  SetOkEnabled(unit != nullptr && unit->HasUsableInterface());
  TakeRoleFiles(accessPoint);
  // With a configured channel of 36, choosing client shows "N/A" and going back shows "36"; a
  // channel typed in between is not kept.
  if (accessPoint && m_channelSupported) {
    m_channel = std::to_string(m_channelNumber);
    m_channelEdit->setEnabled(true);
  } else if (!accessPoint) {
    m_channel = "N/A";
    m_channelEdit->setEnabled(false);
  }
  ShowValues();
}

// Acts by stage: ignored during the reboot wait, deferred while a transfer has a control, and
// otherwise closing at once, after withdrawing a queued unit.
void CAutoCfgUpdate::OnCancel() {
  if (m_rebootWait) return;  // the dialog ends by itself once the unit had its time
  ReadControls();
  if (m_control) {
    // The transfer ends early; the dialog ends once its result is in.
    m_cancelWhenEnded = true;
    // The flag is set before this call, so that a result arriving promptly already finds it.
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

// Sends directly to the unit, not through the engine. SetBusy leaves the Locate button alone, so
// it also works while a transfer waits or runs.
void CAutoCfgUpdate::OnLocate() {
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  if (unit->SupportsMsgType(kLocateMsgType)) {
    unit->SendControlByte(kControlLocate);
  } else {
    AppMessageBox("Locate functionality is not implemented on this unit", "");
  }
}

// The type check is what makes the cast valid. Everything else must reach QDialog, or the dialog
// would lose its ordinary event handling.
bool CAutoCfgUpdate::event(QEvent* event) {
  if (event->type() == kTransferStatusEvent) {
    AddLog(static_cast<CTransferStatusEvent*>(event)->Text());
    return true;
  }
  return QDialog::event(event);
}
