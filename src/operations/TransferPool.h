// The transfer pool: device management queues configuration, firmware and override transfers here;
// pool threads run them in queue order and post each outcome to the request's owner.
//
// For device management:
//   InitTransferPool(options.threads_max, options.threads_min);   // when its dialog initialises
//   QueueConfigTransfer(request, /*quiet=*/1);                     // or QueueFirmwareUpdate,
//   QueueOverrideTransfer(request);                                //    QueueOverrideTransfer
//   ... the owner gets CTransferStatusEvent lines and one CTransferResultEvent per item:
//       kTransferDoneEvent (0x409) or kTransferFailedEvent (0x40A), with the unit and ETransferKind.
//   CloseTransferPool();                                           // when it is destroyed: waits
// The queue calls give 1 when the item was queued, 0 when there is no pool (nothing is posted then).
// Queue and close on the user-interface thread; the unit's address, name, MAC and hardware class
// are read when an item is queued.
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

#include "operations/TransferRequest.h"

class CAccessPoint;

// A pool of worker threads that run jobs in the order they were submitted: `minimum` threads from
// the start, more up to `maximum` while every thread is busy. Closing runs every job still queued
// and waits for them.
class CTransferPool {
 public:
  CTransferPool() = default;
  ~CTransferPool() { Close(); }
  CTransferPool(const CTransferPool&) = delete;
  CTransferPool& operator=(const CTransferPool&) = delete;

  // False for counts that make no pool (maximum < 1, minimum > maximum) or a pool already open.
  bool Open(int maximum, int minimum);
  // False when the pool is not open.
  bool Submit(std::function<void()> job);
  void Close();
  bool IsOpen() const;
  size_t ThreadCount() const;

 private:
  void Worker();

  mutable std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<std::function<void()>> m_Jobs;
  std::vector<std::thread> m_Threads;
  size_t m_Idle = 0;
  size_t m_Maximum = 0;
  bool m_Open = false;
  bool m_Closing = false;
};

// The thread counts of the device-management options when the profile has none.
constexpr int kTransferThreadsMaxDefault = 16;
constexpr int kTransferThreadsMinDefault = 4;

// The program's one transfer pool.
int InitTransferPool(int maximum, int minimum);
void CloseTransferPool();
int QueueConfigTransfer(const ConfigTransferRequest& request, int quiet);
int QueueFirmwareUpdate(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner);
int QueueOverrideTransfer(const ConfigTransferRequest& request);
// Items queued and not yet taken by a pool thread.
size_t QueuedTransfers();
