// The packet sniffing control dialog of one unit: starts, suspends, resumes and stops the unit's
// sniffer on a chosen bandwidth and channel for one target MAC, and shows its two counters. Every
// exchange is the authenticated control request carried in the unit's sniffer buffer.
#pragma once

#include <functional>
#include <string>

#include "views/BaseDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct SniffView;

// Sends the sniffer request of `mode` to the unit; false when it could not go out. The program's
// own goes through the network manager; tests take the modes instead.
using SniffSendFn = std::function<bool(CAccessPoint& unit, uint8_t mode)>;
// Null restores the program's own.
void SetSniffSender(SniffSendFn fn);
// Sends the sniffer request of `mode` to the unit through the sender in place; a failure is logged.
bool SendSniffMode(CAccessPoint& unit, uint8_t mode);

class CSniffDlg : public CBaseDlg {
  Q_OBJECT
 public:
  static constexpr int kIdUnitName = 1118;
  static constexpr int kIdTarget = 1131;
  static constexpr int kIdDeviceList = 1132;
  static constexpr int kIdBandwidth = 1127;
  static constexpr int kIdChannel = 1128;
  static constexpr int kIdRadio1 = 1119;
  static constexpr int kIdRadio2 = 1120;
  static constexpr int kIdControl = 1129;
  static constexpr int kIdMainButton = 1125;
  static constexpr int kIdCounter1 = 1017;
  static constexpr int kIdCounter2 = 1018;
  static constexpr int kStatusPeriodMs = 1000;
  // Status queries after a start that the unit answers neither before the start is given up.
  static constexpr int kStartAnswerQueries = 10;
  static constexpr const char* kTitle = "Packet Sniffing Control Dialog";
  static constexpr const char* kNoBandwidth = "Sorry, there is no bandwidth information available for sniffing.";
  static constexpr const char* kNoChannel = "Sorry, there are no channels available for sniffing.";
  static constexpr const char* kUnknownTarget = "The target device that you specified (%s) is not known.\nUse it anyway?";
  static constexpr const char* kUnsupportedBandwidth =
      "The sniffer is set to a bandwidth that the device doesn't support.";

  explicit CSniffDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CSniffDlg() override;

  // The base's marking; this computer has no sniffer.
  bool RequestData() override;
  // Requests go out from the dialog's own commands, not from the base's paths.
  int RequestLocal() override { return GetUnitCount(); }
  void RequestUnit(size_t) override {}
  // Timer 5: a status query.
  void OnTimerEvent(int timerId) override;
  // The buffer changed: counters, the settings once, the buttons, and a refusal of the unit.
  void OnNotify(CAccessPoint* unit) override;
  bool OnInitDialog() override;
  // The unit's record is about to go: a sniffer it runs for this dialog is closed first.
  void OnUnitsRemoved() override;

  // 1125: start, suspend or resume by the unit's state.
  void OnMainButton();
  // 1132: the target from the device picker.
  void OnDeviceList();
  void RefreshButtons();

  QLineEdit* GetTargetEdit() const { return m_pTarget; }
  QComboBox* GetBandwidthBox() const { return m_pBandwidth; }
  QComboBox* GetChannelBox() const { return m_pChannel; }
  QPushButton* GetMainButton() const { return m_pMainButton; }
  QLabel* GetCounter(int n) const { return n == 1 ? m_pCounter1 : m_pCounter2; }
  QRadioButton* GetRadio(int n) const { return n == 1 ? m_pRadio1 : m_pRadio2; }
  // What went wrong with the unit's sniffer, in the dialog (empty while all is well).
  QLabel* GetProblemText() const { return m_pProblem; }

 protected:
  void OnDestroy() override;

 private:
  bool Send(uint8_t mode);
  // The dialog goes: a sniffer that runs, is suspended or was asked to start is closed.
  void CloseSniffer();
  void ShowProblem(const std::string& text);
  // Judges the unit's answer to a start request: the sniffer runs, or the unit refused it.
  void CheckStart(const SniffView& view);

  // A start request waits for the unit to say that its sniffer runs; status queries sent since.
  // While it waits, the main button and the settings are locked and a press starts nothing.
  bool m_bStartAwaited = false;
  int m_StatusSentSinceStart = 0;
  std::string m_StartedSettings;  // "5180 MHz (channel 36), 20 MHz" of the last start
  // Indexes into the bandwidth and channel tables of the combo entries.
  std::vector<int> m_BandwidthRows;
  std::vector<int> m_ChannelRows;
  bool m_bSettingsTaken = false;
  QLabel* m_pUnitName = nullptr;
  QLineEdit* m_pTarget = nullptr;
  QPushButton* m_pDeviceList = nullptr;
  QComboBox* m_pBandwidth = nullptr;
  QComboBox* m_pChannel = nullptr;
  QRadioButton* m_pRadio1 = nullptr;
  QRadioButton* m_pRadio2 = nullptr;
  QCheckBox* m_pControl = nullptr;
  QPushButton* m_pMainButton = nullptr;
  QLabel* m_pCounter1 = nullptr;
  QLabel* m_pCounter2 = nullptr;
  QLabel* m_pProblem = nullptr;
  QPushButton* m_pOk = nullptr;
};
