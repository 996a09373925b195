// The auto-commissioning settings dialog and the program side of its engine.
#include "commissioning/AutoCfgSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "Common/System/Subnet.h"
#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "commissioning/CommissionTransfer.h"
#include "commissioning/EnableCheck.h"
#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/LumoraDoc.h"
#include "network/IpInterface.h"
#include "operations/TransferEngine.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "views/DlgInfo.h"

namespace {

constexpr const char* kImageFilter = "Image Files (*.img);;AllFiles(*.*) (*)";
constexpr const char* kCsvFilter = "CSV Files (*.csv);;AllFiles(*.*) (*)";
// Where the log goes when the chosen folder cannot be made.
constexpr const char* kFallbackOutDir = "/tmp";
constexpr uint32_t kConfigModeMaster = 6;  // a configuration file for a master
constexpr uint32_t kConfigModeAny = 0;     // a configuration file for any role

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("ctl%1").arg(id));
  CBaseDlg::SetCtrlId(widget, id);
  return widget;
}

}  // namespace

// The engine's view of the running program, through the dialog and the document.
class CAutoCfgSettings::CEnv : public ICommissionEnv {
 public:
  explicit CEnv(CAutoCfgSettings& dlg) : m_dlg(dlg) {}
  std::tm Now() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
  }
  void After(uint32_t ms, std::function<void()> run) override {
    QTimer::singleShot(static_cast<int>(ms), &m_dlg, std::move(run));
  }
  void ShowError(const std::string& text) override { AppMessageBox(text, "Error"); }
  void ReportError(int number) override { ReportAppError(ErrorReport{number, nullptr, 0, &m_dlg}); }
  int IndexOfUnit(const CAccessPoint* unit) override {
    return m_dlg.m_doc != nullptr ? m_dlg.m_doc->IndexOfAccessPoint(unit) : -1;
  }
  CAccessPoint* UnitAt(int index) override {
    if (m_dlg.m_doc == nullptr || index < 0) return nullptr;
    return static_cast<size_t>(index) < m_dlg.m_doc->GetAccessPointCount()
               ? m_dlg.m_doc->GetAccessPoint(static_cast<size_t>(index))
               : nullptr;
  }
  int64_t AdapterAddressCount(CAccessPoint& unit) override {
    const CHostIntf* first = unit.GetFirstInterface();
    const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
    if (adapter == nullptr || !adapter->IsOpen()) return 0;
    if (adapter->GetMask() == CIpAddr(0xFFFFFFFFu) || adapter->GetMask() == CIpAddr()) return -1;
    return CSubnet(adapter->GetIp(), adapter->GetMask()).GetAddressCount();
  }
  CIpAddr HostAddress(CAccessPoint& unit, uint32_t host) override {
    const CHostIntf* first = unit.GetFirstInterface();
    const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
    if (adapter == nullptr || !adapter->IsOpen()) return CIpAddr();
    return CIpAddr((adapter->GetIp().ToHostOrder() & adapter->GetMask().ToHostOrder()) | host);
  }
  CTempHostCounter* TempHosts() override { return m_dlg.m_doc != nullptr ? &m_dlg.m_doc->TempHosts() : nullptr; }
  void AskInfoAt(CAccessPoint& unit, const CIpAddr& address) override { AskUnitInfoAt(unit, address); }
  void SendControlByte(CAccessPoint& unit, uint8_t control) override { unit.SendControlByte(control); }
  void SendCommissionControl(CAccessPoint& unit, int code) override { unit.SendCommissionControl(code); }
  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version) override {
    uint32_t platform = 0;
    return ::ChkFWFileVer(error, path, version, platform);
  }
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override {
    return ::ChkConfigFileVer(error, path, version);
  }
  // The transfers run on the transfer engine's threads; their status lines (0x405) and results come
  // back to the dialog, and end with it.
  TransferControlPtr NewControl() override { return NewTransferControl(&m_dlg); }
  void StartTransfer(const ConfigTransferRequest& request, const TransferControlPtr& control,
                     TransferDone done) override {
    ConfigTransferRequest owned = request;
    owned.m_Owner = &m_dlg;
    RunCommissionTransfer(&m_dlg, owned, control, std::move(done));
  }
  void StartUpload(CAccessPoint& unit, const std::string& path, const std::string& password,
                   const UnitClaimPtr& claim, const TransferControlPtr& control, TransferDone done) override {
    RunCommissionUpload(&m_dlg, unit, path, password, claim, control, std::move(done));
  }
  void WhenUnitFree(const CMacAddr& mac, std::function<void()> run) override {
    ::WhenUnitFree(mac, &m_dlg, std::move(run));
  }
  std::unique_ptr<IIpAssigner> CreateAssigner(CAccessPoint& unit) override {
    return m_dlg.m_doc != nullptr ? m_dlg.m_doc->GetDocHost().CreateIpAssigner(unit) : nullptr;
  }
  std::optional<AutoCfgCsvRow> FindPlanRow(const CMacAddr& mac) override {
    return m_dlg.m_doc != nullptr ? m_dlg.m_doc->GetConfigPlan().FindByMac(mac) : std::nullopt;
  }
  void StartTimer(int id, uint32_t ms) override { m_dlg.StartDlgTimer(id, static_cast<int>(ms)); }
  void KillTimer(int id) override { m_dlg.KillDlgTimer(id); }
  void TellActiveState() override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetAutoCommissionIndicator(m_dlg.m_active);
  }

 private:
  CAutoCfgSettings& m_dlg;
};

