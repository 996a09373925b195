// Decoding of the info message at every information level, and the set-IP message.
#include "protocol/InfoMessage.h"

#include <algorithm>
#include <cstring>

#include "protocol/DeviceMsgHeader.h"
#include "protocol/MsgCatalogue.h"

namespace {

// Bounds-checked little-endian readers: every offset used below lies inside the message of the
// level that reads it, and these assert nothing more than that.
class CReader {
 public:
  explicit CReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  uint8_t U8(size_t at) const { return at < m_bytes.size() ? m_bytes[at] : 0; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(U16(at)) | (static_cast<uint32_t>(U16(at + 2)) << 16);
  }
  template <size_t N>
  std::array<uint8_t, N> Bytes(size_t at) const {
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = U8(at + i);
    return out;
  }
  CMacAddr Mac(size_t at) const {
    const auto raw = Bytes<CMacAddr::kSize>(at);
    return CMacAddr(raw.data());
  }
  CIpAddr Ip(size_t at) const {
    const auto raw = Bytes<CIpAddr::kSize>(at);
    return CIpAddr(raw.data());
  }
  // The text of a field: up to its first zero byte, at most `maxChars`, never past the field or
  // the message.
  std::string Text(size_t at, size_t field, size_t maxChars) const {
    std::string text;
    const size_t limit = std::min(field, maxChars);
    for (size_t i = 0; i < limit && at + i < m_bytes.size(); ++i) {
      const uint8_t c = m_bytes[at + i];
      if (c == 0) break;
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

 private:
  std::span<const uint8_t> m_bytes;
};

void ReadBasic(const CReader& r, InfoBasicPart& out) {
  out.mac = r.Mac(kInfoMacOffset);
  out.ip = r.Ip(kInfoIpOffset);
  out.mask = r.Ip(kInfoMaskOffset);
  out.port = r.U16(kInfoPortOffset);
  out.name = r.Text(kInfoNameOffset, kInfoNameField, kMaxNameChars);
  out.gateway = r.Ip(kInfoGatewayOffset);
}

void ReadUtility(const CReader& r, InfoUtilityBlock& out) {
  out.serverVersion = r.Bytes<4>(kInfoUtilityServerVersion);
  out.featureMask = r.U32(kInfoUtilityFeatureMask);
  out.bootver = r.Bytes<2>(kInfoUtilityBootver);
  out.software = r.Bytes<6>(kInfoUtilitySoftware);
  out.bootIdentity =
      static_cast<uint64_t>(r.U32(kInfoUtilityBootIdLow)) | (static_cast<uint64_t>(r.U32(kInfoUtilityBootIdHigh)) << 32);
}

void ReadRadio(const CReader& r, InfoRadioBlock& out) {
  out.mode = r.U8(kInfoRadioMode);
  out.connectionState = r.U8(kInfoRadioState) & 0x0F;
  out.connectionMode = r.U8(kInfoRadioState) >> 4;
  out.signalCode = r.U8(kInfoRadioSignal);
  out.ssid = r.Text(kInfoRadioSsid, kInfoRadioSsidField, kMaxSsidChars);
  out.hops = r.U8(kInfoRadioHops);
  out.masterMac = r.Mac(kInfoRadioMaster);
  out.associations = r.U16(kInfoRadioAssociations);
  out.bridges = r.U16(kInfoRadioBridges);
  out.txThroughput = r.U16(kInfoRadioTx);
  out.rxThroughput = r.U16(kInfoRadioRx);
  out.software = r.Bytes<6>(kInfoRadioSoftware);
  out.bootver = r.Bytes<2>(kInfoRadioBootver);
  out.status = r.U8(kInfoRadioStatus);
  out.channel = r.U8(kInfoRadioChannel);
  out.security = r.U8(kInfoRadioSecurity);
}

void ReadExt3(const CReader& r, InfoExt3Block& out) {
  out.word122 = r.U32(kInfoExt3Word);
  out.announcedFeatureMask = r.U32(kInfoExt3Features);
}

void ReadTrain(const CReader& r, InfoTrainBlock& out) {
  out.serverFlag = r.U8(kInfoTrainServer);
  out.networkName = r.Text(kInfoTrainNetworkName, kInfoTrainNetworkNameField, kMaxNetworkNameChars);
  out.carNumber = r.U32(kInfoTrainCar);
}

void ReadExt4(const CReader& r, InfoExt4Block& out) {
  out.channelWidth = r.U8(kInfoExt4ChannelWidth);
  out.retries = r.U8(kInfoExt4Retries);
  out.legacyTxRate = r.U8(kInfoExt4LegacyRate);
  out.nTxRate = r.U8(kInfoExt4NRates) & kInfoNTxRateMask;
  out.nssTxRate = r.U8(kInfoExt4NRates) >> kInfoNssTxRateShift;
  out.flags = r.U32(kInfoExt4Flags);
  out.upTime = r.U32(kInfoExt4UpTime);
  out.linkTime = r.U32(kInfoExt4LinkTime);
  out.product = r.Text(kInfoExt4Product, kInfoExt4ProductField, kMaxProductChars);
  out.imageVer = r.Text(kInfoExt4ImageVer, kInfoExt4ImageVerField, kMaxImageVerChars);
  out.msgVersion = r.U8(kInfoExt4MsgVersion);
  out.msgOptVersion = r.U8(kInfoExt4MsgOptVersion);
  out.temperature = r.U16(kInfoExt4Temperature);
}

void ReadExt5(const CReader& r, InfoExt5Block& out) {
  out.txPktThput = r.U32(kInfoExt5TxPkt);
  out.rxPktThput = r.U32(kInfoExt5RxPkt);
  out.txPwrLmt = r.U8(kInfoExt5TxPwrLmt);
  out.configSignature = r.U32(kInfoExt5ConfigSignature);
}

}  // namespace

const char* InfoDecodeErrorName(EInfoDecodeError error) {
  switch (error) {
    case EInfoDecodeError::kNone: return "none";
    case EInfoDecodeError::kTooShort: return "shorter than the basic part";
    case EInfoDecodeError::kUnknownLength: return "length of no information level";
  }
  return "unknown";
}

bool DecodeInfoBasic(std::span<const uint8_t> bytes, InfoBasicPart& out) {
  if (bytes.size() < kInfoBasicSize) return false;
  ReadBasic(CReader(bytes), out);
  return true;
}

InfoDecodeResult DecodeInfoMessage(std::span<const uint8_t> bytes) {
  InfoDecodeResult result;
  if (bytes.size() < kInfoBasicSize) {
    result.error = EInfoDecodeError::kTooShort;
    return result;
  }
  const int level = InfoLevelFromLength(bytes.size());
  if (level == kInfoLevelInvalid) {
    result.error = EInfoDecodeError::kUnknownLength;
    return result;
  }
  InfoMessage& m = result.message;
  const CReader r(bytes);
  m.level = level;
  ReadBasic(r, m.basic);
  if (level == kInfoLevelUtility) {
    m.hasUtility = true;
    ReadUtility(r, m.utility);
    return result;
  }
  if (level < kInfoLevelExt) return result;
  m.hasRadio = true;
  ReadRadio(r, m.radio);
  if (level >= kInfoLevelExt2) {
    m.hasRssi = true;
    m.rssi = r.U8(kInfoExt2Rssi);
  }
  if (level == kInfoLevelTrain) {
    m.hasTrain = true;
    ReadTrain(r, m.train);
    return result;
  }
  if (level >= kInfoLevelExt3) {
    m.hasExt3 = true;
    ReadExt3(r, m.ext3);
  }
  if (level >= kInfoLevelExt4) {
    m.hasExt4 = true;
    ReadExt4(r, m.ext4);
  }
  if (level >= kInfoLevelExt5) {
    m.hasExt5 = true;
    ReadExt5(r, m.ext5);
  }
  return result;
}

std::array<uint8_t, kSetIpMessageSize> BuildSetIpMessage(const SetIpMessage& message) {
  std::array<uint8_t, kSetIpMessageSize> out{};
  const uint32_t magic = kDeviceMsgMagic;
  std::memcpy(out.data(), &magic, sizeof magic);
  out[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassConfig;
  out[offsetof(DeviceMsgHeader, type)] = kMsgTypeInfo;
  std::memcpy(out.data() + kInfoMacOffset, message.mac.Bytes(), CMacAddr::kSize);
  std::memcpy(out.data() + kInfoIpOffset, message.ip.Bytes(), CIpAddr::kSize);
  std::memcpy(out.data() + kInfoMaskOffset, message.mask.Bytes(), CIpAddr::kSize);
  // port stays 0; the name keeps a terminator inside its field
  std::memcpy(out.data() + kInfoNameOffset, message.name.data(),
              std::min(message.name.size(), kMaxNameChars));
  std::memcpy(out.data() + kInfoGatewayOffset, message.gateway.Bytes(), CIpAddr::kSize);
  return out;
}

bool DecodeSetIpMessage(std::span<const uint8_t> bytes, SetIpMessage& out) {
  if (bytes.size() != kSetIpMessageSize) return false;
  const CReader r(bytes);
  if (r.U32(0) != kDeviceMsgMagic || r.U8(4) != kMsgClassConfig || r.U8(5) != kMsgTypeInfo) return false;
  InfoBasicPart basic;
  ReadBasic(r, basic);
  out.mac = basic.mac;
  out.ip = basic.ip;
  out.mask = basic.mask;
  out.name = basic.name;
  out.gateway = basic.gateway;
  return true;
}
