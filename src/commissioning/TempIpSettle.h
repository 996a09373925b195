// The set-IP request of a temporary address goes out a moment after the unit asked for its update or
// commissioning: the unit is still settling after its restart. The moment is a timer, never a pause
// of the window, so many units asking at once hold nothing up. Auto-commissioning and device
// management both wait this way.
//
//   AssignTempIpAfterSettle([this](uint32_t ms, std::function<void()> run) { QTimer::singleShot(ms, this, run); },
//                           [assigner, ref] { return ref.Get() != nullptr ? assigner.get() : nullptr; }, host,
//                           doc.TempHostDraw(unit), [](bool sent) { ... });
#pragma once

#include <cstdint>
#include <functional>

class IIpAssigner;

// Runs `run` once, `ms` from now, on the user-interface thread.
using SettleAfterFn = std::function<void(uint32_t ms, std::function<void()> run)>;

// Once the moment is over: `assigner` gives the assigner still wanted (null: the unit or the work
// went meanwhile, nothing is sent), which sends the request for host number `host`, or for the
// first free one that `next` draws after it when that is in use; `sent` then gets whether it went
// out.
void AssignTempIpAfterSettle(const SettleAfterFn& after, std::function<IIpAssigner*()> assigner, int host,
                             std::function<int()> next, std::function<void(bool sent)> sent = {});
