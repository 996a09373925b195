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

void DefaultMessageBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  // SIGTERM and SIGINT answer the box as the user would, so an unattended run is never stuck here.
  platform::CSignalCloser closer(&box, [&box] { box.done(QMessageBox::Ok); });
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  box.exec();
}

bool DefaultAskYesNo(const std::string& question, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No);
  platform::CSignalCloser closer(&box, [&box] { box.done(QMessageBox::No); });
  std::fprintf(stderr, "%s\n", question.c_str());
  std::fflush(stderr);
  return box.exec() == QMessageBox::Yes;
}

bool DefaultAskOkCancel(const std::string& question, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(question),
                  QMessageBox::Ok | QMessageBox::Cancel);
  platform::CSignalCloser closer(&box, [&box] { box.done(QMessageBox::Cancel); });
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

void SetAppMessageBox(AppMessageBoxFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_hook = std::move(fn);
}

void AppMessageBox(const std::string& text, const std::string& caption) {
  AppMessageBoxFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_hook;
  }
  if (fn) {
    fn(text, caption);
  } else {
    DefaultMessageBox(text, caption);
  }
}

void SetAppAskYesNo(AppAskYesNoFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_askHook = std::move(fn);
}

bool AppAskYesNo(const std::string& question, const std::string& caption) {
  AppAskYesNoFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_askHook;
  }
  return fn ? fn(question, caption) : DefaultAskYesNo(question, caption);
}

void SetAppAskOkCancel(AppAskOkCancelFn fn) {
  std::lock_guard<std::mutex> guard(g_hookMutex);
  g_okCancelHook = std::move(fn);
}

bool AppAskOkCancel(const std::string& question, const std::string& caption) {
  AppAskOkCancelFn fn;
  {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    fn = g_okCancelHook;
  }
  return fn ? fn(question, caption) : DefaultAskOkCancel(question, caption);
}
