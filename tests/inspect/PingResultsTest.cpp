// Ping samples and the statistics kept over them: handles that outlive the store's capacity,
// rejected replies, windows whose minimum or maximum leaves them, and replies that arrive late.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "inspect/PingResults.h"

namespace {

constexpr uint64_t kNone = ~uint64_t{0};

// Sends `n` pings, the i-th at time 1000 * i.
void Send(CPingResults& results, int n) {
  for (int i = 0; i < n; ++i) {
    results.AddSample(1000 * static_cast<int64_t>(results.GetSent()));
    results.CountSent();
  }
}

// Answers handle h with round trip `rtt` (the sample was sent at 1000 * h).
bool Answer(CPingResults& results, uint32_t h, int64_t rtt) {
  return results.ReceiveResponse(1000 * static_cast<int64_t>(h) + rtt, h);
}

TEST(PingResults, HandlesOutliveTheCapacityAndBadRepliesChangeNothing) {
  CPingResults results;
  ping::CStats all(results, -1);
  Send(results, 1100);
  EXPECT_EQ(results.GetBaseHandle(), 0u);
  EXPECT_TRUE(Answer(results, 0, 50));
  Send(results, 1);
  EXPECT_EQ(results.GetBaseHandle(), 1u);
  EXPECT_EQ(results.GetHeldCount(), 1100u);
  EXPECT_FALSE(results.IsHeld(0));
  EXPECT_TRUE(results.IsHeld(1100));
  EXPECT_FALSE(results.IsHeld(1101));

  struct Case {
    const char* what;
    uint32_t handle;
    bool accepted;
  } cases[] = {
      {"dropped sample", 0, false},    {"not sent yet", 1101, false}, {"newest", 1100, true},
      {"duplicate", 1100, false},      {"oldest held", 1, true},      {"far beyond", 0xFFFFFFF0u, false},
  };
  uint32_t responses = results.GetResponses();
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(results, c.handle, 70), c.accepted) << c.what;
    responses += c.accepted ? 1 : 0;
    EXPECT_EQ(results.GetResponses(), responses) << c.what;
    EXPECT_EQ(all.GetCount(), responses) << c.what;
  }
  // The cumulative statistics keep the response whose sample has been dropped.
  EXPECT_EQ(all.GetSum(), 50 + 70 + 70);
  EXPECT_EQ(all.GetMin(), 50u);
  EXPECT_EQ(all.GetMax(), 70u);
  EXPECT_EQ(results.GetLastRoundTrip(), 70);
  EXPECT_EQ(results.GetSent(), 1101u);
}

TEST(PingResults, WindowMinimumAndMaximumLeaveWithTheirSamplesAndTiesGoToTheNewest) {
  CPingResults results;
  ping::CStats last10(results, 10);
  Send(results, 10);
  // Round trips of handles 0..9; 0 is the minimum, 1 the maximum, 5 and 8 tie as the next ones.
  const int64_t rtts[10] = {10, 900, 300, 400, 500, 20, 600, 700, 20, 800};
  for (uint32_t h = 0; h < 10; ++h) ASSERT_TRUE(Answer(results, h, rtts[h]));
  EXPECT_EQ(last10.GetMinHandle(), 0u);
  EXPECT_EQ(last10.GetMaxHandle(), 1u);
  EXPECT_EQ(last10.GetCount(), 10u);

  Send(results, 1);  // handle 0 leaves: the minimum is searched again, the newest 20 wins
  EXPECT_EQ(last10.GetMin(), 20u);
  EXPECT_EQ(last10.GetMinHandle(), 8u);
  EXPECT_EQ(last10.GetCount(), 9u);
  Send(results, 1);  // handle 1 leaves: the maximum follows
  EXPECT_EQ(last10.GetMax(), 800u);
  EXPECT_EQ(last10.GetMaxHandle(), 9u);
  EXPECT_EQ(last10.GetCount(), 8u);
  EXPECT_EQ(last10.GetSum(), 300 + 400 + 500 + 20 + 600 + 700 + 20 + 800);
  EXPECT_EQ(last10.GetAverage(), last10.GetSum() / 8);

  // A window built afterwards over the same samples agrees and also prefers the newest tie.
  ping::CStats fresh(results, 10);
  EXPECT_EQ(fresh.GetMinHandle(), 8u);
  EXPECT_EQ(fresh.GetMaxHandle(), 9u);
  EXPECT_EQ(fresh.GetSum(), last10.GetSum());
}

