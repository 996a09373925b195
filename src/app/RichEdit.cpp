// Rich-edit text functions.
#include "app/RichEdit.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>
#include <cstdio>

#include "Common/Base/CrtFile.h"
#include "platform/WholeFile.h"

namespace {

constexpr double kTwipsPerSizeUnit = 14.0;  // a size of s is s x 14 twips
constexpr double kTwipsPerPoint = 20.0;
// The files whose text a control already holds, so that a save does not put it in front again.
constexpr const char* kSavedFilesProperty = "wmxqvRtfFilesHeld";

QColor ToQColor(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

uint32_t FromQColor(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
         (static_cast<uint32_t>(colour.blue()) << 16);
}

// "\r\n" and a lone "\r" end a line like "\n".
QString LineEndsToParagraphs(const std::string& text) {
  QString q = QString::fromStdString(text);
  q.replace("\r\n", "\n");
  q.replace('\r', '\n');
  return q;
}

void Append(QTextEdit* control, const std::string& text, const QTextCharFormat& format) {
  if (control == nullptr) return;
  QTextDocument* doc = control->document();
  const int linesBefore = doc->lineCount();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(LineEndsToParagraphs(text), format);
  doc->setUndoRedoEnabled(undo);
  const int added = doc->lineCount() - linesBefore;
  if (QScrollBar* bar = control->verticalScrollBar(); added > 0 && bar != nullptr) {
    bar->setValue(bar->value() + added * bar->singleStep());
  }
}

QTextCharFormat Format(uint32_t colour) {
  QTextCharFormat format;
  format.setForeground(ToQColor(colour));
  return format;
}

void SetSize(QTextCharFormat& format, int size) {
  if (size > 0) format.setFontPointSize(size * kTwipsPerSizeUnit / kTwipsPerPoint);
}

QString CanonicalName(const std::string& fileName) {
  return QFileInfo(QString::fromStdString(fileName)).absoluteFilePath();
}

}  // namespace

void RichEditAppend(QTextEdit* control, const std::string& text, uint32_t colour, int size, bool bold,
                    bool underline) {
  QTextCharFormat format = Format(colour);
  SetSize(format, size);
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  format.setFontUnderline(underline);
  Append(control, text, format);
}

void RichEditAppendLine(QTextEdit* control, const std::string& text, uint32_t colour) {
  Append(control, text + "\r\n", Format(colour));
}

void RichEditAppendLineSized(QTextEdit* control, const std::string& text, uint32_t colour, int size) {
  QTextCharFormat format = Format(colour);
  SetSize(format, size);
  Append(control, text + "\r\n", format);
}

std::vector<SRtfRun> RichEditRuns(const QTextEdit* control) {
  std::vector<SRtfRun> runs;
  if (control == nullptr) return runs;
  auto add = [&runs](const QString& text, const QTextCharFormat& format) {
    SRtfRun run;
    run.m_Text = text.toStdString();
    run.m_Colour = format.hasProperty(QTextFormat::ForegroundBrush) ? FromQColor(format.foreground().color()) : 0;
    const double points = format.fontPointSize();
    run.m_HalfPoints = points > 0 ? static_cast<int>(std::lround(points * 2)) : 0;
    if (run.m_HalfPoints == kRtfDefaultHalfPoints) run.m_HalfPoints = 0;
    run.m_Bold = format.fontWeight() >= QFont::Bold;
    run.m_Underline = format.fontUnderline();
    if (!runs.empty()) {
      SRtfRun& last = runs.back();
      if (last.m_Colour == run.m_Colour && last.m_HalfPoints == run.m_HalfPoints && last.m_Bold == run.m_Bold &&
          last.m_Underline == run.m_Underline) {
        last.m_Text += run.m_Text;
        return;
      }
    }
    runs.push_back(std::move(run));
  };
  const QTextDocument* doc = control->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    QTextCharFormat lastFormat = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      lastFormat = fragment.charFormat();
      add(fragment.text(), lastFormat);
    }
    if (block.next().isValid()) add("\n", lastFormat);
  }
  return runs;
}

void RichEditInsertRunsAtStart(QTextEdit* control, const std::vector<SRtfRun>& runs) {
  if (control == nullptr) return;
  QTextDocument* doc = control->document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::Start);
  for (const SRtfRun& run : runs) {
    QTextCharFormat format = Format(run.m_Colour);
    if (run.m_HalfPoints > 0) format.setFontPointSize(run.m_HalfPoints / 2.0);
    format.setFontWeight(run.m_Bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(run.m_Underline);
    cursor.insertText(QString::fromStdString(run.m_Text), format);
  }
  doc->setUndoRedoEnabled(undo);
}

bool RichEditSaveRtf(QTextEdit* control, const std::string& fileName, bool keepEarlier) {
  if (control == nullptr) return false;
  const QString name = CanonicalName(fileName);
  QStringList held = control->property(kSavedFilesProperty).toStringList();
  std::string earlier;
  if (keepEarlier && !held.contains(name) && platform::ReadWholeFile(fileName, earlier) && !earlier.empty()) {
    std::vector<SRtfRun> runs;
    if (!ReadRtf(earlier, runs)) return false;
    RichEditInsertRunsAtStart(control, runs);
  }
  // From here on the control holds whatever the file held: a later save must not add it again.
  if (!held.contains(name)) {
    held.append(name);
    control->setProperty(kSavedFilesProperty, held);
  }

  const std::string rtf = WriteRtf(RichEditRuns(control));
  // The earlier text is part of what is written: it must not be lost to a write that fails half way.
  CCrtFile file;
  if (!file.OpenReplace(fileName)) return false;
  file.Write(rtf.data(), rtf.size());
  return file.Close() == 0;
}
