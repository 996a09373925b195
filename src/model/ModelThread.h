// The live model (unit records, host-interface records, their tables and the document's counters)
// has one owner: the thread that built the document, the user-interface thread. Every change and
// every read of a record happens there, so no record needs a lock. Other threads (the polling
// thread, the transfer pool, iperf3, the serial-log workers) get value copies of the facts they
// need and report back through the queue. The document checks its entry points against the owner.
#pragma once

#include "platform/Assert.h"

class CModelThread {
 public:
  // The calling thread becomes the owner (the document's constructor).
  static void Claim();
  // True on the owner, and before any document was built.
  static bool IsOwner();
};

#define WMX_ASSERT_MODEL_THREAD() WMX_ASSERT(CModelThread::IsOwner())
