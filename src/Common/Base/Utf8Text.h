// UTF-8 for texts that leave the program in a file whose readers require it: checking a text and
// mending one whose bytes are not all UTF-8 (a unit's name as it came off the wire).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends the code point as UTF-8 (one to four bytes).
void AppendUtf8(std::string& out, uint32_t code);
// The length of the well-formed UTF-8 sequence at `pos` (no overlong form, no surrogate, nothing
// past U+10FFFF), or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view text, size_t pos);
bool IsValidUtf8(std::string_view text);
// The text with each byte that is not part of well-formed UTF-8 written as the character of that
// byte (its Latin-1 meaning, U+0080 to U+00FF); well-formed UTF-8 stays as it is.
std::string WithInvalidBytesAsLatin1(std::string_view text);
