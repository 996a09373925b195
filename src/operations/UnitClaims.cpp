// The units held for a transfer, program-wide.
#include "operations/UnitClaims.h"

#include <QPointer>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/TransferTask.h"

namespace {

// One table entry per held MAC: the id ties it to the claim that made it, and the tool is the name
// a refusal shows.
struct CHeld {
  uint64_t id = 0;
  std::string tool;
};
struct CFreeWaiter {
  CMacAddr mac;
  QPointer<QObject> receiver;
  std::function<void()> run;
};

// The lock guards the table, the waiters and the next id; it is held only to read or change them,
// never while a waiter runs or a call is handed over. Made once and never destroyed: a claim may end
// as the program's last hand-overs are dropped, after this file's statics would be gone.
struct CClaims {
  std::mutex lock;
  std::map<CMacAddr, CHeld> held;
  std::vector<CFreeWaiter> freeWaiters;
  // Counting from 1 keeps the default id 0 of CHeld out of the ids given to claims.
  uint64_t nextClaim = 1;
};
CClaims& Claims() {
  static CClaims* claims = new CClaims;
  return *claims;
}

void HandOver(std::vector<CFreeWaiter>& waiters) {
  for (CFreeWaiter& waiter : waiters) PostToWindow(waiter.receiver, std::move(waiter.run));
}

}  // namespace

void CUnitClaim::Release() {
  // The exchange lets one caller through, so an explicit release followed by the destructor frees
  // the unit once.
  if (m_Released.exchange(true)) return;
  std::vector<CFreeWaiter> freed;
  {
    CClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto held = c.held.find(m_Mac);
    // An entry with another id belongs to a different claim on the same MAC and stays.
    if (held == c.held.end() || held->second.id != m_Id) return;
    c.held.erase(held);
    // Takes out every waiter for this MAC in the order they came; erase already returns the next
    // element, so only the other branch advances.
    for (auto it = c.freeWaiters.begin(); it != c.freeWaiters.end();) {
      if (it->mac == m_Mac) {
        freed.push_back(std::move(*it));
        it = c.freeWaiters.erase(it);
      } else {
        ++it;
      }
    }
  }
  // All waiters for the unit are queued together and none has it reserved: if two wait and the
  // first claims it again, the second finds it held.
  HandOver(freed);
}

UnitClaimPtr ClaimUnitTransfer(const CMacAddr& mac, const std::string& unitName, const std::string& tool,
                               std::string& refusal) {
  std::string holder;
  {
    CClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto held = c.held.find(mac);
    if (held == c.held.end()) {
      const uint64_t id = c.nextClaim++;
      c.held[mac] = {id, tool};
      refusal.clear();
      return std::make_shared<CUnitClaim>(mac, tool, id);
    }
    // Copied under the lock, because the holder's release on another thread may erase the entry
    // once the lock is gone.
    holder = held->second.tool;
  }
  refusal = unitName + " (" + FormatMac(mac.Bytes()) + ") is in a transfer of " + holder +
            ": a unit takes one transfer at a time, so this one was not started.";
  LOG_PRINTF(kLogSysWarn, "%s: %s\n", tool.c_str(), refusal.c_str());
  return nullptr;
}

UnitClaimPtr ClaimUnitTransfer(const CAccessPoint& unit, const std::string& tool, std::string& refusal) {
  const CHostIntf* first = unit.GetFirstInterface();
  return ClaimUnitTransfer(first != nullptr ? first->GetMac() : CMacAddr(), unit.GetName(), tool, refusal);
}

// The answer may be outdated on return; only ClaimUnitTransfer checks and takes the unit in one
// step.
std::string UnitTransferHolder(const CMacAddr& mac) {
  CClaims& c = Claims();
  std::lock_guard<std::mutex> guard(c.lock);
  const auto held = c.held.find(mac);
  return held != c.held.end() ? held->second.tool : std::string();
}

size_t ClaimedUnits() {
  CClaims& c = Claims();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.held.size();
}

bool ClaimHolds(const UnitClaimPtr& claim, const CMacAddr& mac) {
  return claim != nullptr && claim->IsHeld() && claim->Mac() == mac;
}

void WhenUnitFree(const CMacAddr& mac, QObject* receiver, std::function<void()> run) {
  std::vector<CFreeWaiter> now;
  {
    CClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    // Checking and queueing under one lock keeps a release from slipping in between, which would
    // leave the waiter behind with nobody to wake it.
    if (c.held.count(mac) != 0) {
      c.freeWaiters.push_back({mac, QPointer<QObject>(receiver), std::move(run)});
      return;
    }
    now.push_back({mac, QPointer<QObject>(receiver), std::move(run)});
  }
  // Even for a free unit the call goes through the queue, so it does not run inside WhenUnitFree.
  HandOver(now);
}
