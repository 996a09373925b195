// One local network adapter of this computer: its addresses as the adapter list gave them, and the
// datagram socket and listening TCP socket on the protocol port through which every request to a
// unit leaves. The model keeps its own record of the adapter's MAC; the adapter knows nothing of it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/AdapterList.h"
#include "network/MySocket.h"
#include "network/UdpSocket.h"

class CTcpSocket;

// Longest message sent as one datagram: an Ethernet frame's 1500 bytes less the IP and UDP headers.
constexpr size_t kMaxUdpMessage = 1472;
// The device protocol's port, on the PC as on the units.
constexpr uint16_t kDefaultDevicePort = 800;

// The error of a datagram send that would only have blocked (the socket's queue was full): the
// adapter's socket answers such a send as done, though it took nothing.
bool IsWouldBlock(int error);

class CIpInterface : public std::enable_shared_from_this<CIpInterface> {
 public:
  // Builds the adapter object and initialises it (which opens and binds its sockets on
  // `bindPort` when `openSockets`). Sockets are created on the calling thread, which must run the
  // event loop that delivers their notifications.
  static std::shared_ptr<CIpInterface> Create(const CAdapterInfo& record, uint16_t bindPort,
                                              std::shared_ptr<const CSocketHooks> hooks,
                                              bool openSockets = true);
  ~CIpInterface();
  CIpInterface(const CIpInterface&) = delete;
  CIpInterface& operator=(const CIpInterface&) = delete;

  void Init(const CAdapterInfo& record, bool openSockets);
  // Closes and deletes both sockets; the address becomes 0.0.0.0.
  void Close();
  // After a refresh of the adapter list: an adapter still marked missing loses its sockets (false).
  bool CheckPresent();
  // A failed broadcast; from the second one on, the sockets are closed.
  void CountMissing();
  // Usable exactly while the datagram socket exists.
  bool IsOpen() const { return m_udp != nullptr; }
  // Reads the datagrams already waiting on the adapter's socket into the receive queue, up to
  // `max` (a readiness notice's worth by default); gives how many were read.
  size_t ReadPending(size_t max = kMaxDatagramsPerNotice);

  const CMacAddr& GetMac() const { return m_mac; }
  const CIpAddr& GetIp() const { return m_ip; }
  const CIpAddr& GetMask() const { return m_mask; }
  void SetMask(const CIpAddr& mask) { m_mask = mask; }
  const CIpAddr& GetGateway() const { return m_gateway; }
  // The system's description, trimmed.
  const std::string& GetDescription() const { return m_description; }
  std::string GetIpText() const { return m_ip.ToString(); }
  // The description with the dotted address in parentheses: "eth0(10.0.0.1)".
  std::string GetDisplayName() const;

  // One message to `destination`:`port`: as a datagram up to kMaxUdpMessage bytes, else over a
  // one-shot TCP connection. 255.255.255.255 is a broadcast on this adapter. True when it went out
  // (or was handed to the connection); false without sockets or on a send error.
  bool Send(const CIpAddr& destination, uint16_t port, std::span<const uint8_t> bytes);
  // One empty datagram to host `hostNumber` of the adapter's subnet (address and mask), so the
  // system resolves that address by ARP. False on a closed adapter, which is logged.
  bool SendNullPacket(uint32_t hostNumber);
  // The system error of the calling thread's last datagram send (0 after a success): several
  // threads send through one adapter. A send that would have blocked leaves its error here, though
  // Send took it as sent (see IsWouldBlock).
  int GetLastSendError() const;

  uint32_t GetIndex() const { return m_index; }
  const std::string& GetName() const { return m_name; }
  uint32_t GetType() const { return m_type; }
  void SetMissing(bool missing) { m_missing = missing ? 1 : 0; }
  // The bound ports (tests bind to port 0 and ask which one the system picked).
  uint16_t GetUdpPort() const;
  uint16_t GetTcpPort() const;

 private:
  CIpInterface(uint16_t bindPort, std::shared_ptr<const CSocketHooks> hooks);
  void OpenSockets();

  CMacAddr m_mac;
  CIpAddr m_ip;
  CIpAddr m_mask;
  CIpAddr m_gateway;
  std::string m_description;
  uint32_t m_index = UINT32_MAX;
  CUdpSocket* m_udp = nullptr;      // owned
  CTcpSocket* m_tcp = nullptr;      // owned
  int32_t m_sendFailures = 0;
  int32_t m_missing = 0;
  std::string m_name;
  uint32_t m_type = kAdapterEthernet;
  uint16_t m_bindPort;
  std::shared_ptr<const CSocketHooks> m_hooks;
};
