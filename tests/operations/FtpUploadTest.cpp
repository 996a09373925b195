// The transfer time-out from the machine-wide settings and the session time-outs it sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "operations/FtpUpload.h"
#include "platform/InetSession.h"
#include "platform/Scratch.h"
#include "support/LogCapture.h"
#include "support/StoringFtpServer.h"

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

// The unit's answer to the store decides what is logged: "The firmware on ... is being updated."
// (event 54) only for an image the unit confirmed; an image it refused is logged as a failed update.
TEST(FtpUpload, OnlyAStoredImageIsLoggedAsBeingUpdated) {
  CScratch scratch;
  scratch.WriteFile("fw.img", std::string(3000, 'x'));
  const uint8_t mac[] = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x54};
  struct Case {
    const char* address;
    const char* refusal;  // "": the unit confirms with 226
    int result;
  } cases[] = {{"127.84.0.1", "", 1}, {"127.84.0.2", "426 Failure writing network stream.", 0},
               {"127.84.0.3", "552 No space left on the unit.", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    support::CStoringFtpServer server(c.address, c.refusal);
    if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
    CLogCapture log;
    platform::CInetSession session;
    std::string result;
    EXPECT_EQ(FtpUploadToAddress(nullptr, session, c.address, platform::kFtpPort, mac, scratch.Path("fw.img"), "pw",
                                 true, result),
              c.result)
        << result;
    EXPECT_EQ(server.Received(), 1);
    EXPECT_EQ(LogContains(log, "The firmware on 02:5a:00:00:00:54 is being updated"), c.result == 1);
    EXPECT_EQ(LogContains(log, "The firmware update of 02:5A:00:00:00:54 failed"), c.result == 0);
    if (c.refusal[0] != 0) {
      EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
    }
  }
}

}  // namespace
