/*
 * Runs one unit's transfer on its own thread behind a modal window and gives the work's result
 * back to the caller like a plain call. Run starts the thread and waits in the dialog's event
 * loop; status and progress events update the window meanwhile, and the completion callback,
 * delivered on the window's thread, stores the result and ends that loop. While the transfer runs,
 * Cancel, Esc and the close box all lead to OnCancel, which cancels the control but leaves the
 * window up until the completion arrives.
 */
#include "operations/TransferProgressDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "operations/TransferEngine.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"

namespace {

// One hook shared by every window and by MayCloseRunWindow; while it is empty, the message box
// asks.
CTransferProgressDlg::Confirm& ConfirmHook() {
  static CTransferProgressDlg::Confirm confirm;
  return confirm;
}

// The step part of a status line ("<date> <time>:  <MAC> (<name>) - <step>").
std::string StepOf(const std::string& line) {
  const size_t at = line.find(") - ");
  // Skips the four characters of the separator: "... (north mast) - Connecting\r\n" gives
  // "Connecting". A line without the separator is kept whole.
  std::string step = at == std::string::npos ? line : line.substr(at + 4);
  while (!step.empty() && (step.back() == '\n' || step.back() == '\r')) step.pop_back();
  const size_t start = step.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : step.substr(start);
}

}  // namespace

// Sent is rounded down and the total up: 1500 of 3000 bytes reads "1 of 3 KB sent". A total of 0
// means the size is unknown.
std::string FormatTransferBytes(uint64_t sent, uint64_t total) {
  char text[96];
  if (total == 0) {
    std::snprintf(text, sizeof text, "%llu KB sent", static_cast<unsigned long long>(sent / 1024));
  } else {
    std::snprintf(text, sizeof text, "%llu of %llu KB sent", static_cast<unsigned long long>(sent / 1024),
                  static_cast<unsigned long long>((total + 1023) / 1024));
  }
  return text;
}

bool ConfirmCancelTransfer(const std::string& question) {
  if (ConfirmHook()) return ConfirmHook()(question);
  return AppAskYesNo(question, kProgramTitle);
}

bool MayCloseRunWindow(const bool& running, bool& closeWhenEnded, const TransferControlPtr& control,
                       const std::string& question) {
  if (!running) return true;
  if (!ConfirmCancelTransfer(question)) return false;
  if (!running) return true;
  // Set before the cancel, so the flag is already in place when the run ends. The answer is still
  // false, because the window has to outlive the current transfer.
  closeWhenEnded = true;
  if (control) control->Cancel();
  return false;
}

void CTransferProgressDlg::SetConfirm(Confirm confirm) { ConfirmHook() = std::move(confirm); }

CTransferProgressDlg::CTransferProgressDlg(const std::string& title, const std::string& unitText, QWidget* parent)
    : QDialog(parent), m_UnitText(unitText) {
  setWindowTitle(QString::fromStdString(title));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* unit = new QLabel(QString::fromStdString("Unit: " + unitText), this);
  unit->setObjectName("unit");
  m_pStep = new QLabel("Starting...", this);
  m_pStep->setObjectName("step");
  m_pStep->setWordWrap(true);
  m_pBar = new QProgressBar(this);
  m_pBar->setObjectName("bytes");
  m_pBar->setRange(0, 0);  // busy until the size is known
  m_pBar->setFormat("");
  m_pCancel = new QPushButton("Cancel", this);
  m_pCancel->setObjectName("IDCANCEL");
  // Keeps Enter from pressing Cancel, which auto-default buttons in a dialog would allow.
  m_pCancel->setAutoDefault(false);
  layout->addWidget(unit);
  layout->addWidget(m_pStep);
  layout->addWidget(m_pBar);
  layout->addWidget(m_pCancel, 0, Qt::AlignRight);
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  resize(420, sizeHint().height());
}

CTransferProgressDlg::~CTransferProgressDlg() {
  // A transfer still running when the window goes is of no use to anyone.
  if (m_Control && !m_Finished) m_Control->Cancel();
}

