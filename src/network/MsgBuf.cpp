// One device message with its decoded header, sender, receive time and receiving adapter.
#include "network/MsgBuf.h"

#include <cstring>

MsgBufPtr CMsgBuf::Create(size_t size, const uint8_t* bytes) {
  MsgBufPtr msg(new CMsgBuf);
  msg->m_data.resize(size);
  // A zero size skips the copy, since an empty vector's data() may be null.
  if (bytes != nullptr && size != 0) std::memcpy(msg->m_data.data(), bytes, size);
  msg->m_head = DecodeMsgHead(msg->m_data);
  msg->m_sender.sin_family = AF_INET;
  return msg;
}

MsgBufPtr CMsgBuf::Create(std::vector<uint8_t>&& bytes) {
  MsgBufPtr msg(new CMsgBuf);
  msg->m_data = std::move(bytes);
  // Decoded from m_data, because the move has emptied `bytes`.
  msg->m_head = DecodeMsgHead(msg->m_data);
  msg->m_sender.sin_family = AF_INET;
  return msg;
}

CIpAddr CMsgBuf::GetSenderIp() const {
  return CIpAddr(reinterpret_cast<const uint8_t*>(&m_sender.sin_addr.s_addr));
}
