// The paced subnet sweep on a thread of its own.
#include "network/SubnetSweep.h"

#include <QMetaObject>

#include <cerrno>
#include <chrono>

#include "Common/Base/HandOff.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/Subnet.h"

CSubnetSweep::~CSubnetSweep() { Cancel(); }

void CSubnetSweep::Cancel() {
  m_cancel.store(true);
  if (m_thread.joinable()) m_thread.join();
  m_running.store(false);
}

bool CSubnetSweep::Start(std::vector<Target> targets, SendFn send, StepFn afterEach, StepFn atEnd) {
  if (m_running.exchange(true)) return false;
  // The thread of the sweep before has posted its last step, which ran here: it has ended.
  if (m_thread.joinable()) m_thread.join();
  m_cancel.store(false);
  m_thread = std::thread(&CSubnetSweep::Run, this, std::move(targets), std::move(send), std::move(afterEach),
                         std::move(atEnd));
  return true;
}

void CSubnetSweep::Run(std::vector<Target> targets, SendFn send, StepFn afterEach, StepFn atEnd) {
  for (const Target& target : targets) {
    if (m_cancel.load()) break;
    SweepOne(target, send, &m_cancel);
    if (afterEach) {
      QMetaObject::invokeMethod(&m_context, HandOff([this, afterEach] { if (m_running.load()) afterEach(); }),
                                Qt::QueuedConnection);
    }
  }
  QMetaObject::invokeMethod(&m_context, HandOff([this, atEnd] { Finish(atEnd); }), Qt::QueuedConnection);
}

void CSubnetSweep::Finish(const StepFn& atEnd) {
  if (!m_running.load()) return;  // cancelled
  if (m_thread.joinable()) m_thread.join();
  if (atEnd) atEnd();
  m_running.store(false);
}

uint32_t CSubnetSweep::SweepOne(const Target& target, const SendFn& send, const std::atomic<bool>* cancel,
                                int pauseMs) {
  const CSubnet subnet(target.address, target.mask);
  const int hostBits = subnet.GetHostBits();
  if (hostBits < 2 || hostBits >= 32) return 0;
  uint32_t sent = 0;
  bool failureLogged = false;
  int inBurst = 0;
  for (uint32_t n = (1u << hostBits) - 2; n >= 1; --n) {
    if (cancel != nullptr && cancel->load()) break;
    int error = 0;
    if (send(target.adapterIndex, subnet.GetHost(n), error)) {
      ++sent;
    } else if (error == ENOTSOCK || error == EBADF) {
      // The adapter lost its sockets (gone, or its address changed): its subnet is no longer ours.
      LOG_PRINTF(kLogNetError, "Attempting to send a null packet on a closed interface.\n");
      break;
    } else if (!failureLogged) {
      // Once per adapter: a full neighbour table fails thousands of sends in a row.
      failureLogged = true;
      LOG_PRINTF(kLogNetError, "Unable to send null packet.\n");
    }
    if (++inBurst == kSweepBurst) {
      inBurst = 0;
      if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
  }
  return sent;
}
