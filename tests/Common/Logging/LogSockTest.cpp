// The socket appender against a listener on the loopback address: the item stream, the viewer
// start when nobody listens, and the end of sending after repeated failures.
#include "Common/Logging/LogSock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Common/Logging/Logging.h"
#include "LogTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A listening TCP socket on 127.0.0.1 at a port the system picks.
class CListener {
 public:
  CListener() {
    m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      m_Port = ntohs(a.sin_port);
    }
  }
  ~CListener() {
    if (m_Peer >= 0) ::close(m_Peer);
    if (m_Fd >= 0) ::close(m_Fd);
  }
  bool Listen() { return ::listen(m_Fd, 4) == 0; }
  // A small receive buffer, taken over by the connection it accepts: a viewer that stops reading
  // fills it soon.
  void SmallReceiveBuffer() {
    const int size = 4096;
    ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  // Everything that arrives until the sender has been quiet for `quietMs`.
  std::string ReadUntilQuiet(int quietMs) {
    std::string out;
    timeval tv{quietMs / 1000, (quietMs % 1000) * 1000};
    ::setsockopt(m_Peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[65536];
    for (;;) {
      const ssize_t r = ::recv(m_Peer, buf, sizeof buf, 0);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  bool Accept() {
    m_Peer = ::accept(m_Fd, nullptr, nullptr);
    return m_Peer >= 0;
  }
  std::string Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(m_Peer, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  void ClosePeer() {
    ::close(m_Peer);
    m_Peer = -1;
  }
  uint16_t Port() const { return m_Port; }

 private:
  int m_Fd = -1;
  int m_Peer = -1;
  uint16_t m_Port = 0;
};

uint32_t Le32(const std::string& s, size_t field) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + 4 * field);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

CApndrCfg SockCfg(const std::string& dest) {
  CApndrCfg cfg;
  cfg.m_Type = kApndrSocket;
  cfg.m_Dest = dest;
  return cfg;
}

class LogSockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CLogSock::SetPort(CLogSock::kDefaultPort);
    CLogSock::SetViewerPath(std::string());
  }
  CLogging m_Log;
};

// "localhost" is resolved by name only where the hosts file answers it: no test asks a name server.
bool LocalhostInHostsFile() {
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    if (line.rfind("127.0.0.1", 0) == 0 && line.find("localhost") != std::string::npos) return true;
  }
  return false;
}

TEST_F(LogSockTest, SendsHeadFileAndText) {
  std::vector<const char*> dests = {"", "127.0.0.1"};
  if (LocalhostInHostsFile()) dests.push_back("localhost");
  for (const char* dest : dests) {
    CListener listener;
    ASSERT_TRUE(listener.Listen());
    CLogSock::SetPort(listener.Port());
    ASSERT_TRUE(m_Log.AddAppenderFromCfg(SockCfg(dest))) << dest;
    ASSERT_TRUE(listener.Accept());

    MakeLogItem(item);
    const int line = __LINE__ - 1;
    LogPrintf(&item, LogFlags(kLogError, kAreaNetwork), "socket %d lost", 7);
    const std::string head = listener.Read(40);
    ASSERT_EQ(head.size(), 40u);
    const size_t fileLen = std::strlen(__FILE__);
    EXPECT_EQ(Le32(head, 0), 3u);
    EXPECT_EQ(Le32(head, 2), fileLen);
    EXPECT_EQ(Le32(head, 3), static_cast<uint32_t>(line));
    EXPECT_EQ(Le32(head, 4), platform::CurrentThreadId());
    EXPECT_EQ(Le32(head, 5), item.m_Time);
    EXPECT_EQ(Le32(head, 6), 0u);
    EXPECT_EQ(Le32(head, 7), 0x7000000u);
    EXPECT_EQ(Le32(head, 9), 13u);
    EXPECT_EQ(listener.Read(fileLen), __FILE__);
    EXPECT_EQ(listener.Read(13), "socket 7 lost");

    // An item without text sends the head and the file name only.
    LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "%s", "");
    const std::string head2 = listener.Read(40);
    EXPECT_EQ(Le32(head2, 9), 0u);
    EXPECT_EQ(Le32(head2, 8), 0u);
    EXPECT_EQ(listener.Read(fileLen), __FILE__);

    for (CLogApndr* a : m_Log.Appenders()) a->Close();
    EXPECT_EQ(listener.Read(1), "");  // the stream ends right there
  }
}

TEST_F(LogSockTest, NobodyListeningAndNoViewerIsDiscarded) {
  uint16_t port;
  {
    CListener unused;  // bound, not listening: connections are refused
    port = unused.Port();
  }
  CLogSock::SetPort(port);
  CLogSock::SetViewerPath("/nonexistent/ZerAraz");
  EXPECT_FALSE(m_Log.AddAppenderFromCfg(SockCfg("127.0.0.1")));
  CLogSock::SetViewerPath(std::string());  // the program's own folder has no viewer either
  EXPECT_FALSE(m_Log.AddAppenderFromCfg(SockCfg("127.0.0.1")));
  CLogSock::SetViewerPath("relative/ZerAraz");
  EXPECT_FALSE(m_Log.AddAppenderFromCfg(SockCfg("127.0.0.1")));
  EXPECT_TRUE(m_Log.Appenders().empty());
}