int CTransferProgressDlg::Run(const UnitClaimPtr& claim, Work work) {
  m_Control = NewTransferControl(this);
  // The work captures this copy and a guarded pointer, not the dialog: the destructor cancels
  // without waiting, so the thread can outlast the window.
  TransferControlPtr control = m_Control;
  QPointer<QObject> window(this);
  m_Started = RunTransferTask(
      this, claim,
      [work = std::move(work), control, window] {
        const int result = work ? work(control, window) : 0;
        // Marked on the transfer thread before the result is handed over, so a cancel arriving
        // between the two finds the transfer already ended.
        control->MarkEnded();
        return result;
      },
      [this](int result) {
        m_Result = result;
        // Set before done(), because OnCancel, closeEvent and the check after exec() all read it
        // to tell a normal end from an early one.
        m_Finished = true;
        done(QDialog::Accepted);
      });
  if (!m_Started) return 0;
  if (!m_Finished) exec();
  if (!m_Finished) {
    // The window was ended from outside (the program closing): the transfer goes with it.
    m_Control->Cancel();
    return 0;
  }
  return m_Result;
}

bool CTransferProgressDlg::Cancelled() const {
  if (!m_Finished) return true;
  // Only a cancel that reached the transfer before it ended, and failed it, ended it.
  return m_Result == 0 && m_Control && m_Control->IsCancelled();
}

void CTransferProgressDlg::SetStep(const std::string& text) { m_pStep->setText(QString::fromStdString(text)); }

std::string CTransferProgressDlg::StepText() const { return m_pStep->text().toStdString(); }

std::string CTransferProgressDlg::BytesText() const { return m_pBar->format().toStdString(); }

void CTransferProgressDlg::SetProgress(uint64_t sent, uint64_t total) {
  if (total > 0) {
    // In thousands of bytes, so that the bar's int range holds any image.
    m_pBar->setRange(0, static_cast<int>((total + 1023) / 1024));
    // Clamped because QProgressBar ignores values outside its range. With 150000 of 300000 bytes
    // the bar stands at 146 of 293.
    m_pBar->setValue(static_cast<int>(std::min(sent, total) / 1024));
  }
  m_pBar->setFormat(QString::fromStdString(FormatTransferBytes(sent, total)));
  // After a cancel the byte count still moves, but "Cancelling..." stays as the step.
  if (m_Cancelled || sent == 0) return;  // nothing has gone out yet: the step stays as it is
  if (total > 0 && sent >= total) {
    SetStep("The image is sent; waiting for the unit to confirm it.");
  } else {
    SetStep("Sending the image.");
  }
}

void CTransferProgressDlg::OnCancel() {
  if (m_Finished) {
    QDialog::done(QDialog::Accepted);
    return;
  }
  // A repeated Cancel asks nothing more, and before Run there is no control to cancel.
  if (m_Cancelled || !m_Control) return;
  if (!ConfirmCancelTransfer("Cancel the transfer to " + m_UnitText + "?")) return;
  // The window stays until the transfer has ended, which a cancel makes happen at once.
  if (m_Finished) return;
  // Set ahead of the cancel so that status lines still under way no longer replace the step. The
  // question box turns the event loop, which is why m_Finished was read again just above.
  m_Cancelled = true;
  m_Control->Cancel();
  m_pCancel->setEnabled(false);
  SetStep("Cancelling...");
}

void CTransferProgressDlg::closeEvent(QCloseEvent* event) {
  if (m_Finished) {
    QDialog::closeEvent(event);
    return;
  }
  // Refusing the close keeps the window, and with it the receiver of the result, until the
  // transfer ends.
  event->ignore();
  OnCancel();
}

bool CTransferProgressDlg::event(QEvent* e) {
  if (e->type() == kTransferStatusEvent) {
    if (!m_Cancelled) SetStep(StepOf(static_cast<CTransferStatusEvent*>(e)->Text()));
    return true;
  }
  if (e->type() == kTransferProgressEvent) {
    const auto* progress = static_cast<CTransferProgressEvent*>(e);
    SetProgress(progress->Sent(), progress->Total());
    return true;
  }
  return QDialog::event(e);
}
