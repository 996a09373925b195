// The bench calibration dialog.
#include "prodtest/ProdCalibrationDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

#include "views/BaseDlg.h"

namespace {

// Formats into a fixed buffer: snprintf ends the text within 512 bytes, so a longer result is cut
// to 511 characters and never overruns.
std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The low byte is red and the third byte blue, the reverse of the usual RRGGBB order: kBlue,
// 0xFF0000, gives red 0, green 0, blue 255.
QColor ToQColor(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

constexpr const char* kRedBar = "QProgressBar { background-color: red; }";

}  // namespace

// The setup is kept as the dialog's own copy, but the host only by reference, so the host must
// outlive the dialog.
CProdCalibrationDlg::CProdCalibrationDlg(IProdCalibrationHost& host, ProdCalibrationSetup setup, QWidget* parent)
    : QDialog(parent), m_Host(host), m_Setup(std::move(setup)) {
  setWindowTitle("Production Test Calibration");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_pLog = new QTextEdit(this);
  m_pLog->setReadOnly(true);
  m_pLog->setMinimumSize(620, 360);
  CBaseDlg::SetCtrlId(m_pLog, kIdLog);
  layout->addWidget(m_pLog);
  // Shows where the text copy of the calibration went.
  m_pEdit = new QLineEdit(this);
  m_pEdit->setReadOnly(true);
  CBaseDlg::SetCtrlId(m_pEdit, kIdEdit);
  layout->addWidget(m_pEdit);
  auto* progressRow = new QHBoxLayout;
  m_pCaption = new QLabel(this);
  CBaseDlg::SetCtrlId(m_pCaption, kIdCaption);
  m_pProgress = new QProgressBar(this);
  m_pProgress->setTextVisible(false);
  CBaseDlg::SetCtrlId(m_pProgress, kIdProgress);
  progressRow->addWidget(m_pCaption);
  progressRow->addWidget(m_pProgress, 1);
  layout->addLayout(progressRow);
  auto* buttons = new QHBoxLayout;
  m_pStart = new QPushButton(this);
  // Qt makes the push buttons of a dialog auto-default; switching that off here and on Close keeps
  // the Enter key from starting a run or ending the dialog.
  m_pStart->setAutoDefault(false);
  CBaseDlg::SetCtrlId(m_pStart, kIdStart);
  connect(m_pStart, &QPushButton::clicked, this, [this] { Step(); });
  m_pClose = new QPushButton("Close", this);
  m_pClose->setAutoDefault(false);
  CBaseDlg::SetCtrlId(m_pClose, kIdClose);
  connect(m_pClose, &QPushButton::clicked, this, [this] { OnClose(); });
  buttons->addWidget(m_pStart);
  buttons->addStretch(1);
  buttons->addWidget(m_pClose);
  layout->addLayout(buttons);
  // Comes last because it writes to the log and sets up the progress row and the Start button,
  // which must all exist by then.
  OnInitDialog();
}

CProdCalibrationDlg::~CProdCalibrationDlg() = default;

void CProdCalibrationDlg::OnInitDialog() {
  ShowProgress(false);
  AppendLineSized("                         Production Test Calibration Procedure\n", kBlack, 20);
  AppendLine("Current Configuration:", kBlack);
  AppendLine("Reference master - " + CalibrationMacText(m_Setup.masterMac), kBlack);
  AppendLine("Reference repeater - " + CalibrationMacText(m_Setup.referenceMac), kBlack);
  AppendLine("Unit under test - " + CalibrationMacText(m_Setup.uutMac), kBlack);
  AppendLine(Format("Number of Channels Tested - %d", static_cast<int>(m_Setup.channels.size())), kBlack);
  std::string list = "Channel List - ";
  // Each channel adds a space, its number and a comma, so channels 1 and 6 end the line with " 1,
  // 6,".
  for (unsigned channel : m_Setup.channels) list += Format(" %d,", static_cast<int>(channel));
  AppendLine(list, kBlack);
  AppendLine("", kBlack);
  AppendLine("Press Start Button below to begin Calibration Procedure\n\n", kBlue);
  m_pStart->setText("Start Calibration");
  m_State = 0;
  m_Status = kStatusNotCompleted;
}

void CProdCalibrationDlg::AppendLine(const std::string& text, uint32_t colour) { AppendLineSized(text, colour, 0); }

// Appends at the end through a cursor of its own, so the technician's selection stays as it is and
// the read-only setting of the log does not matter. Size 0 keeps the log's normal character
// height.
void CProdCalibrationDlg::AppendLineSized(const std::string& text, uint32_t colour, int size) {
  if (m_pLog == nullptr) return;
  QTextCharFormat format;
  format.setForeground(ToQColor(colour));
  if (size > 0) format.setFontPointSize(size);  // a size of s is s x 20 twips, s points
  QString line = QString::fromStdString(text + "\r\n");
  // Only the line end added above becomes a plain newline here; a "\n" already in the text stays
  // and shows as an empty line after it.
  line.replace("\r\n", "\n");
  QTextDocument* doc = m_pLog->document();
  const bool undo = doc->isUndoRedoEnabled();
  // With undo off, the log's insertions are not stored as undo steps; the earlier setting is put
  // back afterwards.
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(line, format);
  doc->setUndoRedoEnabled(undo);
  if (QScrollBar* bar = m_pLog->verticalScrollBar()) bar->setValue(bar->maximum());
}

void CProdCalibrationDlg::ShowProgress(bool show) {
  m_pCaption->setVisible(show);
  m_pProgress->setVisible(show);
}

// Sets up the button and the bar before asking the host, because the host's reports act on both.
// Step has already moved m_State to 3 or 5 by then, which is how OnRunFinished knows which run the
// readings belong to.
void CProdCalibrationDlg::StartRun(const char* caption, const char* message) {
  m_pStart->setText("Running");
  m_pStart->setEnabled(false);
  m_pCaption->setText(caption);
  // Clears the style sheet, so the bar starts in its normal colours.
  m_pProgress->setStyleSheet(QString());
  // Ten steps per channel: 8 channels give a range of 0 to 80.
  m_pProgress->setRange(0, static_cast<int>(m_Setup.channels.size()) * kStepsPerChannel);
  m_pProgress->setValue(0);
  ShowProgress(true);
  m_Timers.Start(kProgressTimer, kProgressTickMs);
  AppendLine(message, kBlack);
  m_Host.StartCalibrationRun();
}

// The state names the step to do next, and each case moves it on before doing its work. The first
// press runs through 0, 1 and 2 in one go and leaves state 3 with the first run going; the next
// press, in state 4, starts the second. States 3 and 5 are left when OnRunFinished calls in.
void CProdCalibrationDlg::Step() {
  switch (m_State) {
    case 0:
      m_State = 1;
      Step();
      break;
    case 1:
      m_State = 2;
      // A new procedure takes back an earlier "completed", so closing halfway marks it closed and
      // empties the block.
      m_Status = kStatusNotCompleted;
      m_Computed = false;
      AppendLine("Starting Calibration Procedure", kBlack);
      Step();
      break;
    case 2:
      m_State = 3;
      StartRun("Progress First Run",
               "Staring First Run of Calibration, This can take up to 2 mins depending on the number of channels\n");
      break;
    case 3:
      m_State = 4;
      m_pStart->setText("Continue");
      m_pStart->setEnabled(true);
      AppendLine("Please Swap the antenna connections for the Unit under Test with the Reference Repeater.", kBlack);
      AppendLine("After this is completed, press Continue below.\n", kBlue);
      break;
    case 4:
      m_State = 5;
      StartRun("Progress Second Run",
               "Staring Second Run of Calibration, This can take up to 2 mins depending on the number of channels\n");
      break;
    case 5: {
      m_State = 6;
      std::string error;
      // The order of the runs matters: m_Run1 was measured before the antenna swap and m_Run2
      // after it.
      m_Computed = ComputeCalibration(m_Run1, m_Run2, m_Setup, std::time(nullptr), m_Block, error);
      m_pStart->setText("Continue");
      m_pStart->setEnabled(true);
      AppendLine("Analysing Results and Creating Calibration Data records\n", kBlack);
      if (!m_Computed) {
        // An offset that does not fit its byte would correct every later test wrongly: the
        // procedure stops here, not completed.
        AppendLine(error, kRed);
        AppendLine("Calibration Data could not be created, Please Try Again!\n", kRed);
        // Back to the beginning, so the next press measures both runs again. The status is still
        // not completed, so closing now gives kStatusClosed.
        m_State = 0;
        m_pStart->setText("Start");
        ShowProgress(false);
        break;
      }
      Step();
      break;
    }
    case 6:
      m_State = 0;
      Finish();
      break;
    // OnRunFinished sends readings that came at the wrong time here by setting state 7. The
    // message is written before the state is cleared, so it shows the number that led here.
    default:
      AppendLine(Format("Production Test : error unknown state %d", m_State), kBlack);
      m_State = 0;
      Reset();
      break;
  }
}

void CProdCalibrationDlg::Finish() {
  m_pStart->setText("Start");
  m_pStart->setEnabled(true);
  ShowProgress(false);
  AppendLine("Calibration procedure completed Successfully.", kBlack);
  // The block is the calibration; its text copy is only a record of it, so a copy that cannot be
  // written is reported on its own and the calibration still stands.
  std::string path, error;
  if (WriteCalibrationFile(m_Block, m_Setup.recordDir, path, error)) {
    m_FilePath = path;
    m_pEdit->setText(QString::fromStdString(path));
    AppendLine(Format("Calibration data written to file (%s)\n", path.c_str()), kBlack);
  } else {
    m_FilePath.clear();
    AppendLine(Format("Calibration data could not be written to file (%s)\n", error.c_str()), kRed);
  }
  AppendLine("You can close dialog to return to Previous Dialog.\n", kBlue);
  // Set whether or not the text copy was written; from here on OnClose leaves both the status and
  // the block alone.
  m_Status = kStatusCompleted;
}

// kStatusReset differs from "not completed", so OnClose passes it on to the caller unchanged.
void CProdCalibrationDlg::Reset() {
  m_Timers.Kill(kProgressTimer);
  m_Status = kStatusReset;
  m_pStart->setText("Start");
  m_pStart->setEnabled(true);
  ShowProgress(false);
}

// The report overrules the timer's guess: channel index 3 puts the bar at 30, and the ticks then
// move it on by one each until the next report.
void CProdCalibrationDlg::OnRunProgress(unsigned channelIndex) {
  m_Timers.Start(kProgressTimer, kProgressTickMs);
  m_pProgress->setValue(static_cast<int>(channelIndex) * kStepsPerChannel);
}

// The state decides where the readings go: 3 is the first run, 5 the second. In other states they
// are dropped and the procedure is reset through Step.
void CProdCalibrationDlg::OnRunFinished(const std::vector<ProdRssiRecord>& readings) {
  if (m_State == 3) {
    m_Run1 = readings;
  } else if (m_State == 5) {
    m_Run2 = readings;
  } else {
    AppendLine("Error", kBlack);
    m_State = 7;
  }
  m_pProgress->setValue(static_cast<int>(m_Setup.channels.size()) * kStepsPerChannel);
  m_Timers.Kill(kProgressTimer);
  Step();
}

// Leaves the state where it was and Start disabled, so this dialog cannot repeat the run; the
// technician can only close it, which turns the status into kStatusClosed.
void CProdCalibrationDlg::OnRunFailed() {
  m_Timers.Kill(kProgressTimer);
  m_pStart->setEnabled(false);
  m_pProgress->setStyleSheet(kRedBar);
  AppendLineSized("There was an Error during the Calibration Run!!", kRed, 14);
  AppendLineSized("Please Close the Dialog and retry calibration", kRed, 14);
}

void CProdCalibrationDlg::OnClose() {
  if (m_Status == kStatusNotCompleted) {
    m_Timers.Kill(kProgressTimer);
    m_Status = kStatusClosed;
    m_Block.numChannels = 0;
  }
  // Calls done directly, because accept and reject are overridden to come here and would call this
  // method again without end.
  QDialog::done(QDialog::Accepted);
}

void CProdCalibrationDlg::timerEvent(QTimerEvent* event) {
  // Translates Qt's timer id into the dialog's own; a timer that is not in m_Timers belongs to the
  // base class.
  const std::optional<uint32_t> id = m_Timers.Find(event->timerId());
  if (!id) {
    QDialog::timerEvent(event);
    return;
  }
  if (*id == kProgressTimer) {
    // The bar creeps on while a channel is measured, but never past the run's end.
    if (m_pProgress->value() < m_pProgress->maximum()) m_pProgress->setValue(m_pProgress->value() + 1);
    m_Timers.Start(kProgressTimer, kProgressTickMs);
  }
}
