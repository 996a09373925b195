// The appender over a standard C stream.
#include "Common/Logging/LogStream.h"

void CLogStream::WriteText(const char* text) { std::fputs(text, m_Stream); }

void CLogStream::WriteBuffer(const std::vector<uint8_t>& bytes) {
  std::fprintf(m_Stream, "Buffer of size %u.\n", static_cast<unsigned>(bytes.size()));
}
