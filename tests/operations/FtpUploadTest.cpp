// The transfer time-out from the machine-wide settings and the session time-outs it sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "operations/FtpUpload.h"
#include "platform/InetSession.h"
#include "platform/Scratch.h"

namespace {

struct TimeoutCase {
  const char* name;
  std::optional<std::string> file;  // the key's INI file, or none
  uint32_t timeout;
};

const TimeoutCase kTimeoutCases[] = {
    {"raised_to_the_floor", "[General]\nSendTimeout=30\n", 90000},
    {"taken_above_the_floor", "[General]\nSendTimeout=120\n", 120000},
    {"exactly_the_floor", "[General]\nSendTimeout=90\n", 90000},
    {"missing_value", "[General]\nOther=5\n", 90000},
    {"text_value", "[General]\nSendTimeout=sz:300\n", 90000},
    {"missing_key", std::nullopt, 90000},
    // Seconds whose milliseconds pass 32 bits: clamped, never wrapped below the floor, and twice the
    // time-out (the connect time-out) still fits.
    {"wraps_in_32_bits", "[General]\nSendTimeout=4294968\n", kFtpMaxTimeoutMs},
    {"largest_value", "[General]\nSendTimeout=4294967295\n", kFtpMaxTimeoutMs},
    {"largest_taken", "[General]\nSendTimeout=2147483\n", 2147483000u},
};

class FtpTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(FtpTimeoutTest, FromTheMachineWideKey) {
  CScratch scratch;
  scratch.SetEnv("XDG_CONFIG_DIRS", scratch.Path("xdg"));
  const TimeoutCase& c = GetParam();
  if (c.file) scratch.WriteFile("xdg/Vardent/Wavimorph QV Zurazuz.ini", *c.file);
  EXPECT_EQ(GetFtpTimeout(), c.timeout);

  platform::CInetSession session;
  ApplyFtpTimeouts(session);
  EXPECT_EQ(session.GetSendTimeout(), c.timeout);
  EXPECT_EQ(session.GetReceiveTimeout(), c.timeout);
  EXPECT_EQ(uint64_t{session.GetConnectTimeout()}, 2 * uint64_t{c.timeout});
}

INSTANTIATE_TEST_SUITE_P(SendTimeout, FtpTimeoutTest, ::testing::ValuesIn(kTimeoutCases),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

// A unit without an address gets nothing sent and counts as a failure, whatever the file.
TEST(FtpUpload, UnitWithoutAddressFailsWithoutSending) {
  platform::CInetSession session;
  std::string result = "stale";
  EXPECT_EQ(FtpUploadToAddress(nullptr, session, "0.0.0.0", platform::kFtpPort, nullptr, "/etc/hostname", "pw", true,
                               result),
            0);
  EXPECT_TRUE(result.empty());
  EXPECT_TRUE(platform::CInetSession::GetLastDialogue().empty());
}

}  // namespace
