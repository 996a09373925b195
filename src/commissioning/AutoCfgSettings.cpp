// The auto-commissioning settings dialog: its making and ending, switching commissioning on and
// off, closing or hiding, and the options and log folder it keeps.
#include "commissioning/AutoCfgSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "commissioning/AutoCfgSettingsEnv.h"
#include "commissioning/EnableCheck.h"
#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/LumoraDoc.h"
#include "operations/TransferEngine.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "views/DlgInfo.h"

namespace {

// Where the log goes when the chosen folder cannot be made.
constexpr const char* kFallbackOutDir = "/tmp";

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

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
            },
            [this](const std::string& path, const std::string& reason) {
              // A disk that fills later: told once, after the call that wrote the line.
              const std::string text = "Unable to write to Log file at location " + path + " (" + reason + ")!";
              QMetaObject::invokeMethod(this, [this, text] { Warn(text, "Write Error"); }, Qt::QueuedConnection);
            }) {
  m_pDlgInfo = DlgInfoTable[kOpAutoCommissioning];
  m_opts = CAutoCfgOptions::FromAppOptions(options);
  m_config = options.m_AutoCfgConfigFile;
  m_firmware = options.m_AutoCfgFwImage;
  m_configAp = options.m_AutoCfgConfigFileAp;
  m_firmwareAp = options.m_AutoCfgFwImageAp;
  m_plan = options.m_AutoCfgCsvConfig;
  m_password = options.m_AutoCfgPassword;
  m_baseIp = m_baseAsShared = options.m_AutoCfgIpAddress;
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
  // Which unit is under way, and how many wait behind it; the base address its units moved on.
  m_engine->SetChangeListener(this, [this] {
    m_underWay->setText(Q(m_engine->UnderWayText()));
    FollowSharedBase();
  });
}

CAutoCfgSettings::~CAutoCfgSettings() {
  // The engine lets go of the log and the environment before they go; it outlives the window only
  // until the results of its transfers in flight are in (a success still uses its name and address).
  CCommissionEngine::Retire(std::move(m_engine));
}

