// The transfer pool: queue order, growth up to the maximum, closing waits for every job, and the
// process-wide queue's results (closing it cancels nothing).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>
#include <memory>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "operations/TransferTestSupport.h"
#include "operations/UnitClaims.h"

using transfertest::COwner;
using transfertest::CRecordingHost;
using transfertest::RunUntil;

namespace {

// The unit held for a test's transfer, as a tool holds it.
UnitClaimPtr Claim(const CAccessPoint& unit) {
  std::string refusal;
  return ClaimUnitTransfer(unit, "Test", refusal);
}

TEST(TransferPool, RejectsCountsThatMakeNoPool) {
  CTransferPool pool;
  EXPECT_FALSE(pool.Open(0, 0));
  EXPECT_FALSE(pool.Open(2, 3));
  EXPECT_FALSE(pool.Submit([] {}));
  EXPECT_TRUE(pool.Open(2, 1));
  EXPECT_FALSE(pool.Open(2, 1));
}

TEST(TransferPool, OneThreadRunsJobsInQueueOrder) {
  CTransferPool pool;
  ASSERT_TRUE(pool.Open(1, 1));
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.Submit([&order, i] { order.push_back(i); }));
  pool.Close();
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(TransferPool, GrowsToTheMaximumWhileBusy) {
  CTransferPool pool;
  ASSERT_TRUE(pool.Open(3, 1));
  EXPECT_EQ(pool.ThreadCount(), 1u);
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> running{0};
  for (int i = 0; i < 5; ++i) {
    pool.Submit([&] {
      ++running;
      std::unique_lock<std::mutex> guard(lock);
      cv.wait(guard, [&] { return release; });
    });
  }
  for (int i = 0; i < 200 && running.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(running.load(), 3);
  EXPECT_EQ(pool.ThreadCount(), 3u);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  cv.notify_all();
  pool.Close();
  EXPECT_EQ(running.load(), 5);
}

// Closing while two jobs run and more wait lets all of them finish first.
TEST(TransferPool, CloseWaitsForRunningAndQueuedJobs) {
  CTransferPool pool;
  ASSERT_TRUE(pool.Open(2, 2));
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    pool.Submit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ++finished;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pool.Close();
  EXPECT_EQ(finished.load(), 4);
  EXPECT_FALSE(pool.IsOpen());
  EXPECT_FALSE(pool.Submit([] {}));
}

TEST(TransferQueue, NothingQueuedWithoutAPool) {
  COwner owner;
  CAccessPoint unit;
  EXPECT_EQ(QueueFirmwareUpdate(&unit, "/x.cmb", "pw", &owner, Claim(unit)), 0);
  EXPECT_EQ(QueuedTransfers(), 0u);
  EXPECT_EQ(ClaimedUnits(), 0u);  // the claim went with the call that could not queue
  RunUntil([] { return false; }, 50);
  EXPECT_TRUE(owner.posted.empty());
}

// A firmware item without a file posts its failure and nothing else; a configuration item without a
// configuration file fails the same way; both carry their unit and kind.
TEST(TransferQueue, FailedItemsPostOnlyTheirResult) {
  CRecordingHost host;
  COwner owner;
  CAccessPoint unit;
  ASSERT_EQ(InitTransferPool(kTransferThreadsMaxDefault, kTransferThreadsMinDefault), 1);
  EXPECT_EQ(QueueFirmwareUpdate(&unit, "", "pw", &owner, Claim(unit)), 1);
  CloseTransferPool();
  ASSERT_TRUE(RunUntil([&] { return owner.Results() == 1; }));
  RunUntil([] { return false; }, 100);
  ASSERT_EQ(owner.posted.size(), 1u);
  EXPECT_EQ(owner.posted[0].type, kTransferFailedEvent);
  EXPECT_EQ(owner.posted[0].unit, &unit);
  EXPECT_EQ(owner.posted[0].kind, kTransferFirmwareImage);

  ASSERT_EQ(InitTransferPool(2, 1), 1);
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_Claim = Claim(unit);
  EXPECT_EQ(QueueConfigTransfer(request, 1), 1);
  request.m_Claim.reset();
  ASSERT_TRUE(RunUntil([&] { return owner.Results() == 2; }));
  CloseTransferPool();
  EXPECT_EQ(owner.posted.back().type, kTransferFailedEvent);
  EXPECT_EQ(owner.posted.back().kind, kTransferConfiguration);
  EXPECT_EQ(host.errors, std::vector<int>{kErrorNoConfigFile});
}

}  // namespace

namespace {

// A unit whose FTP server takes the connection and never answers holds only its own item. Closing
// the pool returns at once and cancels nothing: the item runs on, holding its unit. Its owner
// disowns it as its window goes: it is no longer counted or cancelled as the owner's, but the
// program's cancel (Clear All, the end) still ends it, as a failure within a second (never as done).
TEST(TransferQueue, CloseNeitherWaitsNorCancelsAndACancelledItemIsAFailure) {
  transfertest::CSilentListener silent("127.83.0.1", 21);
  if (!silent.Ok()) GTEST_SKIP() << "port 21 needs root";
  CRecordingHost host;
  COwner owner;
  transfertest::CLoopbackUnit target(0x7F530001u);
  CAccessPoint& unit = target.unit;
  const std::string file = testing::TempDir() + "/pool_fw.cmb";
  { std::ofstream(file) << std::string(4096, 'x'); }
  ASSERT_EQ(InitTransferPool(2, 1), 1);
  ASSERT_EQ(QueueFirmwareUpdate(&unit, file, "pw", &owner, Claim(unit)), 1);
  ASSERT_TRUE(RunUntil([] { return QueuedTransfers() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // connected, waiting for a greeting
  EXPECT_EQ(PendingTransfers(&owner), 1u);
  const auto start = std::chrono::steady_clock::now();
  CloseTransferPool();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(owner.Results(), 0u);
  EXPECT_EQ(PendingTransfers(&owner), 1u);
  EXPECT_EQ(ClaimedUnits(), 1u);
  DisownTransfers(&owner);
  EXPECT_EQ(PendingTransfers(&owner), 0u);
  EXPECT_EQ(CancelTransfers(&owner), 0u);
  EXPECT_EQ(ActivePoolTransfers(), 1u);
  const auto cancelledAt = std::chrono::steady_clock::now();
  EXPECT_EQ(CancelAllTransfers(), 1u);
  ASSERT_TRUE(RunUntil([&] { return owner.Results() == 1; }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(1));
  EXPECT_EQ(owner.posted.back().type, kTransferFailedEvent);
  EXPECT_EQ(owner.posted.back().unit, &unit);
  EXPECT_EQ(ActivePoolTransfers(), 0u);
  EXPECT_EQ(ClaimedUnits(), 0u);
  ShutdownTransferPool();
  std::filesystem::remove(file);
}

// A Cancel that comes once the unit has confirmed the upload changes nothing: the pool reports the
// transfer's real result (done), as the work gave it.
TEST(TransferQueue, ACancelAfterTheUnitConfirmedTheUploadLeavesItDone) {
  transfertest::CStoringFtpServer server("127.83.0.2");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  CRecordingHost host;
  COwner owner;
  transfertest::CLoopbackUnit target(0x7F530002u);
  CAccessPoint& unit = target.unit;
  unit.SetName("north");
  // The Cancel comes as the transfer ends: after the unit's 226, before the pool hands the result on.
  host.atTransferEnd = [&owner] { CancelTransfers(&owner); };
  ASSERT_EQ(InitTransferPool(2, 1), 1);
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_ConfigFile = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";
  request.m_Password = "pw";
  request.m_IpAddress = "127.83.0.2";
  request.m_Claim = Claim(unit);
  ASSERT_EQ(QueueConfigTransfer(request, 1), 1);
  request.m_Claim.reset();
  ASSERT_TRUE(RunUntil([&] { return owner.Results() == 1; }));
  EXPECT_EQ(server.Stored(), 1);
  EXPECT_EQ(owner.posted.back().type, kTransferDoneEvent);
  // Joined, not just released: a pool thread that ran the FTP client still exiting as the process
  // ends would leave its TLS library thread state behind the library's own end-of-process cleanup.
  ShutdownTransferPool();
  host.atTransferEnd = nullptr;
}

// A result reaching the window after the unit was freed (Clear All) names no unit.
TEST(TransferQueue, AResultForAFreedUnitNamesNone) {
  COwner owner;
  auto unit = std::make_unique<CAccessPoint>();
  const CUnitRef ref(unit.get());
  PostTransferResult(&owner, true, ref, kTransferConfiguration);
  unit.reset();
  ASSERT_TRUE(RunUntil([&] { return owner.Results() == 1; }));
  EXPECT_EQ(owner.posted.back().unit, nullptr);
}

}  // namespace

namespace {

// An owner that notes, as each result reaches it, whether the unit was free by then.
class CFreeAtResult : public QObject {
 public:
  explicit CFreeAtResult(CMacAddr mac) : m_Mac(mac) {}
  bool event(QEvent* e) override {
    if (e->type() != kTransferDoneEvent && e->type() != kTransferFailedEvent) return QObject::event(e);
    freeAtResult.push_back(UnitTransferHolder(m_Mac).empty());
    return true;
  }
  std::vector<bool> freeAtResult;

 private:
  CMacAddr m_Mac;
};

// One transfer per unit: the pool takes no item without a claim on its unit, a second tool's claim
// is refused naming the holder, and the unit is free as its owner hears the result (so the owner
// may start the unit's next transfer from it).
TEST(TransferQueue, AnItemNeedsItsUnitsClaimWhichEndsAsTheResultArrives) {
  transfertest::App();
  CHostIntf intf{CMacAddr(std::array<uint8_t, 6>{0x02, 0x5a, 0, 0, 0, 0x31}.data())};
  CAccessPoint unit;
  unit.AddInterface(&intf);
  unit.SetName("north");
  CFreeAtResult owner(intf.GetMac());
  ASSERT_EQ(InitTransferPool(2, 1), 1);
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  EXPECT_EQ(QueueConfigTransfer(request, 1), 0);  // no claim: not queued
  std::string refusal;
  UnitClaimPtr other = ClaimUnitTransfer(unit, "Auto Commissioning", refusal);
  ASSERT_TRUE(other);
  EXPECT_EQ(ClaimUnitTransfer(unit, "Device Management", refusal), nullptr);
  EXPECT_EQ(refusal,
            "north (02:5A:00:00:00:31) is in a transfer of Auto Commissioning: a unit takes one transfer at a time, so "
            "this one was not started.");
  request.m_Claim = other;  // a claim of the unit, whoever made it, lets the item in
  EXPECT_EQ(QueueConfigTransfer(request, 1), 1);
  request.m_Claim.reset();
  other.reset();
  EXPECT_EQ(UnitTransferHolder(intf.GetMac()), "Auto Commissioning");  // the item holds it
  ASSERT_TRUE(RunUntil([&] { return owner.freeAtResult.size() == 1; }));
  EXPECT_TRUE(owner.freeAtResult[0]);
  EXPECT_EQ(ClaimedUnits(), 0u);
  CloseTransferPool();
}

}  // namespace
