// The challenge-response of a unit's security session.
#include "model/AuthState.h"

#include <cstring>
#include <string.h>  // explicit_bzero

#include "Common/Logging/Logging.h"
#include "Common/System/Md5.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"

void Md5Hex(char (&out)[kMd5HexSize], const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, bytes, length);
  uint8_t digest[kMd5DigestSize];
  MD5Final(digest, &context);
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  explicit_bzero(digest, sizeof digest);
}

const char* AuthFailureText(uint16_t status) {
  switch (status) {
    case kStatusAuthRejected: return "authentication rejected";
    case kStatusNoSecuritySession: return "no security session";
    case kStatusSecurityFailure: return "security failure";
    default: return nullptr;
  }
}

void CAuthState::OnChallengeRequest(uint32_t handle) { m_requestHandle = handle; }

void CAuthState::OnResponse(std::span<const uint8_t> reply) {
  if (reply.size() < kAuthReplySize) return;
  const uint8_t* p = reply.data();
  const uint32_t handle = wire::Get32(p, offsetof(DeviceMsgHeader, handle));
  if (m_requestHandle != 0 && handle != m_requestHandle) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Challenge reply to an earlier request - discarding.\n");
    return;
  }
  const uint16_t status = wire::Get16(p, offsetof(DeviceMsgHeader, status));
  m_status = status;
  if (status != kStatusSuccess) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Authentication request was not successful.\n");
    // No session was opened, so whatever was confirmed before no longer holds.
    m_state = kAuthFailed;
    m_repliedHandle = handle;
    return;
  }
  if (p[kAuthChallengeFlagOffset] != kAuthChallengeFlag) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Wrong state - discarding.\n");
    return;
  }
  m_repliedHandle = handle;
  m_state = kAuthChallenged;
  m_session = wire::Get32(p, kAuthSessionOffset);
  std::memcpy(m_answer, p + kAuthChallengeOffset, kAuthAnswerSize);
}

void CAuthState::OnStatusReply(uint16_t status) {
  const char* failure = AuthFailureText(status);
  if (status == kStatusSuccess) {
    if (m_state == kAuthAnswered) SetAuthenticated();
    return;
  }
  if (failure == nullptr && m_state != kAuthAnswered) return;  // not about the session
  if (m_state == kAuthFailed && m_status == status) return;   // already known
  SetFailed(status);
  if (failure != nullptr) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Authentication failed: %s.\n", failure);
  } else {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Authentication failed: status %u.\n",
               static_cast<unsigned>(status));
  }
}

void CAuthState::SetFailed(uint16_t status) {
  m_status = status;
  m_state = kAuthFailed;
}

void CAuthState::SetAuthenticated() {
  m_status = kStatusSuccess;
  m_state = kAuthAuthenticated;
}

void CAuthState::MakeResponse(const std::string& password) {
  // The first stage stands for the password with any challenge, so it is wiped after use.
  uint8_t stage[kMd5HexSize + kAuthAnswerSize];
  char passwordHex[kMd5HexSize];
  Md5Hex(passwordHex, reinterpret_cast<const uint8_t*>(password.data()), password.size());
  std::memcpy(stage, passwordHex, kMd5HexSize);
  std::memcpy(stage + kMd5HexSize, m_answer, kAuthAnswerSize);
  char answer[kMd5HexSize];
  Md5Hex(answer, stage, sizeof stage);
  std::memcpy(m_answer, answer, kAuthAnswerSize);
  explicit_bzero(passwordHex, sizeof passwordHex);
  explicit_bzero(stage, sizeof stage);
  m_state = kAuthAnswered;
}

void CAuthState::GetAnswer(uint8_t (&out)[kAuthAnswerSize]) const {
  std::memcpy(out, m_answer, kAuthAnswerSize);
}
