// The adapters' real sockets on 127.0.0.1 with ports the system picks: datagrams in and out, TCP
// messages from a unit, and the one-shot TCP sender.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <QSocketNotifier>

#include "Common/Base/ProgramClock.h"
#include "network/Network.h"
#include "network/NetTestSupport.h"
#include "network/TcpRecSocket.h"
#include "network/TcpSocket.h"
#include "network/TcpSendSocket.h"
#include "network/UdpSocket.h"
#include "support/LogCapture.h"
#include "support/WallClockSteps.h"

namespace {

using nettest::Ip;
using nettest::Mac;
using nettest::RecordingHost;
using nettest::RunUntil;

const CIpAddr kLoopback = Ip(127, 0, 0, 1);

// A plain socket playing a unit on 127.0.0.1.
struct Peer {
  explicit Peer(int type) {
    fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in sa = MakeSockAddr(kLoopback, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Peer() {
    if (fd >= 0) ::close(fd);
  }
  void SendTo(uint16_t to, const std::vector<uint8_t>& bytes) const {
    const sockaddr_in sa = MakeSockAddr(kLoopback, to);
    ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa),
                       sizeof sa),
              static_cast<ssize_t>(bytes.size()));
  }
  // One datagram, or empty after the time-out.
  std::vector<uint8_t> Receive(sockaddr_in* from = nullptr) const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return {};
    std::vector<uint8_t> bytes(2048);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (from != nullptr) *from = sa;
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  }
  int fd = -1;
  uint16_t port = 0;
};

