// A unit's authentication state: the security session the unit handed out with its challenge, and
// the MD5 answer that proves the PC knows the unit's password. The password itself is never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum EAuthState : uint16_t {
  kAuthNone = 0,
  kAuthChallenged = 1,    // a challenge came
  kAuthAnswered = 2,      // an answer was made; the unit has not confirmed it yet
  kAuthAuthenticated = 3, // the unit accepted the answer
  kAuthFailed = 4,
};

// Authentication reply (type 9): the session number, the 32-byte challenge and the byte that says a
// challenge is there.
constexpr size_t kAuthReplySize = 58;
constexpr size_t kAuthSessionOffset = 20;
constexpr size_t kAuthChallengeOffset = 24;
constexpr size_t kAuthChallengeFlagOffset = 57;
constexpr uint8_t kAuthChallengeFlag = 1;
constexpr size_t kAuthAnswerSize = 32;  // a challenge, or an answer in lower-case hex digits
constexpr size_t kMd5HexSize = 32;

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits, high nibble first; no terminator.
void Md5Hex(char (&out)[kMd5HexSize], const uint8_t* bytes, size_t length);

// What a reply status says about authentication: "authentication rejected" (10), "no security
// session" (11), "security failure" (12); null for the others.
const char* AuthFailureText(uint16_t status);

class CAuthState {
 public:
  // A challenge request goes out carrying `handle` (one of the unit's request handles): from now
  // on only the reply that echoes it is taken. A reply to an earlier request (a closed dialog's,
  // say) describes a session the unit has replaced since, and is logged and dropped.
  void OnChallengeRequest(uint32_t handle);
  // Whether the reply to the challenge request that carried `handle` has been taken.
  bool HasReplyTo(uint32_t handle) const { return handle != 0 && m_repliedHandle == handle; }
  // A challenge reply (type 9) of the unit. A nonzero status means no session: the state fails
  // with it. Status 0 with the challenge flag: state 1 with the session and the challenge. Anything
  // else is logged and dropped, as is a reply shorter than 58 bytes and, once a request was made,
  // one that answers another request than the last.
  void OnResponse(std::span<const uint8_t> reply);
  // The status of the unit's answer to an authenticated request (type 10). Only status 0 confirms
  // an answer; 10, 11 and 12 end any session, and any other status fails an unconfirmed answer.
  void OnStatusReply(uint16_t status);
  // A reply of any type came back with `status` (12): the session is gone.
  void SetFailed(uint16_t status);
  void SetAuthenticated();
  // The answer to the challenge: MD5 hex of the password's MD5 hex followed by the challenge. The
  // answer replaces the challenge; state 2. The password is not kept.
  void MakeResponse(const std::string& password);
  // True only once the unit has confirmed the answer.
  bool IsAuthenticated() const { return m_state == kAuthAuthenticated; }
  // The 32 bytes of the challenge-or-answer field.
  void GetAnswer(uint8_t (&out)[kAuthAnswerSize]) const;
  const uint8_t (&Answer() const)[kAuthAnswerSize] { return m_answer; }

  uint16_t GetStatus() const { return m_status; }
  uint16_t GetState() const { return m_state; }
  // The session number; every authenticated request raises it by one.
  uint32_t GetSession() const { return m_session; }
  uint32_t& SessionCounter() { return m_session; }

 private:
  uint16_t m_status = 0;
  uint16_t m_state = kAuthNone;
  uint32_t m_session = 0;
  uint8_t m_answer[kAuthAnswerSize] = {};
  uint32_t m_requestHandle = 0;  // the handle of the last challenge request; 0 before the first
  uint32_t m_repliedHandle = 0;  // the request that the last reply taken answered
};
