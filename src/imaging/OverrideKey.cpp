// Reading the override cipher's constant: the one place it comes from.
#include "imaging/OverrideKey.h"

#include "platform/Registry.h"

uint32_t ReadOverrideKey() {
  platform::CRegistryKey key;
  uint32_t value = 0;
  if (key.Open(platform::ERegHive::kLocalMachine, kOverrideKeyPath, platform::ERegAccess::kRead) &&
      key.ReadDword(kOverrideKeyValue, value)) {
    return value;
  }
  return kLabOverrideKey;
}
