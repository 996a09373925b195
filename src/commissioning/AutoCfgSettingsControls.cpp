// The auto-commissioning settings dialog's controls: their layout, what they show and which are
// enabled, and the files, folder and base address the technician chooses with them.
#include "commissioning/AutoCfgSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Common/System/SystemInfo.h"
#include "commissioning/EnableCheck.h"
#include "imaging/ImageChecks.h"
#include "ui/AppOptions.h"

namespace {

// Qt splits the filters at ";;" and matches on the last pair of parentheses, so "AllFiles(*.*)
// (*)" shows "(*.*)" in its name but matches every file, with or without an extension.
constexpr const char* kImageFilter = "Image Files (*.img);;AllFiles(*.*) (*)";
constexpr const char* kCsvFilter = "CSV Files (*.csv);;AllFiles(*.*) (*)";
constexpr uint32_t kConfigModeMaster = 6;  // a configuration file for a master
constexpr uint32_t kConfigModeAny = 0;     // a configuration file for any role

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Gives a control its number twice, as the object name ("ctl1008" for id 1008) and through
// SetCtrlId. ApplyEnabling finds some browse buttons by that object name, so the "ctl" pattern
// must stay the same in both places.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("ctl%1").arg(id));
  CBaseDlg::SetCtrlId(widget, id);
  return widget;
}

}  // namespace

// The combo's entries in display order: 0, then 11 channels from 1 to 11, 8 from 36 to 64, 5 from
// 100 to 116, 3 from 132 to 140 and 5 from 149 to 165, which makes 33 in all.
std::vector<int> CAutoCfgSettings::ChannelList() {
  std::vector<int> list{0};
  for (int c = 1; c <= 11; ++c) list.push_back(c);
  for (int c = 36; c <= 64; c += 4) list.push_back(c);
  for (int c = 100; c <= 116; c += 4) list.push_back(c);
  for (int c = 132; c <= 140; c += 4) list.push_back(c);
  for (int c = 149; c <= 165; c += 4) list.push_back(c);
  return list;
}

