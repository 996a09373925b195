// The telnet link on the epoll workers over loopback: sends queue in order and none overwrites a
// pending one, received text and the peer's close come back, a refused connect is told and then
// costs no processor time, and telnet's option negotiation is answered and kept out of the text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/EpollWorkers.h"
#include "seriallog/TcpTelnetLink.h"
#include "seriallog/TelnetOptions.h"
#include "SerialFakes.h"

namespace {

class Server {
 public:
  // `receiveBuffer`: the accepted connection's receive buffer, when it is to fill up soon.
  explicit Server(int receiveBuffer = 0) {
    m_Listen = serial_fixture::ListenOnLoopback(4, port, receiveBuffer);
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
  std::string dropped;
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
  events.dropped = [&seen](const std::string& text) {
    std::lock_guard<std::mutex> guard(seen.lock);
    seen.dropped = text;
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

double ProcessCpuSeconds() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// A refused connect and a connection the unit closed are told once, and then the sockets, which
// stay "ready" until they are closed, keep no worker busy while the session waits to reconnect.
TEST(TcpTelnetLink, RefusedAndClosedConnectionsAreToldAndThenCostNothing) {
  platform::CEpollWorkers workers(2);
  int port = 0;
  {
    Server gone;
    port = gone.port;
  }
  Seen refusedSeen;
  CTcpTelnetLink refused(workers, EventsFor(refusedSeen));
  ASSERT_EQ(refused.Open("127.0.0.1", port), 0);
  EXPECT_TRUE(refusedSeen.Wait([&] { return refusedSeen.connected > 0; }));

  Server server;
  Seen closedSeen;
  CTcpTelnetLink closed(workers, EventsFor(closedSeen));
  ASSERT_EQ(closed.Open("127.0.0.1", server.port), 0);
  server.Accept();
  ASSERT_TRUE(closedSeen.Wait([&] { return closedSeen.connected == 0; }));
  ::close(server.peer);
  server.peer = -1;
  ASSERT_TRUE(closedSeen.Wait([&] { return closedSeen.closed == 0; }));

  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  // Two spinning workers would use about ten seconds; an idle process far under one.
  EXPECT_LT(ProcessCpuSeconds() - before, 0.5);
  EXPECT_TRUE(refused.IsOpen());                  // the socket waits for the session's reconnect
  EXPECT_NE(refused.Send(" ", 1), 0);
}

// Each case: what the unit sends (in one block, or byte by byte), the console text that reaches
// the session, and the answers the unit gets.
struct NegotiationCase {
  const char* name;
  std::string sent;
  std::string text;
  std::string answers;
};

std::string Iac(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class TelnetNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(TelnetNegotiation, CommandsAreTakenOutAndAnswered) {
  const NegotiationCase& c = GetParam();
  for (bool byteByByte : {false, true}) {
    CTelnetStream stream;
    std::string text;
    std::string answers;
    if (byteByByte) {
      for (char byte : c.sent) stream.Feed(&byte, 1, text, answers);
    } else {
      stream.Feed(c.sent.data(), c.sent.size(), text, answers);
    }
    EXPECT_EQ(text, c.text) << c.name << (byteByByte ? " (byte by byte)" : "");
    EXPECT_EQ(answers, c.answers) << c.name << (byteByByte ? " (byte by byte)" : "");
  }
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241;

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetNegotiation,
    ::testing::Values(
        NegotiationCase{"plain_text", "0000001000 up\n", "0000001000 up\n", ""},
        NegotiationCase{"opening_of_a_telnet_server",
                        Iac({IAC, DO, 24, IAC, DO, 32, IAC, WILL, 1, IAC, WILL, 3}) + "login-free console\n",
                        "login-free console\n", Iac({IAC, WONT, 24, IAC, WONT, 32, IAC, DO, 1, IAC, DO, 3})},
        NegotiationCase{"other_offers_refused_and_repeats_not_answered",
                        Iac({IAC, WILL, 5, IAC, WILL, 1, IAC, WILL, 1, IAC, DONT, 1}),
                        "", Iac({IAC, DONT, 5, IAC, DO, 1})},
        NegotiationCase{"an_accepted_option_withdrawn", Iac({IAC, WILL, 3, IAC, WONT, 3, IAC, WONT, 3}), "",
                        Iac({IAC, DO, 3, IAC, DONT, 3})},
        NegotiationCase{"subnegotiation_and_two_byte_commands",
                        "a" + Iac({IAC, SB, 24, 1, IAC, IAC, IAC, SE}) + "b" + Iac({IAC, NOP}) + "c\n", "abc\n", ""},
        NegotiationCase{"an_escaped_255_is_text", "x" + Iac({IAC, IAC}) + "y", "x" + Iac({255}) + "y", ""},
        NegotiationCase{"nul_bytes_are_text", std::string("a\0b\n", 4), std::string("a\0b\n", 4), ""}),
    [](const ::testing::TestParamInfo<NegotiationCase>& info) { return std::string(info.param.name); });

// Over a socket: a unit that opens with negotiation gets its answers (the session's sends keep
// their order and are the only ones told complete), and the session sees the console text alone.
TEST(TcpTelnetLink, ANegotiatingUnitIsAnsweredAndOnlyConsoleTextArrives) {
  platform::CEpollWorkers workers(2);
  Server server;
  Seen seen;
  CTcpTelnetLink link(workers, EventsFor(seen));
  ASSERT_EQ(link.Open("127.0.0.1", server.port), 0);
  server.Accept();
  ASSERT_TRUE(seen.Wait([&] { return seen.connected == 0; }));
  const std::string opening = Iac({IAC, DO, 24, IAC, WILL, 1}) + "0000001000 console" + Iac({IAC, WILL}) ;
  ASSERT_EQ(::send(server.peer, opening.data(), opening.size(), 0), static_cast<ssize_t>(opening.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string rest = Iac({3}) + " up\n";  // the command split between two blocks
  ASSERT_EQ(::send(server.peer, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  EXPECT_TRUE(seen.Wait([&] { return seen.received == "0000001000 console up\n"; })) << seen.received;
  EXPECT_EQ(server.ReadExactly(9), Iac({IAC, WONT, 24, IAC, DO, 1, IAC, DO, 3}));
  ASSERT_EQ(link.Send(" ", 1), 0);
  EXPECT_EQ(server.ReadExactly(1), " ");
  EXPECT_TRUE(seen.Wait([&] { return seen.sendsDone == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> guard(seen.lock);
  EXPECT_EQ(seen.sendsDone, 1);  // the answers were never told as the session's sends
}

// A unit that keeps negotiating and never reads: its answers wait up to the link's bound, then the
// connection is dropped with the reason, instead of the queue growing for as long as the unit asks.
TEST(TcpTelnetLink, AUnitThatNeverReadsItsAnswersIsDropped) {
  platform::CEpollWorkers workers(2);
  Server server(4096);
  Seen seen;
  CTcpTelnetLink link(workers, EventsFor(seen));
  ASSERT_EQ(link.Open("127.0.0.1", server.port), 0);
  server.Accept();
  ASSERT_TRUE(seen.Wait([&] { return seen.connected == 0; }));
  // The unit's sends time out now and then, so it can look whether the link is still there.
  const timeval wait{0, 200'000};
  ::setsockopt(server.peer, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  std::string requests;
  for (int i = 0; i < 4096; ++i) requests += Iac({IAC, DO, 24});
  constexpr size_t kGiveUpBytes = 256u << 20;  // far beyond every buffer on the way and the bound
  size_t sent = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sent < kGiveUpBytes && std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::mutex> guard(seen.lock);
      if (seen.closed != -1) break;
    }
    const ssize_t n = ::send(server.peer, requests.data(), requests.size(), MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
  }
  ASSERT_TRUE(seen.Wait([&] { return seen.closed != -1; })) << sent << " bytes of requests sent";
  std::lock_guard<std::mutex> guard(seen.lock);
  EXPECT_EQ(seen.closed, CTcpTelnetLink::kErrQueueFull);
  EXPECT_NE(seen.dropped.find("without reading the answers"), std::string::npos) << seen.dropped;
  EXPECT_EQ(link.Send(" ", 1), ENOTCONN);
  EXPECT_TRUE(seen.received.empty());
}

// Letting a connection go while its worker is busy with it (a console that floods, a session held
// up by a disk, played by a callback that waits) returns at once; the worker then tells nothing
// more and closes the socket when it is done. What the callbacks use is their own.
TEST(TcpTelnetLink, LettingGoNeverWaitsForTheWorkerBusyWithTheConnection) {
  platform::CEpollWorkers workers(2);
  Server server;
  struct Held {
    std::mutex lock;
    std::condition_variable changed;
    bool connected = false;
    int receives = 0;
    bool letGo = false;
  };
  auto held = std::make_shared<Held>();
  CTcpTelnetLink::Events events;
  events.connected = [held](int) {
    std::lock_guard<std::mutex> guard(held->lock);
    held->connected = true;
    held->changed.notify_all();
  };
  events.received = [held](const char*, size_t) {
    std::unique_lock<std::mutex> guard(held->lock);
    ++held->receives;
    held->changed.notify_all();
    held->changed.wait(guard, [&] { return held->letGo; });
  };
  auto link = std::make_unique<CTcpTelnetLink>(workers, std::move(events));
  ASSERT_EQ(link->Open("127.0.0.1", server.port), 0);
  server.Accept();
  {
    std::unique_lock<std::mutex> guard(held->lock);
    ASSERT_TRUE(held->changed.wait_for(guard, std::chrono::seconds(5), [&] { return held->connected; }));
  }
  const std::string line = "0000001000 console up\n";
  ASSERT_EQ(::send(server.peer, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
  {
    std::unique_lock<std::mutex> guard(held->lock);
    ASSERT_TRUE(held->changed.wait_for(guard, std::chrono::seconds(5), [&] { return held->receives == 1; }));
  }
  auto closing = std::async(std::launch::async, [&] { link->Close(); });
  const bool returned = closing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // More text is on its way when the worker is let go: none of it is told.
  ::send(server.peer, line.data(), line.size(), MSG_NOSIGNAL);
  {
    std::lock_guard<std::mutex> guard(held->lock);
    held->letGo = true;
    held->changed.notify_all();
  }
  closing.get();
  EXPECT_TRUE(returned) << "letting go waited for the busy worker";
  // The unit sees the end of the connection.
  const timeval wait{5, 0};
  ::setsockopt(server.peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::recv(server.peer, buffer, sizeof(buffer), 0)) > 0) {
  }
  EXPECT_EQ(n, 0) << "the socket was not closed";
  link.reset();
  std::lock_guard<std::mutex> guard(held->lock);
  EXPECT_EQ(held->receives, 1);
}

}  // namespace
