// An owner window stand-in that keeps what the transfers post to it, and a transfer host that keeps
// the errors and messages instead of showing them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"

namespace transfertest {

// A TCP listener that takes connections (the system completes them) and never says a word: an FTP
// server that never greets, as a unit behind a firewall looks after the connection. -1 without root
// for port 21.
class CSilentListener {
 public:
  CSilentListener(const char* address, uint16_t port) {
    m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(m_Fd, 8) != 0) {
      ::close(m_Fd);
      m_Fd = -1;
    }
  }
  ~CSilentListener() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  bool Ok() const { return m_Fd >= 0; }

 private:
  int m_Fd = -1;
};

// An FTP server of a unit that takes every upload: it greets, takes any login, and stores what a STOR
// sends over the active-mode data connection the client names with PORT, then confirms it with 226.
// One client at a time, on port 21 of `address` (-1 without root for port 21).
class CStoringFtpServer {
 public:
  explicit CStoringFtpServer(const char* address) : m_Listener(address, 21) {
    if (m_Listener.Ok()) m_Thread = std::thread([this] { Serve(); });
  }
  ~CStoringFtpServer() {
    m_Stop = true;
    m_Listener.Shutdown();
    if (m_Thread.joinable()) m_Thread.join();
  }
  bool Ok() const { return m_Listener.Ok(); }
  // Files stored so far.
  int Stored() const { return m_Stored.load(); }

 private:
  // The listening socket, shut down to end the server's thread.
  class CListener {
   public:
    CListener(const char* address, uint16_t port) {
      m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
      int on = 1;
      ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(port);
      ::inet_pton(AF_INET, address, &where.sin_addr);
      if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(m_Fd, 4) != 0) {
        ::close(m_Fd);
        m_Fd = -1;
      }
    }
    ~CListener() {
      if (m_Fd >= 0) ::close(m_Fd);
    }
    bool Ok() const { return m_Fd >= 0; }
    int Fd() const { return m_Fd; }
    void Shutdown() {
      if (m_Fd >= 0) ::shutdown(m_Fd, SHUT_RDWR);
    }

   private:
    int m_Fd = -1;
  };

  static void Say(int fd, const std::string& line) {
    const std::string text = line + "\r\n";
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }
  // One command line; false when the client went.
  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      line += c;
    }
    return false;
  }
  void Serve() {
    while (!m_Stop) {
      const int client = ::accept(m_Listener.Fd(), nullptr, nullptr);
      if (client < 0) return;
      Talk(client);
      ::close(client);
    }
  }
  void Talk(int client) {
    Say(client, "220 unit ready");
    sockaddr_in data{};
    std::string line;
    while (ReadLine(client, line)) {
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") {
        Say(client, "331 password please");
      } else if (verb == "PASS") {
        Say(client, "230 logged in");
      } else if (verb == "PWD") {
        Say(client, "257 \"/\"");
      } else if (verb == "TYPE") {
        Say(client, "200 type set");
      } else if (verb == "PORT") {
        unsigned h1 = 0, h2 = 0, h3 = 0, h4 = 0, p1 = 0, p2 = 0;
        std::sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2);
        data = sockaddr_in{};
        data.sin_family = AF_INET;
        data.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
        data.sin_addr.s_addr = htonl((h1 << 24) | (h2 << 16) | (h3 << 8) | h4);
        Say(client, "200 port set");
      } else if (verb == "STOR") {
        Say(client, "150 ok to send data");
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&data), sizeof data) != 0) {
          ::close(fd);
          Say(client, "425 no data connection");
          continue;
        }
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
        ++m_Stored;
        Say(client, "226 Transfer complete.");
      } else if (verb == "QUIT") {
        Say(client, "221 bye");
        return;
      } else {
        Say(client, "500 not understood");
      }
    }
  }

  CListener m_Listener;
  std::atomic<bool> m_Stop{false};
  std::atomic<int> m_Stored{0};
  std::thread m_Thread;
};

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_operations";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the event loop until `done` or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  App();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct Posted {
  int type = 0;
  std::string text;            // status lines
  CAccessPoint* unit = nullptr;  // results
  int kind = -1;
};

// Posting needs the application object, so an owner makes sure there is one.
class COwner : public QObject {
 public:
  COwner() { App(); }
  std::vector<Posted> posted;
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Posted& p : posted) {
      if (p.type == kTransferStatusEvent) lines.push_back(p.text);
    }
    return lines;
  }
  size_t Results() const {
    size_t n = 0;
    for (const Posted& p : posted) n += p.type != kTransferStatusEvent ? 1 : 0;
    return n;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kTransferStatusEvent) {
      posted.push_back({e->type(), static_cast<CTransferStatusEvent*>(e)->Text()});
      return true;
    }
    if (e->type() == kTransferDoneEvent || e->type() == kTransferFailedEvent) {
      auto* r = static_cast<CTransferResultEvent*>(e);
      posted.push_back({e->type(), std::string(), r->Unit(), r->Kind()});
      return true;
    }
    return QObject::event(e);
  }
};

class CRecordingHost : public ITransferHost {
 public:
  CRecordingHost() { SetTransferHost(this); }
  ~CRecordingHost() override { SetTransferHost(nullptr); }
  // A configuration transfer ends its wait cursor last, once its upload has its result: the moment
  // `atTransferEnd` runs (on the transfer's thread).
  void EndWaitCursor() override {
    if (atTransferEnd) atTransferEnd();
  }
  std::function<void()> atTransferEnd;
  void ReportError(int code, const std::string& text, int winError, QWidget*) override {
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(code);
  }
  void ShowMessage(const std::string& text, QWidget*) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(text);
  }
  std::mutex lock;
  std::vector<int> errors;
  std::vector<std::string> messages;
};

}  // namespace transfertest
