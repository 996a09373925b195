// The transfer engine's default host: errors through the error reporter, messages through the
// frame's message queue (or the log when there is no frame).
#include "operations/TransferHost.h"

#include <atomic>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "ui/ErrorReport.h"
#include "ui/UiHost.h"

namespace {

ITransferHost g_defaultHost;
std::atomic<ITransferHost*> g_host{nullptr};

}  // namespace

void ITransferHost::ReportError(int code, const std::string& text, int winError, QWidget* parent) {
  ReportAppError({code, text.empty() ? nullptr : text.c_str(), winError, parent});
}

void ITransferHost::ShowMessage(const std::string& text, QWidget* parent) {
  if (IUiHost* host = UiHost()) {
    host->QueueMessage(text);
    return;
  }
  LOG_PRINTF(kLogNetWarn, "%s\n", text.c_str());
}

ITransferHost& TransferHost() {
  ITransferHost* host = g_host.load();
  return host != nullptr ? *host : g_defaultHost;
}

void SetTransferHost(ITransferHost* host) { g_host.store(host); }
