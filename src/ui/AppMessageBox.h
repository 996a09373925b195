// Every message box of the start-up and the application object goes through here, so a test can
// take the texts instead of a modal window.
#pragma once

#include <functional>
#include <string>

// Shows `text` with `caption` and an OK button; returns when the box is closed.
using AppMessageBoxFn = std::function<void(const std::string& text, const std::string& caption)>;

// The default shows a Qt message box and also writes the text to standard error, where a box that
// nobody can see (no display, a service manager's log) still leaves a trace; SIGTERM or SIGINT
// closes it like its OK button. Null restores it.
void SetAppMessageBox(AppMessageBoxFn fn);
void AppMessageBox(const std::string& text, const std::string& caption);

// Asks `question` with Yes and No buttons; true for Yes. SIGTERM or SIGINT answers No.
using AppAskYesNoFn = std::function<bool(const std::string& question, const std::string& caption)>;
void SetAppAskYesNo(AppAskYesNoFn fn);
bool AppAskYesNo(const std::string& question, const std::string& caption);

// Asks `question` with OK and Cancel buttons; true for OK. SIGTERM or SIGINT answers Cancel.
using AppAskOkCancelFn = AppAskYesNoFn;
void SetAppAskOkCancel(AppAskOkCancelFn fn);
bool AppAskOkCancel(const std::string& question, const std::string& caption);
