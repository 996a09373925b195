// The link from the document's polling thread to an open production test: the reply hooks name a
// unit, the link finds whether it is one of the three units of the test and hands the event to the
// user-interface thread, where the run lives. Attaching and detaching happen under the link's lock,
// so a reply that races a closing dialog finds nothing, and an event already on its way is dropped
// when the test it was meant for has gone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "prodtest/ProdTestRun.h"

struct ProdTestEvents {
  std::function<void(EProdUnit unit)> unitUpdate;
  std::function<void(EProdUnit unit, uint32_t sequence)> pingResponse;
  std::function<void(EProdUnit unit, uint16_t status)> channelChanged;
};

class CProdTestLink : public std::enable_shared_from_this<CProdTestLink> {
 public:
  // Runs an action later on the user-interface thread (never waits for it).
  using Poster = std::function<void(std::function<void()> action)>;
  static std::shared_ptr<CProdTestLink> Create(Poster post);

  // User-interface thread.
  void Attach(ProdTestEvents events, const CAccessPoint* master, const CAccessPoint* uut,
              const CAccessPoint* reference);
  void Detach();
  bool IsAttached(const CAccessPoint& unit) const;

  // Any thread: the reply hooks.
  void UnitUpdate(const CAccessPoint& unit);
  void PingResponse(const CAccessPoint& unit, uint32_t sequence);
  void ChannelChanged(const CAccessPoint& unit, uint16_t status);

 private:
  explicit CProdTestLink(Poster post) : m_Post(std::move(post)) {}
  // Posts `deliver` for the unit when it belongs to the attached test.
  void Forward(const CAccessPoint& unit, std::function<void(const ProdTestEvents&, EProdUnit)> deliver);

  Poster m_Post;
  mutable std::mutex m_Lock;
  std::array<const CAccessPoint*, 3> m_Units{};  // by EProdUnit
  ProdTestEvents m_Events;
  uint64_t m_Generation = 0;  // grows with every attach and detach
  bool m_Attached = false;
};
