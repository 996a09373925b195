// The info-message decoder on messages built byte by byte for every information level.
#include <gtest/gtest.h>

#include <array>

#include "protocol/InfoMessage.h"
#include "support/InfoFixture.h"

using info_fixture::CInfoBytes;
using info_fixture::kLength;

namespace {

InfoDecodeResult Decode(const CInfoBytes& b) { return DecodeInfoMessage(b.bytes()); }

// A message of the level with every field of every block it carries set to a distinct value.
CInfoBytes FullMessage(int level) {
  CInfoBytes b(kLength[level]);
  b.Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}).Ip({192, 168, 7, 20}).Mask({255, 255, 252, 0});
  b.Port(0x1234).Name("radio-7").Gateway({192, 168, 4, 1});
  if (level == 2) {
    b.U16(59, 0xFFFF);                      // not read
    b.Bytes(61, {1, 2, 3, 4});              // server version
    b.U32(65, 0x00000608);                  // feature mask
    b.Bytes(69, {0x02, 0x05});              // bootver
    b.Bytes(71, {5, 0x78, 1, 2, 3, 4});     // software
    b.U32(77, 0x89ABCDEF).U32(81, 0x01234567);
    b.Fill(85, 10, 0xEE);                   // not read
    return b;
  }
  if (level < 3) return b;
  b.Mode(7).StateByte(0x32).SignalCode(9).Ssid("plant-net").Hops(3);
  b.Master({0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}).Associations(12).Bridges(3).U16(106, 540).U16(108, 610);
  b.RadioSoftware({0x05, 0x77, 0x01, 0x00, 0x0B, 0x50}).Bytes(116, {0x01, 0x02});
  b.U8(118, 0x1C).U8(119, 44).U8(120, 0x30);
  if (level >= 4) b.Rssi(37);
  if (level == 6) {
    b.U8(122, 1).U8(123, 0xAA).Text(124, "line-4").U32(136, 17);
    return b;
  }
  if (level >= 5) b.U32(122, 0xDEADBEEF).AnnouncedFeatures(0x00F0060F);
  if (level >= 7) {
    b.U8(130, 40).U8(131, 6).U8(132, 54).U8(133, (2 << 5) | 15);
    b.Flags(0x20000400).UpTime(86400).U32(142, 3600);
    b.Product("WMX2-5G-a").Text(178, "img-5.77.1").MsgVersions(3, 5).U16(208, 47);
  }
  if (level == 8) {
    b.U16(210, 0xFFFF).U32(212, 100000).U32(216, 200000).Fill(220, 12, 0xEE);
    b.U8(232, 20).Fill(233, 3, 0xEE).U32(236, 0xCAFEF00D).Fill(240, 4, 0xEE);
  }
  return b;
}

}  // namespace

TEST(InfoMessageTest, LevelComesFromTheLengthAlone) {
  for (int level = 1; level <= 8; ++level) {
    const InfoDecodeResult r = Decode(FullMessage(level));
    ASSERT_TRUE(r.Ok()) << level;
    EXPECT_EQ(r.message.level, level);
    EXPECT_EQ(r.message.hasUtility, level == 2) << level;
    EXPECT_EQ(r.message.hasRadio, level >= 3) << level;
    EXPECT_EQ(r.message.hasRssi, level >= 4) << level;
    EXPECT_EQ(r.message.hasExt3, level == 5 || level >= 7) << level;
    EXPECT_EQ(r.message.hasTrain, level == 6) << level;
    EXPECT_EQ(r.message.hasExt4, level >= 7) << level;
    EXPECT_EQ(r.message.hasExt5, level == 8) << level;
  }
}

TEST(InfoMessageTest, BasicPartAtEveryLevel) {
  for (int level = 1; level <= 8; ++level) {
    const InfoBasicPart& p = Decode(FullMessage(level)).message.basic;
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(p.mac, CMacAddr(mac)) << level;
    EXPECT_EQ(p.ip.ToString(), "192.168.7.20");
    EXPECT_EQ(p.mask.ToString(), "255.255.252.0");
    EXPECT_EQ(p.port, 0x1234);
    EXPECT_EQ(p.name, "radio-7");
    EXPECT_EQ(p.gateway.ToString(), "192.168.4.1");
  }
}

