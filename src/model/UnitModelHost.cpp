// The document the network reaches the records through.
#include "model/UnitModelHost.h"

#include <atomic>

namespace {
std::atomic<IUnitModelHost*> g_host{nullptr};
}  // namespace

IUnitModelHost* GetUnitModelHost() { return g_host.load(std::memory_order_acquire); }

void SetUnitModelHost(IUnitModelHost* host) { g_host.store(host, std::memory_order_release); }
