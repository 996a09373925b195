// The window that shows one unit's transfer while it runs on a thread of its own: the unit, the step,
// the bytes sent of the image's size, and Cancel. The operation that started the transfer waits in
// its event loop, so the program goes on working (discovery, timers, the lists) meanwhile.
//
//   CTransferProgressDlg progress("Firmware Update", "north mast (10.0.0.7)", parent);
//   const int result = progress.Run(claim, [=](const TransferControlPtr& control, const QPointer<QObject>& window) {
//     return Upload(facts, control, window);        // on the transfer thread: value copies only
//   });
//   if (progress.Cancelled()) ...                    // the technician's Cancel ended it: never a success
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "operations/TransferTask.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CTransferProgressDlg : public QDialog {
  Q_OBJECT
 public:
  using Work = std::function<int(const TransferControlPtr& control, const QPointer<QObject>& window)>;

  CTransferProgressDlg(const std::string& title, const std::string& unitText, QWidget* parent = nullptr);
  ~CTransferProgressDlg() override;

  // Runs `work` on a transfer thread and shows this window until it ends; its result, as the work
  // gave it (a Cancel that came once the transfer had ended, or after the unit confirmed the image,
  // changes nothing). Ended early (the program closing): the transfer is cancelled and the result is
  // 0. `claim` holds the unit (UnitClaims.h); without it nothing runs, nothing is shown and the
  // result is 0.
  int Run(const UnitClaimPtr& claim, Work work);
  // The technician's Cancel ended the transfer (it failed after the cancel reached it), or the window
  // was ended early.
  bool Cancelled() const;
  bool Finished() const { return m_Finished; }

  // Shown as the step (also from the transfer's status lines).
  void SetStep(const std::string& text);
  void SetProgress(uint64_t sent, uint64_t total);
  std::string StepText() const;
  std::string BytesText() const;
  // Asks whether to cancel, then cancels (the window closes once the transfer has ended).
  void OnCancel();

  // The question asked before a transfer is cancelled; tests answer it.
  using Confirm = std::function<bool(const std::string& question)>;
  static void SetConfirm(Confirm confirm);

 protected:
  bool event(QEvent* event) override;
  void reject() override { OnCancel(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  TransferControlPtr m_Control;
  bool m_Started = false;
  std::string m_UnitText;
  QLabel* m_pStep = nullptr;
  QProgressBar* m_pBar = nullptr;
  QPushButton* m_pCancel = nullptr;
  int m_Result = 0;
  bool m_Finished = false;
  bool m_Cancelled = false;
};

// The thousands of bytes sent of the total, as the window shows them ("120 of 300 KB").
std::string FormatTransferBytes(uint64_t sent, uint64_t total);
// Asks the technician whether to cancel a running transfer (Yes/No); true to cancel.
bool ConfirmCancelTransfer(const std::string& question);
// A many-unit run's window is asked to close: true when it may close now (no run). While the run goes
// on, asks `question`; Yes cancels the current transfer and sets `closeWhenEnded`, so the window
// closes once that transfer has ended. `running` is read again after the question: the run may end
// while the box is open.
bool MayCloseRunWindow(const bool& running, bool& closeWhenEnded, const TransferControlPtr& control,
                       const std::string& question);
