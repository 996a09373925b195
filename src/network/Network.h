// The network manager: this computer's adapters with their sockets, the queue of received
// messages and its dispatcher, discovery rounds, the unicast remote scan, the ARP table, the
// subnet sweep and the way out for every request and answer (the send sink).
//
// Threads: the sockets are read on the model's thread (the user-interface thread); the polling
// thread takes the received messages from the queue, answers what asks this computer as a peer,
// and hands the replies over in batches (the inbox, which shares the queue's lock and bound). The
// model's thread applies them to the records: nothing but that thread ever changes a record.
// Locks: the receive path's lock is taken alone or inside the dispatch lock; the adapter list's
// lock is taken alone and held for list and socket operations only: nothing is reported, applied
// or written while it is held (a send's error report waits until it is released). The logging
// service's lock is a leaf and may be taken inside any of them.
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
  // runs paced on a thread of its own; the ARP table is read on the model's thread after each
  // adapter's sweep (and once more at the end of a sweep of every adapter). False, and nothing
  // done, while a sweep runs.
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
  // The addresses of the remote-scan host names (0 where none was found). Touches nothing but its
  // arguments: it may block for seconds a name and runs on a thread of its own.
  static std::vector<uint32_t> ResolveScanHosts(const std::vector<std::string>& names);
  bool IsScanIdle() const { return m_scan.IsIdle(); }

  // Receive queue.
  int PushMessage(MsgBufPtr msg);
  int PopMessage(MsgBufPtr& msg);
  // Drops every message received and not yet applied: those queued and the replies handed over
  // (Stop, a clear, an import: what they carry belongs to the units being replaced).
  void ClearMessages();
  size_t QueuedMessages() const { return m_queue.Size(); }
  // Messages the receive path dropped because it was full.
  uint64_t DroppedMessages() const { return m_queue.Dropped(); }
  // Called on the polling thread once it handed replies to an empty inbox: the caller posts one
  // call of ApplyHandedOver to the model's thread, and never waits for it. Without it (a test that
  // drives the network on one thread) DispatchQueued applies its replies itself.
  void SetRepliesReady(std::function<void()> notify);
  // Called on the thread that read the sockets, once per read that left messages in the queue: the
  // polling thread waits for it instead of looking at the queue on a clock. Set before Start.
  void SetMessagesQueued(std::function<void()> notify);
  // One round of the polling thread: pops up to `max` messages, answers the requests of peers and
  // hands the replies over; gives how many messages it took.
  int DispatchQueued(int max = kMaxMessagesPerRound);
  // On the model's thread: applies up to `max` replies handed over, oldest first, and gives how
  // many. With more left, the next call is asked for through the notice again.
  size_t ApplyHandedOver(size_t max = SIZE_MAX);
  size_t HandedOverCount() const;
  // At the end of a response window (model's thread): every reply already received, still in a
  // socket, in the queue behind a flood, being handed over by the polling thread or waiting in
  // the inbox, is applied before misses are counted. The sockets are read until they are empty,
  // up to the receive path's bound.
  void CatchUp();
  // The dispatcher on the model's thread: answers a peer's request or applies a reply; gives what
  // it judged the message to be.
  EDispatchKind OnMessage(const MsgBufPtr& msg);
  // What the polling thread may read of the options without touching them: whether this computer
  // answers the units' pings and logs them (event 73). Set on the model's thread.
  void SetPeerSwitches(bool answerPings, bool logPingsHeard);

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
  // Answers a message that asks this computer as a peer (any thread); gives the message's kind,
  // kReply for one to be applied by the model.
  EDispatchKind Answer(const MsgBufPtr& msg);
  // The model's thread: each reply to its unit, unless a clear is going on.
  void ApplyReplies(const std::vector<MsgBufPtr>& replies);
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
  // Held while messages are taken from the queue until their replies are in the inbox, by
  // whichever thread takes them: a catch-up that holds it knows that no reply taken by the polling
  // thread is still on its way to the inbox. Never held while anything is applied or sent.
  std::mutex m_dispatchLock;
  std::function<void()> m_repliesReady;
  std::function<void()> m_messagesQueued;
  std::atomic<bool> m_answerPings{true};
  std::atomic<bool> m_logPingsHeard{true};

  std::shared_ptr<CSocketHooks> m_hooks;
  INetworkHost* m_host = nullptr;
  ISendSink* m_sink = this;
  uint16_t m_bindPort = kDefaultDevicePort;
  uint16_t m_devicePort = kDefaultDevicePort;
  AdapterSource m_adapterSource;
  std::string m_arpPath;
  std::unique_ptr<platform::CInetSession> m_inetSession;
  // Expires with the manager: a call it posted to the model's thread finds it gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  // Last: its thread sends through the members above.
  CSubnetSweep m_sweep;
};

// The agent name the program's internet session introduces itself with.
constexpr char kInetAgentName[] = "DeRUZ";