// Runs once, from the constructor, and has to come before anything that reads or shows values,
// because the control pointers are null until then. It fills in no stored values: ShowValues does
// that later. The handlers hang on clicked and editingFinished, which Qt does not emit for
// setChecked or setText, so showing values never runs them.
void CAutoCfgSettings::BuildControls() {
  setWindowTitle("Auto Commissioning");
  auto edit = [this](int id) { return Named(new QLineEdit(this), id); };
  auto check = [this](int id, const char* text) { return Named(new QCheckBox(text, this), id); };
  auto button = [this](int id, const char* text) {
    auto* b = Named(new QPushButton(text, this), id);
    // Qt makes buttons inside a dialog auto-default, so Enter in a text field could press one of
    // them, such as Enable or a browse button.
    b->setAutoDefault(false);
    return b;
  };
  m_underWay = new QLabel(this);
  m_underWay->setObjectName("underWay");
  m_logView = Named(new QPlainTextEdit(this), kIdLog);
  m_logView->setReadOnly(true);
  // Zero touch logs a line per unit and step all day: the view keeps the latest lines only.
  m_logView->setMaximumBlockCount(kLogViewLines);
  m_configEdit = edit(kIdConfig);
  m_firmwareEdit = edit(kIdFirmware);
  m_configApEdit = edit(kIdConfigAp);
  m_firmwareApEdit = edit(kIdFirmwareAp);
  m_planEdit = edit(kIdPlan);
  m_passwordEdit = edit(kIdPassword);
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_baseIpEdit = edit(kIdBaseIp);
  m_baseNameEdit = edit(kIdBaseName);
  m_outDirEdit = edit(kIdOutDir);
  m_outDirEdit->setReadOnly(true);
  m_configModeLabel = Named(new QLabel(this), kIdConfigMode);
  m_configApModeLabel = Named(new QLabel(this), kIdConfigApMode);
  m_sendFirmware = check(kIdSendFirmware, "Send F/W");
  m_sendFirmwareAp = check(kIdSendFirmwareAp, "Send F/W");
  m_autoName = check(kIdAutoName, "Automatic names");
  m_tempIp = check(kIdTempIp, "Assign temporary IP");
  m_zeroTouchCheck = check(kIdZeroTouch, "Zero touch");
  m_includeFactoryCheck = check(kIdIncludeFactory, "Include factory-default units");
  m_factoryMate = Named(new QLabel("(factory defaults)", this), kIdFactoryMate);
  m_udCheck = check(kIdUd, "UD");
  m_suCheck = check(kIdSu, "SU");
  m_ndCheck = check(kIdNd, "ND");
  m_ovnCheck = check(kIdOvn, "OVN");
  m_bit8000Check = check(kIdBit8000, "Keep");
  m_dhcpRadio = Named(new QRadioButton("DHCP", this), kIdDhcp);
  m_staticRadio = Named(new QRadioButton("Base IP", this), kIdStaticIp);
  m_csvRadio = Named(new QRadioButton("CSV based", this), kIdCsvBased);
  m_settingsRadio = Named(new QRadioButton("Settings based", this), kIdSettingsBased);
  // Radio buttons with the same parent exclude one another by default. Without the two groups all
  // four would form one set, and choosing "CSV based" would clear the choice between DHCP and Base
  // IP.
  auto* addressGroup = new QButtonGroup(this);
  addressGroup->addButton(m_dhcpRadio);
  addressGroup->addButton(m_staticRadio);
  auto* modeGroup = new QButtonGroup(this);
  modeGroup->addButton(m_csvRadio);
  modeGroup->addButton(m_settingsRadio);
  m_channelCombo = Named(new QComboBox(this), kIdChannel);
  // The channel travels as the item's data, not as its position: channel 36 sits at index 12.
  // Readers must use currentData and writers findData.
  for (int c : ChannelList()) m_channelCombo->addItem(c == 0 ? QString("N/A") : QString::number(c), c);
  m_channelCombo->installEventFilter(this);
  QPushButton* chooseConfig = button(kIdChooseConfig, "...");
  QPushButton* chooseFirmware = button(kIdChooseFirmware, "...");
  QPushButton* chooseConfigAp = button(kIdChooseConfigAp, "...");
  QPushButton* chooseFirmwareAp = button(kIdChooseFirmwareAp, "...");
  QPushButton* choosePlan = button(kIdChoosePlan, "...");
  QPushButton* chooseOutDir = button(kIdChooseOutDir, "...");
  m_enableButton = button(kIdEnable, "Enable");
  m_disableButton = button(kIdDisable, "Disable");
  m_okButton = new QPushButton("Close", this);
  m_okButton->setObjectName("ctlOK");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctlCancel");

  auto* grid = new QGridLayout;
  int row = 0;
  // Adds one labelled row of up to three widgets and moves the shared row counter on, so the order
  // of the calls is the order on screen. The row of flag boxes below takes its number from the
  // same counter.
  auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(a, row, 1);
    if (b != nullptr) grid->addWidget(b, row, 2);
    if (c != nullptr) grid->addWidget(c, row, 3);
    ++row;
  };
  line("Repeater/Client config", m_configEdit, chooseConfig, m_configModeLabel);
  line("Repeater/Client F/W", m_firmwareEdit, chooseFirmware, m_sendFirmware);
  line("Access Point config", m_configApEdit, chooseConfigAp, m_configApModeLabel);
  line("Access Point F/W", m_firmwareApEdit, chooseFirmwareAp, m_sendFirmwareAp);
  line("Password", m_passwordEdit);
  line("Addressing", m_dhcpRadio, m_staticRadio, m_baseIpEdit);
  line("Names", m_autoName, m_baseNameEdit);
  line("Channel override", m_channelCombo, m_tempIp);
  line("Commissioning", m_settingsRadio, m_csvRadio);
  line("Plan", m_planEdit, choosePlan);
  line("Zero touch", m_zeroTouchCheck, m_includeFactoryCheck, m_factoryMate);
  auto* flags = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(m_udCheck), static_cast<QWidget*>(m_suCheck),
                     static_cast<QWidget*>(m_ndCheck), static_cast<QWidget*>(m_ovnCheck),
                     static_cast<QWidget*>(m_bit8000Check)}) {
    flags->addWidget(w);
  }
  grid->addLayout(flags, row++, 1, 1, 3);
  line("Output folder", m_outDirEdit, chooseOutDir);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_enableButton);
  buttons->addWidget(m_disableButton);
  buttons->addStretch();
  buttons->addWidget(m_okButton);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(m_underWay);
  top->addWidget(m_logView, 1);
  top->addLayout(buttons);

  // These are the controls ApplyEnabling locks while commissioning is active, so a new setting
  // must be added here or it stays editable during a run. The output folder button is left out,
  // which lets the log be moved while units are being commissioned.
  m_settingControls = {m_configEdit, chooseConfig, m_firmwareEdit, chooseFirmware, m_sendFirmware, m_configApEdit,
                       chooseConfigAp, m_firmwareApEdit, chooseFirmwareAp, m_sendFirmwareAp, m_passwordEdit,
                       m_dhcpRadio, m_staticRadio, m_baseIpEdit, m_autoName, m_baseNameEdit, m_tempIp,
                       m_channelCombo, m_csvRadio, m_settingsRadio, m_planEdit, choosePlan, m_zeroTouchCheck,
                       m_includeFactoryCheck, m_factoryMate, m_udCheck, m_suCheck, m_ndCheck, m_ovnCheck,
                       m_bit8000Check};

  connect(m_enableButton, &QPushButton::clicked, this, [this] { OnEnable(); });
  connect(m_disableButton, &QPushButton::clicked, this, [this] { OnDisable(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // The address choice goes straight into the option word, since OptionWordFromChecks does not
  // read the radio buttons. The same holds for the commissioning mode below.
  connect(m_dhcpRadio, &QRadioButton::clicked, this, [this] {
    m_opts.m_options |= kAutoCfgDhcp;
    m_baseIpEdit->setEnabled(false);
  });
  connect(m_staticRadio, &QRadioButton::clicked, this, [this] {
    m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgDhcp);
    m_baseIpEdit->setEnabled(true);
  });
  connect(m_csvRadio, &QRadioButton::clicked, this, [this] {
    m_opts.m_options |= kAutoCfgCsvBased;
    ApplyEnabling();
  });
  connect(m_settingsRadio, &QRadioButton::clicked, this, [this] {
    m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgCsvBased);
    ApplyEnabling();
  });
  // Ties a check box to its option bit, to the text that only makes sense while the bit is set,
  // and to the widgets that follow it. The text is held by pointer to a member of this dialog; the
  // widget list is copied into the handler, because the list passed in is gone once BuildControls
  // returns.
  auto bitBox = [this](QCheckBox* box, uint16_t bit, std::string* file, std::vector<QWidget*> follow) {
    connect(box, &QCheckBox::clicked, this, [this, bit, file, follow](bool on) {
      ReadControls();  // what was typed stays when the values are shown again below
      if (on) {
        m_opts.m_options |= bit;
      } else {
        m_opts.m_options &= static_cast<uint16_t>(~bit);
        // Clearing has to come after ReadControls, which would otherwise fill the member again
        // from the field. ShowValues then empties the field itself.
        if (file != nullptr) file->clear();
      }
      for (QWidget* w : follow) w->setEnabled(on);
      ShowValues();
    });
  };
  bitBox(m_sendFirmware, kAutoCfgFirmwareClients, &m_firmware, {m_firmwareEdit, chooseFirmware});
  bitBox(m_sendFirmwareAp, kAutoCfgFirmwareAps, &m_firmwareAp, {m_firmwareApEdit, chooseFirmwareAp});
  bitBox(m_autoName, kAutoCfgAutoName, &m_baseName, {m_baseNameEdit});
  connect(m_zeroTouchCheck, &QCheckBox::clicked, this, [this](bool on) {
    ReadControls();
    if (on) {
      m_opts.m_options |= kAutoCfgZeroTouch;
    } else {
      m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgZeroTouch);
    }
    // Including factory-default units is a refinement of zero touch, so both widgets follow its
    // box; ApplyEnabling applies the same rule when it rebuilds the whole state.
    m_includeFactoryCheck->setEnabled(on);
    m_factoryMate->setEnabled(on);
  });
  connect(m_udCheck, &QCheckBox::clicked, this, [this](bool on) {
    ReadControls();
    // SU is only on offer together with UD, so switching UD off also takes SU back, in the member
    // and in the box. Otherwise a greyed but ticked box would still put its bit into the option
    // word.
    if (!on) {
      m_su = false;
      m_suCheck->setChecked(false);
    }
    m_suCheck->setEnabled(on);
    m_bit8000Check->setEnabled(on);
  });
  connect(m_ovnCheck, &QCheckBox::clicked, this, [this](bool) {
    ReadControls();
    m_autoName->setEnabled(!m_ovn);
  });
  connect(m_baseIpEdit, &QLineEdit::editingFinished, this, [this] { OnBaseIpEdited(); });
  connect(chooseConfig, &QPushButton::clicked, this, [this] { ChooseFile(kIdChooseConfig); });
  connect(chooseFirmware, &QPushButton::clicked, this, [this] { ChooseFile(kIdChooseFirmware); });
  connect(chooseConfigAp, &QPushButton::clicked, this, [this] { ChooseFile(kIdChooseConfigAp); });
  connect(chooseFirmwareAp, &QPushButton::clicked, this, [this] { ChooseFile(kIdChooseFirmwareAp); });
  connect(choosePlan, &QPushButton::clicked, this, [this] { ChooseFile(kIdChoosePlan); });
  connect(chooseOutDir, &QPushButton::clicked, this, [this] {
    const std::string folder = BrowseForFolder(this, "Select Folder", m_outDir.c_str());
    if (!folder.empty() && folder != m_outDir) {
      ChangeOutDir(folder);
    } else {
      // Cancelling or picking the current folder moves no log, but the folder in use is still
      // written to the shared options and saved.
      m_options.m_AutoCfgOutDir = m_outDir;
      m_options.SaveToRegistry();
    }
  });
}

