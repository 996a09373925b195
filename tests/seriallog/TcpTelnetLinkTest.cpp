// The telnet link on the epoll workers over loopback: sends queue in order and none overwrites a
// pending one, received text and the peer's close come back, a refused connect is told.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/EpollWorkers.h"
#include "seriallog/TcpTelnetLink.h"

namespace {

class Server {
 public:
  Server() {
    m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(m_Listen, 4);
    socklen_t length = sizeof(address);
    ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Server() {
    if (peer >= 0) ::close(peer);
    ::close(m_Listen);
  }
  void Accept() { peer = ::accept(m_Listen, nullptr, nullptr); }
  std::string ReadExactly(size_t n) {
    std::string text;
    char buffer[4096];
    while (text.size() < n) {
      const ssize_t got = ::recv(peer, buffer, std::min(sizeof(buffer), n - text.size()), 0);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }
  int port = 0;
  int peer = -1;

 private:
  int m_Listen = -1;
};

struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  int connected = -1;
  int closed = -1;
  int sendsDone = 0;
  std::string received;
  template <typename Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(5), pred);
  }
};

CTcpTelnetLink::Events EventsFor(Seen& seen) {
  CTcpTelnetLink::Events events;
  events.connected = [&seen](int error) {
    std::lock_guard<std::mutex> guard(seen.lock);
    seen.connected = error;
    seen.changed.notify_all();
  };
  events.received = [&seen](const char* data, size_t n) {
    std::lock_guard<std::mutex> guard(seen.lock);
    seen.received.append(data, n);
    seen.changed.notify_all();
  };
  events.sendComplete = [&seen] {
    std::lock_guard<std::mutex> guard(seen.lock);
    ++seen.sendsDone;
    seen.changed.notify_all();
  };
  events.closed = [&seen](int error) {
    std::lock_guard<std::mutex> guard(seen.lock);
    seen.closed = error;
    seen.changed.notify_all();
  };
  return events;
}

TEST(TcpTelnetLink, SendsQueueInOrderAndTheCloseComesBack) {
  platform::CEpollWorkers workers(4);
  ASSERT_TRUE(workers.IsOpen());
  Server server;
  Seen seen;
  CTcpTelnetLink link(workers, EventsFor(seen));
  ASSERT_EQ(link.Open("127.0.0.1", server.port), 0);
  server.Accept();
  ASSERT_TRUE(seen.Wait([&] { return seen.connected == 0; }));
  // Three sends at once, as the session's initial bytes, escape and check character may be: none
  // replaces another still pending.
  ASSERT_EQ(link.Send("1\r\n\0", 4), 0);
  ASSERT_EQ(link.Send("\033/QVVezazez_Init_Session 17 /", 29), 0);
  ASSERT_EQ(link.Send(" ", 1), 0);
  EXPECT_EQ(server.ReadExactly(34), std::string("1\r\n\0", 4) + "\033/QVVezazez_Init_Session 17 / ");
  EXPECT_TRUE(seen.Wait([&] { return seen.sendsDone == 3; }));
  EXPECT_NE(link.Send(std::string(300, 'x').data(), 300), 0);  // longer than a send may be

  const std::string console = "0000001000 console up\n";
  ASSERT_EQ(::send(server.peer, console.data(), console.size(), 0), static_cast<ssize_t>(console.size()));
  EXPECT_TRUE(seen.Wait([&] { return seen.received == console; }));
  ::close(server.peer);
  server.peer = -1;
  EXPECT_TRUE(seen.Wait([&] { return seen.closed == 0; }));
  EXPECT_NE(link.Send(" ", 1), 0);
}

TEST(TcpTelnetLink, RefusedConnectIsReported) {
  platform::CEpollWorkers workers(2);
  int port = 0;
  {
    Server gone;
    port = gone.port;
  }
  Seen seen;
  CTcpTelnetLink link(workers, EventsFor(seen));
  ASSERT_EQ(link.Open("127.0.0.1", port), 0);
  EXPECT_TRUE(seen.Wait([&] { return seen.connected > 0; }));
}

}  // namespace
