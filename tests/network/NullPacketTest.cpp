// The adapter's empty datagram to a host number of its subnet: where it goes, and the closed
// adapter that only logs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "Common/Logging/LogItem.h"
#include "network/IpInterface.h"
#include "network/MySocket.h"
#include "network/NetTestSupport.h"
#include "network/UdpSocket.h"
#include "support/LogCapture.h"

namespace {

using nettest::Ip;

std::shared_ptr<CIpInterface> LoopbackAdapter(bool open) {
  CAdapterInfo info;
  info.index = 1;
  info.address = Ip(127, 0, 0, 1);
  info.mask = Ip(255, 255, 255, 0);
  return CIpInterface::Create(info, 0, std::make_shared<CSocketHooks>(), open);
}

TEST(NullPacket, GoesToTheHostNumberOfTheAdaptersSubnet) {
  // A listener on 127.0.0.9 at the probe port stands in for host 9 of 127.0.0.0/24.
  const int listener = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kNullPacketPort);
  at.sin_addr.s_addr = htonl(0x7F000009u);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(listener);
    GTEST_SKIP() << "the probe port is taken on this machine";
  }
  const std::shared_ptr<CIpInterface> adapter = LoopbackAdapter(true);
  ASSERT_TRUE(adapter->IsOpen());
  EXPECT_TRUE(adapter->SendNullPacket(9));
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char buffer[16];
  EXPECT_EQ(recv(listener, buffer, sizeof buffer, 0), 0);  // empty
  close(listener);
}

TEST(NullPacket, ClosedAdapterOnlyLogs) {
  CLogCapture log;
  const std::shared_ptr<CIpInterface> adapter = LoopbackAdapter(false);
  ASSERT_FALSE(adapter->IsOpen());
  EXPECT_FALSE(adapter->SendNullPacket(9));
  EXPECT_TRUE(log.LoggedError("Attempting to send a null packet on a closed interface.\n"));
}

}  // namespace
