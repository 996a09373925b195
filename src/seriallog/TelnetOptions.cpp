// Telnet commands out of the console stream, requests answered.
#include "seriallog/TelnetOptions.h"

void CTelnetStream::Reset() {
  m_State = EState::kText;
  m_Verb = 0;
  m_SubBytes = 0;
  m_ServerOn.fill(false);
}

void CTelnetStream::Answer(uint8_t verb, uint8_t option, std::string& answers) {
  const auto reply = [&answers, option](uint8_t answer) {
    answers.push_back(static_cast<char>(kIac));
    answers.push_back(static_cast<char>(answer));
    answers.push_back(static_cast<char>(option));
  };
  switch (verb) {
    case kWill:
      // The server may echo and stop sending go-aheads, as every console client lets it; a request
      // for what is on already is not answered again, so no two parties ever answer each other for
      // ever.
      if (option == kOptEcho || option == kOptSuppressGoAhead) {
        if (!m_ServerOn[option]) {
          m_ServerOn[option] = true;
          reply(kDo);
        }
      } else {
        reply(kDont);
      }
      break;
    case kWont:
      if (m_ServerOn[option]) {
        m_ServerOn[option] = false;
        reply(kDont);
      }
      break;
    case kDo:
      reply(kWont);  // this side takes on no option: it only reads the console
      break;
    default:  // DONT: every option of this side is off already
      break;
  }
}

void CTelnetStream::Feed(const char* data, size_t n, std::string& text, std::string& answers) {
  for (size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<uint8_t>(data[i]);
    switch (m_State) {
      case EState::kText:
        if (byte == kIac) {
          m_State = EState::kCommand;
        } else {
          text.push_back(data[i]);
        }
        break;
      case EState::kCommand:
        if (byte == kIac) {
          text.push_back(data[i]);  // an escaped 255 is text
          m_State = EState::kText;
        } else if (byte >= kWill && byte <= kDont) {
          m_Verb = byte;
          m_State = EState::kOption;
        } else if (byte == kSb) {
          m_State = EState::kSub;
          m_SubBytes = 0;
        } else {
          m_State = EState::kText;  // a two-byte command (NOP, go-ahead, break ...): nothing to keep
        }
        break;
      case EState::kOption:
        Answer(m_Verb, byte, answers);
        m_State = EState::kText;
        break;
      case EState::kSub:
        if (byte == kIac) {
          m_State = EState::kSubCommand;
        } else if (++m_SubBytes > kMaxSubBytes) {
          m_State = EState::kText;
        }
        break;
      case EState::kSubCommand:
        // IAC SE ends the subnegotiation; an escaped 255 inside it belongs to it.
        m_State = byte == kSe ? EState::kText : EState::kSub;
        break;
    }
  }
}
