// What the network manager needs of the layers above it (the document, the main frame, the
// application's options and logs), and what it reports up: the adapters it found, the ARP rows it
// read, the adapters it deletes. The network keeps no record of the LAN itself; the model does.
// The application registers one implementation; every call has a harmless default, so a test
// overrides only what it looks at.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/AdapterList.h"
#include "network/ArpTable.h"
#include "network/MsgBuf.h"
#include "network/ScanList.h"

class CIpInterface;
class IEventSource;

class INetworkHost {
 public:
  virtual ~INetworkHost() = default;

  // The document.
  // While an imported archive is shown, discovery, most requests and the ARP reading send nothing.
  virtual bool IsFrozen() { return false; }
  // An accepted reply (class 1), on the model's thread (the user-interface thread), whether it
  // came as a datagram or over TCP.
  virtual void OnResponse(const MsgBufPtr& msg) {}
  // Runs `call` on the model's thread, later, never waiting for it; for work a helper thread (the
  // subnet sweep) finishes that changes records. By default at once, for a test on one thread.
  virtual void RunOnModelThread(std::function<void()> call) { call(); }

  // The LAN as the network sees it. Called on the thread that refreshes the adapters or reads the
  // ARP table, in the order the network meets them.
  // One served adapter of a refreshed adapter list, in list order, with the adapter object that
  // carries its sockets (null for one without an address, which gets none).
  virtual void OnAdapterListed(const CAdapterInfo& info, CIpInterface* adapter) {}
  // A dynamic row of the ARP table, on the adapter whose device it names.
  virtual void OnArpRow(const CArpRow& row, CIpInterface& adapter) {}
  // The adapter is retired (a restart or stop), and again just before its object is freed, once
  // nothing holds it: nothing may keep naming it.
  virtual void OnAdapterDeleted(const CIpInterface& adapter) {}

  // Discovery. The addresses of the units in the remote-scan list, which get a unicast copy of
  // every discovery broadcast; then, once the copies went out, every unit awaits an answer.
  virtual std::vector<CIpAddr> GetRemoteScanUnitAddresses() { return {}; }
  virtual void OnDiscoverySent() {}
  // The remote-scan list of the options: the unicast scan probes its ranges and hosts.
  virtual RemoteScanList GetRemoteScanList() { return {}; }

  // The main frame's scan timer (106): one remote-scan address per tick. The implementation hands
  // it to the user-interface thread, whichever thread calls.
  virtual void SetScanTimer(uint32_t milliseconds) {}
  virtual void KillScanTimer() {}

  // This computer as a peer.
  virtual std::array<uint8_t, 4> GetProgramVersion() { return {}; }
  // The program's own event log in memory, which answers the units' event requests (null: empty).
  virtual IEventSource* GetEventSource() { return nullptr; }

  // A file transfer's progress (an internet status code), on the transferring thread; the main
  // frame shows it in its status window.
  virtual void OnDownloadStatus(uint32_t status) {}

  // Events and errors.
  virtual void LogDiscoveryRound() {}  // event 23
  // Event 73: a unit's ping was heard, with its sequence number and the MAC it carried.
  virtual void LogPingHeard(const CIpAddr& from, uint32_t sequence, const CMacAddr& mac) {}
  // Application error `code` for the user, with an optional text and the system's error number.
  virtual void ReportError(uint32_t code, const std::string& text, int error) {}
};
