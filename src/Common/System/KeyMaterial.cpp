// Key material for protected blobs, built at each request and kept nowhere.
#include "Common/System/KeyMaterial.h"

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/Md5.h"

namespace {

// Key byte i of the filler is i * kFillerMultiplier + kFillerOffset (mod 256). Both constants are part of
// the stored format: blobs made with other values do not decode.
constexpr uint8_t kFillerMultiplier = 0x9D;
constexpr uint8_t kFillerOffset = 0x3B;

constexpr size_t kMaxPasswdBuffer = 1 << 20;  // ample for any password-database entry

constexpr uint8_t kDefaultVariant = 3;

// Copies `source` over the key from `offset`, clipped to the key's size.
void Place(uint8_t* key, size_t keySize, size_t offset, const uint8_t* source, size_t length) {
  if (offset >= keySize) return;
  std::memcpy(key + offset, source, std::min(length, keySize - offset));
}

}  // namespace

bool GetAccountIdentifier(std::string& identifier) {
  const uid_t uid = geteuid();
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = hint > 0 ? size_t(hint) : 1024;
  std::vector<char> buffer;
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  for (;;) {
    buffer.resize(size);
    error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error != ERANGE || size >= kMaxPasswdBuffer) break;
    size *= 2;
  }
  if (found == nullptr) {
    if (error == 0) error = ENOENT;  // no entry for this user id
    LOG_PRINTF(kLogSysError, "LookupAccountName failed with %x.\n", unsigned(error));
    return false;
  }
  identifier = "S-LINUX-" + std::to_string(uid) + "-" + entry.pw_name;
  return true;
}

bool MakeAccountDigest(uint8_t digest[16]) {
  std::string identifier;
  if (!GetAccountIdentifier(identifier)) return false;
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, identifier.data(), identifier.size());
  MD5Final(digest, &context);
  return true;
}

int MakeKeyMaterial(const InstallId& installId, uint8_t* key, size_t keySize, uint8_t* classAndVariant) {
  for (size_t i = 0; i < keySize; ++i) key[i] = uint8_t(i * kFillerMultiplier + kFillerOffset);

  uint8_t keyClass = classAndVariant ? classAndVariant[0] : 0;
  uint8_t variant = classAndVariant ? classAndVariant[1] : 0;
  if (keyClass == kBlobKeyClassDefault) keyClass = kBlobKeyClassDerived;
  if (variant == 0) variant = kDefaultVariant;
  if (classAndVariant) {
    classAndVariant[0] = keyClass;
    classAndVariant[1] = variant;
  }

  if (keyClass == kBlobKeyClassFiller) return kBlobOk;
  if (keyClass != kBlobKeyClassDerived) return kBlobUnknownMode;

  uint8_t digest[kMd5DigestSize];
  int result = kBlobOk;
  switch (variant) {
    case 1:
      if (MakeAccountDigest(digest)) {
        Place(key, keySize, 7, digest, sizeof digest);
      } else {
        result = kBlobNoKey;
      }
      break;
    case 2:
      Place(key, keySize, 5, installId.data(), installId.size());
      break;
    case 3:
      if (MakeAccountDigest(digest)) {
        Place(key, keySize, 0, installId.data(), installId.size());
        Place(key, keySize, 16, digest, sizeof digest);
      } else {
        result = kBlobNoKey;
      }
      break;
    default:
      break;  // the filler alone
  }
  explicit_bzero(digest, sizeof digest);
  return result;
}

KeyProviderFn MakeKeyMaterialProvider(const InstallId& installId) {
  return [installId](uint8_t* key, size_t keySize, uint8_t* classAndVariant) {
    return MakeKeyMaterial(installId, key, keySize, classAndVariant);
  };
}
