// RC4: key schedule over 256 bytes, key bytes taken in turn, then the byte stream XOR-ed over the data.
#include "imaging/Rc4.h"

#include <utility>

void Rc4Crypt(uint8_t* data, uint16_t length, const uint8_t* key, uint16_t keyLength) {
  if (keyLength == 0) return;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[i % keyLength]);
    std::swap(s[i], s[j]);
  }
  uint8_t i = 0;
  j = 0;
  for (uint16_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    data[n] ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
}
