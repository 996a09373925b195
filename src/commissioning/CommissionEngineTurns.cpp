// The commissioning engine's turns: one transfer in flight at a time, the units that wait behind it
// or for another tool to let them go, and what the windows are told of both.
#include "commissioning/CommissionEngine.h"

#include <algorithm>
#include <utility>

#include "commissioning/CommissionEngineParts.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"

using namespace commission_engine;

namespace {

CMacAddr UnitMac(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return first != nullptr ? first->GetMac() : CMacAddr();
}

}  // namespace

namespace commission_engine {

std::vector<CCommissionEngine*>& LiveEngines() {
  static std::vector<CCommissionEngine*> engines;
  return engines;
}

std::vector<std::shared_ptr<CCommissionEngine>>& RetiredEngines() {
  static std::vector<std::shared_ptr<CCommissionEngine>> engines;
  return engines;
}

}  // namespace commission_engine

std::vector<CCommissionEngine*> CCommissionEngine::Others() const {
  std::vector<CCommissionEngine*> others;
  for (CCommissionEngine* e : LiveEngines()) {
    if (e != this && &e->m_options == &m_options) others.push_back(e);
  }
  return others;
}

bool CCommissionEngine::OtherInFlight() const {
  const std::vector<CCommissionEngine*> others = Others();
  return std::any_of(others.begin(), others.end(), [](const CCommissionEngine* e) { return !e->m_transfers.empty(); });
}

void CCommissionEngine::WakeOthers() {
  // A copy: a turn that runs may start or end transfers of its own.
  for (CCommissionEngine* e : Others()) {
    if (!e->m_retired) e->RunWaiting();
  }
}

bool CCommissionEngine::IsTransferring(const CAccessPoint& unit) const {
  return std::any_of(m_transfers.begin(), m_transfers.end(), [&unit](const Transfer& t) { return t.unit.Names(&unit); });
}

namespace {

// What a unit's entries add to the count of units waiting: a unit's own step behind the dialog's
// transfer for it is the same unit waiting.
size_t Counted(int own, int dialog) { return static_cast<size_t>(dialog != 0 ? dialog : own); }

}  // namespace

void CCommissionEngine::NoteWaiting(const Waiting& w, int delta) {
  if (!w.unit.IsSet()) return;
  auto found = m_waitingByUnit.try_emplace(w.unit.Handle()).first;
  WaitCounts& counts = found->second;
  m_unitsWaiting -= Counted(counts.own, counts.dialog);
  (w.dialog ? counts.dialog : counts.own) += delta;
  m_unitsWaiting += Counted(counts.own, counts.dialog);
  if (counts.own == 0 && counts.dialog == 0) m_waitingByUnit.erase(found);
}

bool CCommissionEngine::IsWaiting(const CAccessPoint& unit) const {
  return m_waitingByUnit.contains(unit.GetHandle());
}

bool CCommissionEngine::IsDialogWaiting(const CAccessPoint& unit) const {
  const auto found = m_waitingByUnit.find(unit.GetHandle());
  return found != m_waitingByUnit.end() && found->second.dialog != 0;
}

size_t CCommissionEngine::UnitsWaiting() const { return m_unitsWaiting; }

std::string CCommissionEngine::UnderWayLabel() const {
  if (!m_transfers.empty()) return m_transfers.front().label;
  for (const CCommissionEngine* e : Others()) {
    if (!e->m_transfers.empty()) return e->m_transfers.front().label;
  }
  return std::string();
}

std::string CCommissionEngine::HolderElsewhere(const CAccessPoint& unit) const {
  // The engine's own transfers hold their units too; those are not "elsewhere".
  if (IsTransferring(unit)) return std::string();
  return UnitTransferHolder(UnitMac(unit));
}

void CCommissionEngine::WatchUntilFree(Waiting& waiting, CAccessPoint& unit) {
  if (!waiting.toldHeld) {
    waiting.toldHeld = true;
    AddLog(UnitLabel(unit) + " waits: it is in a transfer of " + HolderElsewhere(unit) + ".");
  }
  if (waiting.watching) return;
  waiting.watching = true;
  const CMacAddr mac = UnitMac(unit);
  m_env.WhenUnitFree(mac, [this, alive = std::weak_ptr<int>(m_alive), mac] {
    if (alive.expired()) return;
    // Looked at again on the next turn: held again by then, it is watched again.
    for (Waiting& w : m_waiting) {
      const CAccessPoint* u = w.unit.Get();
      if (u != nullptr && UnitMac(*u) == mac) w.watching = false;
    }
    RunWaiting();
  });
}

