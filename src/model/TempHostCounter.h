// The program's one counter of temporary host numbers. Every tool that gives an unaddressed unit a
// temporary address (auto-commissioning, device management) draws its host numbers from it, so two
// units are never sent the same temporary address however the tools' requests interleave. It
// counts down from the top of the subnet to kLowest and then starts at the top again; on a subnet
// whose top is below kLowest (a /28 or smaller) it counts down to 1 instead, so that there too each
// host number goes out once a round. It serves every adapter: a number above the asking unit's
// subnet starts it at that subnet's top. The document keeps it; like the rest of the model it belongs
// to the user-interface thread.
//
//   uint32_t host = doc.TempHosts().Next([&] { return TopOfTheUnitsSubnet(); });   // 0: none
#pragma once

#include <cstdint>
#include <functional>

class CTempHostCounter {
 public:
  // The lowest host number handed out before the counter starts at the top again.
  static constexpr uint32_t kLowest = 16;
  // The top host number of the unit's subnet, to start again from; 0 when there is none to give
  // now (no open adapter, a mask without host numbers: the tool that asks reports what it must).
  using Top = std::function<uint32_t()>;

  // The next host number; 0 when `top` gives none (no open adapter, a mask without host numbers).
  // The top is asked each time: a number above it (left from a larger subnet, or from before the
  // adapter's mask shrank) starts the counter at this subnet's top, and so does one below kLowest,
  // except that a round on a small subnet goes on while the counter is still one of its host numbers.
  uint32_t Next(const Top& top) {
    const uint32_t got = top();
    if (got == 0) return 0;
    if (m_next > got || m_next == 0 || (m_next < kLowest && got >= kLowest)) m_next = got;
    return m_next--;
  }
  // Starts the counter at the top when it is unset, handing out nothing.
  void StartAtTopWhenUnset(const Top& top) {
    if (m_next == 0) m_next = top();
  }
  // The number the next call hands out (below kLowest: the top instead, unless a small subnet's
  // round is going on).
  uint32_t Peek() const { return m_next; }

 private:
  uint32_t m_next = 0;
};
