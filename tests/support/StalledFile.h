// A file on a disk that stops answering: a pipe that nobody reads until the test says so. Writes
// into it wait once it is full; opening it for writing does not wait (a reader is there).
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class CStalledFile {
 public:
  explicit CStalledFile(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    m_Reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_Reader >= 0) m_Capacity = ::fcntl(m_Reader, F_GETPIPE_SZ);
  }
  ~CStalledFile() {
    if (m_Reader >= 0) ::close(m_Reader);
  }
  CStalledFile(const CStalledFile&) = delete;
  CStalledFile& operator=(const CStalledFile&) = delete;

  bool Ok() const { return m_Reader >= 0 && m_Capacity > 0; }
  size_t Capacity() const { return static_cast<size_t>(m_Capacity); }
  // Bytes written into the pipe and not read: what the disk took before it stopped answering.
  size_t Queued() const {
    int queued = 0;
    ::ioctl(m_Reader, FIONREAD, &queued);
    return static_cast<size_t>(queued);
  }
  // Whether the writer filled the pipe (and waits for room once it writes more).
  bool IsFull() const { return static_cast<int>(Queued()) >= m_Capacity - PIPE_BUF; }
  // Waits (up to a minute) until the writer filled the pipe and now waits for room.
  bool WaitUntilFull() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!IsFull() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return IsFull();
  }
  // The disk answers for a moment: what was written so far, without waiting.
  std::string ReadAvailable() const {
    std::string text;
    char buffer[65536];
    for (ssize_t n = 0; (n = ::read(m_Reader, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // The disk answers again: reads what was written until `done` is set and nothing more comes.
  std::string ReadUntil(const std::atomic<bool>& done) const {
    std::string text;
    for (;;) {
      const bool wasDone = done;
      const std::string more = ReadAvailable();
      if (!more.empty()) {
        text += more;
        continue;
      }
      if (wasDone) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return text;
  }

 private:
  int m_Reader = -1;
  int m_Capacity = 0;
};