// Copies what is on screen into the members. Handlers that end in ShowValues call this first,
// because ShowValues overwrites every field from the members and would wipe out text just typed.
void CAutoCfgSettings::ReadControls() {
  m_config = S(m_configEdit->text());
  m_firmware = S(m_firmwareEdit->text());
  m_configAp = S(m_configApEdit->text());
  m_firmwareAp = S(m_firmwareApEdit->text());
  m_plan = S(m_planEdit->text());
  m_password = S(m_passwordEdit->text());
  // Lets a base address nobody touched catch up with the shared one. If the field shows an address
  // ending in .20 and the shared one has moved on to .21, the field changes to .21 and the next
  // line reads that; a typed address is left alone.
  FollowSharedBase();
  m_baseIp = S(m_baseIpEdit->text());
  m_baseName = S(m_baseNameEdit->text());
  m_zeroTouch = m_zeroTouchCheck->isChecked();
  m_includeFactory = m_includeFactoryCheck->isChecked();
  m_ud = m_udCheck->isChecked();
  m_su = m_suCheck->isChecked();
  m_nd = m_ndCheck->isChecked();
  m_ovn = m_ovnCheck->isChecked();
  m_bit8000 = m_bit8000Check->isChecked();
}

// Writes the members and the option word to the controls. It does not change which controls are
// enabled: after a change of mode or of the active state, ApplyEnabling has to be called as well.
void CAutoCfgSettings::ShowValues() {
  m_configEdit->setText(Q(m_config));
  m_firmwareEdit->setText(Q(m_firmware));
  m_configApEdit->setText(Q(m_configAp));
  m_firmwareApEdit->setText(Q(m_firmwareAp));
  m_planEdit->setText(Q(m_plan));
  m_passwordEdit->setText(Q(m_password));
  m_baseIpEdit->setText(Q(m_baseIp));
  m_baseNameEdit->setText(Q(m_baseName));
  m_outDirEdit->setText(Q(m_outDir));
  m_configModeLabel->setText(Q(m_configModeText));
  m_configApModeLabel->setText(Q(m_configApModeText));
  m_sendFirmware->setChecked(m_opts.Has(kAutoCfgFirmwareClients));
  m_sendFirmwareAp->setChecked(m_opts.Has(kAutoCfgFirmwareAps));
  m_autoName->setChecked(m_opts.Has(kAutoCfgAutoName));
  m_tempIp->setChecked(m_opts.Has(kAutoCfgTempIp));
  // Both buttons of a pair are set because Qt ignores setChecked(false) on the checked button of
  // an exclusive group. Going from DHCP to a base address, this line has no effect and checking
  // the other button is what clears it.
  m_dhcpRadio->setChecked(m_opts.Has(kAutoCfgDhcp));
  m_staticRadio->setChecked(!m_opts.Has(kAutoCfgDhcp));
  m_csvRadio->setChecked(m_opts.Has(kAutoCfgCsvBased));
  m_settingsRadio->setChecked(!m_opts.Has(kAutoCfgCsvBased));
  m_zeroTouchCheck->setChecked(m_zeroTouch);
  m_includeFactoryCheck->setChecked(m_includeFactory);
  m_udCheck->setChecked(m_ud);
  m_suCheck->setChecked(m_su);
  m_ndCheck->setChecked(m_nd);
  m_ovnCheck->setChecked(m_ovn);
  m_bit8000Check->setChecked(m_bit8000);
  // A stored channel that is not in the list, such as 120, gives -1 and falls back to "N/A".
  // SetActive then reads 0 from the combo and copies it to the shared options.
  const int index = m_channelCombo->findData(m_channel);
  m_channelCombo->setCurrentIndex(index >= 0 ? index : 0);
}

