// Where the fields of the table requests and replies lie: the address table (type 2), the scan
// list (4) and the spanning-tree port table (5). The request builders and the reply decoders
// both read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/DeviceMsgHeader.h"

// --- address request and reply (type 2) ---
constexpr size_t kAddrNodeMaskOffset = 32;        // node types asked for, and covered by the reply
constexpr uint32_t kAddrFullFlag = 1;             // header flag word: the full table, in both directions
// The request: a TLV id list behind its length.
constexpr size_t kAddrRequestListLenOffset = 42;
constexpr size_t kAddrRequestIdsOffset = 44;
constexpr uint16_t kAddrRequestFixedPayload = kAddrRequestIdsOffset - kDeviceMsgHeaderSize;
// The reply: station records, each a MAC, a 16-bit TLV length and its TLVs.
constexpr size_t kAddrReplyRecordsOffset = 36;
constexpr size_t kAddrReplyFixedPayload = kAddrReplyRecordsOffset - kDeviceMsgHeaderSize;
constexpr size_t kAddrRecordHeadSize = 8;

// --- scan reply (type 4): count records of a fixed size behind the header ---
constexpr size_t kScanRecordSize = 92;

// --- port reply (type 5): count records of a fixed size behind the header ---
constexpr size_t kPortRecordSize = 44;

static_assert(kAddrRequestFixedPayload == 24);
static_assert(kAddrReplyFixedPayload == 16);
