// The program's folder picker: the folder dialog of the windows, installed at start-up as the
// picker that BrowseForFolder of the system helpers opens.
#pragma once

#include <string>

class QWidget;

// The folder dialog over `owner` (may be null), opened at `initial`; the chosen folder, or an empty
// text on cancel. Any thread: from another thread it runs on the user-interface thread and waits.
std::string PickFolder(QWidget* owner, const std::string& title, const std::string& initial);
// Makes PickFolder the picker of BrowseForFolder (its owner argument is the owning window).
void InstallFolderPicker();
