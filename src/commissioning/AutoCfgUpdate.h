// The commissioning of one unit under the technician's eyes (operation 21): shows what the unit
// would receive, lets the technician change it, gives an unaddressed unit a temporary address first
// and on OK hands the transfer to the transfer engine. Also sends a channel override alone, and
// makes the unit show itself (Locate). The dialog names its unit by handle: a unit that left the
// list while the dialog was open ends it. Its transfers run behind the window (one at a time); Cancel
// or the dialog's end cancels the one that runs.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "commissioning/AutoCfgOptions.h"
#include "model/UnitRef.h"
#include "operations/AssignDlg.h"
#include "operations/FreeAddressScan.h"
#include "commissioning/CommissionTransfer.h"
#include "operations/TransferRequest.h"
#include "operations/TransferTask.h"
#include "platform/TimerIds.h"

class CAccessPoint;
class CAppOptions;
class CAutoCfgSettings;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CAutoCfgUpdate : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kIdLog = 1017, kIdMac = 1252, kIdLocate = 3, kIdSoftware = 1253, kIdConfig = 1145, kIdFirmware = 1149,
    kIdSendFirmware = 1012, kIdDhcp = 1162, kIdAccessPoint = 1261, kIdClient = 1262, kIdPassword = 1146,
    kIdName = 1147, kIdAddress = 1148, kIdChannel = 1150, kIdUd = 1274, kIdSu = 1275, kIdNd = 1276,
    kIdBit8000 = 1278, kIdChannelOnly = 1221,
  };
  static constexpr int kTemplateId = 247;
  static constexpr int kSearchTimer = 22;
  static constexpr int kSearchTickMs = 200;
  // A radio answers at its new address only when asked, within seconds: after the set-IP request
  // it is asked every second (5 ticks) for its info there, for up to 30 s (150 ticks).
  static constexpr uint32_t kAskTicks = 5;
  static constexpr uint32_t kAnswerTicks = 150;
  static constexpr int kRebootWaitMs = 5000;  // after OK, before the dialog closes

  // The transfer of OK (RunCommissionTransfer; tests give their own), and the info request to the
  // unit at its new address (none: the dialog only waits). Both transfers call `done` later, on the
  // user-interface thread, with 1 on success.
  using TransferFn = std::function<void(const ConfigTransferRequest& request, const TransferControlPtr& control,
                                        CommissionTransferDone done)>;
  using AskInfoFn = std::function<void(CAccessPoint& unit, const CIpAddr& address)>;
  // The upload of the channel-only image (RunCommissionUpload; tests give their own).
  using UploadFn = std::function<void(CAccessPoint& unit, const std::string& path, const std::string& password,
                                      const TransferControlPtr& control, CommissionTransferDone done)>;

  // `settings` may be null; `options` and `env` outlive the dialog.
  CAutoCfgUpdate(CAccessPoint& unit, CAutoCfgSettings* settings, CAppOptions& options, IAssignDlgEnv& env,
                 QWidget* parent = nullptr);
  ~CAutoCfgUpdate() override;

  // False when the dialog ended at once (no address and none can be had).
  bool OnInitDialog();
  void OnOK();
  void OnCancel();
  void OnTimer();
  void OnRole(bool accessPoint);
  void OnChannelOnly();
  void OnLocate();
  void AddLog(const std::string& text);

  // What OK would send (tests): the request is built from the controls.
  bool IsSearching() const { return m_searching; }
  bool IsOkEnabled() const;
  // A transfer of OK or of the channel-only button runs.
  bool IsTransferring() const { return m_control != nullptr; }
  const std::string& FoundAddress() const { return m_found; }
  QPlainTextEdit* LogView() const { return m_logView; }
  // The wait after OK (tests shorten it).
  void SetRebootWait(int ms) { m_rebootWaitMs = ms; }
  void SetTransfer(TransferFn transfer) { m_transfer = std::move(transfer); }
  void SetAskInfo(AskInfoFn ask) { m_askInfo = std::move(ask); }
  void SetUpload(UploadFn upload) { m_upload = std::move(upload); }

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  bool StartSearch();
  void SendSetIp();
  void ReadControls();
  void ShowValues();
  void TakeRoleFiles(bool accessPoint);
  void Fail(const std::string& text);
  // The buttons that start a transfer rest while one runs.
  void SetTransferring(const TransferControlPtr& control);
  // A transfer ended: false when Cancel was pressed meanwhile (the dialog then ends).
  bool TransferEnded();
  // The unit; null once it left the list (the dialog then closes).
  CAccessPoint* Unit();

  CUnitRef m_unit;
  QPointer<CAutoCfgSettings> m_settings;
  CAppOptions& m_options;
  IAssignDlgEnv& m_env;
  CTimerIds m_timers{*this};
  std::string m_baseName;
  CAutoCfgOptions m_opts;
  uint8_t m_role = 1;
  std::string m_config, m_firmware, m_password, m_name, m_address, m_channel;
  int m_channelNumber = 0;
  bool m_sendFirmware = false, m_dhcp = false, m_ud = false, m_su = false, m_nd = false, m_bit8000 = false;
  bool m_channelSupported = false;
  // The temporary-address search.
  bool m_searching = false;
  uint32_t m_requestTick = 0;
  std::string m_found, m_netmask, m_gateway;
  CFreeAddressScan m_scan;
  int m_rebootWaitMs = kRebootWaitMs;
  TransferFn m_transfer;
  AskInfoFn m_askInfo;
  UploadFn m_upload;
  TransferControlPtr m_control;  // the transfer that runs
  bool m_cancelWhenEnded = false;
  bool m_okWasEnabled = false;
  bool m_rebootWait = false;     // OK's transfer is over: the dialog ends after the wait

  QPlainTextEdit* m_logView = nullptr;
  QLineEdit *m_macEdit = nullptr, *m_softwareEdit = nullptr, *m_configEdit = nullptr, *m_firmwareEdit = nullptr,
            *m_passwordEdit = nullptr, *m_nameEdit = nullptr, *m_addressEdit = nullptr, *m_channelEdit = nullptr;
  QCheckBox *m_firmwareCheck = nullptr, *m_dhcpCheck = nullptr, *m_udCheck = nullptr, *m_suCheck = nullptr,
            *m_ndCheck = nullptr, *m_bit8000Check = nullptr;
  QRadioButton *m_apRadio = nullptr, *m_clientRadio = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_channelOnlyButton = nullptr;
};
