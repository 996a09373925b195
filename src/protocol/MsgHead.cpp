// Decoding of the message header.
#include "protocol/MsgHead.h"

#include "protocol/WireBytes.h"

MsgHead DecodeMsgHead(std::span<const uint8_t> bytes) {
  MsgHead head;
  head.size = bytes.size();
  const uint8_t* p = bytes.data();
  if (bytes.size() >= sizeof(uint32_t)) {
    head.hasMagic = wire::Get32(p, offsetof(DeviceMsgHeader, magic)) == kDeviceMsgMagic;
  }
  if (bytes.size() < kMsgHeadTypeSize) return head;
  head.hasType = true;
  head.msgClass = p[offsetof(DeviceMsgHeader, msgClass)];
  head.type = p[offsetof(DeviceMsgHeader, type)];
  if (bytes.size() < kDeviceMsgHeaderSize) return head;
  head.complete = true;
  head.status = wire::Get16(p, offsetof(DeviceMsgHeader, status));
  head.handle = wire::Get32(p, offsetof(DeviceMsgHeader, handle));
  head.flag = wire::Get32(p, offsetof(DeviceMsgHeader, flag));
  head.count = wire::Get16(p, offsetof(DeviceMsgHeader, count));
  head.payloadLength = wire::Get16(p, offsetof(DeviceMsgHeader, payloadLength));
  return head;
}
