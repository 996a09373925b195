#include "inspect/PingOptions.h"

#include <algorithm>

CPingOptions::CPingOptions() {
  AddUIntOption("ping.interval", 1000);
  AddUShortOption("ping.bufsize", 100);
  AddIntOption("ping.logstart", 1);
  AddIntOption("ping.logsend", 0);
  AddIntOption("ping.logresponse", 0);
  AddIntOption("ping.logmiss", 1);
  AddIntOption("ping.loglate", 1);
  AddIntOption("ping.logheard", 1);
  AddIntOption("ping.response", 1);
  AddIntOption("ping.makedef", 1);
}

void CPingOptions::SetInterval(unsigned ms) { GetEntry(kInterval)->SetValue(ms); }

void CPingOptions::SetBufSize(unsigned short bytes) { GetEntry(kBufSize)->SetValue(bytes); }

void CPingOptions::SetFlag(EIndex index, bool on) { GetEntry(index)->SetValue(on ? 1 : 0); }

unsigned CPingOptions::GetInterval() const {
  return std::clamp(GetEntry(kInterval)->GetUInt(), kMinInterval, kMaxInterval);
}
