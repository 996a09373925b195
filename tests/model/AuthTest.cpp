// Unit authentication: the MD5 answer, the unit's authentication state under each reply status,
// and the dialog's exchange with the default and a typed password.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Common/System/Md5.h"
#include "model/AuthExchange.h"
#include "model/AuthExchangeHost.h"
#include "model/AuthState.h"
#include "protocol/Requests.h"
#include "Common/Logging/LogItem.h"
#include "support/LogCapture.h"

namespace {

constexpr uint32_t kHandle = 7;
constexpr uint32_t kSession = 0x01020304;
const char kPassword[] = "s3cret-Pa55";
// MD5 hex of (MD5 hex of kPassword, then the challenge below).
const char kAnswer[] = "804afba094cbe093a646bc92609b22e1";

std::array<uint8_t, 32> Challenge() {
  std::array<uint8_t, 32> c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 7 + 3);
  return c;
}

std::vector<uint8_t> Reply(uint8_t type, uint16_t status, size_t size) {
  std::vector<uint8_t> r(size, 0);
  r[0] = 0x78; r[1] = 0x56; r[2] = 0x34; r[3] = 0x12;
  r[4] = 1;
  r[5] = type;
  r[6] = static_cast<uint8_t>(status);
  r[7] = static_cast<uint8_t>(status >> 8);
  r[8] = kHandle;
  return r;
}

// A challenge reply: session number at 20, challenge at 24, flag 1 at 57.
std::vector<uint8_t> ChallengeReply(uint16_t status = 0, uint8_t flag = 1) {
  std::vector<uint8_t> r = Reply(9, status, kAuthReplySize);
  for (int i = 0; i < 4; ++i) r[20 + i] = static_cast<uint8_t>(kSession >> (8 * i));
  const auto c = Challenge();
  std::copy(c.begin(), c.end(), r.begin() + 24);
  r[57] = flag;
  return r;
}

std::vector<uint8_t> StatusReply(uint16_t status) { return Reply(10, status, kControlMessageSize); }

// What the code under test logged, through the real logging service, for the tests that look.
namespace test_log {
struct LoggedLine {
  uint32_t flags;
  std::string text;
};
CLogCapture* g_capture = nullptr;
std::vector<LoggedLine> Lines() {
  std::vector<LoggedLine> lines;
  if (g_capture != nullptr) {
    for (const CLogCapture::SItem& item : g_capture->Items()) lines.push_back({item.m_Flags, item.m_Text});
  }
  return lines;
}
void Clear() {
  if (g_capture != nullptr) g_capture->Clear();
}
}  // namespace test_log

// Captures the log for the lifetime of one test.
struct CCaptureScope {
  CCaptureScope() { test_log::g_capture = &capture; }
  ~CCaptureScope() { test_log::g_capture = nullptr; }
  CLogCapture capture;
};

// A warning of the doc area whose text starts with `text` (the logging service turns the line
// feed into a blank).
bool LoggedWarning(const std::string& text) {
  for (const test_log::LoggedLine& line : test_log::Lines()) {
    if ((line.flags & (kLogLevelMask | kLogAreaMask)) == LogFlags(kLogWarn, kAreaDoc) &&
        line.text.rfind(text, 0) == 0) {
      return true;
    }
  }
  return false;
}

std::string AnswerText(const CAuthState& state) {
  return std::string(reinterpret_cast<const char*>(state.Answer()), kAuthAnswerSize);
}

