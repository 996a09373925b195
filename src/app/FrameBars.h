// The main window's toolbars as the resource library describes them: "toolbars/<id>.json" is a
// list of buttons {"id", "icon"} or separators, where "icon" is a library icon id or the name of
// one of the style's standard icons ("SP_DialogOpenButton"). Menus: ui/MenuResource.h.
#pragma once

#include <string>
#include <vector>

#include "ui/MenuResource.h"

struct SToolButton {
  int m_Id = 0;  // 0: a separator
  int m_Icon = 0;  // a library icon id, or 0 for a standard icon
  std::string m_StdIcon;
};

// False when the text is not such a list.
bool ParseToolbarResource(const std::string& json, std::vector<SToolButton>& buttons);
