// Texts waiting for a message box on the user-interface thread. Any thread may queue; the box of
// one text is shown at a time, and a text that is already waiting or on screen is not queued again.
// A text may belong to a group (an error's number): while one text of a group waits, the group's
// further texts are not queued, so texts that differ only in a name never pile up. Every check
// takes the same time however many texts wait.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

class CMessageQueue {
 public:
  static constexpr int kNoGroup = 0;

  // Appends the text unless it is waiting or on screen, or a text of its group waits; true when
  // appended (one 0x401 is then posted for it).
  bool Queue(const std::string& text, int group = kNoGroup);
  // For one 0x401: takes the oldest text and marks it on screen. False when nothing waits, or when
  // a box is already open (its closing asks for the next one).
  bool TakeNext(std::string& text);
  // The box of the text was closed; true when texts still wait, so another 0x401 is wanted.
  bool Done(const std::string& text);

  size_t Waiting() const;
  bool IsShowing() const;

 private:
  struct Entry {
    std::string text;
    int group;
  };
  mutable std::mutex m_Mutex;
  std::deque<Entry> m_Queue;
  std::unordered_set<std::string> m_WaitingTexts;
  std::unordered_set<int> m_WaitingGroups;  // groups with a text waiting (one each at most)
  std::unordered_set<std::string> m_Showing;
};
