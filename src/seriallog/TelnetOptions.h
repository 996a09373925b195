// Telnet's commands taken out of a unit's console stream. A unit's telnet server may open with
// option negotiation (and send more of it at any time); those bytes are no console text, so they
// never reach a session, and each request gets the answer a plain console client gives: the server
// may echo and suppress go-ahead, every other option is refused. The state carries over from one
// received block to the next, so a command split between two blocks is still recognised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CTelnetStream {
 public:
  static constexpr uint8_t kIac = 255;
  static constexpr uint8_t kDont = 254;
  static constexpr uint8_t kDo = 253;
  static constexpr uint8_t kWont = 252;
  static constexpr uint8_t kWill = 251;
  static constexpr uint8_t kSb = 250;
  static constexpr uint8_t kSe = 240;
  static constexpr uint8_t kOptEcho = 1;
  static constexpr uint8_t kOptSuppressGoAhead = 3;
  // A subnegotiation is a few bytes; one that never ends is a broken stream, and the console text
  // after it is not swallowed for ever.
  static constexpr size_t kMaxSubBytes = 1024;

  // Appends the console text of the n bytes to `text` (an escaped 255 as one 255 byte) and the
  // answers the unit is owed to `answers`.
  void Feed(const char* data, size_t n, std::string& text, std::string& answers);
  // A new connection: nothing is pending and no option is on.
  void Reset();

 private:
  enum class EState { kText, kCommand, kOption, kSub, kSubCommand };
  void Answer(uint8_t verb, uint8_t option, std::string& answers);

  EState m_State = EState::kText;
  uint8_t m_Verb = 0;
  size_t m_SubBytes = 0;
  std::array<bool, 256> m_ServerOn{};  // options the server has said it does and we accepted
};
