// Fuzz target for the configuration file's NVM-header reader, as a configuration file chosen by the
// user reaches the program: any bytes decode without fault, the input is left as it was, and mode
// and platform are only ever values the radios use or 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/NvmHeader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> before(data, data + size);
  NvmHeaderInfo info;
  const bool decoded = DecodeNvmHeader(data, size, info);
  Check(decoded == (size >= kNvmHeaderSize));
  Check(size == 0 || std::memcmp(before.data(), data, size) == 0);
  if (!decoded) return 0;
  Check(info.check == kNvmOk || info.check == kNvmBadMagic || info.check == kNvmBadVersion || info.check == kNvmBadCrc);
  Check(info.mode == 0 || info.mode == 1 || info.mode == 6 || info.mode == 7);
  Check(info.platform == 0 || info.platform == 8 || info.platform == 11);
  // The same bytes checked in place give the same verdict.
  std::vector<uint8_t> header(data, data + kNvmHeaderSize);
  Check(CheckNvmHeader(header.data(), kNvmExpectedVersion) == info.check);
  return 0;
}
