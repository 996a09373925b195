// The queue of message-box texts.
#include "app/MessageQueue.h"

bool CMessageQueue::Queue(const std::string& text, int group) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_Showing.count(text) != 0 || m_WaitingTexts.count(text) != 0) return false;
  if (group != kNoGroup && m_WaitingGroups.count(group) != 0) return false;
  m_Queue.push_back({text, group});
  m_WaitingTexts.insert(text);
  if (group != kNoGroup) m_WaitingGroups.insert(group);
  return true;
}

bool CMessageQueue::TakeNext(std::string& text) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // A box runs its own event loop, which delivers the next 0x401 while the first box is still
  // open: that one waits until the box closes, so the user never faces a stack of boxes.
  if (m_Queue.empty() || !m_Showing.empty()) return false;
  Entry next = std::move(m_Queue.front());
  m_Queue.pop_front();
  m_WaitingTexts.erase(next.text);
  m_WaitingGroups.erase(next.group);
  text = std::move(next.text);
  m_Showing.insert(text);
  return true;
}

bool CMessageQueue::Done(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Showing.erase(text);
  return !m_Queue.empty();
}

size_t CMessageQueue::Waiting() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Queue.size();
}

bool CMessageQueue::IsShowing() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return !m_Showing.empty();
}
