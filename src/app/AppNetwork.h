// What the application object needs of the network manager: start and stop it, feed it the
// received messages from the polling thread, and run discovery rounds and the unicast scan. The
// program also runs without one (tests): then nothing is sent or received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAccessPoint;
class CNetwork;

class IAppNetwork {
 public:
  virtual ~IAppNetwork() = default;
  // Reads this computer's host name for its own info message.
  virtual void GetLocalHostName() = 0;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // Takes the oldest received message off the queue and dispatches it; false when the queue was
  // empty. Called on the polling thread.
  virtual bool DispatchNext() = 0;
  // Takes up to `max` received messages off the queue and dispatches them: the peers' requests
  // are answered, the replies handed over to the model's thread. Gives how many were taken.
  // Called on the polling thread.
  virtual int DispatchBatch(int max) {
    int taken = 0;
    while (taken < max && DispatchNext()) ++taken;
    return taken;
  }
  // Called on the polling thread when it handed replies over; the application posts a call of
  // ApplyHandedOver to its own thread.
  virtual void SetRepliesReady(std::function<void()> notify) {}
  // Called on the thread that read the sockets once messages are queued for the polling thread;
  // gives whether the network calls it (without it the polling thread looks at the queue on a clock).
  virtual bool SetMessagesQueued(std::function<void()> notify) { return false; }
  // On the model's thread: applies up to `max` replies handed over; gives how many.
  virtual size_t ApplyHandedOver(size_t max) { return 0; }
  // The ping options changed: the polling thread's copy of the peer switches is taken again.
  virtual void RefreshPeerSwitches() {}
  // Messages waiting in the receive queue (0 without a network).
  virtual size_t QueuedMessages() const { return 0; }
  // Reads and dispatches every reply already received (the end of a response window).
  virtual void CatchUp() {}
  // Drops every message received and not yet applied, queued or handed over (an import replaces
  // the units they are about).
  virtual void ClearReceived() {}
  virtual void DiscoveryRound() = 0;
  virtual void StartScan() = 0;
  // The next address of the unicast scan (the scan timer's tick).
  virtual void ScanNext() = 0;
  // The look-up of the remote-scan host names (an address per name, 0 where none was found). It may
  // block for seconds a name, so it runs off the user-interface thread, and it touches nothing of
  // the program: a look-up still running when the program ends is left behind. Null: no look-up.
  using HostResolver = std::function<std::vector<uint32_t>(const std::vector<std::string>& names)>;
  virtual HostResolver ScanHostResolver() { return nullptr; }
  // Back on the user-interface thread: the addresses the look-up found for the names are kept in
  // the options (a name not found keeps its stored address) and saved.
  virtual void StoreScanHosts(const std::vector<std::string>& names, const std::vector<uint32_t>& addresses) {}
  // Clearing all units: while set, replies are dropped.
  virtual void SetClearing(bool clearing) {}
  // Wakes every host of every usable adapter's subnet, then reads the ARP table.
  virtual void SweepAndReadArp() {}
  // A fresh info message from the unit; false when nothing was sent.
  virtual bool RequestInfo(CAccessPoint& unit) { return false; }
  // The network manager itself, whose adapters point at the document's records (null: none).
  virtual CNetwork* Manager() { return nullptr; }
};

// The program's network manager.
std::unique_ptr<IAppNetwork> CreateAppNetwork();