std::vector<uint8_t> Message(uint8_t msgClass, uint8_t type, size_t size, bool framed) {
  std::vector<uint8_t> m(size);
  for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(i);
  const uint32_t magic = 0x12345678;
  std::memcpy(m.data(), &magic, 4);
  m[4] = msgClass;
  m[5] = type;
  const uint16_t payload = framed ? static_cast<uint16_t>(size - 20) : 0;
  std::memcpy(m.data() + 18, &payload, 2);
  return m;
}

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    nettest::App();
    net.SetHost(&host);
    CAdapterInfo info;
    info.index = 1;
    info.mac = Mac(0x81);
    info.address = kLoopback;
    info.mask = Ip(255, 0, 0, 0);
    net.SetAdapterSource([info] { return std::optional(std::vector<CAdapterInfo>{info}); });
    net.SetArpTablePath("/nonexistent");
  }
  void TearDown() override {
    net.Stop();
    // Connection objects delete themselves from the event loop.
    EXPECT_TRUE(RunUntil([] { return CTcpRecSocket::LiveCount() == 0 && CTcpSendSocket::LiveCount() == 0; }));
  }
  std::shared_ptr<CIpInterface> StartWithUnitPort(uint16_t unitPort) {
    net.SetPorts(0, unitPort);
    net.Start();
    auto list = net.GetAdapters();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : list[0];
  }
  // Connects to the adapter's listener and sends `bytes` in `segments` pieces, then closes.
  void SendOverTcp(uint16_t port, const std::vector<uint8_t>& bytes, size_t segments) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in sa = MakeSockAddr(kLoopback, port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    const size_t step = (bytes.size() + segments - 1) / segments;
    for (size_t at = 0; at < bytes.size(); at += step) {
      const size_t n = std::min(step, bytes.size() - at);
      ASSERT_EQ(::send(fd, bytes.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
      RunUntil([] { return false; }, 20);  // let the connection see each segment on its own
    }
    ::close(fd);
  }

  RecordingHost host;
  CNetwork net;
};

TEST_F(Sockets, DatagramQueuedAndDiscoveryAnsweredToTheUnitsPort) {
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  ASSERT_TRUE(adapter && adapter->IsOpen());
  const std::vector<uint8_t> discovery = {0x78, 0x56, 0x34, 0x12, 3, 1, 3, 0, 0, 0};
  unit.SendTo(adapter->GetUdpPort(), discovery);
  ASSERT_TRUE(RunUntil([&] { return net.DispatchQueued() == 1; }));

  sockaddr_in from{};
  const std::vector<uint8_t> answer = unit.Receive(&from);
  ASSERT_EQ(answer.size(), 95u);
  EXPECT_EQ(answer[4], 1);
  EXPECT_EQ(CIpAddr(answer.data() + 12), kLoopback);
  EXPECT_EQ(ntohs(from.sin_port), adapter->GetUdpPort());
}

TEST_F(Sockets, LongestDatagramQueuedWholeLongerOneReported) {
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  unit.SendTo(adapter->GetUdpPort(), Message(1, 2, 1504, true));
  unit.SendTo(adapter->GetUdpPort(), Message(1, 2, 1505, true));
  unit.SendTo(adapter->GetUdpPort(), Message(1, 4, 100, true));
  ASSERT_TRUE(RunUntil([&] { return host.errors.size() == 1 && net.DispatchQueued() > 0; }));
  RunUntil([&] { return net.DispatchQueued() == 0 && host.replies.size() >= 2; }, 500);
  ASSERT_EQ(host.replies.size(), 2u);
  EXPECT_EQ(host.replies[0]->GetSize(), 1504u);
  EXPECT_EQ(host.replies[0]->GetAdapter(), adapter.get());
  EXPECT_EQ(host.replies[0]->GetSenderPort(), unit.port);
  EXPECT_EQ(host.replies[1]->GetSize(), 100u);
  EXPECT_EQ(host.errors, std::vector<uint32_t>{159});
}

TEST_F(Sockets, TcpMessagesDispatchedOnceAtClose) {
  auto adapter = StartWithUnitPort(800);
  const uint16_t port = adapter->GetTcpPort();
  struct Case {
    const char* name;
    std::vector<uint8_t> sent;
    size_t segments;
    size_t delivered;  // 0: nothing reaches the document
  } cases[] = {
      {"framed, three segments", Message(1, 2, 3000, true), 3, 3000},
      {"unframed info message in chunks", Message(1, 1, 244, false), 4, 244},
      {"framed with surplus", [] {
         auto m = Message(1, 5, 400, true);
         m[18] = 80;  // says 100 bytes
         m[19] = 0;
         return m;
       }(), 2, 100},
      {"unframed past the cap", Message(1, 1, CTcpFramer::kMaxChunkBytes + 500, false), 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.replies.clear();
    SendOverTcp(port, c.sent, c.segments);
    ASSERT_TRUE(RunUntil([] { return CTcpRecSocket::LiveCount() == 0; }));
    if (c.delivered == 0) {
      EXPECT_TRUE(host.replies.empty());
      continue;
    }
    ASSERT_EQ(host.replies.size(), 1u);
    const MsgBufPtr& m = host.replies[0];
    EXPECT_EQ(m->GetSize(), c.delivered);
    EXPECT_EQ(std::memcmp(m->GetData(), c.sent.data(), c.delivered), 0);
    EXPECT_EQ(m->GetSenderIp(), kLoopback);
    EXPECT_EQ(m->GetAdapter(), adapter.get());
  }
}

TEST_F(Sockets, TcpConnectionClosedHalfWayDeliversTheHalf) {
  auto adapter = StartWithUnitPort(800);
  const auto full = Message(1, 2, 3000, true);
  SendOverTcp(adapter->GetTcpPort(), std::vector<uint8_t>(full.begin(), full.begin() + 1500), 1);
  ASSERT_TRUE(RunUntil([&] { return host.replies.size() == 1; }));
  EXPECT_EQ(host.replies[0]->GetSize(), 1500u);
}

// A first segment too short to hold a header is logged; the framing waits for the rest of it, so
// the message still arrives whole.
TEST_F(Sockets, TcpFirstSegmentShorterThanAHeaderIsLoggedAndWaitedFor) {
  CLogCapture log;
  auto adapter = StartWithUnitPort(800);
  const auto message = Message(1, 2, 100, true);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in sa = MakeSockAddr(kLoopback, adapter->GetTcpPort());
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::send(fd, message.data(), 10, MSG_NOSIGNAL), 10);
  EXPECT_TRUE(RunUntil([&] { return log.Logged(kLogWarn, "Too small a chunk to determine length (10 bytes).\n"); }));
  ASSERT_EQ(::send(fd, message.data() + 10, 90, MSG_NOSIGNAL), 90);
  ::close(fd);
  ASSERT_TRUE(RunUntil([&] { return host.replies.size() == 1; }));
  EXPECT_EQ(host.replies[0]->GetSize(), 100u);
}

// A unit's connection still open when the network stops (the program's end, Clear All) is closed
// and freed at once: no event loop may be left to do it later.
TEST_F(Sockets, AConnectionStillOpenIsFreedWhenTheNetworkStops) {
  auto adapter = StartWithUnitPort(800);
  const auto message = Message(1, 2, 100, true);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in sa = MakeSockAddr(kLoopback, adapter->GetTcpPort());
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::send(fd, message.data(), 50, MSG_NOSIGNAL), 50);
  ASSERT_TRUE(RunUntil([] { return CTcpRecSocket::OpenCount() == 1; }));
  adapter.reset();
  net.Stop();
  EXPECT_EQ(CTcpRecSocket::LiveCount(), 0);
  EXPECT_TRUE(host.replies.empty());
  ::close(fd);
}

