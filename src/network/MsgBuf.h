// One device message as it was received: its bytes, its header decoded once on arrival, the time
// it arrived, the sender's socket address and the local adapter it came through.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Common/System/IpAddr.h"
#include "protocol/MsgHead.h"

class CIpInterface;
class CMsgBuf;

// Messages are shared: the receive queue, the dispatcher and the document hold the same one.
using MsgBufPtr = std::shared_ptr<CMsgBuf>;

class CMsgBuf {
 public:
  // A message of `size` bytes, copied from `bytes` when given, else zero-filled.
  static MsgBufPtr Create(size_t size, const uint8_t* bytes = nullptr);
  // A message that takes over `bytes`.
  static MsgBufPtr Create(std::vector<uint8_t>&& bytes);

  // The bytes stay as they arrived: the header was decoded from them once.
  uint32_t GetSize() const { return static_cast<uint32_t>(m_data.size()); }
  const uint8_t* GetData() const { return m_data.data(); }
  std::span<const uint8_t> Bytes() const { return m_data; }
  const MsgHead& Head() const { return m_head; }

  void SetSender(const sockaddr_in& address) { m_sender = address; }
  const sockaddr_in& GetSender() const { return m_sender; }
  CIpAddr GetSenderIp() const;
  uint16_t GetSenderPort() const { return ntohs(m_sender.sin_port); }

  // The program clock's elapsed count (GetHighTimeElapsed, 100-ns units since start-up) when the
  // message arrived; HighTimeToAbsolute puts it on the steady scale, where send times are taken too.
  // One scale for every receive time, so the times the PC writes into its event answers match the
  // transmit times beside them.
  int64_t GetReceiveTime() const { return m_receiveTime; }
  void SetReceiveTime(int64_t elapsed) { m_receiveTime = elapsed; }

  // The receiving adapter. Held shared, so a message still being dispatched keeps the adapter
  // object alive even when the network is restarted meanwhile.
  CIpInterface* GetAdapter() const { return m_adapter.get(); }
  void SetAdapter(std::shared_ptr<CIpInterface> adapter) { m_adapter = std::move(adapter); }

 private:
  CMsgBuf() = default;

  std::vector<uint8_t> m_data;
  MsgHead m_head;
  int64_t m_receiveTime = 0;
  sockaddr_in m_sender{};
  std::shared_ptr<CIpInterface> m_adapter;
};
