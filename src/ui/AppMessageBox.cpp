// The message-box hook of the application object.
#include "ui/AppMessageBox.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <mutex>

#include "platform/SignalCloser.h"

namespace {

std::mutex g_hookMutex;
AppMessageBoxFn g_hook;
AppAskYesNoFn g_askHook;
AppAskOkCancelFn g_okCancelHook;

QMessageBox::Icon QtIcon(EBoxIcon icon) {
  switch (icon) {
    case EBoxIcon::kError:
      return QMessageBox::Critical;
    case EBoxIcon::kWarning:
      return QMessageBox::Warning;
    case EBoxIcon::kInformation:
      return QMessageBox::Information;
    case EBoxIcon::kQuestion:
      return QMessageBox::Question;
    case EBoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

void DefaultMessageBox(QWidget* owner, const std::string& text, const std::string& caption, EBoxIcon icon) {
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  owner);
  // SIGTERM and SIGINT answer the box as the user would, so an unattended run is never stuck here.
  platform::CSignalCloser closer(&box, [&box] { box.done(QMessageBox::Ok); });
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  box.exec();
}

// The two-button question: true when `yes` answered it.
bool DefaultAsk(const std::string& question, const std::string& caption, EBoxIcon icon, EBoxDefault defaultButton,
                QMessageBox::StandardButton yes, QMessageBox::StandardButton no, bool toStderr) {
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(question), yes | no);
  box.setDefaultButton(defaultButton == EBoxDefault::kSecond ? no : yes);
  platform::CSignalCloser closer(&box, [&box, no] { box.done(no); });
  if (toStderr) {
    std::fprintf(stderr, "%s\n", question.c_str());
    std::fflush(stderr);
  }
  return box.exec() == yes;
}

}  // namespace

void SetAppMessageBox(AppMessageBoxFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_hook = std::move(fn);
}

void AppMessageBox(const std::string& text, const std::string& caption, EBoxIcon icon) {
  AppMessageBox(nullptr, text, caption, icon);
}

void AppMessageBox(QWidget* owner, const std::string& text, const std::string& caption, EBoxIcon icon) {
  AppMessageBoxFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_hook;
  }
  if (fn) {
    fn(text, caption, icon);
  } else {
    DefaultMessageBox(owner, text, caption, icon);
  }
}

void SetAppAskYesNo(AppAskYesNoFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_askHook = std::move(fn);
}

bool AppAskYesNo(const std::string& question, const std::string& caption, EBoxIcon icon, EBoxDefault defaultButton) {
  AppAskYesNoFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_askHook;
  }
  return fn ? fn(question, caption, icon, defaultButton)
            : DefaultAsk(question, caption, icon, defaultButton, QMessageBox::Yes, QMessageBox::No, true);
}

void SetAppAskOkCancel(AppAskOkCancelFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_okCancelHook = std::move(fn);
}

bool AppAskOkCancel(const std::string& question, const std::string& caption, EBoxIcon icon,
                    EBoxDefault defaultButton) {
  AppAskOkCancelFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_okCancelHook;
  }
  return fn ? fn(question, caption, icon, defaultButton)
            : DefaultAsk(question, caption, icon, defaultButton, QMessageBox::Ok, QMessageBox::Cancel, false);
}
