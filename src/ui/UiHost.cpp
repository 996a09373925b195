// The one registered host of the windows.
#include "ui/UiHost.h"

#include <atomic>

namespace {
// Error reports reach the host from other threads too.
std::atomic<IUiHost*> g_pUiHost{nullptr};
}  // namespace

void SetUiHost(IUiHost* host) { g_pUiHost.store(host); }

IUiHost* UiHost() { return g_pUiHost.load(); }

QWidget* UiMainWindow() {
  const IUiHost* host = UiHost();
  return host != nullptr ? host->MainWindow() : nullptr;
}