TEST(InfoMessageTest, UtilityBlock) {
  const InfoMessage m = Decode(FullMessage(2)).message;
  EXPECT_EQ(m.utility.serverVersion, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(m.utility.featureMask, 0x608u);
  EXPECT_EQ(m.utility.bootver, (std::array<uint8_t, 2>{2, 5}));
  EXPECT_EQ(m.utility.software, (std::array<uint8_t, 6>{5, 0x78, 1, 2, 3, 4}));
  EXPECT_EQ(m.utility.bootIdentity, 0x0123456789ABCDEFull);
}

TEST(InfoMessageTest, RadioBlockAndRssi) {
  const InfoMessage ext = Decode(FullMessage(3)).message;
  const InfoRadioBlock& r = ext.radio;
  EXPECT_EQ(r.mode, 7);
  EXPECT_EQ(r.connectionState, 2);
  EXPECT_EQ(r.connectionMode, 3);
  EXPECT_EQ(r.signalCode, 9);
  EXPECT_EQ(r.ssid, "plant-net");
  EXPECT_EQ(r.hops, 3);
  const uint8_t master[] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
  EXPECT_EQ(r.masterMac, CMacAddr(master));
  EXPECT_EQ(r.associations, 12);
  EXPECT_EQ(r.bridges, 3);
  EXPECT_EQ(r.txThroughput, 540);
  EXPECT_EQ(r.rxThroughput, 610);
  EXPECT_EQ(r.software, (std::array<uint8_t, 6>{0x05, 0x77, 0x01, 0x00, 0x0B, 0x50}));
  EXPECT_EQ(r.bootver, (std::array<uint8_t, 2>{1, 2}));
  EXPECT_EQ(r.status, 0x1C);
  EXPECT_EQ(r.channel, 44);
  EXPECT_EQ(r.security, 0x30);
  EXPECT_FALSE(ext.hasRssi);
  EXPECT_EQ(Decode(FullMessage(4)).message.rssi, 37);
}

TEST(InfoMessageTest, Ext3TrainExt4Ext5Blocks) {
  const InfoMessage ext3 = Decode(FullMessage(5)).message;
  EXPECT_EQ(ext3.ext3.word122, 0xDEADBEEFu);
  EXPECT_EQ(ext3.ext3.announcedFeatureMask, 0x00F0060Fu);

  const InfoMessage train = Decode(FullMessage(6)).message;
  EXPECT_EQ(train.train.serverFlag, 1);
  EXPECT_EQ(train.train.networkName, "line-4");
  EXPECT_EQ(train.train.carNumber, 17u);
  EXPECT_FALSE(train.hasExt3);

  const InfoMessage ext4 = Decode(FullMessage(7)).message;
  EXPECT_EQ(ext4.ext4.channelWidth, 40);
  EXPECT_EQ(ext4.ext4.retries, 6);
  EXPECT_EQ(ext4.ext4.legacyTxRate, 54);
  EXPECT_EQ(ext4.ext4.nTxRate, 15);
  EXPECT_EQ(ext4.ext4.nssTxRate, 2);
  EXPECT_EQ(ext4.ext4.flags, 0x20000400u);
  EXPECT_EQ(ext4.ext4.upTime, 86400u);
  EXPECT_EQ(ext4.ext4.linkTime, 3600u);
  EXPECT_EQ(ext4.ext4.product, "WMX2-5G-a");
  EXPECT_EQ(ext4.ext4.imageVer, "img-5.77.1");
  EXPECT_EQ(ext4.ext4.msgVersion, 3);
  EXPECT_EQ(ext4.ext4.msgOptVersion, 5);
  EXPECT_EQ(ext4.ext4.temperature, 47);
  EXPECT_EQ(ext4.ext3.announcedFeatureMask, 0x00F0060Fu);

  const InfoMessage ext5 = Decode(FullMessage(8)).message;
  EXPECT_EQ(ext5.ext5.txPktThput, 100000u);
  EXPECT_EQ(ext5.ext5.rxPktThput, 200000u);
  EXPECT_EQ(ext5.ext5.txPwrLmt, 20);
  EXPECT_EQ(ext5.ext5.configSignature, 0xCAFEF00Du);
}

TEST(InfoMessageTest, LengthsOfNoLevelAreRejected) {
  for (size_t length = 0; length <= 300; ++length) {
    bool isLevel = false;
    for (int level = 1; level <= 8; ++level) isLevel |= kLength[level] == length;
    if (isLevel) continue;
    const std::vector<uint8_t> bytes(length, 0x41);
    const InfoDecodeResult r = DecodeInfoMessage(bytes);
    EXPECT_EQ(r.error, length < 59 ? EInfoDecodeError::kTooShort : EInfoDecodeError::kUnknownLength) << length;
    EXPECT_EQ(r.message.level, 0);
  }
}

TEST(InfoMessageTest, TextsWithoutTerminatorStopAtTheirField) {
  // Every text field filled to its last byte with no zero: each text is cut to its limit and
  // never runs into the next field.
  CInfoBytes b = FullMessage(7);
  b.Fill(22, 33, 'N').Fill(62, 33, 'S').Fill(146, 32, 'P').Fill(178, 28, 'I');
  const InfoMessage m = Decode(b).message;
  EXPECT_EQ(m.basic.name, std::string(32, 'N'));
  EXPECT_EQ(m.radio.ssid, std::string(32, 'S'));
  EXPECT_EQ(m.ext4.product, std::string(32, 'P'));
  EXPECT_EQ(m.ext4.imageVer, std::string(28, 'I'));

  CInfoBytes train = FullMessage(6);
  train.Fill(124, 12, 'T');
  EXPECT_EQ(Decode(train).message.train.networkName, std::string(12, 'T'));

  // A message that ends inside the name field: only the basic reader applies, on exactly the bytes
  // given (the vector holds no more than that).
  std::vector<uint8_t> shortBasic(59, 'X');
  InfoBasicPart basic;
  ASSERT_TRUE(DecodeInfoBasic(shortBasic, basic));
  EXPECT_EQ(basic.name.size(), 32u);
  EXPECT_FALSE(DecodeInfoBasic(std::span<const uint8_t>(shortBasic.data(), 58), basic));
}

TEST(InfoMessageTest, SetIpMessageFixture) {
  SetIpMessage m;
  const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  m.mac = CMacAddr(mac);
  m.ip = CIpAddr(0x0A000005);
  m.mask = CIpAddr(0xFFFFFF00);
  m.name = "assigned";
  m.gateway = CIpAddr(0x0A000001);
  const auto bytes = BuildSetIpMessage(m);

  CInfoBytes expected(59);
  expected.U8(4, 2).Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}).Ip({10, 0, 0, 5}).Mask({255, 255, 255, 0});
  expected.Name("assigned").Gateway({10, 0, 0, 1});
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.bytes());

  SetIpMessage back;
  ASSERT_TRUE(DecodeSetIpMessage(bytes, back));
  EXPECT_EQ(back.mac, m.mac);
  EXPECT_EQ(back.ip, m.ip);
  EXPECT_EQ(back.name, "assigned");
  // An info message of the same length is not a set-IP message.
  EXPECT_FALSE(DecodeSetIpMessage(info_fixture::MakeInfo(1).bytes(), back));
}
