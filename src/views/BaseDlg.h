// The base of every tool dialog opened for units: the units it serves with one reply-pending flag
// each, its descriptor, and the protocol by which it is opened, hears of its units' new data, asks
// them for it and closes once every unit has answered. A modeless tool deletes itself once its
// window is gone; a modal one is deleted by whoever ran it. While the window exists the dialog is
// in the open-dialog registry, and it leaves it when the window goes.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/TimerIds.h"
#include "views/OpenDialogRegistry.h"

class CAccessPoint;
struct CDlgInfo;
class QEvent;
class QKeyEvent;
class QTimerEvent;

class CBaseDlg : public QDialog, public IUnitHolder {
  Q_OBJECT
 public:
  static constexpr int kBaseTimerId = 5;  // the tool's own refresh timer

  // `units` must not be empty; every pending flag starts clear.
  explicit CBaseDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  // The window goes first when it still exists (so the registry never keeps this dialog). A tool
  // that never had a window (built and dropped by its opener) ends nothing of a window: no message
  // to a unit, no flag, option or layout written, no log line.
  ~CBaseDlg() override;

  const CDlgInfo* GetDlgInfo() const { return m_pDlgInfo; }

  // ---- the tool's operations ----
  // True when the unit is in the list.
  virtual bool ServesUnit(const CAccessPoint* unit) const;
  // True when the notification kind is the data type of the descriptor's kind.
  virtual bool IsForDataType(uint8_t kind) const;
  // Marks every unit that supports the descriptor's operation; true when any was marked.
  virtual bool RequestData();
  // Sends the request to every pending radio, then makes the window under the main window and
  // fills its controls.
  virtual bool CreateModeless();
  // Moves the window's top-left corner to `point` (screen), size unchanged.
  virtual void MoveTo(const QPoint& point);
  // Sends the request to a pending entry of this computer, which answers at once: only once the
  // window exists and is registered. Returns the number of units.
  virtual int RequestLocal();
  // New data of `unit` has come.
  virtual void OnNotify(CAccessPoint* unit) = 0;
  // `unit` has answered or failed (null: stop waiting for all). Clears the unit's pending flags;
  // when none is left the dialog ends with result 0 and its window goes. Returns whether none is
  // left.
  virtual bool OnDeviceData(CAccessPoint* unit);
  virtual void OnTimerEvent(int timerId);
  // Sends the request again to every pending unit; returns the number of units.
  virtual int RequestPending();
  // Sends the tool's request to the unit at `index`.
  virtual void RequestUnit(size_t index) = 0;

  // The document is about to free every record: the dialog's timers stop and it forgets its units
  // (the list empties). A tool that keeps units or sessions of its own ends and forgets them too,
  // and calls this.
  void OnUnitsRemoved() override;
  bool AreUnitsRemoved() const { return m_bUnitsRemoved; }

  // What the tools show of their units: the number served, the first unit's name and display
  // name, and the data type of the descriptor's kind (0 without one).
  virtual int GetUnitCount() const;
  virtual std::string GetFirstUnitName() const;
  virtual std::string GetFirstUnitDisplayName() const;
  virtual int GetDataType() const;

  // ---- the window ----
  // The controls are filled; false stops the opening.
  virtual bool OnInitDialog();
  // Modal: ends the dialog as OK or cancelled. Modeless: the window goes.
  virtual void OnOK();
  virtual void OnCancel();
  // Initialises and runs the dialog modally under the main window; its result, or -1 when the
  // initialisation failed.
  int DoModal();
  // Ends the dialog with `result` and lets its window go.
  void EndDialog(int result) { done(result); }
  // The window goes: it leaves the registry, and a modeless dialog deletes itself later, once
  // control is back in the main loop.
  void DestroyWindow();

  bool IsModalTool() const;
  bool IsCreated() const { return m_bCreated; }
  // The operation kind the dispatcher opened it for (-1: opened some other way); an open tool is
  // found again by it before a new one is built.
  void SetOpenedKind(int kind) { m_OpenedKind = kind; }
  int GetOpenedKind() const { return m_OpenedKind; }
  bool IsWindowGone() const { return m_bDestroyed; }
  const std::vector<CAccessPoint*>& GetUnits() const { return m_Units; }
  bool IsPending(size_t index) const { return index < m_Pending.size() && m_Pending[index] != 0; }
  CAccessPoint* GetFirstUnit() const { return m_pFirstUnit; }

  // The control id that the help of a control is looked up by (the help context is the template id
  // times 65536 plus the control id).
  static void SetCtrlId(QWidget* control, int ctrlId);
  static int GetCtrlId(const QWidget* control);
  // Shows the pop-up help of `control`; always handled.
  bool OnHelpInfo(QWidget* control, const QPoint& globalPos);

  // Window timers by the program's ids.
  void StartDlgTimer(int timerId, int ms);
  void KillDlgTimer(int timerId);
  bool IsDlgTimerRunning(int timerId) const { return m_Timers.IsRunning(static_cast<uint32_t>(timerId)); }

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void done(int result) override;

 protected:
  // The window goes: the dialog leaves the open-dialog registry. Tools that keep something of
  // their window call this too. Runs only for a tool that had its window.
  virtual void OnDestroy();
  // Runs OnDestroy once, whichever way the window goes; a tool deleted without ever having had a
  // window only leaves the registry (an opener may have entered it before making the window).
  void WindowGone();
  // Sends to the pending units that are (or are not) this computer's own entry.
  int RequestWhere(bool local);

  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

  const CDlgInfo* m_pDlgInfo = nullptr;  // set by the derived constructor
  std::vector<CAccessPoint*> m_Units;
  std::vector<uint32_t> m_Pending;
  bool m_bCreated = false;
  CAccessPoint* m_pFirstUnit = nullptr;

 private:
  // Runs OnDestroy once when `windowEnds`, else only leaves the registry.
  void EndWindow(bool windowEnds);

  bool m_bDestroyed = false;
  // Its window was made: its initialisation began (whether or not it succeeded), or it was shown.
  bool m_bHadWindow = false;
  bool m_bUnitsRemoved = false;
  int m_OpenedKind = -1;
  CTimerIds m_Timers{*this};  // the dialog's timers by the program's ids
};