std::vector<int> CAutoCfgSettings::ChannelList() {
  std::vector<int> list{0};
  for (int c = 1; c <= 11; ++c) list.push_back(c);
  for (int c = 36; c <= 64; c += 4) list.push_back(c);
  for (int c = 100; c <= 116; c += 4) list.push_back(c);
  for (int c = 132; c <= 140; c += 4) list.push_back(c);
  for (int c = 149; c <= 165; c += 4) list.push_back(c);
  return list;
}

CAutoCfgSettings::CAutoCfgSettings(const std::vector<CAccessPoint*>& units, CAppOptions& options, CLumoraDoc* doc,
                                   QWidget* parent)
    : CBaseDlg(units, parent),
      m_options(options),
      m_doc(doc),
      m_env(std::make_unique<CEnv>(*this)),
      m_log([this] { return m_env->Now(); },
            [this](const std::string& line) {
              if (m_logView != nullptr) m_logView->appendPlainText(Q(line));
            },
            [this](const std::string& path) {
              // Told after the call that wrote the line: a box must not open in the middle of a
              // unit's commissioning.
              QMetaObject::invokeMethod(
                  this,
                  [this, path] {
                    Warn("Unable to open Log file at location " + path + "!", "Write Error");
                    const std::string folder = BrowseForFolder(this, "Select Folder", m_outDir.c_str());
                    if (!folder.empty() && folder != m_outDir) ChangeOutDir(folder);
                  },
                  Qt::QueuedConnection);
            }) {
  m_pDlgInfo = DlgInfoTable[kOpAutoCommissioning];
  m_opts = CAutoCfgOptions::FromAppOptions(options);
  m_config = options.m_AutoCfgConfigFile;
  m_firmware = options.m_AutoCfgFwImage;
  m_configAp = options.m_AutoCfgConfigFileAp;
  m_firmwareAp = options.m_AutoCfgFwImageAp;
  m_plan = options.m_AutoCfgCsvConfig;
  m_password = options.m_AutoCfgPassword;
  m_baseIp = options.m_AutoCfgIpAddress;
  m_baseName = options.m_AutoCfgBaseName;
  m_outDir = options.m_AutoCfgOutDir;
  m_channel = options.m_AutoCfgDsChannel;
  m_zeroTouch = m_opts.Has(kAutoCfgZeroTouch);
  m_includeFactory = m_opts.Has(kAutoCfgIncludeFactory);
  m_ud = m_opts.Has(kAutoCfgUserDefaults);
  m_su = m_opts.Has(kAutoCfgSetUncommissioned);
  m_nd = m_opts.Has(kAutoCfgNameDetection);
  m_ovn = m_opts.Has(kAutoCfgKeepConfigName);
  m_bit8000 = m_opts.Has(kAutoCfgReserved8000);
  m_log.SetFolder(m_outDir);
  CAccessPoint* self = doc != nullptr ? doc->GetAccessPoint(0) : nullptr;
  m_log.SetComputerName(self != nullptr ? self->GetName() : std::string());
  m_engine = std::make_shared<CCommissionEngine>(options, *m_env, m_log);
  BuildControls();
  // Which unit is under way, and how many wait behind it.
  m_engine->SetChangeListener(this, [this] { m_underWay->setText(Q(m_engine->UnderWayText())); });
}

