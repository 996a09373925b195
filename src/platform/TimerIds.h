// Timers of a window known by the program's own ids (101 poll tick, 105 path data, ...): each id
// runs at most one Qt timer of its owner, starting it again restarts it, and a timer event is
// mapped back to the id.
#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>

class CTimerIds {
 public:
  // `owner` must outlive this object; its timerEvent asks Find for the id.
  explicit CTimerIds(QObject& owner) : m_Owner(owner) {}
  ~CTimerIds() { KillAll(); }
  CTimerIds(const CTimerIds&) = delete;
  CTimerIds& operator=(const CTimerIds&) = delete;

  void Start(uint32_t id, int milliseconds);
  void Kill(uint32_t id);
  void KillAll();
  bool IsRunning(uint32_t id) const { return m_Timers.count(id) != 0; }
  // The period the timer was started with; 0 while it does not run.
  int Period(uint32_t id) const;
  // The program's id of the Qt timer, when it is one of these.
  std::optional<uint32_t> Find(int qtTimerId) const;

 private:
  struct Timer {
    int qtId;
    int period;
  };
  QObject& m_Owner;
  std::map<uint32_t, Timer> m_Timers;
};
