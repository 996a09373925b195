/*
 * Collects and checks the values of a configuration update, for one unit in CUpdCfgDlg and for one
 * row of a list in CUpdCfgModDlg. In CUpdCfgDlg the values live in m_values and the controls
 * mirror them: TakeControls reads the controls, PutControls writes them, and handlers that change
 * several values do so between the two. Image paths are set after construction and before
 * OnInitDialog, which fills the controls. An OK that passes the input checks updates g_remembered,
 * from which the next CUpdCfgDlg starts. CUpdCfgModDlg shares the control helpers and address
 * checks, but works on copies of its row and leaves g_remembered alone.
 */
#include "operations/UpdCfgDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "operations/AddressCheck.h"
#include "operations/UnitNameCheck.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"

namespace {

constexpr const char* kConfigTitle = "Config Image File";
constexpr const char* kFirmwareTitle = "Firmware Image File";
constexpr const char* kDhcpQuestion = "    Is this Unit using DHCP?";
constexpr const char* kDhcpCaption = "DHCP Check";

// What one program run remembers of the last OK: bit 0 use last values, bit 1 DHCP, bit 3 maintain
// channel; the address and the name.
constexpr uint32_t kRememberUseLast = 0x1;
constexpr uint32_t kRememberDhcp = 0x2;
constexpr uint32_t kRememberMaintainChannel = 0x8;
// The address, the name and the DHCP bit change only on an OK with use last values ticked, so they
// can be older than the other two bits.
struct Remembered {
  uint32_t flags = 0;
  std::string ip;
  std::string name;
};
Remembered g_remembered;


// The object name under which Edit, Check, Button and Field find a control again, such as
// "ctl1147" for kIdName. An id may be used once per dialog; both dialogs can use the same one,
// since the search covers one dialog's children.
QString Name(int id) { return QString("ctl%1").arg(id); }

QLineEdit* MakeEdit(QGridLayout* grid, int row, const char* label, int id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Name(id));
  grid->addWidget(new QLabel(label, parent), row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

QCheckBox* MakeCheck(const char* text, int id, QWidget* parent) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(Name(id));
  return check;
}

QPushButton* MakeButton(const char* text, int id, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(Name(id));
  // QDialog lets a focused auto-default button take the Enter key. Switched off, Enter still goes
  // to OK when a browse button has the focus.
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeField(int id, QWidget* parent) {
  auto* field = new QLabel(parent);
  field->setObjectName(Name(id));
  return field;
}

std::string Text(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }
// The field's text, or `own` byte for byte while the field still shows it: a unit's own name goes
// back as it came, also when it holds bytes the field cannot show as they are.
std::string EditedText(const QLineEdit* edit, const std::string& own) {
  // A name with the lone byte 0xFC shows as U+FFFD; reading it back through Text would give the
  // three bytes EF BF BD. Comparing what is shown with the converted original returns the 0xFC
  // instead, and also keeps outer blanks that Text would trim.
  return edit->text() == QString::fromStdString(own) ? own : Text(edit);
}
void Put(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }

}  // namespace

uint32_t CheckConfigImage(const std::string& path) {
  std::string message;
  uint32_t mode = 0;
  uint32_t platform = 0;
  // A nonzero result means the check failed. The message is only a notice here: the caller still
  // gets the mode and keeps the path, and OnOK is where a bad image is refused.
  if (ChkConfigFile(message, path, mode, platform) != 0) AppMessageBox(message, kProgramTitle);
  return mode;
}

void ShowUnitVersions(const CAccessPoint& unit, QLabel* boot, QLabel* software) {
  if (unit.HasExtendedInfo()) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", unit.m_bootver[0], unit.m_bootver[1]);
    boot->setText(text);
    software->setText(QString::fromStdString(FormatHex6Dotted(unit.m_software.data())));
  } else {
    // The boot field is not written in this branch and stays as the caller made it, empty in both
    // dialogs.
    software->setText("unavailable");
  }
}

// ---------------------------------------------------------------------------------------------

