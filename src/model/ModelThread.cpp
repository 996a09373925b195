#include "model/ModelThread.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id> g_owner{};
}  // namespace

void CModelThread::Claim() { g_owner.store(std::this_thread::get_id()); }

bool CModelThread::IsOwner() {
  const std::thread::id owner = g_owner.load();
  return owner == std::thread::id() || owner == std::this_thread::get_id();
}
