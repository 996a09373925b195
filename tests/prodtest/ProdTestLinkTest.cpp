// The production test link: replies from another thread reach the run on the posting thread only,
// and only while the test they were meant for is open.
#include "prodtest/ProdTestLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kUnits[4] = {};
const CAccessPoint& Unit(int i) { return *reinterpret_cast<const CAccessPoint*>(&kUnits[i]); }

struct Queue {
  std::mutex lock;
  std::deque<std::function<void()>> actions;
  void Post(std::function<void()> action) {
    std::lock_guard<std::mutex> hold(lock);
    actions.push_back(std::move(action));
  }
  void Run() {
    for (;;) {
      std::function<void()> action;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (actions.empty()) return;
        action = std::move(actions.front());
        actions.pop_front();
      }
      action();
    }
  }
};

struct Seen {
  std::vector<std::string> events;
  std::thread::id thread;
  ProdTestEvents Events() {
    return ProdTestEvents{
        [this](EProdUnit u) {
          thread = std::this_thread::get_id();
          events.push_back("update " + std::to_string(static_cast<int>(u)));
        },
        [this](EProdUnit u, uint32_t s) { events.push_back("ping " + std::to_string(static_cast<int>(u)) + " " + std::to_string(s)); },
        [this](EProdUnit u, uint16_t s) { events.push_back("channel " + std::to_string(static_cast<int>(u)) + " " + std::to_string(s)); },
    };
  }
};

TEST(ProdTestLink, RepliesFromThePollingThreadArriveOnThePostingThread) {
  Queue queue;
  auto link = CProdTestLink::Create([&](std::function<void()> a) { queue.Post(std::move(a)); });
  Seen seen;
  link->Attach(seen.Events(), &Unit(0), &Unit(1), &Unit(2));
  std::thread poller([&] {
    link->ChannelChanged(Unit(0), 0);
    link->UnitUpdate(Unit(2));
    link->PingResponse(Unit(1), 9);
    link->UnitUpdate(Unit(3));  // not one of the test's units
  });
  poller.join();
  EXPECT_TRUE(seen.events.empty());  // nothing runs on the polling thread
  queue.Run();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"channel 0 0", "update 2", "ping 1 9"}));
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

TEST(ProdTestLink, EventsForAClosedOrReplacedTestAreDropped) {
  Queue queue;
  auto link = CProdTestLink::Create([&](std::function<void()> a) { queue.Post(std::move(a)); });
  Seen first;
  link->Attach(first.Events(), &Unit(0), &Unit(1), &Unit(2));
  link->UnitUpdate(Unit(1));
  link->Detach();
  EXPECT_FALSE(link->IsAttached(Unit(1)));
  link->UnitUpdate(Unit(1));  // after the detach: not even posted
  Seen second;
  link->Attach(second.Events(), &Unit(0), &Unit(1), &Unit(2));
  queue.Run();
  EXPECT_TRUE(first.events.empty());
  EXPECT_TRUE(second.events.empty());
  // An event posted while the link itself is gone is dropped too.
  link->UnitUpdate(Unit(0));
  link.reset();
  queue.Run();
  EXPECT_TRUE(second.events.empty());
}

TEST(ProdTestLink, AttachAndDetachRaceTheRepliesSafely) {
  Queue queue;
  auto link = CProdTestLink::Create([&](std::function<void()> a) { queue.Post(std::move(a)); });
  Seen seen;
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) {
      for (int i = 0; i < 4; ++i) link->UnitUpdate(Unit(i));
    }
  });
  for (int round = 0; round < 200; ++round) {
    link->Attach(seen.Events(), &Unit(0), &Unit(1), &Unit(2));
    link->Detach();
  }
  stop = true;
  poller.join();
  queue.Run();
  EXPECT_TRUE(seen.events.empty());  // every event belonged to a test that had closed
}

}  // namespace
