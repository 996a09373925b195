// A unit's FTP server on a loopback address for the tests of transfers: the real upload path, with no
// packet leaving the machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace support {

// A listening TCP socket on `address`:`port` (not Ok without root for a port below 1024). The system
// completes connections whether or not anybody accepts them; Shutdown wakes a thread in accept.
class CTcpListener {
 public:
  CTcpListener(const char* address, uint16_t port, int backlog = 4) {
    m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(m_Fd, backlog) != 0) {
      ::close(m_Fd);
      m_Fd = -1;
    }
  }
  ~CTcpListener() {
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

// An FTP server of a unit that takes every upload: it greets, takes any login, and stores what a STOR
// sends over the active-mode data connection the client names with PORT (a loopback address only),
// then confirms it with 226.
// One client at a time, on port 21 of `address` (not Ok without root for port 21). With
// HoldConfirmations the 226 waits until Release: the upload is in, its confirmation not yet. Made
// with a `refusal`, the bytes come in and the unit answers with that reply instead (a unit that
// could not take the image).
class CStoringFtpServer {
 public:
  explicit CStoringFtpServer(const char* address, std::string refusal = std::string())
      : m_Listener(address, 21), m_Refusal(std::move(refusal)) {
    if (m_Listener.Ok()) m_Thread = std::thread([this] { Serve(); });
  }
  ~CStoringFtpServer() {
    m_Stop = true;
    m_Released = true;
    m_Listener.Shutdown();
    if (m_Thread.joinable()) m_Thread.join();
  }
  bool Ok() const { return m_Listener.Ok(); }
  // Files whose bytes came in so far, and files confirmed with 226.
  int Received() const { return m_Received.load(); }
  int Stored() const { return m_Stored.load(); }
  // The bytes of the last file that came in (read once Received counted it).
  std::string LastFile() const {
    std::lock_guard<std::mutex> guard(m_FileLock);
    return m_LastFile;
  }
  void HoldConfirmations() { m_Released = false; }
  void Release() { m_Released = true; }

 private:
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
        // The data connection goes only to a loopback address, whatever PORT named.
        if ((ntohl(data.sin_addr.s_addr) >> 24) != 127) {
          Say(client, "425 no data connection");
          continue;
        }
        Say(client, "150 ok to send data");
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&data), sizeof data) != 0) {
          ::close(fd);
          Say(client, "425 no data connection");
          continue;
        }
        char buffer[4096];
        std::string file;
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) file.append(buffer, static_cast<size_t>(got));
        ::close(fd);
        {
          std::lock_guard<std::mutex> guard(m_FileLock);
          m_LastFile = std::move(file);
        }
        ++m_Received;
        while (!m_Released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!m_Refusal.empty()) {
          Say(client, m_Refusal);
          continue;
        }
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

  CTcpListener m_Listener;  // shut down to end the server's thread
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Released{true};
  std::atomic<int> m_Received{0};
  std::atomic<int> m_Stored{0};
  const std::string m_Refusal;  // the reply to a store instead of 226 (empty: none); set before the thread
  mutable std::mutex m_FileLock;
  std::string m_LastFile;
  std::thread m_Thread;
};

}  // namespace support
