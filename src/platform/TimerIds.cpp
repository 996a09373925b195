// Timers by the program's own ids.
#include "platform/TimerIds.h"

void CTimerIds::Start(uint32_t id, int milliseconds) {
  Kill(id);
  const int qtId = m_Owner.startTimer(milliseconds);
  if (qtId != 0) m_Timers[id] = {qtId, milliseconds};
}

void CTimerIds::Kill(uint32_t id) {
  const auto it = m_Timers.find(id);
  if (it == m_Timers.end()) return;
  m_Owner.killTimer(it->second.qtId);
  m_Timers.erase(it);
}

void CTimerIds::KillAll() {
  for (const auto& [id, timer] : m_Timers) m_Owner.killTimer(timer.qtId);
  m_Timers.clear();
}

int CTimerIds::Period(uint32_t id) const {
  const auto it = m_Timers.find(id);
  return it != m_Timers.end() ? it->second.period : 0;
}

std::optional<uint32_t> CTimerIds::Find(int qtTimerId) const {
  for (const auto& [id, timer] : m_Timers) {
    if (timer.qtId == qtTimerId) return id;
  }
  return std::nullopt;
}
