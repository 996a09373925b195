// The subnet sweep that finds silent hosts: an empty datagram to the null-packet port of every host
// address of an adapter's subnet, so the system learns their hardware addresses. A /8 subnet holds
// millions of hosts, so the sweep runs on a thread of its own and is paced; what it sends is the
// same as a sweep in one go. One sweep runs at a time.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "Common/System/IpAddr.h"

// Pace of the sweep: this many datagrams, then a pause. About 4,000 a second: a /24 subnet takes a
// few tenths of a second, and a large subnet does not flood the LAN or the system's neighbour table.
constexpr int kSweepBurst = 64;
constexpr int kSweepPauseMs = 16;

class CSubnetSweep {
 public:
  // One adapter to sweep, as it was when the sweep began.
  struct Target {
    uint32_t adapterIndex = 0;
    CIpAddr address;
    CIpAddr mask;
  };
  // Sends one empty datagram to `to` through the adapter; false when it was not sent, with the
  // system's error in `error`.
  using SendFn = std::function<bool(uint32_t adapterIndex, const CIpAddr& to, int& error)>;
  using StepFn = std::function<void()>;

  // Made on the thread that starts sweeps; the steps run there, through its event loop.
  CSubnetSweep() = default;
  // Stops a running sweep and waits for its thread.
  ~CSubnetSweep();
  CSubnetSweep(const CSubnetSweep&) = delete;
  CSubnetSweep& operator=(const CSubnetSweep&) = delete;

  // Sweeps the targets in order on the sweep thread; `afterEach` runs on this thread once a target
  // is done, `atEnd` once all are. False (and nothing done) while a sweep runs.
  bool Start(std::vector<Target> targets, SendFn send, StepFn afterEach, StepFn atEnd);
  bool IsRunning() const { return m_running.load(); }
  // Stops a running sweep and waits for its thread; the steps not yet run are dropped.
  void Cancel();

  // The datagrams of one target on the calling thread, from the highest host number down to 1
  // (the network and broadcast addresses are skipped; no mask, /31 and /32 have no host to sweep).
  // Stops early when `cancel` is set or the adapter has closed. Gives the datagrams sent.
  static uint32_t SweepOne(const Target& target, const SendFn& send, const std::atomic<bool>* cancel,
                           int pauseMs = kSweepPauseMs);

 private:
  void Run(std::vector<Target> targets, SendFn send, StepFn afterEach, StepFn atEnd);
  void Finish(const StepFn& atEnd);

  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_cancel{false};
  QObject m_context;  // queued steps run on its thread; they die with it
};