// Works out the enabled state of the setting controls from m_active, the option word, m_zeroTouch
// and m_ud, not from the boxes, so those members must be up to date before the call.
void CAutoCfgSettings::ApplyEnabling() {
  if (m_active) {
    for (QWidget* w : m_settingControls) w->setEnabled(false);
    return;
  }
  const bool csv = m_opts.Has(kAutoCfgCsvBased);
  // Everything is switched on first and then narrowed by mode, so nothing stays grey from an
  // earlier state. The configuration files, the password, both "Send F/W" boxes and the temporary
  // IP box are not narrowed and stay usable in both modes.
  for (QWidget* w : m_settingControls) w->setEnabled(true);
  // The browse buttons are looked up by object name because BuildControls keeps them only in local
  // variables. The numbers are those of kIdChooseFirmware, kIdChooseFirmwareAp and kIdChoosePlan;
  // if an id changes, its name here must change too, as the pointer found is used unchecked.
  auto set = [](std::initializer_list<QWidget*> list, bool on) {
    for (QWidget* w : list) w->setEnabled(on);
  };
  set({m_firmwareEdit, findChild<QWidget*>("ctl1008")}, !csv && m_opts.Has(kAutoCfgFirmwareClients));
  set({m_firmwareApEdit, findChild<QWidget*>("ctl1011")}, !csv && m_opts.Has(kAutoCfgFirmwareAps));
  set({m_planEdit, findChild<QWidget*>("ctl1009")}, csv);
  set({m_channelCombo, m_dhcpRadio, m_staticRadio, m_autoName, m_ovnCheck, m_zeroTouchCheck}, !csv);
  m_baseIpEdit->setEnabled(!csv && !m_opts.Has(kAutoCfgDhcp));
  m_baseNameEdit->setEnabled(!csv && m_opts.Has(kAutoCfgAutoName));
  set({m_includeFactoryCheck, m_factoryMate}, !csv && m_zeroTouch);
  set({m_udCheck, m_ndCheck}, !csv);
  set({m_suCheck, m_bit8000Check}, !csv && m_ud);
}

