// The info message every unit sends in answer to discovery (and the PC about itself), decoded from
// its bytes. Its length alone gives its information level; each level adds fields to the one below.
// Also the set-IP message, which uses the basic layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "protocol/InfoLayout.h"

// Longest texts kept from each field (the fields carry a terminator when the text is shorter).
constexpr size_t kMaxNameChars = 32;
constexpr size_t kMaxSsidChars = 32;
constexpr size_t kMaxNetworkNameChars = 12;
constexpr size_t kMaxProductChars = 32;
constexpr size_t kMaxImageVerChars = 28;

struct InfoBasicPart {
  CMacAddr mac;
  CIpAddr ip;
  CIpAddr mask;
  uint16_t port = 0;
  std::string name;
  CIpAddr gateway;
};

struct InfoUtilityBlock {
  std::array<uint8_t, 4> serverVersion{};
  uint32_t featureMask = 0;
  std::array<uint8_t, 2> bootver{};
  std::array<uint8_t, 6> software{};
  uint64_t bootIdentity = 0;  // first word in the low half
};

struct InfoRadioBlock {
  uint8_t mode = 0;
  uint8_t connectionState = 0;  // low nibble of byte 60
  uint8_t connectionMode = 0;   // high nibble of byte 60
  uint8_t signalCode = 0;
  std::string ssid;
  uint8_t hops = 0;
  CMacAddr masterMac;
  uint16_t associations = 0;
  uint16_t bridges = 0;
  uint16_t txThroughput = 0;
  uint16_t rxThroughput = 0;
  std::array<uint8_t, 6> software{};
  std::array<uint8_t, 2> bootver{};
  uint8_t status = 0;
  uint8_t channel = 0;
  uint8_t security = 0;
};

struct InfoExt3Block {
  uint32_t word122 = 0;  // carried, not interpreted
  uint32_t announcedFeatureMask = 0;
};

struct InfoTrainBlock {
  uint8_t serverFlag = 0;
  std::string networkName;
  uint32_t carNumber = 0;
};

struct InfoExt4Block {
  uint8_t channelWidth = 0;
  uint8_t retries = 0;
  uint8_t legacyTxRate = 0;
  uint8_t nTxRate = 0;    // bits 0-4 of byte 133
  uint8_t nssTxRate = 0;  // bits 5-7 of byte 133
  uint32_t flags = 0;
  uint32_t upTime = 0;
  uint32_t linkTime = 0;
  std::string product;
  std::string imageVer;
  uint8_t msgVersion = 0;
  uint8_t msgOptVersion = 0;
  uint16_t temperature = 0;
};

struct InfoExt5Block {
  uint32_t txPktThput = 0;
  uint32_t rxPktThput = 0;
  uint8_t txPwrLmt = 0;
  uint32_t configSignature = 0;
};

// One decoded info message. Blocks a level does not carry stay at their defaults; the has* flags
// say which were read.
struct InfoMessage {
  int level = 0;
  InfoBasicPart basic;
  bool hasUtility = false;
  InfoUtilityBlock utility;
  bool hasRadio = false;
  InfoRadioBlock radio;
  bool hasRssi = false;  // ext2 and above: RSSI given directly
  uint8_t rssi = 0;
  bool hasExt3 = false;
  InfoExt3Block ext3;
  bool hasTrain = false;
  InfoTrainBlock train;
  bool hasExt4 = false;
  InfoExt4Block ext4;
  bool hasExt5 = false;
  InfoExt5Block ext5;
};

enum class EInfoDecodeError {
  kNone = 0,
  kTooShort,      // shorter than the basic part
  kUnknownLength, // no information level has this length
};

struct InfoDecodeResult {
  EInfoDecodeError error = EInfoDecodeError::kNone;
  InfoMessage message;
  bool Ok() const { return error == EInfoDecodeError::kNone; }
};

const char* InfoDecodeErrorName(EInfoDecodeError error);

// The basic part alone (any message of at least kInfoBasicSize bytes; nothing else is checked).
bool DecodeInfoBasic(std::span<const uint8_t> bytes, InfoBasicPart& out);

// A whole info message. Only the length decides the level; the header bytes are not checked here
// (the document's own entry is built from a message without magic and class). Texts end at their
// first zero byte or at their field's end, and nothing outside `bytes` is read.
InfoDecodeResult DecodeInfoMessage(std::span<const uint8_t> bytes);

// The set-IP message: the basic layout with class 2, type 1 and port 0.
struct SetIpMessage {
  CMacAddr mac;
  CIpAddr ip;
  CIpAddr mask;
  std::string name;
  CIpAddr gateway;
};
std::array<uint8_t, kSetIpMessageSize> BuildSetIpMessage(const SetIpMessage& message);
// False unless the bytes are a set-IP message of the right length with the magic.
bool DecodeSetIpMessage(std::span<const uint8_t> bytes, SetIpMessage& out);
