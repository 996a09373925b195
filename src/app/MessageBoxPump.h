// Hands message-box texts from any thread to the user-interface thread: each queued text posts one
// 0x401 event to this object, whose handler shows the oldest text in a box, one box at a time.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <string>

#include "app/MessageQueue.h"

class QWidget;

// The event that asks for the next queued message box.
constexpr QEvent::Type kShowMessageEvent = static_cast<QEvent::Type>(0x401);

class CMessageBoxPump : public QObject {
  Q_OBJECT
 public:
  // Shows one text and returns when the box is closed.
  using ShowFn = std::function<void(const std::string& text)>;

  // Boxes are owned by `owner` (may be null) and carry the program title.
  explicit CMessageBoxPump(QWidget* owner = nullptr);

  // Any thread: queues the text and posts 0x401 unless it is already waiting or on screen, or a
  // text of its group (not 0) is waiting.
  void Post(const std::string& text, int group = CMessageQueue::kNoGroup);
  // The handler of 0x401 (user-interface thread).
  void OnShowMessage();
  // Replaces the box (tests); null restores the plain message box.
  void SetShowFunction(ShowFn show);

  const CMessageQueue& Queue() const { return m_Queue; }

 protected:
  bool event(QEvent* event) override;

 private:
  QWidget* m_pOwner;
  CMessageQueue m_Queue;
  ShowFn m_Show;
};
