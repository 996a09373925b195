// A unit's sniffer control buffer: the 128-byte authenticated control message that both the
// request and the unit's reply live in, and the status of the last reply. Replies are stored
// where the document applies them and requests built by the tools, both on the model's thread:
// the buffer needs no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Requests.h"
#include "protocol/UnitMsgLayout.h"

class CAuthState;
class CMacAddr;

// Request modes (offset 56), echoed in the reply.
enum ESniffMode : uint8_t {
  kSniffClose = 0,   // the tool closes while the sniffer runs or is suspended
  kSniffStart = 1,
  kSniffStop = 2,
  kSniffResume = 3,
  kSniffStatus = 4,
};
// Sniffer states the unit reports (offset 57).
enum ESniffState : uint8_t { kSniffIdle = 0, kSniffRunning = 1, kSniffSuspended = 2 };

// What the buffer holds, copied out in one piece.
struct SniffView {
  uint8_t m_Mode = 0;
  uint8_t m_State = 0;
  uint16_t m_Options = 0;
  uint16_t m_ChannelCode = 0;
  uint16_t m_Capture = 0;
  std::array<uint8_t, 6> m_Target{};
  uint32_t m_Counter1 = 0;
  uint32_t m_Counter2 = 0;
  uint16_t m_Status = 0;  // of the last reply
  // The unit answered since the last request was built: until then the buffer holds that request
  // (its mode) over the state of the answer before it.
  bool m_Replied = false;
};

class SniffState {
 public:
  using Buffer = std::array<uint8_t, kControlMessageSize>;

  // A type-10 reply of the unit. Another length is dropped. A non-zero status is kept and logged
  // ("Sniff request was not successful."), the buffer stays; status 0 replaces the buffer.
  // False when the reply did not replace the buffer.
  bool OnReply(std::span<const uint8_t> reply);

  // The settings the next start request carries.
  void SetStartSettings(const CMacAddr& target, uint16_t channelCode, uint16_t capture);
  // Builds the authenticated request with `mode` in place, as the unit's authentication state
  // signs it (its counter goes up by one); returns the bytes to send.
  std::vector<uint8_t> BuildRequest(uint32_t handle, CAuthState& auth, uint8_t mode, const Md5DigestFn& md5);

  SniffView View() const;
  Buffer Bytes() const;
  uint16_t GetStatus() const;

 private:
  Buffer m_buffer{};
  uint16_t m_status = 0;
  bool m_replied = false;
};
