// The 20-byte message header as decoded once, when a message is received: every later reader
// (the dispatcher, the document, the unit's reply routing) takes its fields from here instead of
// reading the bytes again. A field the message is too short to hold stays 0, and the flags say how
// much of the header there was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/DeviceMsgHeader.h"

struct MsgHead {
  size_t size = 0;        // bytes of the whole message
  bool hasMagic = false;  // long enough for the magic, and it is kDeviceMsgMagic
  bool hasType = false;   // long enough for the class and the type (6 bytes)
  bool complete = false;  // long enough for the whole header
  uint8_t msgClass = 0;   // EMsgClass
  uint8_t type = 0;       // EMsgType
  uint16_t status = 0;    // EMsgStatus
  uint32_t handle = 0;
  uint32_t flag = 0;
  uint16_t count = 0;
  uint16_t payloadLength = 0;

  // True when the bytes received hold the header and the whole payload it announces.
  bool HoldsPayload() const { return size >= static_cast<size_t>(payloadLength) + kDeviceMsgHeaderSize; }
};

// Bytes a message needs for its class and type to be read.
constexpr size_t kMsgHeadTypeSize = offsetof(DeviceMsgHeader, type) + 1;

// Reads nothing outside `bytes`. The magic is only reported, not required: the fields are read by
// length alone.
MsgHead DecodeMsgHead(std::span<const uint8_t> bytes);
