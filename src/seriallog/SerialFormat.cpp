#include "seriallog/SerialFormat.h"

#include <cstdarg>
#include <cstdio>

namespace serial_text {

std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

}  // namespace serial_text