CUpdCfgDlg::CUpdCfgDlg(CAccessPoint& unit, QWidget* parent) : QDialog(parent), m_unit(unit) {
  setWindowTitle("Update Configuration");
  TakeUnitValues();
  // The remembered values are copied once, here. Ticking use last values later in this dialog
  // brings back these copies.
  m_useLastValues = (g_remembered.flags & kRememberUseLast) != 0;
  m_rememberedIp = g_remembered.ip;
  m_rememberedName = g_remembered.name;
  m_rememberedDhcp = (g_remembered.flags & kRememberDhcp) != 0;
  // A unit without channel override keeps the defaults of both channel values, whatever an earlier
  // unit left in the remembered bit.
  if (unit.SupportsChannelOverride()) {
    m_values.m_MaintainChannel = (g_remembered.flags & kRememberMaintainChannel) != 0;
    m_values.m_Channel = unit.m_channel;
  }

  auto* grid = new QGridLayout;
  MakeEdit(grid, 0, "Config image", kIdConfigFile, this);
  auto* browseConfig = MakeButton("...", kIdBrowseConfig, this);
  grid->addWidget(browseConfig, 0, 2);
  auto* mode = MakeEdit(grid, 1, "Config mode", kIdModeText, this);
  mode->setReadOnly(true);
  grid->addWidget(MakeCheck("Include firmware", kIdIncludeFirmware, this), 2, 1);
  MakeEdit(grid, 3, "Firmware image", kIdFirmwareFile, this);
  auto* browseFirmware = MakeButton("...", kIdBrowseFirmware, this);
  grid->addWidget(browseFirmware, 3, 2);
  MakeEdit(grid, 4, "Password", kIdPassword, this)->setEchoMode(QLineEdit::Password);
  MakeEdit(grid, 5, "Unit name", kIdName, this);
  grid->addWidget(MakeCheck("Learn name number", kIdLearnNameNumber, this), 5, 2);
  MakeEdit(grid, 6, "IP address", kIdAddress, this);
  grid->addWidget(MakeCheck("Use DHCP", kIdUseDhcp, this), 6, 2);
  grid->addWidget(MakeCheck("Use last values", kIdUseLastValues, this), 7, 1);
  grid->addWidget(MakeCheck("Maintain channel", kIdMaintainChannel, this), 8, 1);
  auto* channel = new QLineEdit(this);
  channel->setObjectName(Name(kIdChannel));
  // QIntValidator works with int bounds, so 0x7FFFFFFF is the largest it can allow. It keeps out
  // letters and a minus sign but not an empty field, which TakeControls reads as 0.
  channel->setValidator(new QIntValidator(0, 0x7FFFFFFF, channel));
  grid->addWidget(channel, 8, 2);
  grid->addWidget(MakeCheck("Set user defaults", kIdSetUserDefaults, this), 9, 1);
  grid->addWidget(MakeCheck("Defaults changed", kIdDefaultsChanged, this), 10, 1);
  grid->addWidget(MakeCheck("Save only", kIdSaveOnly, this), 11, 1);
  grid->addWidget(new QLabel("Boot version", this), 12, 0);
  grid->addWidget(MakeField(kIdBootVersion, this), 12, 1);
  grid->addWidget(new QLabel("Software version", this), 13, 0);
  grid->addWidget(MakeField(kIdSoftwareVersion, this), 13, 1);

  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);

  // The connections come after the controls are made because Check() looks them up by name and
  // would give null before. They use clicked, which setChecked does not emit, so PutControls can
  // set the boxes without running the handlers again.
  connect(browseConfig, &QPushButton::clicked, this, [this] { OnBrowseConfig(); });
  connect(browseFirmware, &QPushButton::clicked, this, [this] { OnBrowseFirmware(); });
  connect(Check(kIdIncludeFirmware), &QCheckBox::clicked, this, [this] { OnIncludeFirmware(); });
  connect(Check(kIdUseDhcp), &QCheckBox::clicked, this, [this] { OnUseDhcp(); });
  connect(Check(kIdUseLastValues), &QCheckBox::clicked, this, [this] { OnUseLastValues(); });
  connect(Check(kIdMaintainChannel), &QCheckBox::clicked, this, [this] { OnMaintainChannel(); });
  connect(Check(kIdSetUserDefaults), &QCheckBox::clicked, this, [this] { OnSetUserDefaults(); });
  connect(Check(kIdLearnNameNumber), &QCheckBox::clicked, this, [this] { OnLearnNameNumber(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

QLineEdit* CUpdCfgDlg::Edit(int id) const { return findChild<QLineEdit*>(Name(id)); }
QCheckBox* CUpdCfgDlg::Check(int id) const { return findChild<QCheckBox*>(Name(id)); }
QPushButton* CUpdCfgDlg::Button(int id) const { return findChild<QPushButton*>(Name(id)); }
QLabel* CUpdCfgDlg::Field(int id) const { return findChild<QLabel*>(Name(id)); }

void CUpdCfgDlg::ForgetRememberedValues() { g_remembered = Remembered(); }

void CUpdCfgDlg::TakeUnitValues() {
  m_values.m_Name = m_unit.GetName();
  m_values.m_IpAddress = m_unit.GetIp().ToString();
  m_values.m_UseDhcp = m_unit.HasFeatureBit9();
}

void CUpdCfgDlg::TakeRememberedValues() {
  // Parsing and printing the address brings it into the form CIpAddr writes, the same form
  // TakeUnitValues gives.
  m_values.m_IpAddress = ParseIpv4(m_rememberedIp).ToString();
  m_values.m_Name = m_rememberedName;
  m_values.m_UseDhcp = m_rememberedDhcp;
}

void CUpdCfgDlg::SetConfigImage(const std::string& path) {
  m_configMode = CheckConfigImage(path);
  m_modeText = ModeToText(m_configMode);
}

void CUpdCfgDlg::OnInitDialog() {
  Check(kIdMaintainChannel)->setChecked(m_values.m_MaintainChannel);
  // The box must be set before OnIncludeFirmware reads it back. Left unticked, it would make that
  // call clear the firmware path given through SetFirmwareFile.
  Check(kIdIncludeFirmware)->setChecked(m_values.m_IncludeFirmware);
  OnIncludeFirmware();
  if (NeedsDhcpQuestion(m_unit)) m_values.m_UseDhcp = AppAskYesNo(kDhcpQuestion, kDhcpCaption);
  const bool channelOverride = m_unit.SupportsChannelOverride();
  Check(kIdMaintainChannel)->setVisible(channelOverride);
  Edit(kIdChannel)->setVisible(channelOverride && m_values.m_MaintainChannel);
  Check(kIdDefaultsChanged)->setEnabled(false);
  Check(kIdSaveOnly)->setEnabled(false);
  if (m_useLastValues) TakeRememberedValues();  // wins over the DHCP answer
  // The DHCP value is final only here, after the question and the remembered values, so the
  // address field is enabled or disabled after both.
  Edit(kIdAddress)->setEnabled(!m_values.m_UseDhcp);
  // Runs before PutControls, which shows the mode text this sets.
  if (!m_values.m_ConfigFile.empty()) SetConfigImage(m_values.m_ConfigFile);
  ShowUnitVersions(m_unit, Field(kIdBootVersion), Field(kIdSoftwareVersion));
  PutControls();
}

void CUpdCfgDlg::TakeControls() {
  m_values.m_ConfigFile = Text(Edit(kIdConfigFile));
  m_values.m_FirmwareFile = Text(Edit(kIdFirmwareFile));
  // The password is the one text taken without trimming, since blanks can be part of it.
  m_values.m_Password = Edit(kIdPassword)->text().toStdString();
  m_values.m_Name = EditedText(Edit(kIdName), m_unit.GetName());
  // toUInt gives 0 for an empty field or a text that is no number; whether the channel can be kept
  // is judged in OnOK.
  m_values.m_Channel = Edit(kIdChannel)->text().trimmed().toUInt();
  // As typed: OK reads it strictly and refuses what is not an address.
  m_values.m_IpAddress = Text(Edit(kIdAddress));
  m_values.m_IncludeFirmware = Check(kIdIncludeFirmware)->isChecked();
  m_values.m_UseDhcp = Check(kIdUseDhcp)->isChecked();
  m_useLastValues = Check(kIdUseLastValues)->isChecked();
  m_values.m_MaintainChannel = Check(kIdMaintainChannel)->isChecked();
  m_values.m_SetUserDefaults = Check(kIdSetUserDefaults)->isChecked();
  m_values.m_DefaultsChanged = Check(kIdDefaultsChanged)->isChecked();
  m_values.m_LearnNameNumber = Check(kIdLearnNameNumber)->isChecked();
  m_values.m_SaveOnly = Check(kIdSaveOnly)->isChecked();
}

// Writes every value over its control, so text typed since the last TakeControls is lost. Handlers
// therefore call TakeControls first; OnInitDialog does not need to, as nothing has been typed yet.
void CUpdCfgDlg::PutControls() {
  Put(Edit(kIdConfigFile), m_values.m_ConfigFile);
  Put(Edit(kIdFirmwareFile), m_values.m_FirmwareFile);
  Put(Edit(kIdPassword), m_values.m_Password);
  Put(Edit(kIdName), m_values.m_Name);
  Put(Edit(kIdChannel), std::to_string(m_values.m_Channel));
  Put(Edit(kIdAddress), m_values.m_IpAddress);
  Put(Edit(kIdModeText), m_modeText);
  Check(kIdIncludeFirmware)->setChecked(m_values.m_IncludeFirmware);
  Check(kIdUseDhcp)->setChecked(m_values.m_UseDhcp);
  Check(kIdUseLastValues)->setChecked(m_useLastValues);
  Check(kIdMaintainChannel)->setChecked(m_values.m_MaintainChannel);
  Check(kIdSetUserDefaults)->setChecked(m_values.m_SetUserDefaults);
  Check(kIdDefaultsChanged)->setChecked(m_values.m_DefaultsChanged);
  Check(kIdLearnNameNumber)->setChecked(m_values.m_LearnNameNumber);
  Check(kIdSaveOnly)->setChecked(m_values.m_SaveOnly);
}

void CUpdCfgDlg::OnBrowseConfig() {
  TakeControls();
  // The chooser works on a copy, so a cancelled choice leaves the path in m_values as it was
  // typed.
  std::string path = m_values.m_ConfigFile;
  if (ChooseImageFile(this, kConfigTitle, path)) {
    m_values.m_ConfigFile = path;
    if (!path.empty()) SetConfigImage(path);
  }
  PutControls();
}

void CUpdCfgDlg::OnBrowseFirmware() {
  TakeControls();
  std::string path = m_values.m_FirmwareFile;
  if (ChooseImageFile(this, kFirmwareTitle, path)) m_values.m_FirmwareFile = path;
  PutControls();
}

void CUpdCfgDlg::OnIncludeFirmware() {
  // Reads its own box instead of calling TakeControls, because OnInitDialog runs this while the
  // other controls are still empty: a full read would wipe the unit's name and address from
  // m_values. Unticking drops the firmware path for good; ticking again starts with an empty
  // field.
  m_values.m_IncludeFirmware = Check(kIdIncludeFirmware)->isChecked();
  if (!m_values.m_IncludeFirmware) {
    m_values.m_FirmwareFile.clear();
    Edit(kIdFirmwareFile)->clear();
  }
  Edit(kIdFirmwareFile)->setEnabled(m_values.m_IncludeFirmware);
  Button(kIdBrowseFirmware)->setEnabled(m_values.m_IncludeFirmware);
}

void CUpdCfgDlg::OnUseDhcp() { Edit(kIdAddress)->setEnabled(!Check(kIdUseDhcp)->isChecked()); }

void CUpdCfgDlg::OnUseLastValues() {
  // Keeps the image paths, password and options as typed. Only the name, address and DHCP setting
  // are then replaced, by the remembered ones or by the unit's own, so edits to those three are
  // lost either way.
  TakeControls();
  if (m_useLastValues) {
    TakeRememberedValues();
  } else {
    TakeUnitValues();
  }
  Edit(kIdAddress)->setEnabled(!m_values.m_UseDhcp);
  PutControls();
}

void CUpdCfgDlg::OnMaintainChannel() {
  // Hiding the field does not clear it: the channel number stays and shows again when the box is
  // ticked. OnOK judges it only while the box is ticked.
  m_values.m_MaintainChannel = Check(kIdMaintainChannel)->isChecked();
  Edit(kIdChannel)->setVisible(m_values.m_MaintainChannel);
}

void CUpdCfgDlg::OnSetUserDefaults() {
  TakeControls();
  // Unticking only disables the two dependent boxes and leaves their ticks, which is why OnOK
  // looks at save only inside its set user defaults branch.
  Check(kIdDefaultsChanged)->setEnabled(m_values.m_SetUserDefaults);
  Check(kIdSaveOnly)->setEnabled(m_values.m_SetUserDefaults);
}

void CUpdCfgDlg::OnLearnNameNumber() {
  TakeControls();
  if (m_values.m_LearnNameNumber) {
    Edit(kIdName)->setEnabled(false);
    m_values.m_Name.clear();
  } else {
    Edit(kIdName)->setEnabled(true);
    // Unticking brings back the unit's own name, not one typed before the box was ticked.
    m_values.m_Name = m_unit.GetName();
  }
  PutControls();
}

void CUpdCfgDlg::OnOK() {
  TakeControls();
  // The file that is sent is the one checked, and the mode warning follows it. Without a file there
  // is nothing to check: nothing is sent.
  uint32_t mode = 0;
  if (const std::string problem =
          m_values.m_ConfigFile.empty() ? std::string() : ConfigImageProblem(m_values.m_ConfigFile, mode);
      !problem.empty()) {
    AppMessageBox(problem, kProgramTitle);
    Edit(kIdConfigFile)->setFocus();
    return;
  }
  // Without a file the mode is still 0 here, so a mode left from an image browsed earlier is
  // replaced as well.
  m_configMode = mode;
  m_modeText = ModeToText(mode);
  Put(Edit(kIdModeText), m_modeText);
  // Firmware that goes with the configuration is the image Update Firmware would take; an empty path
  // goes to the transfer, which tells why nothing could be built, and without a configuration no
  // firmware goes.
  if (!m_values.m_ConfigFile.empty() && m_values.m_IncludeFirmware && !m_values.m_FirmwareFile.empty()) {
    if (const std::string problem = FirmwareImageProblem(m_values.m_FirmwareFile); !problem.empty()) {
      AppMessageBox(problem, kProgramTitle);
      Edit(kIdFirmwareFile)->setFocus();
      return;
    }
  }
  // The unit's own name, channel and address go back as they came; what was typed is checked. Without
  // a configuration image none of them is sent, so none is judged.
  const bool sends = !m_values.m_ConfigFile.empty();
  // With learn name number ticked the name field is disabled, so there is no typed name to judge.
  if (sends && !m_values.m_LearnNameNumber) {
    if (const std::string problem = UpdateNameProblem(m_unit, m_values.m_Name); !problem.empty()) {
      AppMessageBox(problem, kProgramTitle);
      Edit(kIdName)->setFocus();
      return;
    }
  }
  if (sends && m_values.m_MaintainChannel && m_unit.SupportsChannelOverride()) {
    if (const std::string problem = MaintainChannelProblem(m_unit, m_values.m_Channel); !problem.empty()) {
      AppMessageBox(problem, kProgramTitle);
      Edit(kIdChannel)->setFocus();
      return;
    }
  }
  if (sends && !m_values.m_UseDhcp) {
    // A typed address goes to the unit exactly as typed, or not at all.
    CIpAddr address;
    if (!CheckTypedAddress("IP address", m_values.m_IpAddress, address)) return;
    m_values.m_IpAddress = address.ToString();
    Put(Edit(kIdAddress), m_values.m_IpAddress);
    AddressReport report;
    // The list of other rows is empty because this dialog updates a single unit; CUpdCfgModDlg
    // passes its own rows here.
    CheckUpdateAddress(m_unit, address, {}, report);
    if (!ConfirmAddressReport(report)) return;
  } else if (m_values.m_UseDhcp) {
    // Under DHCP the address field is disabled, so its leftover text is only brought into the
    // usual form and cannot keep the dialog open as the strict check could.
    m_values.m_IpAddress = ParseIpv4(m_values.m_IpAddress).ToString();
  }
  // Changes one bit and leaves the others: with flags 0x3, switching off 0x1 gives 0x3 & ~0x1 =
  // 0x2, so the DHCP bit stays.
  const auto setBit = [](uint32_t bit, bool on) {
    g_remembered.flags = on ? (g_remembered.flags | bit) : (g_remembered.flags & ~bit);
  };
  setBit(kRememberUseLast, m_useLastValues);
  // Without the tick the older address, name and DHCP bit stay in place, and ticking the box in a
  // later dialog offers them again.
  if (m_useLastValues) {
    g_remembered.ip = m_values.m_IpAddress;
    g_remembered.name = m_values.m_Name;
    setBit(kRememberDhcp, m_values.m_UseDhcp);
  }
  // A unit without channel override cannot show the box, so its OK must not clear the choice made
  // for one that can.
  if (m_unit.SupportsChannelOverride()) setBit(kRememberMaintainChannel, m_values.m_MaintainChannel);
  if (m_values.m_SetUserDefaults) {
    char text[160];
    if (!m_unit.SupportsUserDefaults()) {
      std::snprintf(text, sizeof text, "Error: User Defaults not supported by this F/W (%s).",
                    m_unit.GetSoftwareText().c_str());
      AppMessageBox(text, kProgramTitle);
      return;
    }
    if (m_values.m_SaveOnly && !m_unit.SupportsUserDefaultsSaveOnly()) {
      std::snprintf(text, sizeof text, "Error: User Defaults Save Only not supported by this F/W (%s).",
                    m_unit.GetSoftwareText().c_str());
      AppMessageBox(text, kProgramTitle);
      return;
    }
  }
  // Ends through done because accept() is overridden to call OnOK, and calling it here would
  // recurse without end. OnCancel does the same for reject().
  QDialog::done(QDialog::Accepted);
}

void CUpdCfgDlg::OnCancel() {
  // Values() therefore shows the last state of the controls after a cancel too, while g_remembered
  // stays untouched. Escape arrives here as well, through reject().
  TakeControls();
  QDialog::done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------

CUpdCfgModDlg::CUpdCfgModDlg(const UpdateUnitRow& row, QWidget* parent)
    : QDialog(parent), m_name(row.m_Name), m_ipAddress(row.m_IpAddress), m_useDhcp(row.m_UseDhcp) {
  setWindowTitle("Modify Unit");
  auto* grid = new QGridLayout;
  m_nameEdit = MakeEdit(grid, 0, "Unit name", CUpdCfgDlg::kIdName, this);
  m_addressEdit = MakeEdit(grid, 1, "IP address", CUpdCfgDlg::kIdAddress, this);
  m_dhcpCheck = MakeCheck("Use DHCP", CUpdCfgDlg::kIdUseDhcp, this);
  grid->addWidget(m_dhcpCheck, 1, 2);
  auto* boot = MakeField(CUpdCfgDlg::kIdBootVersion, this);
  auto* software = MakeField(CUpdCfgDlg::kIdSoftwareVersion, this);
  grid->addWidget(new QLabel("Boot version", this), 2, 0);
  grid->addWidget(boot, 2, 1);
  grid->addWidget(new QLabel("Software version", this), 3, 0);
  grid->addWidget(software, 3, 1);
  // The row's reference can come back null; both version fields then stay empty and the row can
  // still be edited.
  if (const CAccessPoint* unit = row.m_Unit.Get()) ShowUnitVersions(*unit, boot, software);
  m_unit = row.m_Unit;
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);
  Put(m_nameEdit, m_name);
  Put(m_addressEdit, m_ipAddress);
  m_dhcpCheck->setChecked(m_useDhcp);
  connect(m_dhcpCheck, &QCheckBox::clicked, this, [this] { OnUseDhcp(); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// The constructor leaves the address field enabled, so this has to run before the dialog is shown
// for a DHCP row to start with it disabled.
void CUpdCfgModDlg::OnInitDialog() { m_addressEdit->setEnabled(!m_useDhcp); }

// Reads the box rather than m_useDhcp, which still holds the row's setting until accept()
// succeeds.
void CUpdCfgModDlg::OnUseDhcp() { m_addressEdit->setEnabled(!m_dhcpCheck->isChecked()); }

// Works on local copies and writes the members only when no check can refuse any more, except that
// a static address is stored once it has passed. A refusal returns early and leaves the dialog
// open with its earlier values.
void CUpdCfgModDlg::accept() {
  const std::string typed = Text(m_addressEdit);
  const std::string name = EditedText(m_nameEdit, m_name);
  const bool dhcp = m_dhcpCheck->isChecked();
  const CAccessPoint* unit = m_unit.Get();
  // Without a unit only the general name rule can be applied, and below the address is only read
  // strictly, since CheckUpdateAddress needs a unit to judge for.
  if (const std::string problem = unit != nullptr ? UpdateNameProblem(*unit, name) : UnitNameProblem(name);
      !problem.empty()) {
    AppMessageBox(problem, kProgramTitle);
    m_nameEdit->setFocus();
    return;
  }
  if (!dhcp) {
    CIpAddr address;
    if (!CheckTypedAddress("IP address", typed, address)) return;
    if (unit != nullptr) {
      AddressReport report;
      CheckUpdateAddress(*unit, address, m_otherRows, report);
      if (!ConfirmAddressReport(report)) return;
    }
    m_ipAddress = address.ToString();
  } else {
    // Under DHCP the address is kept as typed and unchecked, so unfinished text in the disabled
    // field does not block OK.
    m_ipAddress = typed;
  }
  m_name = name;
  m_useDhcp = dhcp;
  // The base class call ends the dialog; an unqualified accept() would call this method again.
  QDialog::accept();
}
