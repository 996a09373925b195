// An adapter's datagram socket on the protocol port: receives the units' replies and requests
// (broadcasts included) and sends requests and the PC's answers from the adapter's own address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "network/MySocket.h"

// Largest datagram received whole; a longer one is a receive error.
constexpr size_t kUdpReceiveBuffer = 1504;
// Datagrams taken from the system in one call: thousands of units answer a discovery broadcast
// within some 50 ms, and one call per reply costs more than the reply's own handling.
constexpr unsigned kUdpReadBatch = 64;
// Datagrams read per readiness notification before the event loop gets its turn again: enough to
// empty the buffer after a discovery round of thousands of units in a few turns, few enough that
// a flood cannot hold the user interface for long (about a millisecond per hundred).
constexpr size_t kMaxDatagramsPerNotice = 1024;
// A read that took at least this many datagrams is taken for a burst (a large site answering a
// discovery round, or a flood): the rest of it is read kBurstGatherMs later, in one go.
constexpr size_t kBurstReadDatagrams = 8;
constexpr int kBurstGatherMs = 10;
// Port of the empty datagrams of a subnet sweep: a port nobody listens on, as traceroute uses.
constexpr uint16_t kNullPacketPort = 33434;

class CUdpSocket : public CMySocket {
 public:
  explicit CUdpSocket(std::shared_ptr<const CSocketHooks> hooks);
  ~CUdpSocket() override;

  // The source address of everything this socket sends (the adapter's own address), so a reply
  // leaves with the address the unit knows even though the socket is bound to 0.0.0.0.
  void SetSourceAddress(const CIpAddr& address) { m_source = address; }

  // One datagram. True when sent or when the system would block; a send to an address that is
  // not available reports error 167 "bad address". 255.255.255.255 is a broadcast on the socket's
  // own device; a socket that is tied to no device sends to loopback addresses only.
  bool SendToAddress(const CIpAddr& address, const uint8_t* bytes, size_t length, uint16_t port);
  // The system error of the calling thread's last send (0 after a success): the polling thread's
  // answers, the model's thread and the subnet sweep all send through the same socket.
  int GetLastError() const;
  bool SendNullPacket(const CIpAddr& address);

  // Reads what is waiting now, up to `max` datagrams; gives how many were taken from the system.
  size_t ReadPending(size_t max = kMaxDatagramsPerNotice);

 protected:
  void OnReceive(int error) override;
  void OnClose(int error) override {}

 private:
  struct ReadBatch;
  // Reads up to `wanted` datagrams and hands each on; gives the number taken from the system (an
  // error answer to an earlier send counts as one). `more` turns false once nothing more is waiting.
  int ReceiveBatch(unsigned wanted, bool& more);
  // After a read of a burst: reads again once the rest has gathered, and goes back to reading at
  // each readiness notification when what gathered was no burst any more.
  void GatherBurst();
  // Hands one datagram of `length` bytes (its real length, perhaps past the buffer) upwards.
  void TakeDatagram(const uint8_t* bytes, size_t length, bool truncated, const sockaddr_in& from,
                    int64_t received);

  // The wall clock less the program clock's elapsed count, as the last read found it.
  static int64_t ClockDistance();

  std::unique_ptr<ReadBatch> m_batch;  // made at the first read
  uint64_t m_handedOn = 0;  // datagrams handed on since the socket was made
  CIpAddr m_source;
  // The distance between the two clocks at the last read; while the PC's time was set since the
  // queue was last read empty, the system's arrival stamps are not believed.
  int64_t m_clockDistance = 0;
  bool m_stampsSuspect = false;
};