TEST(PingResults, AWindowOverUnansweredSamplesStartsEmpty) {
  CPingResults results;
  Send(results, 30);
  ping::CStats last10(results, 10);
  EXPECT_EQ(last10.GetCount(), 0u);
  EXPECT_EQ(last10.GetMin(), kNone);
  EXPECT_EQ(last10.GetMax(), 0u);
  EXPECT_EQ(last10.GetMinHandle(), CPingResults::kNoHandle);
  EXPECT_EQ(last10.GetMaxHandle(), CPingResults::kNoHandle);
  EXPECT_EQ(last10.GetAverage(), 0);
  // Samples answered inside it and then leaving it are taken out again.
  ASSERT_TRUE(Answer(results, 25, 40));
  EXPECT_EQ(last10.GetCount(), 1u);
  Send(results, 10);
  EXPECT_EQ(last10.GetCount(), 0u);
  EXPECT_EQ(last10.GetSum(), 0);
  EXPECT_EQ(last10.GetMinHandle(), CPingResults::kNoHandle);
}

// A reply to a ping that has already left the window counts for the session but not for the
// window: otherwise the window's responses could exceed its pings (the lost count would wrap) and
// its minimum would stay on a sample outside it.
TEST(PingResults, ALateReplyOutsideTheWindowCountsOnlyForTheSession) {
  CPingResults results;
  ping::CStats all(results, -1);
  ping::CStats last10(results, 10);
  Send(results, 1);
  Send(results, 12);
  ASSERT_TRUE(Answer(results, 0, 5));
  EXPECT_EQ(all.GetCount(), 1u);
  EXPECT_EQ(all.GetMin(), 5u);
  EXPECT_EQ(last10.GetCount(), 0u);
  EXPECT_EQ(last10.GetMin(), kNone);
  for (uint32_t h = 3; h < 13; ++h) ASSERT_TRUE(Answer(results, h, 100));
  EXPECT_EQ(last10.GetCount(), 10u);  // never more than the window's pings
  EXPECT_EQ(last10.GetMin(), 100u);
  EXPECT_TRUE(results.InWindow(last10.GetMinHandle(), 10));
}

// Incremental statistics agree with a fresh computation over the held samples after any mix of
// sends, replies in and out of order, duplicates and stale handles, past the store's capacity.
TEST(PingResults, IncrementalStatisticsMatchAFreshComputation) {
  CPingResults results;
  std::vector<std::unique_ptr<ping::CStats>> stats;
  for (int w : {10, 100, 1000}) stats.push_back(std::make_unique<ping::CStats>(results, w));
  std::mt19937 random(23);
  for (int step = 0; step < 6000; ++step) {
    if (random() % 3 != 0 || results.GetSent() == 0) {
      Send(results, 1);
    } else {
      const uint32_t back = random() % 40;
      const uint32_t newest = results.GetSent() - 1;
      const uint32_t h = back > newest ? newest : newest - back;
      Answer(results, h, static_cast<int64_t>(random() % 50));
    }
    if (step % 97 != 0) continue;
    for (const auto& s : stats) {
      const int w = s->GetWindow();
      ASSERT_EQ(s->GetCount(), results.CountAnswered(w)) << step << " w " << w;
      ASSERT_EQ(s->GetSum(), results.SumAnswered(w)) << step << " w " << w;
      if (s->GetCount() == 0) continue;
      const ping::CStats fresh(results, w);
      ASSERT_EQ(s->GetMin(), fresh.GetMin()) << step << " w " << w;
      ASSERT_EQ(s->GetMax(), fresh.GetMax()) << step << " w " << w;
      ASSERT_LE(s->GetCount(), std::min<uint32_t>(results.GetSent(), static_cast<uint32_t>(w)));
    }
  }
}

}  // namespace
