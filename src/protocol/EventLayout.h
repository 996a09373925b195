// Where each field of the event request and of its reply lies, and of the ping request and its
// echo: the one description of these layouts, written by the request builders and the PC's own
// answers and read by the reply decoders and the dispatcher. An event reply (and the PC's answer)
// starts as a copy of the 64-byte request with the unit's fields filled in; a ping echo is the
// request sent back as a reply with the answering adapter's MAC in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/DeviceMsgHeader.h"

// --- event request and reply (type 7) ---
constexpr size_t kEventMsgSize = 64;          // the request, and the reply's head before its records
constexpr size_t kEventByteCountOffset = 20;  // request: byte limit of the records; reply: record bytes
constexpr size_t kEventFirstSeqOffset = 24;
constexpr size_t kEventLastSeqOffset = 28;    // request: the second sequence asked for
constexpr size_t kEventT1HighOffset = 32;     // the request's send time t1, high word first
constexpr size_t kEventT1LowOffset = 36;
constexpr size_t kEventT2SecondsOffset = 40;  // the answerer's receive time t2
constexpr size_t kEventT2MicrosOffset = 44;
constexpr size_t kEventT3SecondsOffset = 48;  // the answerer's send time t3
constexpr size_t kEventT3MicrosOffset = 52;
constexpr size_t kEventMarkerOffset = 56;     // kEventRequestMarker: the records are wanted
constexpr uint32_t kEventRequestMarker = 0xFFFEFFFF;
constexpr uint16_t kEventFixedPayload = kEventMsgSize - kDeviceMsgHeaderSize;

// --- ping request and echo (type 8) ---
constexpr size_t kPingHandleOffset = 20;    // the ping session
constexpr size_t kPingSequenceOffset = 24;
constexpr size_t kPingMacOffset = 28;       // the answering adapter's MAC
constexpr size_t kPingHeadSize = 34;        // up to the end of the MAC; the filler follows
constexpr uint32_t kProductionPingFlag = 1; // header flag word: the echo goes to the production test

static_assert(kEventMarkerOffset + 4 <= kEventMsgSize);
static_assert(kPingMacOffset + 6 == kPingHeadSize);