TEST_F(Sockets, LongMessageGoesOverOneShotTcpFromAnyThread) {
  Peer listener(SOCK_STREAM);
  ASSERT_EQ(::listen(listener.fd, 4), 0);
  auto adapter = StartWithUnitPort(listener.port);
  const auto longAnswer = Message(1, 7, 3000, true);
  const auto shortAnswer = Message(1, 8, 100, true);

  auto receiveOne = [&]() {
    std::vector<uint8_t> got;
    const bool accepted = RunUntil([&] {
      pollfd p{listener.fd, POLLIN, 0};
      return ::poll(&p, 1, 0) == 1;
    });
    if (!accepted) return got;
    const int c = ::accept(listener.fd, nullptr, nullptr);
    uint8_t buffer[4096];
    RunUntil([&] {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      return n == 0;
    });
    ::close(c);
    return got;
  };

  // From the user-interface thread.
  EXPECT_TRUE(net.Send(1, kLoopback, listener.port, longAnswer));
  EXPECT_EQ(receiveOne(), longAnswer);
  // From the polling thread: handed over to the sockets' thread.
  std::thread poller([&] { EXPECT_TRUE(net.Send(1, kLoopback, listener.port, longAnswer)); });
  poller.join();
  EXPECT_EQ(receiveOne(), longAnswer);
  // A message that fits a datagram is not sent over TCP.
  Peer unit(SOCK_DGRAM);
  EXPECT_TRUE(net.Send(1, kLoopback, unit.port, shortAnswer));
  EXPECT_EQ(unit.Receive(), shortAnswer);
}

TEST_F(Sockets, SocketsWithoutADeviceReachLoopbackOnly) {
  auto adapter = StartWithUnitPort(800);
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(net.Send(1, Ip(192, 0, 2, 1), 800, bytes));
  EXPECT_FALSE(net.Send(1, kBroadcastAddress, 800, bytes));
  EXPECT_FALSE(net.Send(9, kLoopback, 800, bytes));  // no adapter with that index
}

TEST_F(Sockets, EachThreadReadsTheErrorOfItsOwnSend) {
  // The polling thread answers peers through the adapter while the model's thread and the sweep
  // send through it too: the error a sender reads after its send is its own.
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  ASSERT_TRUE(adapter && adapter->IsOpen());
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(adapter->Send(kLoopback, unit.port, bytes));
  std::thread other([&] {
    EXPECT_FALSE(adapter->Send(Ip(192, 0, 2, 1), 800, bytes));  // refused: no device
    EXPECT_EQ(adapter->GetLastSendError(), EHOSTUNREACH);
  });
  other.join();
  EXPECT_EQ(adapter->GetLastSendError(), 0);
}

TEST_F(Sockets, JunkDroppedBeforeItIsQueued) {
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  const uint16_t port = adapter->GetUdpPort();
  unit.SendTo(port, {1, 2, 3, 4, 5, 6, 7, 8});       // no magic
  unit.SendTo(port, Message(2, 1, 40, true));         // another class
  unit.SendTo(port, Message(3, 99, 40, true));        // a request nobody answers
  unit.SendTo(port, {0x78, 0x56, 0x34, 0x12, 1});     // the magic and nothing more
  unit.SendTo(port, Message(1, 2, 40, true));         // a reply: the only one queued
  ASSERT_TRUE(RunUntil([&] { return net.QueuedMessages() >= 1; }));
  RunUntil([] { return false; }, 50);
  EXPECT_EQ(net.QueuedMessages(), 1u);
  EXPECT_EQ(net.DispatchQueued(), 1);
  EXPECT_EQ(host.replies.size(), 1u);
}

