// A session's surroundings without sockets or windows: a link that keeps what was sent, a host that
// keeps the log texts and error reports, and a clock set by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "seriallog/AP_Log.h"
#include "seriallog/SerialLogHost.h"
#include "seriallog/TelnetLink.h"

namespace serial_fixture {

// A TCP socket listening on an ephemeral loopback port, which goes into `port`; `receiveBuffer`
// (when above 0) is the accepted connections' receive buffer. The caller closes it.
inline int ListenOnLoopback(int backlog, int& port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(fd, backlog);
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

constexpr int64_t kSecondsFrom1601 = 11'644'473'600;
// 2024-01-31 13:05:09 on the PC's local clock.
constexpr int64_t kStartSeconds = 1'706'706'309;

class FakeClock : public ISerialClock {
 public:
  int64_t now = kStartSeconds;
  uint32_t subMicros = 0;
  int64_t Now() override { return now; }
  uint64_t LocalMicros() override { return static_cast<uint64_t>(now + kSecondsFrom1601) * 1'000'000u + subMicros; }
};

class FakeLink : public ITelnetLink {
 public:
  std::vector<std::string> sent;
  int failWith = 0;
  int Send(const char* data, size_t n) override {
    if (failWith != 0) return failWith;
    sent.emplace_back(data, n);
    return 0;
  }
};

class FakeHost : public ISerialLogHost {
 public:
  std::vector<std::string> logs;
  std::vector<int> errors;
  std::vector<std::string> errorPaths;
  void LogUnitText(CAP_Log*, const std::string& text) override { logs.push_back(text); }
  void ReportError(int errorId) override { errors.push_back(errorId); }
  void ReportError(int errorId, const std::string& path) override {
    errors.push_back(errorId);
    errorPaths.push_back(path);
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : logs) {
      if (line == text) return true;
    }
    return false;
  }
};

// A host whose log texts may come from another thread, and whose test can wait for one.
class SignalHost : public ISerialLogHost {
 public:
  void LogUnitText(CAP_Log*, const std::string& text) override {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Logs.push_back(text);
    m_Changed.notify_all();
  }
  void ReportError(int) override {}
  // True when the text came within the time.
  bool WaitFor(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> guard(m_Lock);
    return m_Changed.wait_for(guard, limit, [&] {
      for (const std::string& log : m_Logs) {
        if (log == text) return true;
      }
      return false;
    });
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::vector<std::string> m_Logs;
};

}  // namespace serial_fixture
