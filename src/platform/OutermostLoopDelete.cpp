// The queue of deletes that wait for the nested loops to return.
#include "platform/OutermostLoopDelete.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <vector>

namespace platform {
namespace {

// How often a waiting delete looks whether the nested loops have returned; it runs only while one
// waits, and a box's user does not see a window go 50 ms later.
constexpr int kLoopCheckMs = 50;

// The main loop runs at level 1; a modal box or picker above it at 2 or more.
bool InNestedLoop() { return QThread::currentThread()->loopLevel() > 1; }

class CWaitingDeletes : public QObject {
 public:
  explicit CWaitingDeletes(QCoreApplication* app) : QObject(app) {
    m_Timer.setInterval(kLoopCheckMs);
    connect(&m_Timer, &QTimer::timeout, this, &CWaitingDeletes::Flush);
    // The main loop may end with a nested loop still on its way out (the program told to quit
    // from a box): what waits goes with the loop's own last deferred deletes.
    connect(app, &QCoreApplication::aboutToQuit, this, &CWaitingDeletes::Flush);
  }

  void Add(QObject* object) {
    m_Waiting.emplace_back(object);
    if (!m_Timer.isActive()) m_Timer.start();
  }

 private:
  void Flush() {
    if (InNestedLoop()) return;
    m_Timer.stop();
    std::vector<QPointer<QObject>> waiting;
    waiting.swap(m_Waiting);
    for (const QPointer<QObject>& object : waiting) {
      if (object != nullptr) object->deleteLater();
    }
  }

  QTimer m_Timer;
  std::vector<QPointer<QObject>> m_Waiting;
};

CWaitingDeletes* WaitingDeletes() {
  // A child of the application: it goes with it, and a later application makes a new one.
  static QPointer<CWaitingDeletes> waiting;
  if (waiting == nullptr) waiting = new CWaitingDeletes(QCoreApplication::instance());
  return waiting;
}

}  // namespace

void DeleteInOutermostLoop(QObject* object) {
  if (object == nullptr) return;
  if (!InNestedLoop() || QCoreApplication::instance() == nullptr) {
    object->deleteLater();
    return;
  }
  WaitingDeletes()->Add(object);
}

}  // namespace platform
