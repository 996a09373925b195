// Fuzz target for the image-header reader and the override cipher, as a firmware file chosen by the
// user or an image read back reaches the program: any bytes decode without fault, the header CRC
// verdict agrees with the CRC itself, and deciphering an override body under its header's key gives
// the body that was enciphered.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/Rc4.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageHeaderInfo info;
  const bool decoded = DecodeImageHeader(data, size, info);
  Check(decoded == (size >= kImageHeaderSize));
  if (!decoded) return 0;
  Check(info.headerCrcOk == (Crc32(data, kImageHeaderCrcSpan) == GetLe32(data + kImgHeaderCrc)));
  Check(info.fileName.size() <= kImgFileNameSize);
  Check(info.type < 16 && info.platform < 16);

  // The bytes after the header as an override body (at most its 512 bytes), enciphered and back.
  const size_t bodySize = std::min(size - kImageHeaderSize, kOverrideBodyMax);
  std::vector<uint8_t> body(data + kImageHeaderSize, data + kImageHeaderSize + bodySize);
  const auto key = OverrideCipherKey(data, info.imageCrc);
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  Check(body.empty() || std::memcmp(body.data(), data + kImageHeaderSize, body.size()) == 0);
  return 0;
}
