// The main window of the program. So far it runs what keeps the model alive without the views:
// the poll tick and the response window (discovery rounds, miss counting, the JSON status log),
// the unicast scan's tick, the view-refresh pause, and the document's unit notifications.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "app/MessageBoxPump.h"

class CAppOptions;
class CAccessPoint;
class CHostIntf;
class CLumoraDoc;
class CMainListView;
class IAppNetwork;

// Main-frame timers by their ids.
constexpr uint32_t kTimerPollTick = 101;
constexpr uint32_t kTimerResponseWindow = 102;
constexpr uint32_t kTimerScan = 106;
constexpr uint32_t kTimerTemplate = 108;
constexpr uint32_t kTimerSignatures = 109;
constexpr uint32_t kTimerViewPause = 110;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // The first tick after a start or a resume comes this soon.
  static constexpr int kFirstPollTickMs = 2000;
  // After this much summed poll time a round also refreshes the remote-scan host names.
  static constexpr int kHostRefreshPollMs = 600000;

  // `network` may be null (no network side); `network`, `doc` and `options` must outlive the frame.
  CMainFrame(IAppNetwork* network, CLumoraDoc* doc, const CAppOptions* options, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The frame while it exists, else null.
  static CMainFrame* Instance();

  void SetListView(CMainListView* view);
  // Shows the window with the list view active.
  void ShowInitialView();
  // One discovery round and its response window; mode 1 also starts the unicast scan, mode 2 is
  // the tick that also refreshes the remote-scan host names.
  void StartScanRound(int mode);
  // Timer 101 with the poll interval (nothing while it is 0); `first` makes the next tick come
  // after kFirstPollTickMs.
  void StartPollTimer(bool first);

  // Main-frame timers by id (user-interface thread only). Starting a running timer restarts it.
  void SetTimer(uint32_t id, uint32_t milliseconds);
  void KillTimer(uint32_t id);
  bool IsTimerRunning(uint32_t id) const { return m_Timers.count(id) != 0; }
  // What a tick of the timer does.
  void OnTimer(uint32_t id);

  bool IsPolling() const { return IsTimerRunning(kTimerPollTick); }

  // Timer 106, the unicast scan's tick: one shot that the network manager re-arms.
  void SetScanTimer(int milliseconds);
  void KillScanTimer();

  // Message 0x40B: a unit notification from the document.
  void OnDeviceNotification(uint8_t kind, CAccessPoint* unit);
  // The document's refresh of every view: the views take the queued unit notifications.
  void UpdateAllViews(int hint);
  void SetStatusText(const std::string& text);

  // View filters: this computer's own entry and interfaces are always shown; a lost unit follows
  // the lost filter, the others their kind's filter (repeaters, utilities, devices).
  bool IsDeviceShown(const CAccessPoint* unit) const;
  bool IsInterfaceShown(const CHostIntf* intf) const;
  // Lists fit their columns to their contents.
  bool GetAutoSize() const { return m_bAutoSize; }

  bool IsRoundInProgress() const { return m_bRoundInProgress; }
  int ScanRoundsStarted() const { return m_ScanRounds; }
  int LastViewHint() const { return m_LastViewHint; }
  size_t NotificationsTaken() const { return m_NotificationsTaken; }

  // Any thread: shows the text in a message box on the user-interface thread, one box at a time
  // (message 0x401); a text already waiting or on screen is not queued again.
  void QueueMessage(const std::string& text) { m_MessagePump.Post(text); }
  CMessageBoxPump& MessagePump() { return m_MessagePump; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void RefreshScanHostsAndScan();

  IAppNetwork* m_pNetwork;
  CLumoraDoc* m_pDoc;
  const CAppOptions* m_pOptions;
  CMainListView* m_pListView = nullptr;
  std::map<uint32_t, int> m_Timers;  // main-frame id -> Qt timer id
  QTimer m_ScanTimer;
  CMessageBoxPump m_MessagePump{this};
  bool m_bRoundInProgress = false;
  bool m_bFilterRepeaters = true;
  bool m_bFilterUtilities = true;
  bool m_bFilterDevices = false;
  bool m_bFilterLost = true;
  bool m_bAutoSize = false;
  bool m_bFirstPollTick = false;
  int m_PollTimeMs = 0;
  int m_ScanRounds = 0;
  int m_LastViewHint = -1;
  size_t m_NotificationsTaken = 0;
  std::thread m_HostRefresh;
};
