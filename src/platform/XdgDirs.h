// The per-user and machine-wide base folders of the freedesktop layout, read from the environment
// at each call (tests point them at scratch folders).
#pragma once

#include <string>

namespace platform {

// The variable's value without trailing slashes when it names an absolute path, else an empty
// text: relative values are ignored by the layout's rules.
std::string AbsoluteEnv(const char* name);

// $HOME, else the password entry's home folder, else "/".
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigHomeFolder();
// The first absolute entry of $XDG_CONFIG_DIRS, else /etc/xdg.
std::string FirstConfigDirFolder();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string DataHomeFolder();
// $XDG_RUNTIME_DIR when absolute and a folder, else an empty text.
std::string RuntimeFolder();

// Creates `path` and its missing parents with `mode`; true when it is a folder afterwards.
bool MakeFolders(const std::string& path, unsigned mode);

}  // namespace platform