CAutoCfgSettings::~CAutoCfgSettings() {
  // The engine (and its assigners) go before the log and the environment they use.
  m_engine.reset();
}

void CAutoCfgSettings::OnUnitsRemoved() {
  m_engine->ForgetUnits();
  CBaseDlg::OnUnitsRemoved();  // the unit timers stop with every other
  if (m_active) {
    m_active = false;
    if (m_doc != nullptr) {
      CommissioningFlags flags = m_doc->GetCommissioningFlags();
      flags.autoCommissioningActive = false;
      flags.csvBased = false;
      flags.zeroTouch = false;
      flags.includeFactoryDefault = false;
      m_doc->SetCommissioningFlags(flags);
    }
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetAutoCommissionIndicator(false);
    const char* text =
        "Auto Commissioning was switched off because the device list was cleared. Choose Auto Commissioning to "
        "switch it on again.";
    AddLog(text);
    if (m_doc != nullptr) m_doc->GetDocHost().ShowMessageBox(text, "Auto Commissioning");
  }
  // Inactive now, the window closes without asking; nothing of it stays registered.
  DestroyWindow();
}

void CAutoCfgSettings::BuildControls() {
  setWindowTitle("Auto Commissioning");
  auto edit = [this](int id) { return Named(new QLineEdit(this), id); };
  auto check = [this](int id, const char* text) { return Named(new QCheckBox(text, this), id); };
  auto button = [this](int id, const char* text) {
    auto* b = Named(new QPushButton(text, this), id);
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
  m_configModeText = Named(new QLabel(this), kIdConfigMode);
  m_configApModeText = Named(new QLabel(this), kIdConfigApMode);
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
  auto* addressGroup = new QButtonGroup(this);
  addressGroup->addButton(m_dhcpRadio);
  addressGroup->addButton(m_staticRadio);
  auto* modeGroup = new QButtonGroup(this);
  modeGroup->addButton(m_csvRadio);
  modeGroup->addButton(m_settingsRadio);
  m_channelCombo = Named(new QComboBox(this), kIdChannel);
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
  auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(a, row, 1);
    if (b != nullptr) grid->addWidget(b, row, 2);
    if (c != nullptr) grid->addWidget(c, row, 3);
    ++row;
  };
  line("Repeater/Client config", m_configEdit, chooseConfig, m_configModeText);
  line("Repeater/Client F/W", m_firmwareEdit, chooseFirmware, m_sendFirmware);
  line("Access Point config", m_configApEdit, chooseConfigAp, m_configApModeText);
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
  auto bitBox = [this](QCheckBox* box, uint16_t bit, std::string* file, std::vector<QWidget*> follow) {
    connect(box, &QCheckBox::clicked, this, [this, bit, file, follow](bool on) {
      ReadControls();  // what was typed stays when the values are shown again below
      if (on) {
        m_opts.m_options |= bit;
      } else {
        m_opts.m_options &= static_cast<uint16_t>(~bit);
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
    m_includeFactoryCheck->setEnabled(on);
    m_factoryMate->setEnabled(on);
  });
  connect(m_udCheck, &QCheckBox::clicked, this, [this](bool on) {
    ReadControls();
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
      m_options.m_AutoCfgOutDir = m_outDir;
      m_options.SaveToRegistry();
    }
  });
}

void CAutoCfgSettings::Warn(const std::string& text, const std::string& caption) { AppMessageBox(text, caption); }

void CAutoCfgSettings::ReadControls() {
  m_config = S(m_configEdit->text());
  m_firmware = S(m_firmwareEdit->text());
  m_configAp = S(m_configApEdit->text());
  m_firmwareAp = S(m_firmwareApEdit->text());
  m_plan = S(m_planEdit->text());
  m_password = S(m_passwordEdit->text());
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
  m_configModeText->setText(Q(ModeToText(m_configMode)));
  m_configApModeText->setText(Q(ModeToText(m_configApMode)));
  m_sendFirmware->setChecked(m_opts.Has(kAutoCfgFirmwareClients));
  m_sendFirmwareAp->setChecked(m_opts.Has(kAutoCfgFirmwareAps));
  m_autoName->setChecked(m_opts.Has(kAutoCfgAutoName));
  m_tempIp->setChecked(m_opts.Has(kAutoCfgTempIp));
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
  const int index = m_channelCombo->findData(m_channel);
  m_channelCombo->setCurrentIndex(index >= 0 ? index : 0);
}

void CAutoCfgSettings::ApplyEnabling() {
  if (m_active) {
    for (QWidget* w : m_settingControls) w->setEnabled(false);
    return;
  }
  const bool csv = m_opts.Has(kAutoCfgCsvBased);
  for (QWidget* w : m_settingControls) w->setEnabled(true);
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

uint16_t CAutoCfgSettings::OptionWordFromChecks() const {
  uint16_t word = m_opts.m_options;
  auto put = [&word](uint16_t bit, bool on) {
    word = on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
  };
  put(kAutoCfgTempIp, m_tempIp->isChecked());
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

void CAutoCfgSettings::CopyToShared() {
  m_options.m_AutoCfgDlgOptions = m_opts.m_options;
  if (m_countersEdited) {
    m_options.m_AutoCfgLastNameCnt = m_opts.m_nameCounter;
    m_options.m_AutoCfgLastIp = static_cast<int>(m_opts.m_lastIp);
    m_countersEdited = false;
  }
  // The engine advances the shared counters: the dialog shows them, it never puts them back.
  m_opts.m_nameCounter = m_options.m_AutoCfgLastNameCnt;
  m_opts.m_lastIp = static_cast<uint32_t>(m_options.m_AutoCfgLastIp);
  m_options.m_AutoCfgIpAddress = m_baseIp;
  m_options.m_AutoCfgBaseName = m_baseName;
  m_options.m_AutoCfgConfigFile = m_config;
  m_options.m_AutoCfgFwImage = m_firmware;
  m_options.m_AutoCfgPassword = m_password;
  m_options.m_AutoCfgDsChannel = m_channel;
  m_options.m_AutoCfgCsvConfig = m_plan;
  m_options.m_AutoCfgOutDir = m_outDir;
  m_options.m_AutoCfgConfigFileAp = m_configAp;
  m_options.m_AutoCfgFwImageAp = m_firmwareAp;
}

void CAutoCfgSettings::SetActive(bool active) {
  m_active = active;
  if (m_doc != nullptr) {
    CommissioningFlags flags = m_doc->GetCommissioningFlags();
    flags.autoCommissioningActive = active;
    m_doc->SetCommissioningFlags(flags);
  }
  m_enableButton->setEnabled(!active);
  m_disableButton->setEnabled(active);
  m_okButton->setText(active ? "Hide" : "Close");
  ApplyEnabling();
  m_channel = m_channelCombo->currentData().toInt();
  m_opts.m_options = OptionWordFromChecks();
  CopyToShared();
  if (CMainFrame* frame = CMainFrame::Instance()) {
    frame->SetAutoCommissionIndicator(active);
    if (CMainListView* list = frame->GetListView()) list->RebuildList();
  }
  ShowValues();
}

bool CAutoCfgSettings::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(m_outDir, ec) && !std::filesystem::create_directories(m_outDir, ec)) {
    Warn("Auto Commissioning directory not found! (" + m_outDir + ")\nResetting to Default (" + kFallbackOutDir + ")",
         "Warning");
    m_outDir = kFallbackOutDir;
    std::filesystem::create_directories(m_outDir, ec);
    m_log.SetFolder(m_outDir);
  }
  std::string version;
  if (CApp* app = CApp::Instance()) version = app->GetVersionText();
  AddLog("Commissioning Settings dialog opened.");
  AddLog("ZI_Zuderiz_Version(" + version + ")");
  AddLog("");
  for (auto [path, mode] : {std::pair{&m_config, &m_configMode}, std::pair{&m_configAp, &m_configApMode}}) {
    if (path->empty()) continue;
    std::string error;
    uint32_t platform = 0;
    if (ChkConfigFile(error, *path, *mode, platform) != kCheckOk) {
      AddLog(error);
      path->clear();
      m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgEnabled);
    }
  }
  std::string message;
  if (m_doc != nullptr) {
    if (m_doc->LoadStoredConfigCsv(m_password, std::string(), std::string(), message) == 0) {
      const PlanLoadStop stop = m_doc->GetConfigPlan().GetLoadStop();
      if (stop.Stopped()) AddLog("The stored CSV file was not read to its end. " + stop.Describe());
    }
    if (m_opts.Has(kAutoCfgCsvBased) && !Exists(m_doc->GetStoredConfigPath())) {
      m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgEnabled);
      m_plan.clear();
    }
  }
  const bool active = m_opts.Has(kAutoCfgEnabled);
  if (active && m_opts.Has(kAutoCfgCsvBased) && m_doc != nullptr) {
    AddLog("CSV File based Auto Configuration Enabled!");
    AddLog("Previously stored CSV file loaded. (" + std::to_string(m_doc->GetConfigPlan().GetRowCount()) +
           ") records loaded.");
    const int64_t stored = (static_cast<int64_t>(static_cast<uint32_t>(m_options.m_AutoCfgLastCsvTimeHigh)) << 32) |
                           static_cast<uint32_t>(m_options.m_AutoCfgLastCsvTimeLow);
    AddLog("File was from (" + m_options.m_AutoCfgLastCsvConfig + ") with a last modified time - " +
           FormatFileTimeLocal(stored));
    CommissioningFlags flags = m_doc->GetCommissioningFlags();
    flags.csvBased = true;
    m_doc->SetCommissioningFlags(flags);
  } else if (active) {
    AddLog("Settings based Auto Configuration Enabled!");
    m_zeroTouch = m_opts.Has(kAutoCfgZeroTouch);
    m_includeFactory = m_opts.Has(kAutoCfgIncludeFactory);
    m_bit8000 = m_opts.Has(kAutoCfgReserved8000);
    if (m_doc != nullptr) {
      CommissioningFlags flags = m_doc->GetCommissioningFlags();
      flags.zeroTouch = m_zeroTouch;
      flags.includeFactoryDefault = m_includeFactory;
      m_doc->SetCommissioningFlags(flags);
    }
    if (m_zeroTouch) AddLog("    Zero touch Auto Config enabled.");
    if (m_includeFactory) AddLog("    Zero touch - include Factory Default units");
  }
  ShowValues();
  SetActive(active);
  StartDlgTimer(kTimerActiveState, static_cast<int>(kActiveStateDelayMs));
  return true;
}