// One read takes the waiting datagrams in batches: across batch boundaries each one reaches the
// queue once, in order, with its own length and sender, and one that is too long or empty is
// refused on its own without losing those behind it.
TEST_F(Sockets, OneReadTakesEveryWaitingDatagramInOrder) {
  Peer unit(SOCK_DGRAM);
  Peer other(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  const uint16_t port = adapter->GetUdpPort();
  constexpr size_t kSent = 2 * kUdpReadBatch + 7;
  std::vector<size_t> sizes;
  std::vector<uint16_t> senders;
  for (size_t i = 0; i < kSent; ++i) {
    if (i == kUdpReadBatch - 1) unit.SendTo(port, Message(1, 2, kUdpReceiveBuffer + 1, true));  // too long
    if (i == kUdpReadBatch + 3) unit.SendTo(port, {});                                          // empty
    if (i == 5) unit.SendTo(port, {1, 2, 3, 4, 5, 6, 7, 8});                                    // junk
    const size_t size = 40 + i;
    std::vector<uint8_t> reply = Message(1, 2, size, true);
    reply[20] = static_cast<uint8_t>(i);
    const Peer& from = i % 3 == 0 ? other : unit;
    from.SendTo(port, reply);
    sizes.push_back(size);
    senders.push_back(from.port);
  }
  adapter->ReadPending();
  ASSERT_EQ(net.QueuedMessages(), kSent);
  EXPECT_EQ(host.errors, std::vector<uint32_t>{159});
  for (size_t i = 0; i < kSent; ++i) {
    MsgBufPtr msg;
    ASSERT_GE(net.PopMessage(msg), 0);
    EXPECT_EQ(msg->GetSize(), sizes[i]) << i;
    EXPECT_EQ(msg->GetData()[20], static_cast<uint8_t>(i)) << i;
    EXPECT_EQ(msg->GetSenderPort(), senders[i]) << i;
    EXPECT_EQ(msg->GetAdapter(), adapter.get()) << i;
  }
  MsgBufPtr none;
  EXPECT_LT(net.PopMessage(none), 0);
}

// The polling thread is told once per read that queued messages, after the read's last one: not
// per datagram, not for a read that found nothing, not for one that found only junk.
TEST_F(Sockets, OneNoticePerReadThatQueuedMessages) {
  Peer unit(SOCK_DGRAM);
  int notices = 0;
  size_t queuedAtNotice = 0;
  net.SetMessagesQueued([&] {
    ++notices;
    queuedAtNotice = net.QueuedMessages();
  });
  auto adapter = StartWithUnitPort(unit.port);
  const uint16_t port = adapter->GetUdpPort();
  constexpr size_t kSent = 2 * kUdpReadBatch + 7;
  for (size_t i = 0; i < kSent; ++i) unit.SendTo(port, Message(1, 2, 40, true));
  adapter->ReadPending();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(queuedAtNotice, kSent);
  adapter->ReadPending();
  EXPECT_EQ(notices, 1);
  unit.SendTo(port, {1, 2, 3, 4, 5, 6, 7, 8});  // junk
  adapter->ReadPending();
  EXPECT_EQ(notices, 1);
  // Taken off the queue meanwhile (a catch-up): a read that queues nothing says nothing.
  MsgBufPtr msg;
  while (net.PopMessage(msg) >= 0) {
  }
  unit.SendTo(port, {1, 2, 3, 4, 5, 6, 7, 8});
  adapter->ReadPending();
  EXPECT_EQ(notices, 1);
  unit.SendTo(port, Message(1, 2, 40, true));
  adapter->ReadPending();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(queuedAtNotice, 1u);
}

// Thousands of units answer one broadcast at once; the buffer holds them all until the event
// loop gets to read them.
TEST_F(Sockets, ReceiveBufferHoldsABurstOfThreeThousandReplies) {
  long ceiling = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> ceiling;
  if (::geteuid() != 0 && ceiling < 2L * kDatagramReceiveBufferBytes) {
    GTEST_SKIP() << "the system caps receive buffers at " << ceiling << " bytes for this user";
  }
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  constexpr int kBurst = 3000;
  const std::vector<uint8_t> reply = Message(1, 2, 300, true);
  for (int i = 0; i < kBurst; ++i) unit.SendTo(adapter->GetUdpPort(), reply);
  ASSERT_TRUE(RunUntil([&] { return net.QueuedMessages() >= static_cast<size_t>(kBurst); }, 5000))
      << net.QueuedMessages() << " of " << kBurst << " replies queued";
  net.ClearMessages();
}

// At a response window's end after the window's thread was held up, the catch-up reads everything
// the socket holds (within the receive path's bound), not only one readiness notice's worth:
// units whose answers came in time are not counted missed.
TEST_F(Sockets, CatchUpReadsEveryWaitingReplyNotOneNoticesWorth) {
  long ceiling = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> ceiling;
  if (::geteuid() != 0 && ceiling < 2L * kDatagramReceiveBufferBytes) {
    GTEST_SKIP() << "the system caps receive buffers at " << ceiling << " bytes for this user";
  }
  Peer unit(SOCK_DGRAM);
  auto adapter = StartWithUnitPort(unit.port);
  constexpr int kWaiting = 3 * static_cast<int>(kMaxDatagramsPerNotice);
  for (int i = 0; i < kWaiting; ++i) {
    std::vector<uint8_t> reply = Message(1, 2, 40, true);
    std::memcpy(reply.data() + 8, &i, 4);
    unit.SendTo(adapter->GetUdpPort(), reply);
  }
  // No event loop ran: everything still waits in the socket.
  net.CatchUp();
  ASSERT_EQ(host.replies.size(), static_cast<size_t>(kWaiting));
  for (int i = 0; i < kWaiting; ++i) {
    int handle = -1;
    std::memcpy(&handle, host.replies[static_cast<size_t>(i)]->GetData() + 8, 4);
    ASSERT_EQ(handle, i);
  }
}

// A datagram socket of its own on 127.0.0.1, whose hooks record what its reads hand on.
struct CountedUdp {
  CountedUdp() {
    nettest::App();
    auto hooks = std::make_shared<CSocketHooks>();
    hooks->onDatagram = [this](MsgBufPtr) { ++datagrams; };
    hooks->onDatagramsRead = [this] { reads.push_back(datagrams); };
    hooks->reportError = [this](uint32_t code, const std::string&, int) { errors.push_back(code); };
    socket = std::make_unique<CUdpSocket>(hooks);
    EXPECT_TRUE(socket->Create(CMySocket::kTypeDgram, {}));
    EXPECT_TRUE(socket->Bind("127.0.0.1", 0));
    port = socket->GetLocalPort();
  }
  // Whether the socket reads at its readiness notices (not only from a timer).
  bool WatchesReads() const {
    for (const QSocketNotifier* n : socket->findChildren<QSocketNotifier*>()) {
      if (n->type() == QSocketNotifier::Read && n->isEnabled()) return true;
    }
    return false;
  }
  std::unique_ptr<CUdpSocket> socket;
  uint16_t port = 0;
  size_t datagrams = 0;
  std::vector<size_t> reads;  // the datagrams handed on so far, at the end of each read
  std::vector<uint32_t> errors;
};

// Runs the event loop without its timers (readiness notices and posted events only) until `done`
// or the time is up: what is read here was read at a notice, not by a timed read.
bool RunNoticesUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A reply that comes alone is read at its notice. A read that takes a burst's first datagrams stops
// the notices: the rest of the burst, however it trickles in, waits for one timed read, and only
// once a timed read finds no burst do notices read again.
TEST(UdpBurst, ABurstIsReadInGatheredReadsALoneReplyAtItsNotice) {
  CountedUdp udp;
  Peer unit(SOCK_DGRAM);
  const std::vector<uint8_t> reply = Message(1, 2, 40, true);
  constexpr size_t kHalf = 20;
  static_assert(kHalf >= kBurstReadDatagrams);

  unit.SendTo(udp.port, reply);
  ASSERT_TRUE(RunNoticesUntil([&] { return udp.datagrams == 1; }));
  EXPECT_EQ(udp.reads, std::vector<size_t>{1});
  EXPECT_TRUE(udp.WatchesReads());

  for (size_t i = 0; i < kHalf; ++i) unit.SendTo(udp.port, reply);
  ASSERT_TRUE(RunNoticesUntil([&] { return udp.datagrams == 1 + kHalf; }));
  EXPECT_EQ(udp.reads, (std::vector<size_t>{1, 1 + kHalf}));
  // The second half arrives one datagram at a time while the burst gathers: no notice reads it.
  for (size_t i = 0; i < kHalf; ++i) {
    unit.SendTo(udp.port, reply);
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
  }
  RunNoticesUntil([] { return false; }, 50);
  EXPECT_EQ(udp.datagrams, 1 + kHalf);
  EXPECT_EQ(udp.reads.size(), 2u);

  // The timed read takes the whole second half at once.
  ASSERT_TRUE(RunUntil([&] { return udp.datagrams == 1 + 2 * kHalf; }));
  EXPECT_EQ(udp.reads, (std::vector<size_t>{1, 1 + kHalf, 1 + 2 * kHalf}));
  // The next timed read finds nothing: back to notices, and a lone reply is read at its own.
  ASSERT_TRUE(RunUntil([&] { return udp.WatchesReads(); }));
  EXPECT_EQ(udp.reads.size(), 3u);
  unit.SendTo(udp.port, reply);
  ASSERT_TRUE(RunNoticesUntil([&] { return udp.datagrams == 2 + 2 * kHalf; }));
  EXPECT_EQ(udp.reads, (std::vector<size_t>{1, 1 + kHalf, 1 + 2 * kHalf, 2 + 2 * kHalf}));
  EXPECT_TRUE(udp.errors.empty());
}

// A socket closed, or deleted, while a burst gathers: the timed read reads nothing and reports no
// error (a read of the closed descriptor would say "Error on ReceiveFrom UDP").
TEST(UdpBurst, ASocketClosedOrDeletedWhileABurstGathersIsNotRead) {
  CLogCapture log;
  Peer unit(SOCK_DGRAM);
  const std::vector<uint8_t> reply = Message(1, 2, 40, true);
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "closed");
    CountedUdp udp;
    for (size_t i = 0; i < 2 * kBurstReadDatagrams; ++i) unit.SendTo(udp.port, reply);
    ASSERT_TRUE(RunNoticesUntil([&] { return udp.datagrams == 2 * kBurstReadDatagrams; }));
    ASSERT_FALSE(udp.WatchesReads());  // gathering
    for (size_t i = 0; i < kBurstReadDatagrams; ++i) unit.SendTo(udp.port, reply);
    if (deleted) {
      udp.socket.reset();
    } else {
      udp.socket->Close();
    }
    // Long past the gather's timed read.
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(udp.datagrams, 2 * kBurstReadDatagrams);
    EXPECT_EQ(udp.reads.size(), 1u);
    EXPECT_TRUE(udp.errors.empty());
  }
  for (const std::string& text : log.TextsAt(kLogError)) EXPECT_EQ(text.find("ReceiveFrom"), std::string::npos) << text;
}

