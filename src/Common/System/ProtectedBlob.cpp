// Encoding and decoding of protected blobs; the key comes from the installed key provider.
#include "Common/System/ProtectedBlob.h"

#include <string.h>

#include <boost/crc.hpp>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/Rijndael.h"

KeyProviderFn KeyProvider;

namespace {

uint32_t Crc32(const uint8_t* data, size_t length) {
  boost::crc_32_type crc;
  crc.process_bytes(data, length);
  return crc.checksum();
}

void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsWholeBlocks(size_t length) {
  return length != 0 && length % kProtectedBlobCipherBlock == 0;
}

// Asks the provider for the key of the class and variant in `header` (defaults are written back there).
int FetchKey(uint8_t (&key)[kProtectedBlobKeySize], uint8_t (&header)[4]) {
  if (!KeyProvider) {
    LOG_PRINTF(kLogSysWarn, "No key provider for protected data.\n");
    return kBlobNoKey;
  }
  return KeyProvider(key, sizeof key, &header[2]);
}

}  // namespace

int EncodeProtectedBlob(uint8_t* output, const uint8_t* input, size_t length, uint32_t tagWord,
                        size_t headerSize) {
  if (headerSize < kProtectedBlobHeaderSize) {
    LOG_PRINTF(kLogSysWarn, "Protected data header of %u bytes is too short.\n",
               unsigned(headerSize));
    return kBlobBadLength;
  }
  uint8_t header[4];
  StoreLe32(header, tagWord);
  if (header[1] == kBlobModeDefault) header[1] = kBlobModeRijndael;
  if (header[1] == kBlobModeRijndael && !IsWholeBlocks(length)) {
    LOG_PRINTF(kLogSysWarn,
               "Protected data of %u bytes is not a whole number of cipher blocks.\n", unsigned(length));
    return kBlobBadLength;
  }

  uint8_t key[kProtectedBlobKeySize];
  const int keyResult = FetchKey(key, header);
  if (keyResult != kBlobOk) {
    explicit_bzero(key, sizeof key);
    return keyResult;
  }

  StoreLe32(output + 4, Crc32(input, length));
  std::memset(output + kProtectedBlobHeaderSize, 0, headerSize - kProtectedBlobHeaderSize + length);
  uint8_t* payload = output + headerSize;
  int result = kBlobOk;
  switch (header[1]) {
    case kBlobModePlain:
      std::memcpy(payload, input, length);
      break;
    case kBlobModeRijndael: {
      CRijndael cipher;
      cipher.MakeKey(key, nullptr, sizeof key, kProtectedBlobCipherBlock);
      cipher.Encrypt(input, payload, length, CRijndael::ECB);
      break;
    }
    default:
      LOG_PRINTF(kLogSysWarn, "Protected data mode %u is unknown.\n",
                 unsigned(header[1]));
      result = kBlobUnknownMode;
      break;
  }
  explicit_bzero(key, sizeof key);
  std::memcpy(output, header, sizeof header);
  return result;
}

int DecodeProtectedBlob(uint8_t* output, const uint8_t* blob, size_t payloadLength) {
  uint8_t header[4];
  std::memcpy(header, blob, sizeof header);
  uint8_t key[kProtectedBlobKeySize];
  const int keyResult = FetchKey(key, header);
  if (keyResult != kBlobOk) {
    explicit_bzero(key, sizeof key);
    std::memset(output, 0, payloadLength);
    return keyResult;
  }

  const uint8_t* payload = blob + kProtectedBlobHeaderSize;
  int result = kBlobOk;
  switch (header[1]) {
    case kBlobModePlain:
      std::memcpy(output, payload, payloadLength);
      break;
    case kBlobModeRijndael:
      if (!IsWholeBlocks(payloadLength)) {
        LOG_PRINTF(kLogSysWarn,
                   "Protected data of %u bytes is not a whole number of cipher blocks.\n",
                   unsigned(payloadLength));
        explicit_bzero(key, sizeof key);
        std::memset(output, 0, payloadLength);
        return kBlobBadLength;
      } else {
        CRijndael cipher;
        cipher.MakeKey(key, nullptr, sizeof key, kProtectedBlobCipherBlock);
        cipher.Decrypt(payload, output, payloadLength, CRijndael::ECB);
      }
      break;
    default:
      LOG_PRINTF(kLogSysWarn, "Protected data mode %u is unknown.\n",
                 unsigned(header[1]));
      std::memset(output, 0, payloadLength);
      result = kBlobUnknownMode;
      break;
  }
  explicit_bzero(key, sizeof key);

  if (Crc32(output, payloadLength) != LoadLe32(blob + 4)) result = kBlobCrcMismatch;
  if (result != kBlobOk) std::memset(output, 0, payloadLength);
  return result;
}

int DecodeProtectedBlob(std::vector<uint8_t>& output, std::span<const uint8_t> blob) {
  output.clear();
  if (blob.size() < kProtectedBlobHeaderSize) {
    LOG_PRINTF(kLogSysWarn, "Protected data of %u bytes has no room for its header.\n",
               unsigned(blob.size()));
    return kBlobBadLength;
  }
  output.resize(blob.size() - kProtectedBlobHeaderSize);
  uint8_t none = 0;  // a real address for an empty payload
  const int result = DecodeProtectedBlob(output.empty() ? &none : output.data(), blob.data(), output.size());
  if (result != kBlobOk) output.clear();
  return result;
}