void CAutoCfgSettings::OnUnitsRemoved() {
  m_engine->ForgetUnits();
  CBaseDlg::OnUnitsRemoved();  // the unit timers stop with every other
  if (m_active) {
    m_active = false;
    PublishModeFlags();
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

void CAutoCfgSettings::Warn(const std::string& text, const std::string& caption, EBoxIcon icon) {
  AppMessageBox(text, caption, icon);
}

void CAutoCfgSettings::FollowSharedBase() {
  if (m_options.m_AutoCfgIpAddress == m_baseAsShared) return;
  // A base the technician typed (or is typing) stays his.
  if (m_lastIpEdited || S(m_baseIpEdit->text()) != m_baseAsShared) return;
  m_baseIp = m_baseAsShared = m_options.m_AutoCfgIpAddress;
  m_baseIpEdit->setText(Q(m_baseIp));
}

void CAutoCfgSettings::CopyToShared() {
  FollowSharedBase();
  m_options.m_AutoCfgDlgOptions = m_opts.m_options;
  if (m_nameCounterEdited) m_options.m_AutoCfgLastNameCnt = m_opts.m_nameCounter;
  if (m_lastIpEdited) m_options.m_AutoCfgLastIp = static_cast<int>(m_opts.m_lastIp);
  m_nameCounterEdited = m_lastIpEdited = false;
  // The engine advances the shared counters: the dialog shows them, it never puts them back.
  m_opts.m_nameCounter = m_options.m_AutoCfgLastNameCnt;
  m_opts.m_lastIp = static_cast<uint32_t>(m_options.m_AutoCfgLastIp);
  m_options.m_AutoCfgIpAddress = m_baseAsShared = m_baseIp;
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

void CAutoCfgSettings::PublishModeFlags() {
  if (m_doc == nullptr) return;
  // Exactly the branch of the mode switched on: a zero-touch flag of an earlier settings-based run
  // must not commission units the plan leaves alone.
  const bool csv = m_active && m_opts.Has(kAutoCfgCsvBased);
  const bool settings = m_active && !m_opts.Has(kAutoCfgCsvBased);
  CommissioningFlags flags = m_doc->GetCommissioningFlags();
  flags.autoCommissioningActive = m_active;
  flags.csvBased = csv;
  flags.zeroTouch = settings && m_zeroTouch;
  flags.includeFactoryDefault = settings && m_includeFactory;
  m_doc->SetCommissioningFlags(flags);
}

bool CAutoCfgSettings::TakesRequest(bool fromPlan) const {
  // A request the device model posted before a Disable or a switch of mode arrives after it.
  return m_active && m_opts.Has(kAutoCfgCsvBased) == fromPlan;
}

void CAutoCfgSettings::SetActive(bool active) {
  m_active = active;
  PublishModeFlags();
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
         "Warning", EBoxIcon::kWarning);
    m_outDir = kFallbackOutDir;
    std::filesystem::create_directories(m_outDir, ec);
    m_log.SetFolder(m_outDir);
  }
  std::string version;
  if (CApp* app = CApp::Instance()) version = app->GetVersionText();
  AddLog("Commissioning Settings dialog opened.");
  AddLog("ZI_Zuderiz_Version(" + version + ")");
  AddLog("");
  struct StoredConfig {
    std::string* path;
    uint32_t* mode;
    std::string* modeText;
  };
  for (const StoredConfig& c : {StoredConfig{&m_config, &m_configMode, &m_configModeText},
                                StoredConfig{&m_configAp, &m_configApMode, &m_configApModeText}}) {
    if (c.path->empty()) continue;
    std::string error;
    uint32_t platform = 0;
    if (ChkConfigFile(error, *c.path, *c.mode, platform) != kCheckOk) {
      AddLog(error);
      c.path->clear();
      c.modeText->clear();
      m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgEnabled);
    } else {
      *c.modeText = ModeToText(*c.mode);
    }
  }
  std::string message;
  if (m_doc != nullptr) {
    const bool loaded = m_doc->LoadStoredConfigCsv(m_password, std::string(), std::string(), message) == 0;
    const std::string& stored = m_doc->GetStoredConfigPath();
    const bool missing = !Exists(stored);
    std::string problem;
    if (!missing && !loaded) {
      problem = message + " (" + stored + ")";
    } else if (const PlanLoadStop stop = m_doc->GetConfigPlan().GetLoadStop(); loaded && stop.Stopped()) {
      problem = "The stored CSV file was not read to its end. " + stop.Describe();
    }
    if (!problem.empty()) AddLog(problem);
    if (loaded) LogUnmatchedRows();
    // Plan-based commissioning resumes only on the whole stored plan, as Enable takes only a whole
    // plan: one that is gone, cannot be read or was cut short switches it off, and the technician is
    // told. Rows that match no unit leave the rest of the plan as it is.
    if (m_opts.Has(kAutoCfgCsvBased) && (missing || !problem.empty())) {
      if (m_opts.Has(kAutoCfgEnabled)) {
        m_opts.m_options &= static_cast<uint16_t>(~kAutoCfgEnabled);
        const std::string why = missing ? message : problem;
        if (missing) AddLog(why);
        AddLog("CSV based Auto Commissioning switched off.");
        Warn("Auto Commissioning : There was a problem loading the previously stored CSV file, CSV based Auto "
             "Commissioning was switched off. Please Enable it again!\n" + why,
             "Warning");
      }
      if (missing) m_plan.clear();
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
  } else if (active) {
    AddLog("Settings based Auto Configuration Enabled!");
    m_zeroTouch = m_opts.Has(kAutoCfgZeroTouch);
    m_includeFactory = m_opts.Has(kAutoCfgIncludeFactory);
    m_bit8000 = m_opts.Has(kAutoCfgReserved8000);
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
  in.nameCounter = m_options.m_AutoCfgLastNameCnt;
  in.exists = Exists;
  in.checkConfig = [](const std::string& path, std::string& error, uint32_t& mode) {
    uint32_t platform = 0;
    return ChkConfigFile(error, path, mode, platform);
  };
  EnableOutcome out = CheckEnable(in);
  if (out.invalidIpBox) Warn("Invalid IP address Please adjust!", "Warning", EBoxIcon::kWarning);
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
      LogUnmatchedRows();
      AddLog("File's Last Modified Time (" + FormatFileTimeLocal(written) + ")");
      for (size_t i = 0; i < m_doc->GetAccessPointCount(); ++i) {
        if (CAccessPoint* unit = m_doc->GetAccessPoint(i)) unit->m_commissionRequested = 0;
      }
    }
  } else if (out.ok) {
    if (out.resetLastIp) {
      m_opts.m_lastIp = out.lastIp;
      m_lastIpEdited = true;
    }
    if (out.resetNameCounter) {
      m_opts.m_nameCounter = 0;
      m_nameCounterEdited = true;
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

void CAutoCfgSettings::LogUnmatchedRows() {
  // Notes, spreadsheet rows left empty, a MAC address mistyped: each said once as the plan loads.
  for (const std::string& row : m_doc->GetConfigPlan().GetUnmatchedRows()) AddLog(row);
}

void CAutoCfgSettings::OnDisable() {
  SetActive(false);
  AddLog("Disabled Auto Commissioning");
  AddLog("");
  m_options.SaveToRegistry();
  m_opts = CAutoCfgOptions(m_options.m_AutoCfgLastNameCnt, static_cast<uint32_t>(m_options.m_AutoCfgLastIp),
                           m_opts.m_options);
  m_baseIp = m_baseAsShared = m_options.m_AutoCfgIpAddress;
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
       "Warning", EBoxIcon::kWarning);
  hide();
}

void CAutoCfgSettings::ReloadOptions() {
  m_opts = CAutoCfgOptions::FromAppOptions(m_options);
  m_nameCounterEdited = m_lastIpEdited = false;
  m_baseIp = m_baseAsShared = m_options.m_AutoCfgIpAddress;
  ShowValues();
}

std::string CAutoCfgSettings::UnderWayText() const { return S(m_underWay->text()); }

void CAutoCfgSettings::OnTimerEvent(int timerId) { m_engine->OnTimer(timerId); }

void CAutoCfgSettings::ChangeOutDir(const std::string& folder) {
  // A folder that cannot take the log is told and the picker offered again, until one takes it, the
  // picker is cancelled or the same folder is chosen; each folder chosen is kept as it is chosen.
  std::string chosen = folder;
  while (!chosen.empty() && chosen != m_outDir) {
    m_outDir = chosen;
    const bool moved = m_log.MoveTo(chosen);
    m_options.m_AutoCfgOutDir = m_outDir;
    m_options.SaveToRegistry();
    ShowValues();
    if (moved) return;
    Warn("Unable to open Log file at location " + chosen + "/" + m_log.FileName() + "!", "Write Error");
    chosen = BrowseForFolder(this, "Select Folder", m_outDir.c_str());
  }
}

bool CAutoCfgSettings::event(QEvent* event) {
  if (event->type() == kTransferStatusEvent) {
    AddLog(static_cast<CTransferStatusEvent*>(event)->Text(), false);
    return true;
  }
  return CBaseDlg::event(event);
}