void CAutoCfgSettings::OnEnable() {
  ReadControls();
  m_channel = m_channelCombo->currentData().toInt();
  if (m_doc != nullptr) {
    CommissioningFlags flags = m_doc->GetCommissioningFlags();
    flags.csvBased = false;
    m_doc->SetCommissioningFlags(flags);
  }
  EnableInput in;
  in.options = OptionWordFromChecks();
  in.password = m_password;
  in.configFile = m_config;
  in.configFileAp = m_configAp;
  in.fwImage = m_firmware;
  in.fwImageAp = m_firmwareAp;
  in.csvFile = m_plan;
  in.baseIp = m_baseIp;
  in.baseName = m_baseName;
  in.sharedIp = m_options.m_AutoCfgIpAddress;
  in.sharedName = m_options.m_AutoCfgBaseName;
  in.exists = Exists;
  in.checkConfig = [](const std::string& path, std::string& error, uint32_t& mode) {
    uint32_t platform = 0;
    return ChkConfigFile(error, path, mode, platform);
  };
  EnableOutcome out = CheckEnable(in);
  if (out.invalidIpBox) Warn("Invalid IP address Please adjust!", "Warning");
  if (out.ok && m_opts.Has(kAutoCfgCsvBased)) {
    AddLog("Selected CSV file based Auto Commissioning.");
    int64_t written = 0;
    GetFileWriteTime(m_plan, written);
    std::string message;
    if (m_doc == nullptr || m_doc->LoadConfigCsv(m_plan, m_password, std::string(), std::string(), message) != 0) {
      out.ok = false;
      out.error = "CSV file failed to be parsed!";
    } else if (const PlanLoadStop stop = m_doc->GetConfigPlan().GetLoadStop(); stop.Stopped()) {
      // Commissioning from a plan cut short would leave the units of the lost rows alone, silently.
      out.ok = false;
      out.error = "CSV file failed to be parsed! " + stop.Describe();
    } else {
      // A plan that could not be kept is gone at the next opening of this dialog: say so now.
      if (m_doc->StoreConfigCsv(m_plan) != 0) {
        const std::string text = "Unable to store the CSV file as " + m_doc->GetStoredConfigPath() + "!";
        AddLog(text);
        Warn(text, "Warning");
      }
      m_options.m_AutoCfgLastCsvConfig = m_plan;
      m_options.m_AutoCfgLastCsvTimeLow = static_cast<int>(static_cast<uint32_t>(written));
      m_options.m_AutoCfgLastCsvTimeHigh = static_cast<int>(static_cast<uint32_t>(written >> 32));
      m_options.SaveToRegistry();
      AddLog(message);
      AddLog("File's Last Modified Time (" + FormatFileTimeLocal(written) + ")");
      CommissioningFlags flags = m_doc->GetCommissioningFlags();
      flags.csvBased = true;
      m_doc->SetCommissioningFlags(flags);
      {
        for (size_t i = 0; i < m_doc->GetAccessPointCount(); ++i) {
          if (CAccessPoint* unit = m_doc->GetAccessPoint(i)) unit->m_commissionRequested = 0;
        }
      }
    }
  } else if (out.ok) {
    if (out.resetLastIp) {
      m_opts.m_lastIp = out.lastIp;
      m_countersEdited = true;
    }
    if (out.resetNameCounter) {
      m_opts.m_nameCounter = 0;
      m_countersEdited = true;
    }
    if (m_doc != nullptr) {
      CommissioningFlags flags = m_doc->GetCommissioningFlags();
      flags.zeroTouch = m_zeroTouch;
      flags.includeFactoryDefault = m_includeFactory;
      m_doc->SetCommissioningFlags(flags);
    }
    AddLog("Settings based Auto Commissioning selected");
  }
  SetActive(out.ok);
  if (out.ok) {
    AddLog("Enabled Auto Commissioning");
    m_options.SaveToRegistry();
  } else {
    AddLog("Auto Commissioning Not enabled. Check settings!");
    AddLog(out.error);
    Warn("Auto Commissioning, not enabled!\n" + out.error, "");
  }
}

