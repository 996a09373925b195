// The ping session's settings: a store of ten "ping." entries, addressed by index, whose values
// the ping dialog takes from the application's store at every session and writes back when asked.
#pragma once

#include "Common/System/Options.h"

class CPingOptions : public COptions {
 public:
  enum EIndex {
    kInterval = 0,
    kBufSize,
    kLogStart,
    kLogSend,
    kLogResponse,
    kLogMiss,
    kLogLate,
    kLogHeard,
    kResponse,
    kMakeDef,
    kCount
  };
  static constexpr unsigned kMinInterval = 10;
  static constexpr unsigned kMaxInterval = 420000;

  CPingOptions();

  // The stored interval held to kMinInterval .. kMaxInterval: a stored 0 would ping without a
  // pause, a value past the timer's range would never ping.
  unsigned GetInterval() const;
  unsigned short GetBufSize() const { return GetEntry(kBufSize)->GetUShort(); }
  // The int switches (indexes 2 to 9).
  bool IsSet(EIndex index) const { return GetEntry(index)->GetInt() != 0; }
  void SetInterval(unsigned ms);
  void SetBufSize(unsigned short bytes);
  void SetFlag(EIndex index, bool on);
};
