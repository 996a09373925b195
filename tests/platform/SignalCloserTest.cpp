// SIGTERM and SIGINT through the closers: the innermost window first, then the ones below it, a box
// at start-up hands its signal to the main window, and the default actions come back once the last
// closer is gone.
#include "platform/SignalCloser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <functional>

namespace {

// Runs the event loop until `done` holds or a second has passed.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void SettleEvents() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SignalCloser, ASignalEndsTheInnermostWindowAndThenTheOnesBelow) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  int frame = 0;
  int box = 0;
  int nested = 0;
  {
    platform::CSignalCloser frameCloser(nullptr, [&] { ++frame; }, true);
    {
      platform::CSignalCloser boxCloser(nullptr, [&] { ++box; });
      ASSERT_EQ(::raise(SIGTERM), 0);
      ASSERT_TRUE(RunUntil([&] { return box == 1; }));
      SettleEvents();
      EXPECT_EQ(frame, 0);  // the box is still open: the frame waits
      {
        // A box opened after the signal was taken: closing it passes nothing on.
        platform::CSignalCloser nestedCloser(nullptr, [&] { ++nested; });
        SettleEvents();
        EXPECT_EQ(nested, 0);
      }
    }
    // The box answered: the same signal now closes the frame, once.
    ASSERT_TRUE(RunUntil([&] { return frame == 1; }));
    SettleEvents();
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(box, 1);

    // A later box with no signal waiting: closing it leaves the frame alone; SIGINT is routed too.
    { platform::CSignalCloser laterBox(nullptr, [&] { ++box; }); }
    SettleEvents();
    EXPECT_EQ(frame, 1);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(RunUntil([&] { return frame == 2; }));
  }
  // A box shown before the main window exists (at start-up): the signal it answered waits for the
  // window's closer.
  {
    platform::CSignalCloser startupBox(nullptr, [&] { ++box; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(RunUntil([&] { return box == 2; }));
  }
  {
    platform::CSignalCloser frameCloser(nullptr, [&] { ++frame; }, true);
    ASSERT_TRUE(RunUntil([&] { return frame == 3; }));
  }
  // The main window's closer took it for good: a later window starts with nothing waiting.
  {
    platform::CSignalCloser frameCloser(nullptr, [&] { ++frame; }, true);
    SettleEvents();
    EXPECT_EQ(frame, 3);
  }
  struct sigaction action {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

}  // namespace
