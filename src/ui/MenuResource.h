// The menus of the resource library: "menus/<id>.json" is a list of pop-ups, each {"text", "items"}
// with items {"id", "text", "key"} or {"separator": true}; menu 128 is the main window's, 135 a
// unit's context menu and 136 a Train unit's. A command's string resource is "<prompt>\n<tip>": the
// status bar's prompt, then the tool tip.
#pragma once

#include <string>
#include <vector>

struct SMenuItem {
  int m_Id = 0;  // 0: a separator, or a pop-up when it has items
  std::string m_Text;
  std::string m_Key;  // shortcut, e.g. "Ctrl+O"
  std::vector<SMenuItem> m_Items;
};

// False when the text is not such a list.
bool ParseMenuResource(const std::string& json, std::vector<SMenuItem>& menu);
// The menu of the id from the current resource library; false when it has none or it does not read.
bool LoadMenuResource(int id, std::vector<SMenuItem>& menu);
// The prompt and the tool tip of a command's string ("prompt\ntip"; a text without a line end is
// both).
void SplitCommandString(const std::string& text, std::string& prompt, std::string& tip);
// The status bar prompt of the command (empty when its string is missing).
std::string CommandPrompt(int id);
