// The epoll worker pool: one worker at a time per descriptor, and a removed descriptor is never
// served again.
#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/EpollWorkers.h"

namespace {

TEST(EpollWorkers, RemovedDescriptorIsNeverServedAgain) {
  platform::CEpollWorkers workers(4);
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};
  const uint64_t id = workers.Add(pipes[0], EPOLLIN, [&](uint32_t) {
    if (inside.exchange(true)) overlapped = true;
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(pipes[0], &byte, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++calls;
    inside = false;
  });
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 20; ++i) {
    [[maybe_unused]] const ssize_t n = ::write(pipes[1], "x", 1);
  }
  for (int i = 0; i < 500 && calls < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(calls.load(), 20);
  EXPECT_FALSE(overlapped.load());  // one worker at a time per descriptor
  workers.Remove(id);
  const int before = calls.load();
  [[maybe_unused]] const ssize_t n = ::write(pipes[1], "y", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), before);
  EXPECT_TRUE(workers.Stop(5000));
  ::close(pipes[0]);
  ::close(pipes[1]);
}

}  // namespace