void CAutoCfgSettings::OnDisable() {
  SetActive(false);
  AddLog("Disabled Auto Commissioning");
  AddLog("");
  m_options.SaveToRegistry();
  m_opts = CAutoCfgOptions(m_options.m_AutoCfgLastNameCnt, static_cast<uint32_t>(m_options.m_AutoCfgLastIp),
                           m_opts.m_options);
  m_baseIp = m_options.m_AutoCfgIpAddress;
  m_engine->ForgetUnits();
  if (m_doc != nullptr) {
    for (size_t i = 0; i < m_doc->GetAccessPointCount(); ++i) {
      if (CAccessPoint* unit = m_doc->GetAccessPoint(i)) unit->ResetCommissionState();
    }
  }
  ShowValues();
}

void CAutoCfgSettings::OnOK() {
  ReadControls();
  m_channel = m_channelCombo->currentData().toInt();
  uint16_t word = m_opts.m_options;
  word = m_tempIp->isChecked() ? static_cast<uint16_t>(word | kAutoCfgTempIp)
                               : static_cast<uint16_t>(word & ~kAutoCfgTempIp);
  word = m_active ? static_cast<uint16_t>(word | kAutoCfgEnabled) : static_cast<uint16_t>(word & ~kAutoCfgEnabled);
  m_opts.m_options = word;
  CopyToShared();
  if (m_active) {
    hide();
  } else {
    CBaseDlg::OnOK();
  }
}

