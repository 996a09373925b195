// The production test link: a reply for one of the test's three units reaches the run from the
// event queue, never inside the hook, and only while the test it was meant for is open; a unit is
// known by its handle, so a record made after another was freed is never taken for it.
#include "prodtest/ProdTestLink.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/AccessPoint.h"

namespace {

struct Queue {
  std::deque<std::function<void()>> actions;
  void Post(std::function<void()> action) { actions.push_back(std::move(action)); }
  void Run() {
    while (!actions.empty()) {
      std::function<void()> action = std::move(actions.front());
      actions.pop_front();
      action();
    }
  }
};

struct Seen {
  std::vector<std::string> events;
  ProdTestEvents Events() {
    return ProdTestEvents{
        [this](EProdUnit u) { events.push_back("update " + std::to_string(static_cast<int>(u))); },
        [this](EProdUnit u, uint32_t s) {
          events.push_back("ping " + std::to_string(static_cast<int>(u)) + " " + std::to_string(s));
        },
        [this](EProdUnit u, uint16_t s) {
          events.push_back("channel " + std::to_string(static_cast<int>(u)) + " " + std::to_string(s));
        },
    };
  }
};

class ProdTestLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& unit : units) unit = std::make_unique<CAccessPoint>();
    link = CProdTestLink::Create([this](std::function<void()> a) { queue.Post(std::move(a)); });
  }
  void Attach(Seen& seen) {
    link->Attach(seen.Events(), CUnitRef(units[0].get()), CUnitRef(units[1].get()), CUnitRef(units[2].get()));
  }
  std::unique_ptr<CAccessPoint> units[4];
  Queue queue;
  std::shared_ptr<CProdTestLink> link;
};

TEST_F(ProdTestLinkTest, RepliesOfTheTestsUnitsArriveFromTheQueueInOrder) {
  Seen seen;
  Attach(seen);
  link->ChannelChanged(*units[0], 0);
  link->UnitUpdate(*units[2]);
  link->PingResponse(*units[1], 9);
  link->UnitUpdate(*units[3]);  // not one of the test's units
  EXPECT_TRUE(seen.events.empty());  // nothing runs inside the hook
  queue.Run();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"channel 0 0", "update 2", "ping 1 9"}));
}

TEST_F(ProdTestLinkTest, EventsForAClosedOrReplacedTestAreDropped) {
  Seen first;
  Attach(first);
  link->UnitUpdate(*units[1]);
  link->Detach();
  EXPECT_FALSE(link->IsAttached(*units[1]));
  link->UnitUpdate(*units[1]);  // after the detach: not even posted
  EXPECT_EQ(queue.actions.size(), 1u);
  Seen second;
  Attach(second);
  queue.Run();
  EXPECT_TRUE(first.events.empty());
  EXPECT_TRUE(second.events.empty());
  // An event posted while the link itself is gone is dropped too.
  link->UnitUpdate(*units[0]);
  link.reset();
  queue.Run();
  EXPECT_TRUE(second.events.empty());
}

TEST_F(ProdTestLinkTest, AFreedUnitIsNotMistakenForALaterRecord) {
  Seen seen;
  Attach(seen);
  ASSERT_TRUE(link->IsAttached(*units[1]));
  units[1].reset();
  // Whatever address the next record gets, it is another unit.
  auto later = std::make_unique<CAccessPoint>();
  EXPECT_FALSE(link->IsAttached(*later));
  link->UnitUpdate(*later);
  queue.Run();
  EXPECT_TRUE(seen.events.empty());
}

}  // namespace
