// Sizes and fields of the fixed-size messages a unit and the PC exchange about one unit: the PC's
// request and the unit's reply of each of these types have the same length, so one size serves
// the request builder and the reply check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/DeviceMsgHeader.h"

constexpr size_t kAuthMsgSize = 58;             // authentication challenge (type 9), exact
constexpr size_t kControlMessageSize = 128;     // authenticated control request and reply (10), exact
constexpr size_t kVersionMsgSize = 276;         // component versions (11), exact
constexpr size_t kChangeChannelSize = 24;       // change channel (15)
constexpr size_t kTemplateVersionMsgSize = 24;  // settings-template version (16), exact
constexpr size_t kConfigTemplateMsgSize = 36;   // settings template (17): the reply at least this
constexpr size_t kConfigSettingsMsgSize = 32;   // unit settings (18): the reply at least this
constexpr size_t kFileSignaturesMsgSize = 100;  // file signatures (20): the reply at least this
constexpr size_t kControlByteRequestSize = 21;  // one-byte control request (21)

// --- the authenticated control request (type 10) ---
constexpr size_t kControlCounterOffset = 20;  // the unit's authentication counter
constexpr size_t kControlDigestOffset = 24;   // 32 lower-case hex digits of the MD5
constexpr size_t kControlDigestSize = 32;
constexpr size_t kControlSubtypeOffset = 56;
constexpr size_t kControlWordOffset = 64;
constexpr uint32_t kControlMessageWord = 0x01000080;  // the fixed word at kControlWordOffset
// The sniffer's fields of the same message; the unit echoes the request and fills in its state.
constexpr size_t kSniffStateOffset = 57;        // 0 idle, 1 sniffing, 2 suspended
constexpr size_t kSniffOptionsOffset = 58;      // 16 bits: what the unit's sniffer offers
constexpr size_t kSniffChannelCodeOffset = 60;  // 16 bits: bandwidth code x 8192 + MHz
constexpr size_t kSniffCaptureOffset = 62;      // 16 bits: capture option
constexpr size_t kSniffTargetOffset = 68;       // 6 bytes: the target MAC
constexpr size_t kSniffCounter1Offset = 120;    // 32 bits each: the sniffer's counters
constexpr size_t kSniffCounter2Offset = 124;

// --- change channel and the one-byte control request ---
constexpr size_t kChangeChannelParamsOffset = 20;  // four bytes, the channel first
constexpr size_t kControlCodeOffset = 20;

// --- template version reply (type 16) ---
constexpr size_t kTemplateVersionValueOffset = kDeviceMsgHeaderSize;

// --- component versions reply (type 11): five texts, each ending at its first zero byte ---
constexpr size_t kVersionKernelDateOffset = 20;
constexpr size_t kVersionKernelDateField = 128;
constexpr size_t kVersionSuppOffset = 148;
constexpr size_t kVersionEipOffset = 180;
constexpr size_t kVersionWebOffset = 212;
constexpr size_t kVersionOverrideOffset = 244;
constexpr size_t kVersionTextField = 32;  // each text but the kernel date

// --- file signatures reply (type 20) ---
constexpr size_t kFileSignatureBlockSize = 80;  // behind the header

static_assert(kVersionOverrideOffset + kVersionTextField == kVersionMsgSize);
static_assert(kDeviceMsgHeaderSize + kFileSignatureBlockSize <= kFileSignaturesMsgSize);
static_assert(kControlDigestOffset + kControlDigestSize == kControlSubtypeOffset);