void CAutoCfgSettings::OnCancel() {
  ReadControls();
  if (!m_active) {
    CBaseDlg::OnCancel();
    return;
  }
  Warn("Auto Commissioning is currently active - The Dialog will just be hidden and can be reopened by selecting the "
       "'Auto Configuration' menu options",
       "Warning");
  hide();
}

void CAutoCfgSettings::ReloadOptions() {
  m_opts = CAutoCfgOptions::FromAppOptions(m_options);
  m_countersEdited = false;
  m_baseIp = m_options.m_AutoCfgIpAddress;
  ShowValues();
}

std::string CAutoCfgSettings::UnderWayText() const { return S(m_underWay->text()); }

void CAutoCfgSettings::OnTimerEvent(int timerId) { m_engine->OnTimer(timerId); }

bool CAutoCfgSettings::TakeConfigFile(bool accessPoint, const std::string& path) {
  std::string& file = accessPoint ? m_configAp : m_config;
  uint32_t& mode = accessPoint ? m_configApMode : m_configMode;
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
  file = ok ? path : std::string();
  mode = ok ? found : 0;
  ShowValues();
  return ok;
}

void CAutoCfgSettings::ChooseFile(int id) {
  ReadControls();
  struct Choice {
    const char* title;
    const char* filter;
    std::string* file;
  };
  const Choice choice = id == kIdChooseConfig     ? Choice{"Config Image File", kImageFilter, &m_config}
                        : id == kIdChooseConfigAp ? Choice{"AP Config Image File", kImageFilter, &m_configAp}
                        : id == kIdChooseFirmware ? Choice{"Firmware Image File", kImageFilter, &m_firmware}
                        : id == kIdChooseFirmwareAp ? Choice{"AP Firmware Image File", kImageFilter, &m_firmwareAp}
                                                    : Choice{"Commissioning CSV File", kCsvFilter, &m_plan};
  const QString chosen = QFileDialog::getOpenFileName(this, choice.title, Q(*choice.file), choice.filter);
  if (chosen.isEmpty()) return;
  if (id == kIdChooseConfig || id == kIdChooseConfigAp) {
    TakeConfigFile(id == kIdChooseConfigAp, S(chosen));
    return;
  }
  *choice.file = S(chosen);
  ShowValues();
}

