// Fuzz target: a unit's FTP replies to a store as the transfer engine judges them. The first byte
// gives what else the upload knew (bits 0-1: no error, the server's extended error, a time-out or
// an aborted connection; bit 2: the store went out; bit 3: logged in); the rest is the reply lines
// from the store on, as the session keeps them. The final code, the text about the replies, the
// engine's outcome and the tools' result text must agree: success only for a store the unit
// confirmed, never for a reply text holding "426", and a failure always says what it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "operations/TransferEngine.h"
#include "platform/InetSession.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

constexpr int kErrors[] = {0, platform::kInetErrorExtended, platform::kInetErrorTimeout,
                           platform::kInetErrorConnectionAborted};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string replies(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The final code is the last line's that starts with three digits (after blanks).
  const uint32_t code = platform::FtpFinalCodeOf(replies);
  Check(code <= 999);
  if (code != 0) {
    const std::string digits = std::to_string(code + 1000).substr(1);
    Check(replies.find(digits) != std::string::npos);
  }
  const std::string about = platform::FtpResultTextOf(replies);
  Check(!about.empty());
  platform::CInetSession::SetLastResponseInfo(replies);
  Check(platform::CInetSession::GetFtpResultText() == about);
  Check(platform::CInetSession::GetLastResponseInfo() == replies);

  platform::CFtpPutResult put;
  put.m_Error = kErrors[data[0] & 3];
  put.m_StoreSent = (data[0] & 4) != 0;
  put.m_Connected = (data[0] & 8) != 0;
  put.m_ErrorText = put.m_Error != 0 ? "Operation timed out" : "";
  put.m_Replies = put.m_StoreSent ? replies : std::string();
  put.m_FinalCode = platform::FtpFinalCodeOf(put.m_Replies);

  std::string text;
  const int uploaded = FtpPutOutcome(put, text);
  Check(uploaded == (put.IsStored() ? 1 : 0));
  Check(!text.empty() && text.size() <= 1023);
  if (uploaded == 0 && put.m_StoreSent && !replies.empty()) Check(about.compare(0, text.size(), text) == 0);

  std::string shown;
  const int ok = ClassifyUpload(uploaded, text, shown);
  if (ok == 1) {
    // Only a confirmed store succeeds, and a confirmation never holds the unit's 426.
    Check(put.IsStored());
    Check(put.m_FinalCode == 226 || put.m_FinalCode == 250);
    Check(shown == text && shown.find("426") == std::string::npos);
  } else {
    Check(ok == 0);
    const bool device = text.find("426") != std::string::npos;
    Check(StartsWith(shown, device ? "Device returned Error : " : "FTP returned Error : "));
    Check(shown.size() > std::strlen("FTP returned Error : "));
  }
  return 0;
}
