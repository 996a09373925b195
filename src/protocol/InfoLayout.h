// Where each field of the info message lies, at every information level: the one description of
// the layout, read by the decoder and written by the PC's own answers and its own entry. The
// message starts with the first six bytes of the message header (magic, class, type); its length
// alone gives its level (kInfoLevelLength), and each level adds fields to the one below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/DeviceMsgHeader.h"

// --- the basic part (level 1), shared by every level and by the set-IP message ---
constexpr size_t kInfoMacOffset = 6;
constexpr size_t kInfoIpOffset = 12;
constexpr size_t kInfoMaskOffset = 16;
constexpr size_t kInfoPortOffset = 20;
constexpr size_t kInfoNameOffset = 22;
constexpr size_t kInfoNameField = 33;  // the name with its terminator
constexpr size_t kInfoGatewayOffset = 55;
constexpr size_t kInfoBasicSize = 59;
constexpr size_t kSetIpMessageSize = kInfoBasicSize;

// --- the utility block (level 2 only: a PC running this program) ---
constexpr size_t kInfoUtilityServerVersion = 61;  // four version bytes, first field first
constexpr size_t kInfoUtilityFeatureMask = 65;
// Two boot-version bytes then six software bytes. The PC puts its operating-system code here as
// one 32-bit word (code * 256 + 1).
constexpr size_t kInfoUtilityBootver = 69;
constexpr size_t kInfoUtilitySoftware = 71;
constexpr size_t kInfoUtilityBootIdLow = 77;  // the boot identity, low word first
constexpr size_t kInfoUtilityBootIdHigh = 81;
constexpr size_t kInfoUtilitySize = 95;
constexpr uint32_t kInfoOsVersionCodeShift = 256;  // the code sits in the second byte, 1 in the first
constexpr uint32_t kInfoOsVersionLowByte = 1;

// --- the radio block (levels 3 to 8) ---
constexpr size_t kInfoRadioMode = 59;
constexpr size_t kInfoRadioState = 60;  // low nibble connection state, high nibble connection mode
constexpr size_t kInfoRadioSignal = 61;
constexpr size_t kInfoRadioSsid = 62;
constexpr size_t kInfoRadioSsidField = 33;
constexpr size_t kInfoRadioHops = 95;
constexpr size_t kInfoRadioMaster = 96;
constexpr size_t kInfoRadioAssociations = 102;
constexpr size_t kInfoRadioBridges = 104;
constexpr size_t kInfoRadioTx = 106;
constexpr size_t kInfoRadioRx = 108;
constexpr size_t kInfoRadioSoftware = 110;
constexpr size_t kInfoRadioBootver = 116;
constexpr size_t kInfoRadioStatus = 118;
constexpr size_t kInfoRadioChannel = 119;
constexpr size_t kInfoRadioSecurity = 120;

// --- ext2 and above: the RSSI ---
constexpr size_t kInfoExt2Rssi = 121;

// --- ext3 and above (not the train level) ---
constexpr size_t kInfoExt3Word = 122;
constexpr size_t kInfoExt3Features = 126;

// --- the train level ---
constexpr size_t kInfoTrainServer = 122;
constexpr size_t kInfoTrainNetworkName = 124;
constexpr size_t kInfoTrainNetworkNameField = 12;
constexpr size_t kInfoTrainCar = 136;

// --- ext4 and above ---
constexpr size_t kInfoExt4ChannelWidth = 130;
constexpr size_t kInfoExt4Retries = 131;
constexpr size_t kInfoExt4LegacyRate = 132;
constexpr size_t kInfoExt4NRates = 133;  // bits 0-4 the n rate, bits 5-7 the spatial streams
constexpr size_t kInfoExt4Flags = 134;
constexpr size_t kInfoExt4UpTime = 138;
constexpr size_t kInfoExt4LinkTime = 142;
constexpr size_t kInfoExt4Product = 146;
constexpr size_t kInfoExt4ProductField = 32;
constexpr size_t kInfoExt4ImageVer = 178;
constexpr size_t kInfoExt4ImageVerField = 28;
constexpr size_t kInfoExt4MsgVersion = 206;
constexpr size_t kInfoExt4MsgOptVersion = 207;
constexpr size_t kInfoExt4Temperature = 208;
constexpr uint8_t kInfoNTxRateMask = 0x1F;
constexpr unsigned kInfoNssTxRateShift = 5;

// --- ext5 ---
constexpr size_t kInfoExt5TxPkt = 212;
constexpr size_t kInfoExt5RxPkt = 216;
constexpr size_t kInfoExt5TxPwrLmt = 232;
constexpr size_t kInfoExt5ConfigSignature = 236;

static_assert(kInfoLevelLength[kInfoLevelBasic] == kInfoBasicSize);
static_assert(kInfoLevelLength[kInfoLevelUtility] == kInfoUtilitySize);
static_assert(kInfoNameOffset + kInfoNameField == kInfoGatewayOffset);
static_assert(kInfoUtilityBootIdHigh + 4 <= kInfoUtilitySize);
static_assert(kInfoExt5ConfigSignature + 4 <= kInfoLevelLength[kInfoLevelExt5]);