TEST(Md5HexTest, LowerCaseDigitsOfTheDigest) {
  struct Case {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    char out[kMd5HexSize];
    Md5Hex(out, reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
    EXPECT_EQ(std::string(out, sizeof out), c.hex);
  }
}

TEST(AuthStateTest, ChallengeThenAnswer) {
  CAuthState state;
  EXPECT_EQ(state.GetState(), kAuthNone);
  state.OnResponse(ChallengeReply());
  EXPECT_EQ(state.GetState(), kAuthChallenged);
  EXPECT_EQ(state.GetSession(), kSession);
  uint8_t field[kAuthAnswerSize];
  state.GetAnswer(field);
  const auto c = Challenge();
  EXPECT_TRUE(std::equal(c.begin(), c.end(), field));

  state.MakeResponse(kPassword);
  EXPECT_EQ(state.GetState(), kAuthAnswered);
  EXPECT_EQ(AnswerText(state), kAnswer);
  // Answered is not authenticated: the unit has not confirmed yet.
  EXPECT_FALSE(state.IsAuthenticated());
}

TEST(AuthStateTest, EmptyPasswordStillHasAFirstStage) {
  CAuthState state;
  state.OnResponse(ChallengeReply());
  state.MakeResponse("");
  EXPECT_EQ(AnswerText(state), "bffd69705d42c9774515c91ba5e1240b");
}

TEST(AuthStateTest, ChallengeRepliesThatOpenNoSession) {
  CCaptureScope logScope;
  test_log::Clear();
  CAuthState state;
  state.OnResponse(ChallengeReply(0, 0));  // no challenge flag
  EXPECT_EQ(state.GetState(), kAuthNone);
  EXPECT_TRUE(LoggedWarning("Wrong state - discarding."));

  const std::vector<uint8_t> whole = ChallengeReply();
  state.OnResponse(std::vector<uint8_t>(whole.begin(), whole.begin() + 57));
  EXPECT_EQ(state.GetState(), kAuthNone);  // too short: dropped

  for (uint16_t status : {10, 11, 12}) {
    SCOPED_TRACE(status);
    CAuthState s;
    s.OnResponse(ChallengeReply());
    s.MakeResponse(kPassword);
    s.OnStatusReply(0);
    ASSERT_TRUE(s.IsAuthenticated());
    test_log::Clear();
    s.OnResponse(ChallengeReply(status));
    EXPECT_EQ(s.GetState(), kAuthFailed);
    EXPECT_EQ(s.GetStatus(), status);
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_TRUE(LoggedWarning("Authentication request was not successful."));
  }
}

// Once a challenge was asked for, only the reply that echoes that request's handle is taken: a late
// reply to an earlier request, with or without a session, changes nothing.
TEST(AuthStateTest, OnlyTheReplyToTheLastChallengeRequestIsTaken) {
  CCaptureScope logScope;
  CAuthState state;
  const auto withHandle = [](std::vector<uint8_t> reply, uint32_t handle) {
    for (int i = 0; i < 4; ++i) reply[8 + i] = static_cast<uint8_t>(handle >> (8 * i));
    return reply;
  };
  state.OnChallengeRequest(41);
  state.OnChallengeRequest(42);
  for (const std::vector<uint8_t>& late : {withHandle(ChallengeReply(), 41), withHandle(ChallengeReply(11), 41)}) {
    test_log::Clear();
    state.OnResponse(late);
    EXPECT_EQ(state.GetState(), kAuthNone);
    EXPECT_FALSE(state.HasReplyTo(41));
    EXPECT_FALSE(state.HasReplyTo(42));
    EXPECT_TRUE(LoggedWarning("Challenge reply to an earlier request - discarding."));
  }
  state.OnResponse(withHandle(ChallengeReply(), 42));
  EXPECT_EQ(state.GetState(), kAuthChallenged);
  EXPECT_EQ(state.GetSession(), kSession);
  EXPECT_TRUE(state.HasReplyTo(42));
}

// The status query's reply decides; only status 0 confirms an answer.
TEST(AuthStateTest, StatusQueryReplies) {
  CCaptureScope logScope;
  struct Case {
    uint16_t status;
    uint16_t state;
    const char* logged;  // null: nothing
  } cases[] = {
      {0, kAuthAuthenticated, nullptr},
      {10, kAuthFailed, "Authentication failed: authentication rejected."},
      {11, kAuthFailed, "Authentication failed: no security session."},
      {12, kAuthFailed, "Authentication failed: security failure."},
      {8, kAuthFailed, "Authentication failed: status 8."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    CAuthState state;
    state.OnResponse(ChallengeReply());
    state.MakeResponse(kPassword);
    test_log::Clear();
    state.OnStatusReply(c.status);
    EXPECT_EQ(state.GetState(), c.state);
    EXPECT_EQ(state.IsAuthenticated(), c.status == 0);
    if (c.logged != nullptr) {
      EXPECT_TRUE(LoggedWarning(c.logged));
      // The document may already have marked status 12: no second line then.
      test_log::Clear();
      state.OnStatusReply(c.status);
    }
    EXPECT_TRUE(test_log::Lines().empty());
  }

  // Once confirmed, only the session statuses end it; 0 confirms nothing without an answer.
  CAuthState state;
  state.OnStatusReply(0);
  EXPECT_EQ(state.GetState(), kAuthNone);
  state.OnResponse(ChallengeReply());
  state.MakeResponse(kPassword);
  state.OnStatusReply(0);
  state.OnStatusReply(5);
  EXPECT_TRUE(state.IsAuthenticated());
  state.OnStatusReply(11);
  EXPECT_FALSE(state.IsAuthenticated());
}

// Plays the dialog's surroundings: the document's default password, the two requests (the status
// query built as the network manager builds it), the timer and the message box.
class FakeAuthHost : public IAuthExchangeHost {
 public:
  explicit FakeAuthHost(CAuthState& state) : m_state(state) {}

  bool GetDefaultPassword(std::string& out) override {
    if (defaultPassword.empty()) return false;
    out = defaultPassword;
    return true;
  }
  void SetDefaultPassword(const std::string& password) override { defaultPassword = password; }
  void SendAuthRequest() override { sent.push_back(BuildSendAuthRequest(kHandle)); }
  void SendStatusQuery() override {
    uint8_t answer[kAuthAnswerSize];
    m_state.GetAnswer(answer);
    sent.push_back(BuildSendSniffRequestMode4(
        control, kHandle, m_state.SessionCounter(), answer,
        [](const uint8_t* data, size_t length, uint8_t digest[16]) {
          MD5Context c;
          MD5Init(&c);
          MD5Update(&c, data, length);
          MD5Final(digest, &c);
        }));
  }
  void StartTimer(uint32_t ms) override {
    timerMs = ms;
    timerRunning = true;
  }
  void StopTimer() override { timerRunning = false; }
  void ShowMessage(const char* text) override { messages.push_back(text); }
  void OnViewChanged() override { ++viewChanges; }

  std::string defaultPassword;
  std::vector<std::vector<uint8_t>> sent;
  std::array<uint8_t, kControlMessageSize> control{};
  uint32_t timerMs = 0;
  bool timerRunning = false;
  std::vector<std::string> messages;
  int viewChanges = 0;

 private:
  CAuthState& m_state;
};

class AuthExchangeTest : public ::testing::Test {
 protected:
  CCaptureScope logScope;
  // The document applies a reply to the unit's state before the dialog sees it.
  void Deliver(const std::vector<uint8_t>& reply) {
    const uint16_t status = static_cast<uint16_t>(reply[6] | reply[7] << 8);
    if (status == 12) state.SetFailed(12);
    if (reply[5] == 9) state.OnResponse(reply);
    exchange.OnResponse(reply);
  }

  CAuthState state;
  FakeAuthHost host{state};
  CAuthExchange exchange{state, host};
};

TEST_F(AuthExchangeTest, WithoutDefaultPasswordTheUserIsAskedAtOnce) {
  exchange.StartAuthentication();
  EXPECT_EQ(exchange.GetStep(), kAuthStepConnecting);
  EXPECT_EQ(exchange.GetView().status, "Establishing secure connection...");
  EXPECT_FALSE(exchange.GetView().buttonEnabled);
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0], BuildSendAuthRequest(kHandle));  // carries no password
  EXPECT_TRUE(host.timerRunning);
  EXPECT_EQ(host.timerMs, 3000u);

  Deliver(ChallengeReply());
  EXPECT_EQ(exchange.GetStep(), kAuthStepEnter);
  EXPECT_EQ(exchange.GetView().status, "Please enter the password.");
  EXPECT_EQ(exchange.GetView().button, "Authenticate");
  EXPECT_TRUE(exchange.GetView().passwordEnabled);
  EXPECT_FALSE(host.timerRunning);

  // The typed password's answer goes out in the status query, byte for byte.
  EXPECT_FALSE(exchange.OnMainButton(kPassword));
  EXPECT_EQ(exchange.GetView().status, "Trying password...");
  ASSERT_EQ(host.sent.size(), 2u);
  const std::vector<uint8_t>& query = host.sent[1];
  ASSERT_EQ(query.size(), kControlMessageSize);
  EXPECT_EQ(query[5], 10);
  EXPECT_EQ(query[56], 4);
  EXPECT_EQ(query[20] | query[21] << 8 | query[22] << 16 | query[23] << 24, kSession + 1);
  // MD5 over the message while it held kAnswer at 24.
  EXPECT_EQ(std::string(query.begin() + 24, query.begin() + 56), "3c4626f69f9a3e53098db243f34b25ae");
  EXPECT_EQ(AnswerText(state), kAnswer);
  EXPECT_FALSE(state.IsAuthenticated());

  Deliver(StatusReply(0));
  EXPECT_TRUE(state.IsAuthenticated());
  EXPECT_EQ(exchange.GetStep(), kAuthStepDone);
  EXPECT_EQ(exchange.GetView().status, "Authentication succeeded.");
  EXPECT_TRUE(exchange.GetView().keepEnabled);

  // Keeping the typed password makes it the default for later dialogs.
  exchange.OnOk(true, kPassword);
  EXPECT_EQ(host.defaultPassword, kPassword);
  EXPECT_TRUE(exchange.OnMainButton(""));  // step 5: the button closes the dialog

  // Neither the password nor anything that stands for it was logged.
  for (const test_log::LoggedLine& line : test_log::Lines()) {
    EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(kAnswer), std::string::npos) << line.text;
  }
}

