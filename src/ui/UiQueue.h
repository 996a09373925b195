// Work handed from any thread to the thread that owns a window (the user-interface thread): each
// action is kept under a lock of ours and run there later, in the order it was posted. A worker
// never builds Qt's own call objects, so the hand-off is one that ThreadSanitizer sees (Qt is not
// built with it): what the worker did before it posted happens before the action runs.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class CUiQueue : public QObject {
  Q_OBJECT
 public:
  // Lives on the thread that makes it; its actions run there. Actions not yet run when it goes are
  // dropped, so an owner that keeps one as a member is never called back after its end.
  explicit CUiQueue(QObject* parent = nullptr);
  ~CUiQueue() override;
  CUiQueue(const CUiQueue&) = delete;
  CUiQueue& operator=(const CUiQueue&) = delete;

  // Any thread.
  void Post(std::function<void()> action);

 private:
  Q_INVOKABLE void Drain();

  std::mutex m_Lock;  // the actions and the flag; never held while an action runs
  std::vector<std::function<void()>> m_Actions;
  bool m_bDrainPosted = false;
};
