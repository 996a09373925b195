// The thread that does the logging sessions' file work: opening, writing and closing their log
// files and making their folders, in the order the work was handed over. Neither the socket workers
// nor the window ever wait for a disk: a disk that stalls holds up this thread alone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class CSerialFileThread {
 public:
  // `exitWaitMs`: how long Finish waits for the work handed over (tests give a shorter one).
  explicit CSerialFileThread(unsigned exitWaitMs = kExitWaitMs);
  // Finishes the work handed over, waiting at most the exit wait for it; a thread still held by a
  // disk after that is let go, and ends on its own once the disk answers.
  ~CSerialFileThread();
  CSerialFileThread(const CSerialFileThread&) = delete;
  CSerialFileThread& operator=(const CSerialFileThread&) = delete;

  static constexpr unsigned kExitWaitMs = 5000;

  // Takes no more work and finishes what was handed over, waiting at most the exit wait as the
  // destructor does. The process's thread is finished so before the application object goes: its
  // work reports to the windows' thread, which must still be there to be asked for. Only the first
  // call waits: a thread let go then is not waited for again by the destructor that follows, so a
  // stalled disk holds the program's end once, not twice.
  void Finish();

  // Queues the work; false once the thread is ending (the caller then does it itself).
  bool Post(std::function<void()> work);
  // Work queued or running (tests wait for it to reach 0 before they read the files).
  size_t Pending() const;

  // The process's one thread, started at the first use.
  static CSerialFileThread& Instance();

 private:
  struct SState;
  std::shared_ptr<SState> m_pState;  // shared with the thread, which may outlive this object
};