TEST_F(AuthExchangeTest, DefaultPasswordAccepted) {
  host.defaultPassword = kPassword;
  exchange.StartAuthentication();
  Deliver(ChallengeReply());
  EXPECT_EQ(exchange.GetStep(), kAuthStepDefault);
  EXPECT_EQ(exchange.GetView().status, "Trying default password...");
  EXPECT_EQ(AnswerText(state), kAnswer);
  EXPECT_TRUE(host.timerRunning);

  Deliver(StatusReply(0));
  EXPECT_EQ(exchange.GetStep(), kAuthStepDone);
  EXPECT_EQ(exchange.GetView().status, "Authentication succeeded with default password.");
  EXPECT_FALSE(exchange.GetView().keepEnabled);
  exchange.OnOk(true, "typed");
  EXPECT_EQ(host.defaultPassword, kPassword);
}

// A refused answer asks for a new challenge; the next step names why.
TEST_F(AuthExchangeTest, RefusedAnswersAskAgain) {
  struct Case {
    uint16_t status;
    const char* afterDefault;
    const char* afterTyped;
  } cases[] = {
      {12, "Please enter the password.", "The password failed.  Enter a new one."},
      {10, "Authentication rejected.  Enter the password.", "Authentication rejected.  Enter the password."},
      {11, "No security session.  Enter the password.", "No security session.  Enter the password."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    CAuthState s;
    FakeAuthHost h(s);
    h.defaultPassword = "factory";
    CAuthExchange x(s, h);
    auto deliver = [&](const std::vector<uint8_t>& reply) {
      if (c.status == 12 && reply[6] == 12) s.SetFailed(12);
      if (reply[5] == 9) s.OnResponse(reply);
      x.OnResponse(reply);
    };
    x.StartAuthentication();
    deliver(ChallengeReply());
    deliver(StatusReply(c.status));
    EXPECT_TRUE(x.DefaultFailed());
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_EQ(x.GetStep(), kAuthStepConnecting);  // a new challenge was asked for
    EXPECT_EQ(h.sent.size(), 3u);
    deliver(ChallengeReply());
    EXPECT_EQ(x.GetView().status, c.afterDefault);

    x.OnMainButton("wrong");
    deliver(StatusReply(c.status));
    EXPECT_TRUE(x.TypedFailed());
    deliver(ChallengeReply());
    EXPECT_EQ(x.GetStep(), kAuthStepEnter);
    EXPECT_EQ(x.GetView().status, c.afterTyped);
    EXPECT_FALSE(s.IsAuthenticated());
  }
}

TEST_F(AuthExchangeTest, OnlyTheStatusQueryConfirms) {
  exchange.StartAuthentication();
  Deliver(ChallengeReply());
  exchange.OnMainButton(kPassword);
  // A stray authentication reply without a challenge confirms nothing; the wait goes on.
  Deliver(ChallengeReply(0, 0));
  EXPECT_EQ(exchange.GetStep(), kAuthStepTrying);
  EXPECT_FALSE(state.IsAuthenticated());
  EXPECT_TRUE(host.timerRunning);
  Deliver(StatusReply(0));
  EXPECT_TRUE(state.IsAuthenticated());
}

TEST_F(AuthExchangeTest, AUnitThatRefusesASessionEndsTheExchange) {
  exchange.StartAuthentication();
  Deliver(ChallengeReply(11));
  EXPECT_EQ(exchange.GetStep(), kAuthStepStopped);
  EXPECT_EQ(exchange.GetView().status, "The device refused a secure connection: no security session.");
  EXPECT_FALSE(exchange.GetView().buttonEnabled);
  EXPECT_FALSE(host.timerRunning);
  EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(AuthExchangeTest, SilenceEndsTheExchange) {
  host.defaultPassword = kPassword;
  exchange.StartAuthentication();
  Deliver(ChallengeReply());
  const std::string shown = exchange.GetView().status;
  exchange.OnTimeout();
  EXPECT_EQ(host.messages, (std::vector<std::string>{"The device is not responding - authentication fails.\n"}));
  EXPECT_EQ(exchange.GetStep(), kAuthStepStopped);
  EXPECT_EQ(exchange.GetView().status, shown);
  EXPECT_FALSE(exchange.GetView().buttonEnabled);
  // Later replies change nothing.
  Deliver(StatusReply(0));
  EXPECT_EQ(exchange.GetStep(), kAuthStepStopped);
  EXPECT_FALSE(state.IsAuthenticated());
}

TEST(AuthExchangeTypes, RepliesTheDialogTakes) {
  for (uint8_t type = 0; type < 32; ++type) {
    EXPECT_EQ(CAuthExchange::IsForDataType(type), type == 9 || type == 10) << int(type);
  }
}

}  // namespace
