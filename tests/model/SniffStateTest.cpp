// A unit's sniffer buffer: replies replace it only on success, and requests are signed in place
// with the settings kept.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/System/MacAddr.h"
#include "model/AuthState.h"
#include "model/SniffState.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"

namespace {

std::vector<uint8_t> Reply(uint16_t status, uint8_t state, uint32_t counter) {
  std::vector<uint8_t> reply(kControlMessageSize, 0);
  wire::Put16(reply.data(), offsetof(DeviceMsgHeader, status), status);
  reply[kControlSubtypeOffset] = kSniffStatus;
  reply[kSniffStateOffset] = state;
  wire::Put16(reply.data(), kSniffChannelCodeOffset, 29756);
  wire::Put32(reply.data(), kSniffCounter1Offset, counter);
  return reply;
}

void NoDigest(const uint8_t*, size_t, uint8_t digest[16]) { std::memset(digest, 0, 16); }

TEST(SniffStateTest, OnlyASuccessfulReplyOfTheRightLengthReplacesTheBuffer) {
  SniffState sniff;
  EXPECT_TRUE(sniff.OnReply(Reply(0, kSniffRunning, 40)));
  EXPECT_EQ(sniff.View().m_State, kSniffRunning);
  EXPECT_EQ(sniff.View().m_Counter1, 40u);
  // A refusal keeps the last good state and counters, and its status.
  EXPECT_FALSE(sniff.OnReply(Reply(10, kSniffIdle, 0)));
  EXPECT_EQ(sniff.View().m_State, kSniffRunning);
  EXPECT_EQ(sniff.View().m_Counter1, 40u);
  EXPECT_EQ(sniff.GetStatus(), 10);
  std::vector<uint8_t> shortReply = Reply(0, kSniffIdle, 0);
  shortReply.pop_back();
  EXPECT_FALSE(sniff.OnReply(shortReply));
  EXPECT_EQ(sniff.View().m_State, kSniffRunning);
}

TEST(SniffStateTest, RequestsCarryTheModeAndTheStartSettings) {
  SniffState sniff;
  CAuthState auth;
  const uint8_t target[CMacAddr::kSize] = {2, 0x5a, 4, 0, 0, 1};
  sniff.SetStartSettings(CMacAddr(target), 2 * 8192 + 2437, 1);
  const std::vector<uint8_t> start = sniff.BuildRequest(7, auth, kSniffStart, NoDigest);
  ASSERT_EQ(start.size(), kControlMessageSize);
  EXPECT_EQ(start[kControlSubtypeOffset], kSniffStart);
  EXPECT_EQ(wire::Get16(start.data(), kSniffChannelCodeOffset), 2 * 8192 + 2437);
  EXPECT_EQ(wire::Get16(start.data(), kSniffCaptureOffset), 1);
  EXPECT_EQ(std::memcmp(start.data() + kSniffTargetOffset, target, sizeof target), 0);
  EXPECT_EQ(wire::Get32(start.data(), kControlCounterOffset), 1u);
  const std::vector<uint8_t> status = sniff.BuildRequest(7, auth, kSniffStatus, NoDigest);
  EXPECT_EQ(status[kControlSubtypeOffset], kSniffStatus);
  EXPECT_EQ(wire::Get32(status.data(), kControlCounterOffset), 2u);
  EXPECT_EQ(wire::Get16(status.data(), kSniffChannelCodeOffset), 2 * 8192 + 2437);
}

}  // namespace
