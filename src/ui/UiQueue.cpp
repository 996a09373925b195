// Actions handed to the user-interface thread through a queue of ours.
#include "ui/UiQueue.h"

#include <QPointer>

CUiQueue::CUiQueue(QObject* parent) : QObject(parent) {}

CUiQueue::~CUiQueue() = default;

void CUiQueue::Post(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Actions.push_back(std::move(action));
    if (m_bDrainPosted) return;
    m_bDrainPosted = true;
  }
  // By name: the call object is Qt's own, made and read inside Qt.
  QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void CUiQueue::Drain() {
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    actions.swap(m_Actions);
    m_bDrainPosted = false;
  }
  // An action may end the queue's owner, and the queue with it: the rest are then dropped.
  const QPointer<CUiQueue> alive(this);
  for (std::function<void()>& action : actions) {
    action();
    if (alive.isNull()) return;
  }
}