// A socket on 127.0.0.1 that keeps the receive time of every datagram it hands on, and a unit
// sending to it.
struct TimedUdp {
  static constexpr int64_t kUnitsPerMs = 10'000;  // the program clock counts 100 ns
  static constexpr int64_t kWaitMs = 40;

  TimedUdp() {
    nettest::App();
    hooks->onDatagram = [this](MsgBufPtr msg) { received.push_back(msg->GetReceiveTime()); };
    EXPECT_TRUE(socket.Create(CMySocket::kTypeDgram, {}));
    EXPECT_TRUE(socket.Bind("127.0.0.1", 0));
  }
  void Send(int count = 1) {
    for (int i = 0; i < count; ++i) unit.SendTo(socket.GetLocalPort(), Message(1, 2, 40, true));
    pollfd p{socket.GetFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
  }
  // One datagram that waits kWaitMs in the socket before it is read: true when its receive time
  // kept its arrival (most of the wait lies between the two); never before it was sent.
  bool ArrivalKept() {
    received.clear();
    const int64_t before = GetHighTimeElapsed();
    Send();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    const int64_t readAt = GetHighTimeElapsed();
    EXPECT_EQ(socket.ReadPending(), 1u);
    if (received.size() != 1) return false;
    EXPECT_GE(received[0], before - kUnitsPerMs);
    return received[0] <= readAt - kWaitMs / 2 * kUnitsPerMs;
  }
  // The system turns its receive stamps on a moment after the first socket asks for them (a
  // datagram that came before is stamped as it is read): a few datagrams may go before one shows.
  bool StampsShow() { return ArrivalKeptWithin(50); }
  // The two clocks are read a moment apart on either side of a read: a thread held up between
  // them on a loaded machine looks like a step, which costs that read its stamps (and only that
  // one), so a stamp that counts again may take a read or two more.
  bool ArrivalKeptWithin(int reads) {
    for (int attempt = 0; attempt < reads; ++attempt) {
      if (ArrivalKept()) return true;
    }
    return false;
  }

  std::shared_ptr<CSocketHooks> hooks = std::make_shared<CSocketHooks>();
  CUdpSocket socket{hooks};
  Peer unit{SOCK_DGRAM};
  std::vector<int64_t> received;
};

// A datagram's receive time is when it arrived, not when it was read: one that waited in the
// socket (behind a gathering burst, or a busy window's thread) keeps its own time, so a ping's
// round trip or a clock sample is not stretched by the wait.
TEST(UdpReceiveTime, IsTheArrivalNotTheRead) {
  TimedUdp udp;
  EXPECT_TRUE(udp.StampsShow());
}

// The PC's time set while datagrams wait in the socket: their stamps are of the old setting, and
// their age at the read would be off by the step (forward: before the request was even sent, a
// negative round trip). They take the read's time instead, also those read after the read that saw
// the step, until the socket was read empty. (The system goes on stamping on the clock as it really
// is, so the test sets it back before it looks at what comes after: once read empty again, a
// datagram keeps its arrival.)
TEST(UdpReceiveTime, AClockStepBetweenArrivalAndReadNeverPutsItBeforeTheSend) {
  TimedUdp udp;
  ASSERT_TRUE(udp.StampsShow());
  constexpr int64_t kSecond = 1000 * TimedUdp::kUnitsPerMs;
  const struct {
    const char* name;
    int64_t step;
  } cases[] = {{"forward 5 s", 5 * kSecond},    {"forward 1 ms", TimedUdp::kUnitsPerMs},
               {"forward 2 min", 120 * kSecond}, {"back 5 s", -5 * kSecond}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CWallClockSteps steps;
      udp.received.clear();
      const int64_t sentAfter = GetHighTimeElapsed();
      udp.Send(3);
      steps.Step(c.step);
      const int64_t readFrom = GetHighTimeElapsed();
      ASSERT_EQ(udp.socket.ReadPending(1), 1u);  // the read that sees the step
      ASSERT_EQ(udp.socket.ReadPending(), 2u);   // the rest, the clocks still since
      ASSERT_EQ(udp.received.size(), 3u);
      for (const int64_t received : udp.received) {
        EXPECT_GE(received, sentAfter);
        EXPECT_GE(received, readFrom);  // the read's time
      }
    }
    udp.ArrivalKept();                      // the read that sees the clock set back as it was
    EXPECT_TRUE(udp.ArrivalKeptWithin(5));  // read empty since: stamps count again
  }
}

