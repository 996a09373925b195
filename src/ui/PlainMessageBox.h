// A message box whose text is shown as it is: texts that carry unit names or other outside words
// are never read as markup.
#pragma once

#include <string>

class QWidget;

// Shows the text with an OK button, owned by `owner` (may be null); returns when it is closed.
void ShowPlainMessageBox(QWidget* owner, const std::string& text, const std::string& caption);
