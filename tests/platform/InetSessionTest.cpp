// The FTP reply rules of the internet session: which codes pass, the text about a store's replies,
// and the final code that alone decides whether the unit confirmed the file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// A server that takes the connection and never greets holds the upload only until its caller ends
// it: the cancel ends it within a poll period, as cancelled (never as stored), with the technician's
// text and the library's own words only in the dialogue.
TEST(InetSession, CancelEndsAnUploadThatWaitsForTheServer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof where;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length), 0);
  const uint16_t port = ntohs(where.sin_port);
  const std::string file = testing::TempDir() + "/inet_cancel.img";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fputs("image", f);
    std::fclose(f);
  }

  CInetSession session;
  std::atomic<bool> cancel{false};
  platform::CFtpPutControl control;
  control.m_Cancelled = [&] { return cancel.load(); };
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const platform::CFtpPutResult put = session.FtpPutFile("127.0.0.1", port, "name", "pw", file, "x.img", control);
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, std::chrono::milliseconds(1300));
  EXPECT_TRUE(put.m_Cancelled);
  EXPECT_EQ(put.m_Error, platform::kInetErrorCancelled);
  EXPECT_FALSE(put.IsStored());
  EXPECT_EQ(put.m_ErrorText, platform::kFtpCancelledText);
  ::close(listener);
  std::remove(file.c_str());
}

// What failed, in a technician's words: the unit's address and what to check, no library text.
TEST(InetSession, ErrorTextsNameWhatFailed) {
  using platform::InetErrorText;
  EXPECT_EQ(InetErrorText(platform::kInetErrorLoginFailure, "10.0.0.5", 21, 180, "/fw.img"),
            "The unit at 10.0.0.5 refused the FTP login: check the unit's FTP password.");
  EXPECT_NE(InetErrorText(platform::kInetErrorCannotConnect, "10.0.0.5", 21, 180, "").find("did not accept an FTP "
                                                                                          "connection on port 21"),
            std::string::npos);
  EXPECT_NE(InetErrorText(platform::kInetErrorTimeout, "10.0.0.5", 21, 180, "").find("within 180 seconds"),
            std::string::npos);
  EXPECT_EQ(InetErrorText(platform::kInetErrorFile, "10.0.0.5", 21, 180, "/fw.img"),
            "The image file /fw.img could not be read.");
  // A server that refuses the connection: the text names the unit, not the library.
  CInetSession session;
  const std::string file = testing::TempDir() + "/inet_refused.img";
  if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);
  const platform::CFtpPutResult put = session.FtpPutFile("127.0.0.1", 9, "name", "pw", file, "x.img");
  EXPECT_EQ(put.m_Error, platform::kInetErrorCannotConnect);
  EXPECT_EQ(put.m_ErrorText.rfind("The unit at 127.0.0.1 did not accept an FTP connection", 0), 0u) << put.m_ErrorText;
  EXPECT_NE(CInetSession::GetLastDialogue().find("! "), std::string::npos);
  std::remove(file.c_str());
}

}  // namespace
