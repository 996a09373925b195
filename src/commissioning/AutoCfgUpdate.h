// The commissioning of one unit under the technician's eyes (operation 21): shows what the unit
// would receive, lets the technician change it, gives an unaddressed unit a temporary address first
// and on OK hands the transfer to the transfer engine. Also sends a channel override alone, and
// makes the unit show itself (Locate). The dialog names its unit by handle: a unit that left the
// list while the dialog was open ends it.
//
// Its transfers go through the commissioning engine, which owns the counters: while the dialog is
// open the engine starts none of the units it has queued, and the dialog's transfer takes its turn
// once the engine's transfer under way (if any) has ended. The name and address the dialog shows are
// the next ones the counters give, kept up to date while the dialog waits; the unit gets them as
// its transfer starts (a name or address the technician typed stays as typed). A unit under way in
// another transfer (the engine's, or another tool's) is refused with the tool named. Cancel, or the
// dialog's end, withdraws the transfer that waits and cancels the one that runs.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commissioning/AutoCfgOptions.h"
#include "commissioning/CommissionEngine.h"
#include "model/UnitRef.h"
#include "operations/AssignDlg.h"
#include "operations/FreeAddressScan.h"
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

  // The info request to the unit at its new address (none: the dialog only waits).
  using AskInfoFn = std::function<void(CAccessPoint& unit, const CIpAddr& address)>;

  // `settings` may be null; `options` and `env` outlive the dialog; `engine` may go first.
  CAutoCfgUpdate(CAccessPoint& unit, std::weak_ptr<CCommissionEngine> engine, CAutoCfgSettings* settings, CAppOptions& options,
                 IAssignDlgEnv& env, QWidget* parent = nullptr);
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
  // A transfer of OK or of the channel-only button waits for its turn or runs.
  bool IsTransferring() const { return m_busy; }
  // It waits for its turn (behind the engine's transfer under way).
  bool IsWaitingForTurn() const;
  const std::string& FoundAddress() const { return m_found; }
  QPlainTextEdit* LogView() const { return m_logView; }
  // The wait after OK (tests shorten it).
  void SetRebootWait(int ms) { m_rebootWaitMs = ms; }
  void SetAskInfo(AskInfoFn ask) { m_askInfo = std::move(ask); }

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
  // A value that cannot be sent: logged and shown (the window stays open); false.
  bool Refuse(const std::string& text);
  // The address OK would send (`typed` over, or the counters' next one): refused when no unit can use
  // it or another unit holds it, asked about when only a unit the list shows as lost holds it.
  bool AddressAccepted(CAccessPoint& unit, bool typed);
  // The name OK would send (the counters' next one when `generated`, else as typed): refused when the
  // unit could not hold it whole.
  bool NameAccepted(const CAccessPoint& unit, bool generated);
  // The buttons that start a transfer rest while one waits or runs.
  void SetBusy(bool busy);
  // OK as the unit and the role allow it (taken up again once a transfer waiting or running is over).
  void SetOkEnabled(bool enabled);
  // Hands `start` to the engine for its turn; false (told and logged) when the unit is refused.
  bool QueueTurn(CAccessPoint& unit, std::function<void(CAccessPoint& unit, const CounterTake& take)> start);
  // The transfer the engine started at the dialog's turn (null when none started).
  void Started(uint64_t turn, const TransferControlPtr& control);
  // A transfer ended with `ok` and its result text: false when Cancel was pressed meanwhile (the
  // dialog then ends, saying how the transfer ended when the Cancel came too late to stop it).
  bool TransferEnded(int ok, const std::string& result);
  // The counters moved (a transfer of the engine started or ended): the name and address shown
  // follow them while the technician has not changed them and nothing is under way.
  void RefreshProposal();
  // The unit; null once it left the list (the dialog then closes).
  CAccessPoint* Unit();
  // The engine; null once commissioning ended (its settings dialog went, also for Clear All).
  std::shared_ptr<CCommissionEngine> Engine() const;

  CUnitRef m_unit;
  std::weak_ptr<CCommissionEngine> m_engine;  // gone or retired when commissioning ends first (Clear All)
  QPointer<CAutoCfgSettings> m_settings;
  CAppOptions& m_options;
  IAssignDlgEnv& m_env;
  CTimerIds m_timers{*this};
  std::string m_baseName;
  CAutoCfgOptions m_opts;
  uint8_t m_role = 1;
  std::string m_config, m_firmware, m_password, m_name, m_address, m_channel;
  // The name and address as proposed from the counters (what the fields showed unless typed over).
  std::string m_shownName, m_shownAddress;
  int m_channelNumber = 0;
  bool m_sendFirmware = false, m_dhcp = false, m_ud = false, m_su = false, m_nd = false, m_bit8000 = false;
  bool m_channelSupported = false;
  // The temporary-address search.
  bool m_searching = false;
  bool m_arpFailing = false;  // the last reading of the ARP cache failed (logged once)
  uint32_t m_requestTick = 0;
  std::string m_found, m_netmask, m_gateway;
  CFreeAddressScan m_scan;
  int m_rebootWaitMs = kRebootWaitMs;
  AskInfoFn m_askInfo;
  bool m_busy = false;           // a transfer waits for its turn or runs
  uint64_t m_turn = 0;           // counts the transfers asked for: a late answer of an older one is dropped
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
