// The production test window's session log: its view, the runs it shows, saving it, and notes.
#include "prodtest/ProdTestDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <ctime>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "prodtest/AddNoteDlg.h"
#include "prodtest/ProdTestDlgParts.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/UiHost.h"

using namespace prod_test_dlg;

namespace {

QColor ToQColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

// ---- the session log ----

void CProdTestDlg::Log(const std::string& text, EProdLogColour colour, int size) {
  ProdLogPiece piece;
  piece.text = text;
  piece.colour = colour;
  piece.size = size;
  Log(piece);
}

void CProdTestDlg::Log(const ProdLogPiece& piece) {
  m_Log.Append(piece);
  ShowNewRuns();
}

void CProdTestDlg::ShowNewRuns() {
  const std::vector<SRtfRun>& runs = m_Log.Runs();
  if (m_pLogView == nullptr) return;
  QTextCursor cursor(m_pLogView->document());
  cursor.movePosition(QTextCursor::End);
  for (; m_RunsShown < runs.size(); ++m_RunsShown) {
    const SRtfRun& run = runs[m_RunsShown];
    QTextCharFormat format;
    format.setForeground(ToQColor(run.m_Colour));
    format.setFontPointSize(run.m_HalfPoints > 0 ? run.m_HalfPoints / 2.0 : kFontPoints);
    format.setFontWeight(run.m_Bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(run.m_Underline);
    cursor.insertText(QString::fromStdString(run.m_Text), format);
  }
  // The newest lines stay in view.
  m_pLogView->verticalScrollBar()->setValue(m_pLogView->verticalScrollBar()->maximum());
}

std::string CProdTestDlg::GetLogText() const {
  std::string text;
  for (const SRtfRun& run : m_Log.Runs()) text += run.m_Text;
  return text;
}

bool CProdTestDlg::AutoSaveLog() {
  if (!m_bSaveLog) return true;
  if (m_Log.WriteFile(m_LogPath)) return true;
  ReportLogNotSaved(false);
  return false;
}

void CProdTestDlg::ReportLogNotSaved(bool later) {
  const std::string text = Format("Not able create/save log file to %s. \nCheck Current Directory", m_LogPath.c_str());
  if (!later) {
    AppMessageBox(text + "!", kProgramTitle);
  } else if (IUiHost* host = UiHost()) {
    host->QueueMessage(text + "!");  // the frame's boxes, one at a time, from its own event loop
  } else {
    QTimer::singleShot(0, qApp, [box = text + "!"] { AppMessageBox(box, kProgramTitle); });
  }
  Log("\n" + text + " or update folder in 'Settings' dialog.\n", EProdLogColour::kRed);
}

void CProdTestDlg::ReportLogNotRead() {
  // Said at once: the technician learns now, not at the first save, that this unit's history is
  // not in the log and why; the session goes on without it.
  AppMessageBox(Format("A file error occurred while reading the production test log %s: %s.\nIts earlier sessions "
                       "are left as they are, and this session's log is not saved over them; choose another file "
                       "with Log File... to save it.",
                       m_LogPath.c_str(), m_Log.PreviousError().c_str()),
                kProgramTitle);
}

bool CProdTestDlg::SaveSessionLog() {
  if (!m_bSaveLog) return true;
  Log("\nEnd Test Log ");
  return AutoSaveLog();
}

bool CProdTestDlg::OnSaveLog() { return SaveSessionLog(); }

void CProdTestDlg::SetSaveLog(bool on) {
  if (m_pSaveLog != nullptr) m_pSaveLog->setChecked(on);
  OnToggleSaveLog();
}

void CProdTestDlg::OnToggleSaveLog() {
  m_bSaveLog = m_pSaveLog != nullptr && m_pSaveLog->isChecked();
  if (m_bSaveLog) {
    Log(Format("Setting changed to save output log file (%s)", m_LogPath.c_str()));
  } else {
    Log("Setting changed to Not save output log file !!");
  }
}

void CProdTestDlg::OnChooseLogFile() {
  const std::string chosen = PickProdFile(this, "Production Test Log File", m_LogPath, "RTF Files (*.rtf);;AllFiles(*.*) (*)");
  if (chosen.empty()) return;
  m_LogPath = chosen;
  m_pLogPath->setText(QString::fromStdString(m_LogPath));
}

void CProdTestDlg::OnAddNote() {
  CAddNoteDlg note(this);
  if (note.exec() != QDialog::Accepted) return;
  Log(Format("Added Note on %s", LocalTime(std::time(nullptr)).c_str()), EProdLogColour::kBlue);
  const std::string dashes(83, '-');
  Log(dashes);
  Log(note.GetNote());
  Log(dashes + "\n");
}
