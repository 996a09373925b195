// The main window's menu and toolbars as the resource library describes them: "menus/<id>.json"
// is a list of pop-ups, each {"text", "items"} with items {"id", "text", "key"} or
// {"separator": true}; "toolbars/<id>.json" is a list of buttons {"id", "icon"} or separators,
// where "icon" is a library icon id or the name of one of the style's standard icons
// ("SP_DialogOpenButton"). A command's prompt and tool tip are its string resource,
// "<prompt>\n<tip>".
#pragma once

#include <string>
#include <vector>

struct SMenuItem {
  int m_Id = 0;  // 0: a separator, or a pop-up when it has items
  std::string m_Text;
  std::string m_Key;  // shortcut, e.g. "Ctrl+O"
  std::vector<SMenuItem> m_Items;
};

struct SToolButton {
  int m_Id = 0;  // 0: a separator
  int m_Icon = 0;  // a library icon id, or 0 for a standard icon
  std::string m_StdIcon;
};

// False when the text is not such a list.
bool ParseMenuResource(const std::string& json, std::vector<SMenuItem>& menu);
bool ParseToolbarResource(const std::string& json, std::vector<SToolButton>& buttons);
// The prompt and the tool tip of a command's string ("prompt\ntip"; a text without a line end is
// both).
void SplitCommandString(const std::string& text, std::string& prompt, std::string& tip);
