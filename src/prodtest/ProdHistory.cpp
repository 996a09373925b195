// The test history dialog: the file list, the folder and the log; what it prints comes from the
// history engine.
#include "prodtest/ProdHistory.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>

#include "prodtest/ProdHistoryLog.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/SessionLog.h"
#include "ui/AppOptions.h"
#include "ui/UiHost.h"

namespace {

// Shows a unit's record files and prints a report for the one selected. OnInitDialog fills the
// list from the folder, and each selection change then loads the chosen file through
// SelectRecordLog and adds the resulting pieces at the end of the log. The calibration block is
// the state shared between selections, since a load may replace it. DoModal runs OnInitDialog
// itself, before the event loop starts.
constexpr int kLogFontPoints = 11;

std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Without a UI host the block stays as its default constructor leaves it, and the dialog still
// opens.
ProdCalibrationBlock ApplicationBlock() {
  ProdCalibrationBlock block;
  if (const IUiHost* host = UiHost()) {
    const auto& bytes = host->Options().m_CalData;
    ProdCalibrationBlock::Decode(bytes.data(), bytes.size(), block);
  }
  return block;
}

}  // namespace

CProdHistory::CProdHistory(const std::array<uint8_t, 6>& mac, const std::string& folder, QWidget* parent)
    : CProdHistory(mac, folder, ApplicationBlock(), parent) {}

CProdHistory::CProdHistory(const std::array<uint8_t, 6>& mac, const std::string& folder,
                           const ProdCalibrationBlock& block, QWidget* parent)
    : QDialog(parent), m_Mac(mac), m_Folder(folder), m_Block(block) {
  setWindowTitle("Production Test History");
  m_FileList = new QListWidget(this);
  m_FileList->setObjectName(QString("ctl%1").arg(kIdFileList));
  m_FolderText = new QLabel(QString::fromStdString(m_Folder), this);
  m_FolderText->setObjectName(QString("ctl%1").arg(kIdFolder));
  m_Log = new QTextEdit(this);
  m_Log->setObjectName(QString("ctl%1").arg(kIdLog));
  m_Log->setReadOnly(true);
  m_Log->setLineWrapMode(QTextEdit::NoWrap);
  auto* close = new QPushButton("Close", this);
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("Record folder", this));
  top->addWidget(m_FolderText);
  top->addWidget(new QLabel("Record files", this));
  top->addWidget(m_FileList, 1);
  top->addWidget(m_Log, 3);
  top->addWidget(close, 0, Qt::AlignRight);
  resize(900, 700);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_FileList, &QListWidget::itemSelectionChanged, this, [this] { OnSelectRecord(); });
}

CProdHistory::~CProdHistory() = default;

bool CProdHistory::OnInitDialog() {
  // DoModal calls this again after a caller who has already done so; the flag keeps the files from
  // being listed twice.
  if (m_bInitialized) return true;
  m_bInitialized = true;
  QFont font("Courier");
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(kLogFontPoints);
  m_Log->setFont(font);
  CProdRecord record;
  std::vector<std::string> names;
  // The names come back in ascending run order, which is why the loop below walks them backwards.
  const int count = record.ListRecordFiles(m_Mac, m_Folder, names);
  Append({ProdLogPiece{Format("Found %d record files", count)}});
  // The newest run first.
  for (auto name = names.rbegin(); name != names.rend(); ++name) m_FileList->addItem(QString::fromStdString(*name));
  return true;
}

int CProdHistory::DoModal() {
  OnInitDialog();
  return exec();
}

void CProdHistory::OnSelectRecord() {
  const QListWidgetItem* item = m_FileList->currentItem();
  // Clearing the selection also raises the signal, and the current item can outlast its selection,
  // so both are checked.
  if (item == nullptr || !item->isSelected()) return;
  CProdRecord record;
  // m_Block goes in by reference: a calibration reloaded for this record stays in place for the
  // next selection.
  Append(SelectRecordLog(record, m_Folder, item->text().toStdString(), m_Block));
}

std::string CProdHistory::LogText() const { return m_Log->toPlainText().toStdString(); }

// The session log is made afresh for each call, so no run or style carries over from an earlier
// Append. Only the document accumulates.
void CProdHistory::Append(const ProdLog& log) {
  CProdSessionLog runs;
  runs.Append(log);
  // A separate cursor writes at the end wherever the user has put the caret or a selection.
  QTextCursor cursor(m_Log->document());
  cursor.movePosition(QTextCursor::End);
  for (const SRtfRun& run : runs.Runs()) {
    QTextCharFormat format;
    const uint32_t c = run.m_Colour;
    // Red sits in the low byte, so 0x0000FF is pure red.
    format.setForeground(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    // Sizes come in half points: 28 gives 14 points. With 0 no size is set, and the widget's own
    // font size applies.
    if (run.m_HalfPoints > 0) format.setFontPointSize(run.m_HalfPoints / 2.0);
    format.setFontWeight(run.m_Bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(run.m_Underline);
    cursor.insertText(QString::fromStdString(run.m_Text), format);
  }
  m_Log->setTextCursor(cursor);
  m_Log->ensureCursorVisible();
}
