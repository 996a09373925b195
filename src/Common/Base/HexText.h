// Conversions between bytes and hexadecimal text, used for byte values in option and document files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Two upper-case digits per byte, no separator; "(size is zero)" for no bytes.
std::string BytesToHex(const uint8_t* bytes, size_t length);
// The same text into `out` (at most size - 1 characters and a terminating zero); a buffer of
// twice the length plus one holds the digits of any non-empty input.
void BytesToHexBuf(char* out, size_t size, const uint8_t* bytes, size_t length);
// Digits of either case to bytes; an odd count makes the first digit a byte of its own. Writes at
// most outSize bytes and returns how many. A character that is no digit counts as 0.
size_t HexToBytes(const char* text, uint8_t* out, size_t outSize);
// True when every character is a hexadecimal digit (so true for an empty text).
bool IsHexString(const char* text);
