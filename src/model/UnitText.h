// Byte-string helpers for the MACs and versions the unit model shares, with their texts: MACs as
// upper-case pairs joined by ":", versions as lower-case pairs joined by ".".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string FormatMac(const uint8_t* mac);       // 00:1B:... (six bytes)
std::string FormatHex6Dotted(const uint8_t* b);  // software version: 05.1b.00.00.00.00
std::string FormatHex4Dotted(const uint8_t* b);  // server version
std::string FormatHex2Dotted(const uint8_t* b);  // bootver

// Clear the bytes, then read the first fields of the text (split at ':', '.' and ','), each as up
// to two hexadecimal digits; missing or unreadable fields leave their byte 0.
void ParseHex6(const std::string& text, uint8_t* out);
void ParseHex4(const std::string& text, uint8_t* out);
void ParseHex2(const std::string& text, uint8_t* out);
// The same, leaving the bytes of missing or unreadable fields as they were.
void ParseHex6NoClear(const std::string& text, uint8_t* out);
void ParseHex4NoClear(const std::string& text, uint8_t* out);
void ParseHex2NoClear(const std::string& text, uint8_t* out);
// Whether those reads take the whole text: exactly `count` fields, each of one or two hexadecimal
// digits, and nothing else. A text they read only in part (a field of three
// digits, a stray character, too few fields) still gives bytes, which the caller may want to name.
bool IsWholeHexFields(const std::string& text, size_t count);

bool IsZeroMac(const uint8_t* mac);
bool IsZeroIp(const uint8_t* ip);
bool IsZeroBytes2(const uint8_t* b);
void ClearMac(uint8_t* mac);
void ClearBytes2(uint8_t* b);
void ClearBytes8(uint8_t* b);
void CopyIpAddress(uint8_t* dest, const uint8_t* source);
void CopyBytes2(uint8_t* dest, const uint8_t* source);
bool IsMacEqual(const uint8_t* a, const uint8_t* b);
bool MacDiffers(const uint8_t* a, const uint8_t* b);
// True when the first differing byte of `a` is the smaller (unsigned).
bool IsMacLess(const uint8_t* a, const uint8_t* b);