// Another PC's discovery requests are answered from the polling thread while the window's thread
// restarts the adapters (an address change, a clear): the answer reads the adapter's addresses only
// under the adapter lock, and an adapter closed meanwhile is not answered through. The thread
// sanitizer stage catches an unlocked read.
TEST(AdapterRestart, AnswersToAnotherPcWhileTheAdaptersRestart) {
  nettest::App();
  INetworkHost quiet;
  CNetwork net;
  net.SetHost(&quiet);
  CAdapterInfo info;
  info.index = 1;
  info.mac = Mac(0x81);
  info.address = kLoopback;
  info.mask = Ip(255, 0, 0, 0);
  net.SetAdapterSource([info] { return std::optional(std::vector<CAdapterInfo>{info}); });
  net.SetArpTablePath("/nonexistent");
  Peer otherPc(SOCK_DGRAM);
  net.SetPorts(0, otherPc.port);
  ASSERT_TRUE(net.Start());

  std::atomic<bool> stop{false};
  std::atomic<int> dispatched{0};
  std::thread polling([&] {
    while (!stop.load()) dispatched += net.DispatchQueued();
  });
  const std::vector<uint8_t> request = {0x78, 0x56, 0x34, 0x12, 3, 1, 3, 0, 0, 0};
  for (int round = 0; round < 200; ++round) {
    const auto adapters = net.GetAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    for (int i = 0; i < 5; ++i) {
      MsgBufPtr msg = CMsgBuf::Create(request.size(), request.data());
      msg->SetSender(MakeSockAddr(kLoopback, otherPc.port));
      msg->SetAdapter(adapters[0]);
      net.PushMessage(std::move(msg));
    }
    std::this_thread::yield();
    net.Stop();
    net.Start();
  }
  stop = true;
  polling.join();
  EXPECT_GT(dispatched.load(), 0);
  net.Stop();
}

