// printf into a string, for the serial logging texts (a text is cut at 1023 characters).
#pragma once

#include <string>

namespace serial_text {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace serial_text
