// One transfer per unit, program-wide: the claims on the units, their refusals naming the tool that
// holds a unit, the wait for a unit to be free, and the start of a transfer thread that needs the
// unit's claim and lets it go as the tool hears the result.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "operations/TransferTask.h"
#include "operations/TransferTestSupport.h"
#include "operations/UnitClaims.h"

using transfertest::RunUntil;

namespace {

CMacAddr Mac(uint8_t last) {
  const std::array<uint8_t, 6> bytes{0x02, 0x5a, 0x00, 0x00, 0x07, last};
  return CMacAddr(bytes.data());
}

TEST(UnitClaims, ASecondClaimIsRefusedNamingTheToolThatHoldsTheUnit) {
  std::string refusal;
  UnitClaimPtr first = ClaimUnitTransfer(Mac(1), "north", "Device Management", refusal);
  ASSERT_TRUE(first);
  EXPECT_TRUE(refusal.empty());
  EXPECT_TRUE(ClaimHolds(first, Mac(1)));
  EXPECT_FALSE(ClaimHolds(first, Mac(2)));
  EXPECT_EQ(UnitTransferHolder(Mac(1)), "Device Management");
  // Every other tool, and the same tool again, is refused while it is held.
  for (const char* tool : {"Auto Commissioning", "Device Management", "Firmware Update"}) {
    EXPECT_EQ(ClaimUnitTransfer(Mac(1), "north", tool, refusal), nullptr) << tool;
    EXPECT_EQ(refusal,
              "north (02:5A:00:00:07:01) is in a transfer of Device Management: a unit takes one transfer at a time, "
              "so this one was not started.");
  }
  // Other units are free.
  UnitClaimPtr second = ClaimUnitTransfer(Mac(2), "south", "Firmware Update", refusal);
  ASSERT_TRUE(second);
  EXPECT_EQ(ClaimedUnits(), 2u);

  first->Release();
  EXPECT_FALSE(first->IsHeld());
  EXPECT_TRUE(UnitTransferHolder(Mac(1)).empty());
  UnitClaimPtr again = ClaimUnitTransfer(Mac(1), "north", "Auto Commissioning", refusal);
  ASSERT_TRUE(again);
  // A claim that ended already frees nothing when let go again, nor when its last holder drops it.
  first->Release();
  first.reset();
  EXPECT_EQ(UnitTransferHolder(Mac(1)), "Auto Commissioning");
  again.reset();  // the last holder lets it go
  second.reset();
  EXPECT_EQ(ClaimedUnits(), 0u);
}

TEST(UnitClaims, WaitingForAUnitRunsOnceItIsFree) {
  QObject receiver;
  std::string refusal;
  UnitClaimPtr held = ClaimUnitTransfer(Mac(3), "west", "Device Management", refusal);
  int ran = 0;
  WhenUnitFree(Mac(3), &receiver, [&ran] { ++ran; });
  RunUntil([] { return false; }, 50);
  EXPECT_EQ(ran, 0);
  held->Release();
  ASSERT_TRUE(RunUntil([&ran] { return ran == 1; }));
  // Free already: it runs soon, once.
  WhenUnitFree(Mac(3), &receiver, [&ran] { ++ran; });
  ASSERT_TRUE(RunUntil([&ran] { return ran == 2; }));
  RunUntil([] { return false; }, 50);
  EXPECT_EQ(ran, 2);
}

// A transfer thread starts only with its unit held, and the unit is free again as the tool hears
// the result: the result's handler may start the unit's next transfer. A window gone first still
// lets the unit go.
TEST(UnitClaims, ATransferThreadNeedsTheClaimAndEndsItAsTheResultArrives) {
  transfertest::App();
  std::atomic<int> worked{0};
  EXPECT_FALSE(RunTransferTask(nullptr, nullptr, [&worked] { return ++worked; }, [](int) {}));
  std::string refusal;
  UnitClaimPtr ended = ClaimUnitTransfer(Mac(4), "east", "Test", refusal);
  ended->Release();
  EXPECT_FALSE(RunTransferTask(nullptr, ended, [&worked] { return ++worked; }, [](int) {}));
  EXPECT_EQ(worked.load(), 0);

  QObject window;
  bool freeAtResult = false;
  UnitClaimPtr next;
  int result = -1;
  ASSERT_TRUE(RunTransferTask(&window, ClaimUnitTransfer(Mac(4), "east", "Update Configuration", refusal),
                              [] { return 1; },
                              [&](int r) {
                                result = r;
                                freeAtResult = UnitTransferHolder(Mac(4)).empty();
                                next = ClaimUnitTransfer(Mac(4), "east", "Update Configuration", refusal);
                              }));
  EXPECT_EQ(UnitTransferHolder(Mac(4)), "Update Configuration");
  ASSERT_TRUE(RunUntil([&result] { return result != -1; }));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(freeAtResult);
  ASSERT_TRUE(next);
  next.reset();

  auto gone = std::make_unique<QObject>();
  bool heard = false;
  ASSERT_TRUE(RunTransferTask(gone.get(), ClaimUnitTransfer(Mac(5), "far", "Firmware Update", refusal),
                              [] { return 1; }, [&heard](int) { heard = true; }));
  gone.reset();
  ASSERT_TRUE(RunUntil([] { return ClaimedUnits() == 0; }));
  RunUntil([] { return RunningTransferTasks() == 0; }, 1000);
  EXPECT_FALSE(heard);
}

// A cancel that comes once the transfer has ended changes nothing: the result stands.
TEST(UnitClaims, ACancelAfterTheEndChangesNothing) {
  CTransferControl ended(nullptr);
  ended.MarkEnded();
  ended.Cancel();
  EXPECT_FALSE(ended.IsCancelled());
  EXPECT_TRUE(ended.HasEnded());
  CTransferControl running(nullptr);
  running.Cancel();
  running.MarkEnded();
  EXPECT_TRUE(running.IsCancelled());  // cancelled before it ended: it stays cancelled
  EXPECT_TRUE(running.HasEnded());
}

}  // namespace