// Builds on the current option word, so bits not listed here (DHCP, CSV mode, firmware sending,
// automatic names) keep what their click handlers set. Most of the listed ones come from members,
// so ReadControls should have run before.
uint16_t CAutoCfgSettings::OptionWordFromChecks() const {
  uint16_t word = m_opts.m_options;
  auto put = [&word](uint16_t bit, bool on) {
    word = on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
  };
  put(kAutoCfgTempIp, m_tempIp->isChecked());
  // Follows the state, not a box. SetActive changes m_active before it calls this, so the word it
  // stores carries the new state; the word OnEnable hands to CheckEnable still carries the old
  // one.
  put(kAutoCfgEnabled, m_active);
  put(kAutoCfgZeroTouch, m_zeroTouch);
  put(kAutoCfgIncludeFactory, m_includeFactory);
  put(kAutoCfgUserDefaults, m_ud);
  put(kAutoCfgSetUncommissioned, m_su);
  put(kAutoCfgNameDetection, m_nd);
  put(kAutoCfgKeepConfigName, m_ovn);
  put(kAutoCfgReserved8000, m_bit8000);
  return word;
}

// Takes the file only if its mode suits the role. Mode 6 is refused for a repeater or client and
// accepted for an access point, mode 0 is accepted for both, and a mode such as 2 is accepted for
// the former and refused for the latter. It ends in ShowValues, so a caller with unsaved text in
// the fields must call ReadControls first, as ChooseFile does.
bool CAutoCfgSettings::TakeConfigFile(bool accessPoint, const std::string& path) {
  std::string& file = accessPoint ? m_configAp : m_config;
  uint32_t& mode = accessPoint ? m_configApMode : m_configMode;
  std::string& modeText = accessPoint ? m_configApModeText : m_configModeText;
  std::string error;
  uint32_t platform = 0;
  uint32_t found = 0;
  bool ok = true;
  if (ChkConfigFile(error, path, found, platform) != kCheckOk) {
    Warn(error, "");
    ok = false;
  } else if (!accessPoint && found == kConfigModeMaster) {
    Warn("The selected config file is not for a  Repeater/Client, Please select another file!", "Warning");
    ok = false;
  } else if (accessPoint && found != kConfigModeAny && found != kConfigModeMaster) {
    Warn("The selected config file is not for a Access Point, Please select another file!", "Warning");
    ok = false;
  }
  // A refused file also drops the earlier choice: path, mode and mode text are emptied together,
  // so the label never describes a file other than the one in the field.
  file = ok ? path : std::string();
  mode = ok ? found : 0;
  modeText = ok ? ModeToCsvText(found) : std::string();
  ShowValues();
  return ok;
}