bool CCommissionEngine::WaitTurn(CAccessPoint& unit, std::function<void(CAccessPoint& unit)> run) {
  if (m_retired) return true;  // its window is gone: nothing starts any more
  if (IsTransferring(unit) || IsWaiting(unit)) return true;
  const bool heldElsewhere = !HolderElsewhere(unit).empty();
  const bool underWay = !m_transfers.empty() || OtherInFlight();
  if (!underWay && !IsUnitDialogOpen() && !heldElsewhere) return false;
  Waiting waiting;
  waiting.unit = CUnitRef(&unit);
  waiting.run = std::move(run);
  m_waiting.push_back(std::move(waiting));
  NoteWaiting(m_waiting.back(), +1);
  // Once per waiting unit: what it waits for.
  if (heldElsewhere) {
    WatchUntilFree(m_waiting.back(), unit);
  } else if (underWay) {
    AddLog(UnitLabel(unit) + " waits for its turn behind " + UnderWayLabel() + ".");
  } else {
    AddLog(UnitLabel(unit) + " waits until the Commissioning Progress dialog is closed.");
  }
  Changed();
  return true;
}

void CCommissionEngine::RunWaiting() {
  if (m_retired) return;
  // One transfer at a time, also across the engines on the same counters (a retired one's result
  // may still use its name and address up).
  while (m_transfers.empty() && !OtherInFlight()) {
    bool found = false;
    auto next = m_waiting.begin();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
      CAccessPoint* unit = it->unit.Get();
      if (unit == nullptr) {
        // A unit gone meanwhile (Clear All ends commissioning anyway) is skipped.
        std::function<void()> dropped = std::move(it->dropped);
        NoteWaiting(*it, -1);
        it = m_waiting.erase(it);
        if (dropped) dropped();
        continue;
      }
      // While the dialog is open only its own transfer takes a turn; a unit another tool holds
      // waits until it is let go, and the units behind it go on meanwhile.
      if ((it->dialog || !IsUnitDialogOpen()) && HolderElsewhere(*unit).empty()) {
        next = it;
        found = true;
        break;
      }
      if (!HolderElsewhere(*unit).empty()) WatchUntilFree(*it, *unit);
      ++it;
    }
    if (!found) break;
    NoteWaiting(*next, -1);
    Waiting turn = std::move(*next);
    m_waiting.erase(next);
    if (CAccessPoint* unit = turn.unit.Get()) turn.run(*unit);
  }
  Changed();
}

void CCommissionEngine::SetChangeListener(const void* key, std::function<void()> changed) {
  if (changed) {
    m_listeners[key] = std::move(changed);
  } else {
    m_listeners.erase(key);
  }
}

void CCommissionEngine::Changed() {
  // A copy: a listener may set or clear listeners.
  const auto listeners = m_listeners;
  for (const auto& [key, changed] : listeners) changed();
}

std::string CCommissionEngine::UnderWayText() const {
  std::string text;
  const std::string label = UnderWayLabel();
  if (!label.empty()) text = "Under way: " + label;
  if (const size_t waiting = UnitsWaiting(); waiting != 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(waiting) + (waiting == 1 ? " unit waits" : " units wait");
    if (label.empty() && IsUnitDialogOpen()) text += " until the Commissioning Progress dialog is closed";
  }
  return text;
}

std::pair<TransferControlPtr, ICommissionEnv::TransferDone> CCommissionEngine::BeginTransfer(
    CAccessPoint& unit, UnitClaimPtr claim, Then then, std::optional<CounterTake> take, bool movesBase) {
  const uint64_t id = m_nextTransfer++;
  TransferControlPtr control = m_env.NewControl();
  m_transfers.push_back({id, CUnitRef(&unit), control, claim, UnitLabel(unit), std::move(take), true, movesBase});
  const std::weak_ptr<int> alive = m_alive;
  ICommissionEnv::TransferDone done = [this, alive, id, claim, then = std::move(then)](int ok,
                                                                                       const std::string& result) {
    // The unit is free as its result is in (whoever hears it).
    if (claim) claim->Release();
    if (alive.expired()) return;
    std::optional<CounterTake> take;
    bool movesBase = false;
    const auto found =
        std::find_if(m_transfers.begin(), m_transfers.end(), [id](const Transfer& t) { return t.id == id; });
    if (found != m_transfers.end()) {
      take = found->take;
      movesBase = found->movesBase;
      m_transfers.erase(found);
    }
    // The work's result stands: a transfer that noticed its cancel failed, one the unit confirmed
    // succeeded however late a cancel came, and its name and address are used up then, also once the
    // window went.
    if (ok != 0 && take) CommitCounters(*take, movesBase);
    if (m_retired) {
      WakeOthers();
      // The last result is in: the engine goes (nothing of it is touched after this).
      if (m_transfers.empty()) {
        std::vector<std::shared_ptr<CCommissionEngine>>& retired = RetiredEngines();
        const auto self = std::find_if(retired.begin(), retired.end(),
                                       [this](const std::shared_ptr<CCommissionEngine>& e) { return e.get() == this; });
        if (self != retired.end()) {
          const std::shared_ptr<CCommissionEngine> last = std::move(*self);
          retired.erase(self);
        }
      }
      return;
    }
    if (then) then(ok, result);
    // The next unit's turn, here or at another engine on the same counters.
    RunWaiting();
    WakeOthers();
  };
  Changed();
  return {std::move(control), std::move(done)};
}
