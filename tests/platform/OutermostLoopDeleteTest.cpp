// A window's delete asked from inside a box or picker waits until control is back in the main
// loop: never in that nested loop, nor in the next one that opens after it.
#include "platform/OutermostLoopDelete.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// Runs a nested loop for `ms` milliseconds, as a box or picker does while it waits for the user.
void RunNestedLoop(int ms, const std::function<void()>& inside = nullptr) {
  QEventLoop nested;
  if (inside) QTimer::singleShot(0, &nested, inside);
  QTimer::singleShot(ms, &nested, &QEventLoop::quit);
  nested.exec();
}

struct App {
  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST(OutermostLoopDelete, AskedInsideANestedLoopItWaitsForTheMainLoop) {
  App app;
  QPointer<QObject> window = new QObject;
  QPointer<QObject> goneBefore = new QObject;
  bool aliveAfterBox = false;
  bool aliveAfterPicker = false;
  bool gone = false;
  QElapsedTimer waited;
  QTimer::singleShot(0, [&] {
    // The box: the delete is asked while it runs, and something else deletes the other object.
    RunNestedLoop(100, [&] {
      platform::DeleteInOutermostLoop(window);
      platform::DeleteInOutermostLoop(goneBefore);
      delete goneBefore.data();
    });
    aliveAfterBox = !window.isNull();
    // The picker that follows the box, at the same level: the delete still waits.
    RunNestedLoop(200);
    aliveAfterPicker = !window.isNull();
    // Back in the main loop, it goes soon.
    waited.start();
    auto* poll = new QTimer(&app.app);
    QObject::connect(poll, &QTimer::timeout, [&] {
      if (window.isNull() || waited.elapsed() > 2000) {
        gone = window.isNull();
        QCoreApplication::quit();
      }
    });
    poll->start(10);
  });
  QCoreApplication::exec();
  EXPECT_TRUE(aliveAfterBox);
  EXPECT_TRUE(aliveAfterPicker);
  EXPECT_TRUE(gone);
}

TEST(OutermostLoopDelete, TheProgramToldToEndFromABoxStillDeletesItAsTheMainLoopEnds) {
  App app;
  QPointer<QObject> window = new QObject;
  bool aliveInBox = false;
  QTimer::singleShot(0, [&] {
    RunNestedLoop(5000, [&] {
      platform::DeleteInOutermostLoop(window);
      aliveInBox = !window.isNull();
      QCoreApplication::quit();  // every loop returns
    });
  });
  QCoreApplication::exec();
  EXPECT_TRUE(aliveInBox);
  EXPECT_TRUE(window.isNull());
}

TEST(OutermostLoopDelete, OutsideANestedLoopItIsDeleteLater) {
  App app;
  // No loop running: the next deferred deletes take it.
  QPointer<QObject> window = new QObject;
  platform::DeleteInOutermostLoop(window);
  EXPECT_FALSE(window.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // Asked from the main loop: gone once the call that asked returns to it.
  QPointer<QObject> other = new QObject;
  bool aliveInCall = false;
  QTimer::singleShot(0, [&] {
    platform::DeleteInOutermostLoop(other);
    aliveInCall = !other.isNull();
    QTimer::singleShot(50, &QCoreApplication::quit);
  });
  QCoreApplication::exec();
  EXPECT_TRUE(aliveInCall);
  EXPECT_TRUE(other.isNull());
}

}  // namespace
