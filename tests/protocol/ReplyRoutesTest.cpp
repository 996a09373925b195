// The message header as decoded once on arrival, and the one table of accepted replies: which
// types it takes, the size each must have, and where each goes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protocol/DeviceMsgHeader.h"
#include "protocol/HexFixture.h"
#include "protocol/MsgHead.h"
#include "protocol/ReplyRoutes.h"

namespace {

// magic | class type | status | handle | flag | count | payload length
const std::vector<uint8_t> kHeader =
    HexBytes("78563412 | 01 07 | 0900 | efbeadde | 01020304 | 0500 | 2c00");

TEST(MsgHead, FieldsAndHowMuchOfTheHeaderThereWas) {
  struct Case {
    size_t length;
    bool hasMagic, hasType, complete;
  };
  const Case cases[] = {
      {0, false, false, false}, {3, false, false, false}, {4, true, false, false},
      {5, true, false, false},  {6, true, true, false},   {19, true, true, false},
      {20, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const MsgHead head = DecodeMsgHead(std::span<const uint8_t>(kHeader.data(), c.length));
    EXPECT_EQ(head.size, c.length);
    EXPECT_EQ(head.hasMagic, c.hasMagic);
    EXPECT_EQ(head.hasType, c.hasType);
    EXPECT_EQ(head.complete, c.complete);
    // A field the bytes do not reach stays 0.
    EXPECT_EQ(head.msgClass, c.hasType ? 1 : 0);
    EXPECT_EQ(head.type, c.hasType ? 7 : 0);
    EXPECT_EQ(head.status, c.complete ? 9 : 0);
    EXPECT_EQ(head.handle, c.complete ? 0xDEADBEEFu : 0u);
    EXPECT_EQ(head.flag, c.complete ? 0x04030201u : 0u);
    EXPECT_EQ(head.count, c.complete ? 5 : 0);
    EXPECT_EQ(head.payloadLength, c.complete ? 44 : 0);
  }
}

TEST(MsgHead, MagicIsReportedNotRequired) {
  std::vector<uint8_t> bytes = kHeader;
  bytes[0] = 0x79;
  const MsgHead head = DecodeMsgHead(bytes);
  EXPECT_FALSE(head.hasMagic);
  EXPECT_TRUE(head.complete);
  EXPECT_EQ(head.handle, 0xDEADBEEFu);
}

TEST(MsgHead, HoldsPayloadOnlyWhenEveryAnnouncedByteArrived) {
  std::vector<uint8_t> bytes = kHeader;  // announces 44 payload bytes
  bytes.resize(kDeviceMsgHeaderSize + 43);
  EXPECT_FALSE(DecodeMsgHead(bytes).HoldsPayload());
  bytes.resize(kDeviceMsgHeaderSize + 44);
  EXPECT_TRUE(DecodeMsgHead(bytes).HoldsPayload());
  bytes.resize(kDeviceMsgHeaderSize + 45);
  EXPECT_TRUE(DecodeMsgHead(bytes).HoldsPayload());
}

TEST(ReplyRoutes, TheAcceptedTypesAndNoOthers) {
  const std::set<int> accepted = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 20};
  for (int type = 0; type < 256; ++type) {
    SCOPED_TRACE(type);
    const ReplyRoute* route = FindReplyRoute(static_cast<uint8_t>(type));
    EXPECT_EQ(route != nullptr, accepted.count(type) == 1);
    if (route != nullptr) EXPECT_EQ(route->type, type);
  }
  EXPECT_EQ(ReplyRoutes().size(), accepted.size());
  EXPECT_EQ(FindReplyRoute(kMsgTypeInfo)->handler, EReplyHandler::kInfoMessage);
  EXPECT_EQ(FindReplyRoute(kMsgTypeChangeChnl)->handler, EReplyHandler::kChannelChange);
  EXPECT_FALSE(FindReplyRoute(kMsgTypeInfo)->IsUnitReply());
  EXPECT_FALSE(FindReplyRoute(kMsgTypeChangeChnl)->IsUnitReply());
  EXPECT_TRUE(FindReplyRoute(kMsgTypeAddr)->IsUnitReply());
}

TEST(ReplyRoutes, SizeRulesAtTheirBoundaries) {
  struct Case {
    uint8_t type;
    size_t tooShort, fits, alsoFits, refused;  // 0: no such case
    const char* wrongSize;
  };
  const Case cases[] = {
      {kMsgTypeAuth, 57, 58, 0, 59, "Authentication response is wrong length - discarding.\n"},
      {kMsgTypeSniff, 127, 128, 0, 129, "Sniff response is wrong length - discarding.\n"},
      {kMsgTypeVersion, 275, 276, 0, 277, "Version response is wrong length - discarding.\n"},
      {kMsgTypeTemplateVer, 23, 24, 0, 25, "Template Version response is wrong length - discarding.\n"},
      {kMsgTypeConfigTemplate, 35, 36, 5000, 0, "Config Template response is too short - discarding.\n"},
      {kMsgTypeConfigSettings, 31, 32, 5000, 0, "Config settings response is wrong length - discarding.\n"},
      {kMsgTypeFileSignatures, 99, 100, 5000, 0, "file signatures response is wrong length - discarding.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const ReplyRoute* route = FindReplyRoute(c.type);
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->Fits(c.tooShort));
    EXPECT_TRUE(route->Fits(c.fits));
    if (c.alsoFits != 0) EXPECT_TRUE(route->Fits(c.alsoFits));
    if (c.refused != 0) EXPECT_FALSE(route->Fits(c.refused));
    ASSERT_NE(route->wrongSize, nullptr);
    EXPECT_EQ(std::string(route->wrongSize), c.wrongSize);
  }
  // The rest take any reply that holds the header; their handlers read no further than the bytes.
  for (uint8_t type : {kMsgTypeAddr, kMsgTypeScan, kMsgTypePort, kMsgTypeParam, kMsgTypeEvent, kMsgTypePing}) {
    SCOPED_TRACE(static_cast<int>(type));
    const ReplyRoute* route = FindReplyRoute(type);
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->Fits(kDeviceMsgHeaderSize - 1));
    EXPECT_TRUE(route->Fits(kDeviceMsgHeaderSize));
    EXPECT_TRUE(route->Fits(65535));
  }
}

}  // namespace
