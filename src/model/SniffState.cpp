// The sniffer control buffer of a unit.
#include "model/SniffState.h"

#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/System/MacAddr.h"
#include "model/AuthState.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"

bool SniffState::OnReply(std::span<const uint8_t> reply) {
  if (reply.size() != kControlMessageSize) return false;
  const uint16_t status = wire::Get16(reply.data(), offsetof(DeviceMsgHeader, status));
  m_status = status;
  m_replied = true;
  if (status != 0) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Sniff request was not successful.\n");
    return false;
  }
  std::memcpy(m_buffer.data(), reply.data(), kControlMessageSize);
  return true;
}

void SniffState::SetStartSettings(const CMacAddr& target, uint16_t channelCode, uint16_t capture) {
  std::memcpy(m_buffer.data() + kSniffTargetOffset, target.Bytes(), CMacAddr::kSize);
  wire::Put16(m_buffer.data(), kSniffChannelCodeOffset, channelCode);
  wire::Put16(m_buffer.data(), kSniffCaptureOffset, capture);
}

std::vector<uint8_t> SniffState::BuildRequest(uint32_t handle, CAuthState& auth, uint8_t mode,
                                              const Md5DigestFn& md5) {
  m_replied = false;
  return BuildSendSniffRequest(m_buffer, handle, auth.SessionCounter(), auth.Answer(), mode, md5);
}

SniffView SniffState::View() const {
  const uint8_t* p = m_buffer.data();
  SniffView view;
  view.m_Mode = p[kControlSubtypeOffset];
  view.m_State = p[kSniffStateOffset];
  view.m_Options = wire::Get16(p, kSniffOptionsOffset);
  view.m_ChannelCode = wire::Get16(p, kSniffChannelCodeOffset);
  view.m_Capture = wire::Get16(p, kSniffCaptureOffset);
  std::memcpy(view.m_Target.data(), p + kSniffTargetOffset, view.m_Target.size());
  view.m_Counter1 = wire::Get32(p, kSniffCounter1Offset);
  view.m_Counter2 = wire::Get32(p, kSniffCounter2Offset);
  view.m_Status = m_status;
  view.m_Replied = m_replied;
  return view;
}

SniffState::Buffer SniffState::Bytes() const {
  return m_buffer;
}

uint16_t SniffState::GetStatus() const {
  return m_status;
}
