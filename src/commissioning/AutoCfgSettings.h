// The auto-commissioning settings dialog (operation 20): the technician sets up commissioning,
// switches it on and off and watches its log. While commissioning is active the dialog is only
// hidden, never closed, because it hosts the commissioning engine that the device model's requests
// (0x404, 0x406) reach. When the document frees its units (Clear All, an import) commissioning
// ends and the dialog closes: one dialog and one working engine at most, and none left behind
// hidden (the engine of a closed dialog only waits for the results of its transfers in flight).
#pragma once

#include <QEvent>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commissioning/AutoCfgOptions.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "ui/AppMessageBox.h"
#include "views/BaseDlg.h"

class CAppOptions;
class CLumoraDoc;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CAutoCfgSettings : public CBaseDlg {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kIdLog = 1017, kIdConfig = 1145, kIdChooseConfig = 1007, kIdConfigMode = 1272, kIdFirmware = 1149,
    kIdChooseFirmware = 1008, kIdSendFirmware = 1012, kIdConfigAp = 1150, kIdChooseConfigAp = 1010,
    kIdConfigApMode = 1273, kIdFirmwareAp = 1151, kIdChooseFirmwareAp = 1011, kIdSendFirmwareAp = 1015,
    kIdPassword = 1146, kIdDhcp = 1256, kIdStaticIp = 1257, kIdBaseIp = 1148, kIdAutoName = 1163,
    kIdBaseName = 1147, kIdTempIp = 1014, kIdChannel = 1139, kIdCsvBased = 1267, kIdSettingsBased = 1268,
    kIdPlan = 1260, kIdChoosePlan = 1009, kIdZeroTouch = 1013, kIdIncludeFactory = 1016, kIdFactoryMate = 1279,
    kIdUd = 1274, kIdSu = 1275, kIdNd = 1276, kIdOvn = 1277, kIdBit8000 = 1278, kIdOutDir = 1142,
    kIdChooseOutDir = 1135, kIdEnable = 1250, kIdDisable = 1251,
  };
  static constexpr int kTemplateId = 246;

  // `units`: the document's unit list; `options` the shared "AutoCfg" values; both outlive the dialog.
  CAutoCfgSettings(const std::vector<CAccessPoint*>& units, CAppOptions& options, CLumoraDoc* doc,
                   QWidget* parent = nullptr);
  ~CAutoCfgSettings() override;

  // ---- the tool ----
  bool RequestData() override { return true; }  // it asks the units nothing
  void RequestUnit(size_t) override {}
  void OnNotify(CAccessPoint*) override {}
  void OnTimerEvent(int timerId) override;
  // The units are going: commissioning ends (the engine's assignments and timers with it, the
  // document's flags cleared) and the window closes. The option word keeps its active bit, so
  // opening Auto Commissioning again switches it on again, as at the program's start.
  void OnUnitsRemoved() override;

  bool OnInitDialog() override;
  void OnEnable();
  void OnDisable();
  void SetActive(bool active);
  void OnOK() override;
  void OnCancel() override;
  void ReloadOptions();

  // ---- the engine's entries (user-interface thread) ----
  void OnStartCommission(CAccessPoint& unit) { m_engine->OnStartCommission(unit); }
  void OnCsvCommission(CAccessPoint& unit) { m_engine->OnCsvCommission(unit); }
  void AddLog(const std::string& text, bool stamp = true) { m_log.AddLog(text, stamp); }

  bool IsActive() const { return m_active; }
  // A commissioning request of the device model (`fromPlan`: 0x406, else 0x404) is for the mode
  // switched on now.
  bool TakesRequest(bool fromPlan) const;
  CCommissionEngine& Engine() { return *m_engine; }
  // The engine for a window that may outlive this dialog (the per-unit dialog).
  std::weak_ptr<CCommissionEngine> EngineHandle() const { return m_engine; }
  // "Under way: north (02:5A:...); 2 units wait", empty when nothing is.
  std::string UnderWayText() const;
  CCommissionLog& Log() { return m_log; }
  const CAutoCfgOptions& Snapshot() const { return m_opts; }
  const std::string& OutDir() const { return m_outDir; }
  // The 33 entries of the channel list: "N/A" (0), then the channels.
  static std::vector<int> ChannelList();
  // The log view keeps this many lines (the day's file keeps them all).
  static constexpr int kLogViewLines = 20000;

  // The role-check of a chosen configuration image (buttons 1007 and 1010): false when refused.
  bool TakeConfigFile(bool accessPoint, const std::string& path);
  // A new output folder: the log moves there and the options are saved. A folder that cannot take
  // the log is told and the folder picker offered again (Cancel keeps the folder as it is).
  void ChangeOutDir(const std::string& folder);

 protected:
  // The transfers' status lines (0x405) go to the log as they are.
  bool event(QEvent* event) override;
  // The channel warning when the channel list first gets the focus (once per run of the program).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CEnv;
  void BuildControls();
  void ReadControls();
  void ShowValues();
  void ApplyEnabling();
  void CopyToShared();
  // The document's commissioning flags from the window's mode: those of the mode switched on, none
  // while commissioning is off.
  void PublishModeFlags();
  // The per-unit dialog's successes move the shared base address on (settings-based numbering goes
  // on after its units): a base address the technician left as shown follows it, so that neither a
  // copy of it put back nor Enable's comparison with it hands out an address again.
  void FollowSharedBase();
  void ChooseFile(int id);
  void OnBaseIpEdited();
  void Warn(const std::string& text, const std::string& caption, EBoxIcon icon = EBoxIcon::kNone);
  uint16_t OptionWordFromChecks() const;
  // Names in the log each row of the plan just loaded that matches no unit.
  void LogUnmatchedRows();

  CAppOptions& m_options;
  CLumoraDoc* m_doc;
  // The option word being edited, and the counters as the technician set them (base address,
  // a new base name); the counters reach the shared options only when he changed them, never
  // from a copy older than the engine's progress.
  CAutoCfgOptions m_opts;
  // Each counter on its own: the other one, untouched, may have moved on in the shared options since
  // the copy was taken (a transfer that ended meanwhile).
  bool m_nameCounterEdited = false;
  bool m_lastIpEdited = false;
  bool m_active = false;
  std::unique_ptr<CEnv> m_env;
  CCommissionLog m_log;
  std::shared_ptr<CCommissionEngine> m_engine;

  std::string m_config, m_firmware, m_configAp, m_firmwareAp, m_plan, m_password, m_baseIp, m_baseName, m_outDir;
  std::string m_baseAsShared;  // the shared base address as the window last took or gave it
  int m_channel = 0;
  uint32_t m_configMode = 0, m_configApMode = 0;
  // The texts shown beside the two configuration files: a stored file's mode as the program names
  // it, a browsed one's as the plan file names it. Set where the file is taken, shown as they are.
  std::string m_configModeText, m_configApModeText;
  bool m_zeroTouch = false, m_includeFactory = false, m_ud = false, m_su = false, m_nd = false, m_ovn = false,
       m_bit8000 = false;

  QPlainTextEdit* m_logView = nullptr;
  QLabel* m_underWay = nullptr;  // the unit whose transfer is under way, and how many wait
  QLineEdit *m_configEdit = nullptr, *m_firmwareEdit = nullptr, *m_configApEdit = nullptr, *m_firmwareApEdit = nullptr,
            *m_planEdit = nullptr, *m_passwordEdit = nullptr, *m_baseIpEdit = nullptr, *m_baseNameEdit = nullptr,
            *m_outDirEdit = nullptr;
  QLabel *m_configModeLabel = nullptr, *m_configApModeLabel = nullptr;
  QCheckBox *m_sendFirmware = nullptr, *m_sendFirmwareAp = nullptr, *m_autoName = nullptr, *m_tempIp = nullptr,
            *m_zeroTouchCheck = nullptr, *m_includeFactoryCheck = nullptr, *m_udCheck = nullptr, *m_suCheck = nullptr,
            *m_ndCheck = nullptr, *m_ovnCheck = nullptr, *m_bit8000Check = nullptr;
  QRadioButton *m_dhcpRadio = nullptr, *m_staticRadio = nullptr, *m_csvRadio = nullptr, *m_settingsRadio = nullptr;
  QComboBox* m_channelCombo = nullptr;
  QWidget* m_factoryMate = nullptr;
  QPushButton *m_enableButton = nullptr, *m_disableButton = nullptr, *m_okButton = nullptr;
  std::vector<QWidget*> m_settingControls;
};
