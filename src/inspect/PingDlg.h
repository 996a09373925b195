// The ping dialog: pings one or more units at a fixed interval with the units' own ping request,
// matches the replies and shows sent, received and lost counts and the round trips of one unit
// over a chosen window, logging the session through the event log.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "inspect/PingOptions.h"
#include "inspect/PingResults.h"
#include "model/UnitRef.h"
#include "views/BaseDlg.h"

class QComboBox;
class QLabel;
class QPushButton;

// Sends one ping and returns its send time (the program clock's steady scale, on which replies are
// received), or nothing when the ping could not leave this PC. The program's own goes through the
// network manager; tests answer instead.
using PingSendFn =
    std::function<std::optional<int64_t>(CAccessPoint& unit, uint32_t session, uint32_t sequence, uint16_t length)>;
// Null restores the program's own.
void SetPingSender(PingSendFn fn);
// The next session number, shared by every ping dialog of the program (the first is 1).
uint32_t NextPingSession();

class CPingDlg : public CBaseDlg, public ping::IUpdate {
  Q_OBJECT
 public:
  static constexpr int kIdUnit = 1108;
  static constexpr int kIdCounts = 1018;
  static constexpr int kIdWindow = 1101;
  static constexpr int kIdTimes = 1022;
  static constexpr int kIdStart = 1097;
  static constexpr int kIdOptions = 1102;
  static constexpr int kIdSession = 1118;
  static constexpr int kIdNotSent = 1119;
  static constexpr const char* kTitle = "Ping Results Dialog";
  static constexpr int64_t kDefaultLateLimit = 2000000;  // 0.2 s while no round trip is known

  explicit CPingDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CPingDlg() override;

  bool RequestData() override;
  bool CreateModeless() override;
  int RequestLocal() override { return GetUnitCount(); }
  void OnNotify(CAccessPoint* unit) override;
  void RequestUnit(size_t index) override;
  bool OnInitDialog() override;

  void OnSampleAdded(CPingResults&) override {}
  void OnResponse(CPingResults& results, uint32_t handle) override;

  // The units' records are about to go: a running session ends (and is logged as ended), every
  // unit's results are detached, and the dialog forgets its units.
  void OnUnitsRemoved() override;

  // 1097, 1108, 1101.
  void OnStartStop();
  void OnUnitChanged(int entry);
  void OnWindowChanged(int entry);
  // 1102.
  void OnOptions();

  bool IsStopped() const { return m_bStopped; }
  CPingOptions& Options() { return m_Options; }
  CPingResults* GetResults(size_t index) const { return index < m_Slots.size() ? m_Slots[index].results.get() : nullptr; }
  uint32_t GetSession(size_t index) const { return m_Slots[index].session; }
  QLabel* GetCounts() const { return m_pCounts; }
  QLabel* GetTimes() const { return m_pTimes; }
  QLabel* GetSessionText() const { return m_pSession; }
  QLabel* GetNotSent() const { return m_pNotSent; }
  QPushButton* GetStartButton() const { return m_pStart; }
  QComboBox* GetWindowBox() const { return m_pWindow; }
  QComboBox* GetUnitBox() const { return m_pUnit; }

 protected:
  void OnDestroy() override;

 private:
  struct Slot {
    CUnitRef unit;  // the unit the results are attached to (nothing once its record is gone)
    std::unique_ptr<CPingResults> results;
    std::unique_ptr<ping::CStats> all;
    std::unique_ptr<ping::CStats> window;
    uint32_t session = 0;
    int64_t lastChecked = -1;  // newest handle answered or reported late
  };

  void PrepareSession();
  void ReleaseSession();
  void EndSession();
  void Display();
  void RefreshSessionText();
  void LateCheck(size_t index, uint32_t sequence, int64_t sendTime);

  CPingOptions m_Options;
  std::vector<Slot> m_Slots;
  size_t m_Shown = 0;
  int m_WindowSize = -1;
  bool m_bStopped = true;
  std::vector<size_t> m_EntryUnits;  // unit-combo entry -> unit index
  QComboBox* m_pUnit = nullptr;
  QLabel* m_pCounts = nullptr;
  QComboBox* m_pWindow = nullptr;
  QLabel* m_pTimes = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pOptions = nullptr;
  QLabel* m_pSession = nullptr;
  QLabel* m_pNotSent = nullptr;
  QPushButton* m_pOk = nullptr;
};
