// Fuzz target: the RTF reader on any text, as a report saved by this program or edited elsewhere comes
// back. The runs it gives are written again and that text must read back, with the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Text(const std::vector<SRtfRun>& runs) {
  std::string text;
  for (const SRtfRun& run : runs) text += run.m_Text;
  return text;
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string rtf(reinterpret_cast<const char*>(data), size);
  std::vector<SRtfRun> runs;
  ReadRtf(rtf, runs);
  size_t total = 0;
  for (const SRtfRun& run : runs) {
    Check(!run.m_Text.empty());
    total += run.m_Text.size();
  }
  // Each character of the text gives at most a few bytes of run text (a paragraph mark, a code point).
  Check(total <= 4 * size + 4);

  std::vector<SRtfRun> back;
  Check(ReadRtf(WriteRtf(runs), back));
  // Plain ASCII texts come back as they were read (other bytes may be re-encoded).
  const std::string text = Text(runs);
  if (IsAscii(text)) Check(Text(back) == text);
  return 0;
}
