// Help pop-ups from the resource library, shown as tool tips.
#include "ui/HelpPopup.h"

#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <cstdlib>
#include <sstream>

#include "ui/ResCont.h"

namespace {

constexpr const char* kTopicMark = ".topic ";

void TrimLineEnds(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
}

}  // namespace

bool FindPopupText(const std::string& file, uint32_t contextId, std::string& text) {
  std::istringstream lines(file);
  std::string line;
  bool inTopic = false;
  bool found = false;
  text.clear();
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, std::char_traits<char>::length(kTopicMark), kTopicMark) == 0) {
      if (inTopic) break;
      char* end = nullptr;
      const char* number = line.c_str() + std::char_traits<char>::length(kTopicMark);
      const unsigned long id = std::strtoul(number, &end, 0);
      inTopic = end != number && id == contextId;
      found = found || inTopic;
      continue;
    }
    if (inTopic) text += line + "\n";
  }
  TrimLineEnds(text);
  return found;
}

bool ShowHelpPopup(const SHelpInfo& info, QWidget* window) {
  if (info.m_CtrlId == -1 || info.m_CtrlId == 0 || info.m_ContextId == 0) return true;
  std::string file;
  std::string text;
  if (!LoadResText(kPopupTopicFile, file) || !FindPopupText(file, info.m_ContextId, text)) return true;

  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, QColor(kPopupBackground & 0xFF, (kPopupBackground >> 8) & 0xFF,
                                                 (kPopupBackground >> 16) & 0xFF));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(palette);
  QToolTip::setFont(QFont("Arial", kPopupFontPoints));
  // Escaped, so that the text is shown as written, never read as markup.
  const QString shown = "<p style='white-space:pre-wrap'>" + QString::fromStdString(text).toHtmlEscaped() + "</p>";
  QToolTip::showText(info.m_MousePos + QPoint(0, kPopupOffsetY), shown, window);
  return true;
}