void CAutoCfgSettings::OnBaseIpEdited() {
  const std::string text = S(m_baseIpEdit->text());
  if (text == m_baseIp) return;
  uint32_t value = 0;
  if (!ParseIpv4(text, value)) {
    Warn("Invalid IP address Please adjust!", "Warning");
    m_baseIpEdit->setText(Q(m_baseIp));
    return;
  }
  m_baseIp = text;
  m_opts.m_lastIp = value;
  m_countersEdited = true;
}

void CAutoCfgSettings::ChangeOutDir(const std::string& folder) {
  m_outDir = folder;
  if (!m_log.MoveTo(folder)) {
    Warn("Unable to open Log file at location " + folder + "/" + m_log.FileName() + "!", "Write Error");
  }
  m_options.m_AutoCfgOutDir = m_outDir;
  m_options.SaveToRegistry();
  ShowValues();
}

bool CAutoCfgSettings::eventFilter(QObject* watched, QEvent* event) {
  static bool warned = false;
  if (watched == m_channelCombo && event->type() == QEvent::FocusIn && !warned) {
    warned = true;
    Warn("The Channel Override should only be specified when using an AccessPoint Configuration, otherwise please "
         "leave this value at zero.",
         "Warning");
  }
  return CBaseDlg::eventFilter(watched, event);
}

bool CAutoCfgSettings::event(QEvent* event) {
  if (event->type() == kTransferStatusEvent) {
    AddLog(static_cast<CTransferStatusEvent*>(event)->Text(), false);
    return true;
  }
  return CBaseDlg::event(event);
}
