// The link from the document's production-test hooks to an open production test: a hook names a
// unit, the link finds whether it is one of the three units of the test and hands the event on to
// the window through the event queue, so the window's work (files, boxes) never runs inside the
// application of a reply. The hooks, the attach and the detach all run on the user-interface thread
// (the one that owns the unit records), so the link needs no lock; an event already queued is
// dropped when the test it was meant for has gone. The units are held by handle: a record freed
// meanwhile is never mistaken for a later one at the same address.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/UnitRef.h"
#include "prodtest/ProdTestRun.h"

class CAccessPoint;

struct ProdTestEvents {
  std::function<void(EProdUnit unit)> unitUpdate;
  std::function<void(EProdUnit unit, uint32_t sequence)> pingResponse;
  std::function<void(EProdUnit unit, uint16_t status)> channelChanged;
};

class CProdTestLink : public std::enable_shared_from_this<CProdTestLink> {
 public:
  // Runs an action later on the user-interface thread, from its event queue.
  using Poster = std::function<void(std::function<void()> action)>;
  static std::shared_ptr<CProdTestLink> Create(Poster post);

  void Attach(ProdTestEvents events, const CUnitRef& master, const CUnitRef& uut, const CUnitRef& reference);
  void Detach();
  bool IsAttached(const CAccessPoint& unit) const;

  // The document's hooks.
  void UnitUpdate(const CAccessPoint& unit);
  void PingResponse(const CAccessPoint& unit, uint32_t sequence);
  void ChannelChanged(const CAccessPoint& unit, uint16_t status);

 private:
  explicit CProdTestLink(Poster post) : m_Post(std::move(post)) {}
  // Posts `deliver` for the unit when it belongs to the attached test.
  void Forward(const CAccessPoint& unit, std::function<void(const ProdTestEvents&, EProdUnit)> deliver);

  Poster m_Post;
  std::array<CUnitRef, 3> m_Units{};  // by EProdUnit
  ProdTestEvents m_Events;
  uint64_t m_Generation = 0;  // grows with every attach and detach
  bool m_Attached = false;
};
