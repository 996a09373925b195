// The FTP reply rules of the internet session: which codes pass, the text about a store's replies,
// and the final code that alone decides whether the unit confirmed the file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/InetSession.h"

using platform::CInetSession;
using platform::FtpFinalCodeOf;
using platform::FtpResultTextOf;

namespace {

struct ReplyCase {
  const char* name;
  const char* replies;
  const char* text;
  uint32_t finalCode;
};

const ReplyCase kReplyCases[] = {
    {"confirmed", "125 Data connection already open; transfer starting.\n226 Transfer complete.",
     "Transfer Succeeded (226 Transfer complete.).", 226},
    {"confirmed_after_150", "150 Ok to send data.\n226 Transfer complete.\n", "Transfer Succeeded (226 Transfer complete.).",
     226},
    {"opened_never_confirmed", "150 Ok to send data.", "Image Transfer Timeout", 150},
    {"ended_by_426", "150 Ok to send data.\n426 Failure writing network stream.", "426 Failure writing network stream.",
     426},
    {"refused_store", "553 Could not create file.", "553 Could not create file.", 553},
    {"leading_blanks", "  150 Ok\n\t226 Done", "Transfer Succeeded (226 Done).", 226},
    {"crlf_lines", "150 Ok to send data.\r\n226 Transfer complete.\r\n", "Transfer Succeeded (226 Transfer complete.).",
     226},
    {"failure_stops_reading", "150 Ok\n451 Local error\n226 Late", "451 Local error", 226},
    {"empty", "", platform::kFtpNoReplyText, 0},
};

class FtpReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(FtpReplyTest, TextAndFinalCode) {
  const ReplyCase& c = GetParam();
  EXPECT_EQ(FtpResultTextOf(c.replies), c.text);
  EXPECT_EQ(FtpFinalCodeOf(c.replies), c.finalCode);
  // Only a final 226 or 250 stores the file.
  platform::CFtpPutResult put;
  put.m_Replies = c.replies;
  put.m_FinalCode = FtpFinalCodeOf(c.replies);
  EXPECT_EQ(put.IsStored(), c.finalCode == 226) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Replies, FtpReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(FtpReplyCodes, SuccessCodes) {
  for (uint32_t code : {0u, 125u, 150u, 200u, 226u, 230u, 331u}) EXPECT_TRUE(platform::IsFtpSuccessCode(code)) << code;
  for (uint32_t code : {220u, 250u, 421u, 425u, 426u, 530u, 550u}) EXPECT_FALSE(platform::IsFtpSuccessCode(code)) << code;
}

TEST(FtpReplyCodes, StoredNeedsNoErrorAndAFinalConfirmation) {
  platform::CFtpPutResult put;
  put.m_FinalCode = 250;
  EXPECT_TRUE(put.IsStored());
  put.m_Error = platform::kInetErrorExtended;
  EXPECT_FALSE(put.IsStored());
}

TEST(FtpReplyCodes, LastResponseBelongsToTheThread) {
  CInetSession::SetLastResponseInfo("150 Ok to send data.");
  std::string other;
  std::thread([&] {
    CInetSession::SetLastResponseInfo("150 Ok\n226 Transfer complete.");
    other = CInetSession::GetFtpResultText();
  }).join();
  EXPECT_EQ(other, "Transfer Succeeded (226 Transfer complete.).");
  EXPECT_EQ(CInetSession::GetFtpResultText(), "Image Transfer Timeout");
}

// A local file that cannot be read fails the upload before anything is sent.
TEST(InetSession, MissingLocalFileFailsBeforeConnecting) {
  CInetSession session;
  platform::CFtpPutResult put = session.FtpPutFile("127.0.0.1", 9, "name", "s3cret", "/nonexistent/image.img", "x.img");
  EXPECT_FALSE(put.IsStored());
  EXPECT_FALSE(put.m_Connected);
  EXPECT_EQ(put.m_Error, platform::kInetErrorFile);
  EXPECT_TRUE(CInetSession::GetLastDialogue().empty());
}

}  // namespace
