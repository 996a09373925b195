// The transfer pool: device management queues configuration, firmware and override transfers here;
// pool threads run them in queue order and post each outcome to the request's owner.
//
// For device management:
//   InitTransferPool(options.threads_max, options.threads_min);   // when its dialog initialises
//   request.m_Claim = ClaimUnitTransfer(mac, name, "Device Management", refusal);   // UnitClaims.h
//   QueueConfigTransfer(request, /*quiet=*/1);                     // or QueueFirmwareUpdate,
//   QueueOverrideTransfer(request);                                //    QueueOverrideTransfer
//   ... the owner gets CTransferStatusEvent lines and one CTransferResultEvent per item:
//       kTransferDoneEvent (0x409) or kTransferFailedEvent (0x40A), with the unit and ETransferKind.
//   CancelTransfers(dialog);                                       // TransferTask.h: the program's end
//   CloseTransferPool();                                           // when it is destroyed
// The queue calls give 1 when the item was queued, 0 when there is no pool or the request holds no
// claim on its unit (UnitClaims.h; nothing is posted then). The claim ends as the owner hears the
// item's result.
// Queue and close on the user-interface thread; the unit's address, name, MAC and hardware class
// are copied when an item is queued, and the pool threads read only that copy. Closing cancels
// nothing and never waits: what is still queued or running runs to its end on the pool's threads
// (each item holds its unit's claim until then), and the threads end by themselves. A cancelled item
// ends as failed (unless the unit had confirmed its upload before the cancel reached it: the work's
// result stands); the program's end cancels what is left and waits for the threads.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/UnitRef.h"
#include "operations/TransferRequest.h"

class CAccessPoint;

// A pool of worker threads that run jobs in the order they were submitted: `minimum` threads from
// the start, more up to `maximum` while every thread is busy. Close runs every job still queued and
// waits for them (never on the user-interface thread); Release lets them run and returns at once.
class CTransferPool {
 public:
  CTransferPool() = default;
  ~CTransferPool();
  CTransferPool(const CTransferPool&) = delete;
  CTransferPool& operator=(const CTransferPool&) = delete;

  // False for counts that make no pool (maximum < 1, minimum > maximum) or a pool already open.
  bool Open(int maximum, int minimum);
  // False when the pool is not open.
  bool Submit(std::function<void()> job);
  // Takes no more jobs, runs those queued and waits for every thread (of earlier releases too).
  void Close();
  // Takes no more jobs and returns at once: the threads run what is queued and then end; they are
  // joined by a later Open, Close or the destructor.
  void Release();
  bool IsOpen() const;
  size_t ThreadCount() const;
  // Threads of released pools that have not ended yet.
  size_t ReleasedThreadsRunning() const;

 private:
  // One opening's queue and threads' state; released threads keep theirs to the end.
  // Lock order: CTransferPool::m_Lock before Core::lock.
  struct Core {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    size_t idle = 0;
    size_t maximum = 0;
    size_t running = 0;  // threads inside Worker
    bool closing = false;
  };
  struct Released {
    std::shared_ptr<Core> core;
    std::vector<std::thread> threads;
  };
  static void Worker(std::shared_ptr<Core> core);
  void JoinEndedReleases(bool all);

  mutable std::mutex m_Lock;
  std::shared_ptr<Core> m_Core;  // null while closed
  std::vector<std::thread> m_Threads;
  std::vector<Released> m_Released;
};

// The thread counts of the device-management options when the profile has none.
constexpr int kTransferThreadsMaxDefault = 16;
constexpr int kTransferThreadsMinDefault = 4;

// The program's one transfer pool.
int InitTransferPool(int maximum, int minimum);
void CloseTransferPool();
int QueueConfigTransfer(const ConfigTransferRequest& request, int quiet);
int QueueFirmwareUpdate(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner, const UnitClaimPtr& claim);
int QueueFirmwareUpdate(const CUnitRef& unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner, const UnitClaimPtr& claim);
int QueueOverrideTransfer(const ConfigTransferRequest& request);
// Items queued and not yet taken by a pool thread.
size_t QueuedTransfers();
// Items queued or running (any owner).
size_t ActivePoolTransfers();
// Cancels every item and waits for the pool's threads: the program's end (before its main window
// goes; at the latest as the application object goes) and tests.
void ShutdownTransferPool();
