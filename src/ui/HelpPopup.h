// Pop-up help of dialog controls: short texts by help context id, kept in the resource library's
// "help/popups.txt" as ".topic <id>" lines each followed by its text, and shown as a tool tip.
#pragma once

#include <QPoint>

#include <cstdint>
#include <string>

class QWidget;

// One help request: the control asking, its help context and where the mouse was (screen).
struct SHelpInfo {
  int m_CtrlId = 0;
  uint32_t m_ContextId = 0;
  QPoint m_MousePos;
};

// The text of the topic in a popups file; false when the file has no such topic.
bool FindPopupText(const std::string& file, uint32_t contextId, std::string& text);

constexpr const char* kPopupTopicFile = "help/popups.txt";
constexpr int kPopupOffsetY = 20;            // the pop-up opens this far below the mouse
constexpr uint32_t kPopupBackground = 0xD0FFFF;  // 0x00BBGGRR: a pale yellow
constexpr int kPopupFontPoints = 8;

// Shows the pop-up help of a dialog control over `window`; the request is always handled.
bool ShowHelpPopup(const SHelpInfo& info, QWidget* window);