// A send's error is reported (into the error record) only once the adapter lock is free: the
// report may write a file, and a sweep may fail one send after another.
TEST(AdapterLock, SendErrorsAreReportedOnceTheAdapterLockIsFree) {
  nettest::App();
  class LockProbeHost : public INetworkHost {
   public:
    void ReportError(uint32_t code, const std::string&, int) override {
      codes.push_back(code);
      // Any call that takes the adapter lock, from another thread so that a lock still held shows
      // as a wait instead of a deadlock; the probe is kept, so nothing here waits for its end.
      probes.push_back(std::async(std::launch::async, [this] { return net->RetiredCount(); }));
      if (probes.back().wait_for(std::chrono::seconds(10)) != std::future_status::ready) lockHeld = true;
    }
    CNetwork* net = nullptr;
    std::vector<uint32_t> codes;
    std::vector<std::future<size_t>> probes;
    bool lockHeld = false;
  } host;
  CNetwork net;
  host.net = &net;
  net.SetHost(&host);
  CAdapterInfo info;
  info.index = 1;
  info.mac = Mac(0x81);
  info.address = kLoopback;
  info.mask = Ip(255, 0, 0, 0);
  net.SetAdapterSource([info] { return std::optional(std::vector<CAdapterInfo>{info}); });
  net.SetArpTablePath("/nonexistent");
  net.SetPorts(0, 800);
  ASSERT_TRUE(net.Start());
  // A message too long for a datagram goes over TCP; the loopback broadcast address refuses the
  // connection at once, without a packet leaving the socket.
  net.Send(1, Ip(127, 255, 255, 255), 800, std::vector<uint8_t>(kMaxUdpMessage + 1, 0));
  EXPECT_EQ(host.codes, std::vector<uint32_t>{kErrSendFailed});
  EXPECT_FALSE(host.lockHeld);
  for (auto& probe : host.probes) probe.wait();
  net.Stop();
  EXPECT_TRUE(RunUntil([] { return CTcpSendSocket::LiveCount() == 0; }));
}

