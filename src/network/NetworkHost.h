// What the network manager needs of the layers above it (the document, the main frame, the
// application's options and logs). The application registers one implementation; every call has a
// harmless default, so a test overrides only what it looks at.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/MsgBuf.h"

class CHostIntf;
class IEventSource;

class INetworkHost {
 public:
  virtual ~INetworkHost() = default;

  // The document.
  // While an imported archive is shown, discovery, most requests and the ARP reading send nothing.
  virtual bool IsFrozen() { return false; }
  // An accepted reply (class 1). Called on the polling thread for datagrams and on the
  // user-interface thread for messages that came over TCP.
  virtual void OnResponse(const MsgBufPtr& msg) {}
  // A host-interface record changed (the adapter list or the ARP table).
  virtual void QueueInterfaceChange(CHostIntf& intf) {}

  // The main frame's scan timer (106): one remote-scan address per tick. May be called from the
  // host-refresh thread; the implementation hands it to the user-interface thread.
  virtual void SetScanTimer(uint32_t milliseconds) {}
  virtual void KillScanTimer() {}

  // The application options (the remote-scan list itself comes from the unit model's host).
  // Re-resolves each remote-scan host name with `resolve` (0: keep the stored address) and saves.
  virtual void UpdateRemoteScanHosts(const std::function<uint32_t(const std::string&)>& resolve) {}
  // The ping options "ping.response" and "ping.logheard" (true when absent).
  virtual bool PingResponseEnabled() { return true; }
  virtual bool PingLogHeard() { return true; }

  // This computer as a peer.
  virtual std::array<uint8_t, 4> GetProgramVersion() { return {}; }
  // The program's own event log in memory, which answers the units' event requests (null: empty).
  virtual IEventSource* GetEventSource() { return nullptr; }

  // Events and errors.
  virtual void LogDiscoveryRound() {}  // event 23
  // Event 73: a unit's ping was heard, with its sequence number and the MAC it carried.
  virtual void LogPingHeard(const CIpAddr& from, uint32_t sequence, const CMacAddr& mac) {}
  // Application error `code` for the user, with an optional text and the system's error number.
  virtual void ReportError(uint32_t code, const std::string& text, int error) {}
};