// The viewer runs from its absolute path, as a program and not through a shell.
TEST_F(LogSockTest, ViewerStartedWhenNobodyListens) {
  CScratchDir dir;
  const fs::path folder = dir.Path() / "odd; $(touch pwned) dir";
  fs::create_directory(folder);
  const fs::path viewer = folder / "ZerAraz";
  const fs::path marker = dir.Path() / "started";
  {
    std::ofstream script(viewer);
    // Written aside and moved into place, so the marker never shows half written.
    script << "#!/bin/sh\necho \"$#\" > '" << marker.string() << ".tmp'\n/bin/mv '" << marker.string() << ".tmp' '"
           << marker.string() << "'\n";
  }
  fs::permissions(viewer, fs::perms::owner_all);

  CListener refused;
  CLogSock::SetPort(refused.Port());
  CLogSock::SetViewerPath(viewer.string());
  EXPECT_FALSE(m_Log.AddAppenderFromCfg(SockCfg("")));  // the viewer here never listens
  EXPECT_TRUE(WaitForFile(marker));
  EXPECT_EQ(ReadFile(marker), "0\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LogSockTest, StopsAfterRepeatedSendFailures) {
  CListener listener;
  ASSERT_TRUE(listener.Listen());
  CLogSock::SetPort(listener.Port());
  ASSERT_TRUE(m_Log.AddAppenderFromCfg(SockCfg("127.0.0.1")));
  ASSERT_TRUE(listener.Accept());
  listener.ClosePeer();
  CLogApndr* sock = m_Log.Appenders().front();
  for (int i = 0; i < 200 && sock->IsOpen(); ++i) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "into the void %d", i);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(sock->IsOpen());
  LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "after the end");  // quietly nothing
}

// A viewer that stops reading stalls nobody: the items the link cannot take at once are counted
// and dropped, the stream keeps its place (every item arrives whole), and once the viewer reads
// again the count arrives as an item of its own before the next one.
TEST_F(LogSockTest, StalledViewerStallsNoThreadAndHearsTheCount) {
  CListener listener;
  listener.SmallReceiveBuffer();
  ASSERT_TRUE(listener.Listen());
  CLogSock::SetPort(listener.Port());
  ASSERT_TRUE(m_Log.AddAppenderFromCfg(SockCfg("127.0.0.1")));
  ASSERT_TRUE(listener.Accept());

  // Far more than the link's buffers hold; the viewer reads none of it meanwhile.
  constexpr int kItems = 200000;
  std::atomic<bool> done{false};
  std::thread logger([&done] {
    for (int i = 0; i < kItems; ++i) LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "item %d of the flood", i);
    done.store(true);
  });
  // A generous bound for 200,000 lines on a loaded machine; a sender that waits for the viewer
  // never gets there.
  for (int i = 0; i < 600 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool finished = done.load();
  EXPECT_TRUE(finished) << "a thread that logs waited for the viewer";
  if (!finished) listener.ClosePeer();  // lets the waiting sender fail, so the thread ends
  logger.join();
  if (!finished) return;

  // The viewer reads again; the next item brings the count with it.
  std::string stream = listener.ReadUntilQuiet(300);
  LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "after the stall");
  stream += listener.ReadUntilQuiet(500);

  std::vector<std::string> texts;
  size_t at = 0;
  while (at + 40 <= stream.size()) {
    const std::string head = stream.substr(at, 40);
    const size_t fileLen = Le32(head, 2), textLen = Le32(head, 9);
    ASSERT_LT(fileLen, 0x1000u) << "the stream lost its place at byte " << at;
    ASSERT_LE(at + 40 + fileLen + textLen, stream.size()) << "an item arrived in part";
    texts.push_back(stream.substr(at + 40 + fileLen, textLen));
    at += 40 + fileLen + textLen;
  }
  EXPECT_EQ(at, stream.size());
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.back(), "after the stall");
  // The items that arrived are the flood's in order; where some are missing, a count says how many
  // (the link may flow for a moment in between as well as at the end).
  int next = 0;
  int notices = 0;
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    unsigned long long dropped = 0;
    if (std::sscanf(texts[i].c_str(), "%llu log items were not sent", &dropped) == 1) {
      EXPECT_NE(texts[i].find("the log viewer did not take them in time."), std::string::npos) << texts[i];
      EXPECT_GT(dropped, 0u);
      next += static_cast<int>(dropped);
      ++notices;
      continue;
    }
    ASSERT_EQ(texts[i], "item " + std::to_string(next) + " of the flood");
    ++next;
  }
  EXPECT_EQ(next, kItems);  // every item arrived or was counted, the last ones too
  EXPECT_GE(notices, 1);
}

}  // namespace