// A listener of its own, on 127.0.0.1 with a port the system picks.
struct Listener {
  Listener() {
    nettest::App();
    socket = new CTcpSocket(nullptr);
    EXPECT_TRUE(socket->Create(CMySocket::kTypeStream, {}));
    EXPECT_TRUE(socket->Bind("127.0.0.1", 0));
    EXPECT_TRUE(socket->Listen());
    port = socket->GetLocalPort();
  }
  ~Listener() {
    delete socket;
    for (int fd : clients) ::close(fd);
    EXPECT_TRUE(RunUntil([] { return CTcpRecSocket::LiveCount() == 0; }));
  }
  // A connection that the listener has not taken yet; non-blocking when `wait` is false.
  int Connect(bool wait = true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    const sockaddr_in sa = MakeSockAddr(kLoopback, port);
    const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    EXPECT_TRUE(r == 0 || (!wait && errno == EINPROGRESS)) << errno;
    clients.push_back(fd);
    return fd;
  }
  // True when the program closed the client's connection.
  static bool ClosedByProgram(int fd) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  CTcpSocket* socket = nullptr;
  uint16_t port = 0;
  std::vector<int> clients;
};

TEST(TcpListener, BurstOfConnectionsCompletesBeforeTheProgramAccepts) {
  Listener listener;
  constexpr int kBurst = 64;  // far past the handful of pending connections a small backlog holds
  for (int i = 0; i < kBurst; ++i) listener.Connect(false);
  int completed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<bool> done(kBurst, false);
  while (completed < kBurst && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < kBurst; ++i) {
      if (done[i]) continue;
      pollfd p{listener.clients[static_cast<size_t>(i)], POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (::poll(&p, 1, 0) == 1 &&
          ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        done[i] = true;
        ++completed;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(completed, kBurst);
}

TEST(TcpListener, OldestIdleConnectionsGiveWayAtTheCap) {
  Listener listener;
  constexpr int kOver = 8;
  constexpr int kTotal = kMaxInboundConnections + kOver;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 2 * kTotal + 64) GTEST_SKIP() << "descriptor limit " << limit.rlim_cur;
  for (int i = 0; i < kTotal; ++i) {
    listener.Connect();
    // Accepted in order, so the first connections are the oldest.
    if (i % 64 == 63) RunUntil([&] { return CTcpRecSocket::LiveCount() >= std::min(i + 1, kMaxInboundConnections); });
  }
  ASSERT_TRUE(RunUntil([&] {
    return CTcpRecSocket::OpenCount() == kMaxInboundConnections &&
           Listener::ClosedByProgram(listener.clients[kOver - 1]);
  }, 5000)) << CTcpRecSocket::OpenCount();
  for (int i = 0; i < kTotal; ++i) {
    EXPECT_EQ(Listener::ClosedByProgram(listener.clients[static_cast<size_t>(i)]), i < kOver) << i;
  }
}

TEST(TcpListener, IdleConnectionClosedOneThatSentStaysOpen) {
  Listener listener;
  const int idle = listener.Connect();
  const int busy = listener.Connect();
  ASSERT_TRUE(RunUntil([] { return CTcpRecSocket::OpenCount() == 2; }));
  RunUntil([] { return false; }, 400);
  const uint8_t part[] = {0x78, 0x56, 0x34, 0x12, 1, 2};
  ASSERT_EQ(::send(busy, part, sizeof part, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof part));
  RunUntil([] { return false; }, 100);
  EXPECT_EQ(CTcpRecSocket::CloseIdle(350), 1);
  EXPECT_EQ(CTcpRecSocket::OpenCount(), 1);
  ASSERT_TRUE(RunUntil([&] { return Listener::ClosedByProgram(idle); }));
  EXPECT_FALSE(Listener::ClosedByProgram(busy));
}

// Out of descriptors, the listener waits instead of trying again at once, and takes the waiting
// connections once descriptors are free again.
TEST(TcpListener, PausesWhileOutOfDescriptorsThenAcceptsTheWaitingOnes) {
  Listener listener;
  for (int i = 0; i < 3; ++i) listener.Connect();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest = ::fcntl(listener.clients[0], F_DUPFD, 0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit starved = saved;
  starved.rlim_cur = static_cast<rlim_t>(lowest);  // no descriptor can be made now
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starved), 0);
  const bool paused = RunUntil([&] { return listener.socket->IsAcceptPaused(); }, 2000);
  const int openWhileStarved = CTcpRecSocket::OpenCount();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(paused);
  EXPECT_EQ(openWhileStarved, 0);
  EXPECT_TRUE(RunUntil([] { return CTcpRecSocket::OpenCount() == 3; }, 3000)) << CTcpRecSocket::OpenCount();
}

}  // namespace
