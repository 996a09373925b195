// RC4, the stream cipher of the override image's body: the same call enciphers and deciphers.
#pragma once

#include <cstdint>

void Rc4Crypt(uint8_t* data, uint16_t length, const uint8_t* key, uint16_t keyLength);
