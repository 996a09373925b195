// The network manager: this computer's adapters with their sockets, the queue of received
// messages and its dispatcher, discovery rounds, the unicast remote scan, the ARP table, the
// subnet sweep and the way out for every request and answer (the send sink).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/AdapterList.h"
#include "network/AddrChangeNotifier.h"
#include "network/IpInterface.h"
#include "network/MsgBuf.h"
#include "network/ReceiveQueue.h"
#include "network/ScanList.h"
#include "network/SendSink.h"
#include "network/SubnetSweep.h"
#include "platform/InetSession.h"
#include "protocol/DispatchKind.h"
#include "protocol/Requests.h"

class INetworkHost;

// Messages the polling thread dispatches per round at most.
constexpr int kMaxMessagesPerRound = 100;
// Pace of the unicast remote scan: one address per tick.
constexpr uint32_t kScanTickFastMs = 25;
constexpr uint32_t kScanTickMs = 75;
const CIpAddr kBroadcastAddress(0xFFFFFFFFu);

class CNetwork : public ISendSink {
 public:
  // Where the adapter list comes from; nothing when the system could not be asked.
  using AdapterSource = std::function<std::optional<std::vector<CAdapterInfo>>()>;

  CNetwork();
  ~CNetwork() override;
  CNetwork(const CNetwork&) = delete;
  CNetwork& operator=(const CNetwork&) = delete;

  // Set-up before Start. `host` must outlive the network; null means the defaults.
  void SetHost(INetworkHost* host);
  // Every outgoing message goes through `sink` (null: through the adapters' own sockets).
  void SetSendSink(ISendSink* sink);
  // The port the adapters bind, and the port requests and answers go to (both 800 by default).
  void SetPorts(uint16_t bindPort, uint16_t devicePort);
  void SetAdapterSource(AdapterSource source);
  void SetArpTablePath(const std::string& path) { m_arpPath = path; }

  // Life cycle, on the user-interface thread. Start also opens the program's internet session, Stop
  // closes it.
  bool Start();
  void Stop();
  // The program's one internet session for file transfers to units (null before Start and after
  // Stop). Its status codes reach the host's OnDownloadStatus.
  platform::CInetSession* InetSession() const { return m_inetSession.get(); }
  static std::string GetLocalHostName();

  // Adapters and addresses.
  void RefreshAdapters();
  bool ArmAddressChange();
  bool CheckAddressChange();
  void ReadArpTable();
  // The sweep of one adapter's subnet (null: every usable adapter), then the ARP table. The sweep
  // runs paced on a thread of its own; the ARP table is read on this thread after each adapter's
  // sweep (and once more at the end of a sweep of every adapter). False, and nothing done, while
  // a sweep runs.
  bool SweepAndReadArp(CIpInterface* adapter);
  bool IsSweeping() const { return m_sweep.IsRunning(); }
  static uint32_t ResolveHostName(const std::string& name);  // host order; 0 when unresolved
  // The adapters in list order (a copy: safe to keep while the list changes).
  std::vector<std::shared_ptr<CIpInterface>> GetAdapters() const;
  bool IsListed(const CIpInterface* adapter) const;
  // The listed adapter, held for as long as the caller keeps it (a restart cannot free it under a
  // send on another thread); null when it is not listed.
  std::shared_ptr<CIpInterface> FindListed(const CIpInterface* adapter) const;
  // Adapters of earlier runs not yet freed: a message still in the queue or a send in progress
  // holds them.
  size_t RetiredCount() const;

  // Discovery and the unicast scan.
  void DiscoveryRound();
  void StartScan();
  void ScanNext();
  void ResolveScanHosts();
  bool IsScanIdle() const { return m_scan.IsIdle(); }

  // Receive queue.
  int PushMessage(MsgBufPtr msg);
  int PopMessage(MsgBufPtr& msg);
  void ClearMessages();
  size_t QueuedMessages() const { return m_queue.Size(); }
  // One round of the polling thread: pops and dispatches up to `max` messages; gives how many.
  int DispatchQueued(int max = kMaxMessagesPerRound);
  // At the end of a response window (user-interface thread): every reply already received, still
  // in a socket, in the queue behind a flood or being dispatched by the polling thread, is read
  // and dispatched before misses are counted.
  void CatchUp();
  // The dispatcher; gives what it judged the message to be.
  EDispatchKind OnMessage(const MsgBufPtr& msg);

  // The PC as a peer.
  void AnswerDiscovery(CIpInterface& adapter, const CIpAddr& requester);
  void OnEventRequest(CIpInterface& adapter, const MsgBufPtr& msg);
  void OnPingRequest(const MsgBufPtr& msg);

  // Sending.
  // While an imported archive is shown, the frozen-checked requests send nothing.
  bool IsFrozen() const;
  // One message to `destination` on the device port through `adapter`; false when it was not sent.
  bool SendToAddress(CIpInterface& adapter, const CIpAddr& destination, std::span<const uint8_t> bytes);
  // ISendSink through the adapters' sockets: the adapter with that index that is open.
  bool Send(uint32_t adapterIndex, const CIpAddr& destination, uint16_t port,
            std::span<const uint8_t> bytes) override;

  // Clear-all: while set, replies are dropped.
  void SetClearing(bool clearing) { m_clearing.store(clearing); }
  bool IsClearing() const { return m_clearing.load(); }

 private:
  void DeleteAdapters();
  // Frees the retired adapters that nothing holds any more, after every record forgot them.
  void FreeRetiredAdapters();
  void SendDiscovery(CIpInterface& adapter);
  bool SendDiscoveryTo(CIpInterface& adapter, const CIpAddr& address);
  // Sends through the sink; the system error of a failed send of our own sockets in `error`.
  bool SendVia(CIpInterface& adapter, const CIpAddr& destination, std::span<const uint8_t> bytes,
               int* error = nullptr, uint16_t port = 0);
  void SendAnswer(CIpInterface& adapter, const CIpAddr& requester, std::span<const uint8_t> bytes);
  INetworkHost& Host() const;

  std::string m_localHostName;
  // The adapter list belongs to the user-interface thread; the lock lets the polling thread send
  // its answers through it while a refresh or restart changes it. Held for list and socket
  // operations only, never while calling out.
  mutable std::mutex m_adapterLock;
  std::vector<std::shared_ptr<CIpInterface>> m_adapters;
  // Adapters of earlier runs, closed, until nothing holds them: a queued message or a send in
  // progress may still name one, and a record may have been given one by such a message.
  std::vector<std::shared_ptr<CIpInterface>> m_retired;
  std::atomic<bool> m_clearing{false};
  CAddrChangeNotifier m_addrChange;
  CScanList m_scan;
  CReceiveQueue m_queue;
  // Held while one message is taken from the queue and dispatched, by whichever thread does it: a
  // catch-up that finds the queue empty then knows no reply taken by the other thread is still
  // on its way to its unit. Recursive: a dispatch may reach a nested event loop on its own thread.
  std::recursive_mutex m_dispatchLock;

  std::shared_ptr<CSocketHooks> m_hooks;
  INetworkHost* m_host = nullptr;
  ISendSink* m_sink = this;
  uint16_t m_bindPort = kDefaultDevicePort;
  uint16_t m_devicePort = kDefaultDevicePort;
  AdapterSource m_adapterSource;
  std::string m_arpPath;
  std::unique_ptr<platform::CInetSession> m_inetSession;
  // Last: its thread sends through the members above.
  CSubnetSweep m_sweep;
};

// The agent name the program's internet session introduces itself with.
constexpr char kInetAgentName[] = "DeRUZ";