// Serves all five file buttons. Reading the controls first makes the picker start from the path as
// typed and keeps the other fields' text through the later ShowValues.
void CAutoCfgSettings::ChooseFile(int id) {
  ReadControls();
  struct Choice {
    const char* title;
    const char* filter;
    std::string* file;
  };
  // An id that matches none of the four image buttons is treated as the plan button.
  const Choice choice = id == kIdChooseConfig     ? Choice{"Config Image File", kImageFilter, &m_config}
                        : id == kIdChooseConfigAp ? Choice{"AP Config Image File", kImageFilter, &m_configAp}
                        : id == kIdChooseFirmware ? Choice{"Firmware Image File", kImageFilter, &m_firmware}
                        : id == kIdChooseFirmwareAp ? Choice{"AP Firmware Image File", kImageFilter, &m_firmwareAp}
                                                    : Choice{"Commissioning CSV File", kCsvFilter, &m_plan};
  const QString chosen = QFileDialog::getOpenFileName(this, choice.title, Q(*choice.file), choice.filter);
  if (chosen.isEmpty()) return;
  // Configuration images go through the role check, which stores and shows the result itself.
  // Firmware and plan paths are stored as chosen; OnEnable passes them on to CheckEnable.
  if (id == kIdChooseConfig || id == kIdChooseConfigAp) {
    TakeConfigFile(id == kIdChooseConfigAp, S(chosen));
    return;
  }
  *choice.file = S(chosen);
  ShowValues();
}

void CAutoCfgSettings::OnBaseIpEdited() {
  const std::string text = S(m_baseIpEdit->text());
  // Qt reports the end of editing even when the focus merely passes through. Returning here keeps
  // m_lastIpEdited unset, so CopyToShared does not overwrite the engine's address counter with an
  // older copy.
  if (text == m_baseIp) return;
  uint32_t value = 0;
  if (!ParseIpv4(text, value)) {
    Warn("Invalid IP address Please adjust!", "Warning");
    // Text that does not parse is replaced by the address held before, and neither the counter nor
    // its flag changes.
    m_baseIpEdit->setText(Q(m_baseIp));
    return;
  }
  m_baseIp = text;
  // A new base restarts the address counter from its numeric value. The flag makes CopyToShared
  // pass the counter on, and until then it also stops FollowSharedBase from replacing the typed
  // address.
  m_opts.m_lastIp = value;
  m_lastIpEdited = true;
}

bool CAutoCfgSettings::eventFilter(QObject* watched, QEvent* event) {
  static bool warned = false;
  if (watched == m_channelCombo && event->type() == QEvent::FocusIn && !warned) {
    // Set before the box opens: closing the box can give the focus back to the combo, and that
    // second FocusIn must not warn again.
    warned = true;
    Warn("The Channel Override should only be specified when using an AccessPoint Configuration, otherwise please "
         "leave this value at zero.",
         "Warning", EBoxIcon::kWarning);
  }
  return CBaseDlg::eventFilter(watched, event);
}
