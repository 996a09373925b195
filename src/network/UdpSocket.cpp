// The adapter's datagram socket.
#include "network/UdpSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "platform/Clock.h"
#include "protocol/DispatchKind.h"

namespace {
// Messages the dispatcher drops without a trace anyway: they are dropped here, before they are
// copied and queued, so a flood of them costs only the read.
bool IsDroppedUnread(const uint8_t* bytes, size_t size) {
  switch (ClassifyMessage(DecodeMsgHead(std::span<const uint8_t>(bytes, size)))) {
    case EDispatchKind::kNotDevice:
    case EDispatchKind::kTooShort:
    case EDispatchKind::kIgnoredRequest:
    case EDispatchKind::kPingRequestTooShort:
    case EDispatchKind::kOtherClass:
      return true;
    default:
      return false;
  }
}

// The error of the last send, per thread: each sender reads its own.
thread_local int t_lastError = 0;
}  // namespace

int CUdpSocket::GetLastError() const { return t_lastError; }

// The buffers of one batched read, kept for the socket's life.
struct CUdpSocket::ReadBatch {
  uint8_t buffers[kUdpReadBatch][kUdpReceiveBuffer];
  sockaddr_in from[kUdpReadBatch];
  iovec io[kUdpReadBatch];
  mmsghdr headers[kUdpReadBatch];
  alignas(cmsghdr) uint8_t control[kUdpReadBatch][CMSG_SPACE(sizeof(timespec))];
};

namespace {
constexpr int64_t kClockUnitsPerSecond = 10'000'000;  // the program clock counts 100 ns
// A stamp older than this (the wall clock was set back or far forward meanwhile) is not believed.
constexpr int64_t kLongestStampAge = 60 * kClockUnitsPerSecond;
// How far the wall clock may move against the program clock's counter between two reads before it
// counts as set: the two run at one rate and are read a moment apart, so anything more than that
// moment is a step (a false alarm only costs one batch its stamps).
constexpr int64_t kClockStepTolerance = 500;  // 50 us

// The program-clock time a datagram arrived: the read's time less the age of the system's stamp,
// when the stamps are believed; else the read's time.
int64_t ArrivalTime(msghdr& header, int64_t readWallTime, int64_t readTime, bool believeStamps) {
  if (!believeStamps) return readTime;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    const int64_t age = readWallTime - platform::UnixTimeToFileTime(stamp.tv_sec, stamp.tv_nsec);
    return age >= 0 && age <= kLongestStampAge ? readTime - age : readTime;
  }
  return readTime;
}

bool Moved(int64_t distance, int64_t before) {
  return distance - before > kClockStepTolerance || before - distance > kClockStepTolerance;
}
}  // namespace

CUdpSocket::CUdpSocket(std::shared_ptr<const CSocketHooks> hooks)
    : CMySocket(std::move(hooks)), m_clockDistance(ClockDistance()) {}

int64_t CUdpSocket::ClockDistance() { return ReadWallClock() - GetHighTimeElapsed(); }

CUdpSocket::~CUdpSocket() = default;

void CUdpSocket::OnReceive(int error) {
  if (error != 0) {
    LOG_PRINTF(kLogNetError, "OnReceive error code #%i.\n", error);
    return;
  }
  if (ReadPending(kMaxDatagramsPerNotice) >= kBurstReadDatagrams) GatherBurst();
}

void CUdpSocket::GatherBurst() {
  // A large site's replies come in a burst of some tens of milliseconds. Read as they arrive, every
  // few of them would wake the window's thread, the polling thread and the hand-over once more; so
  // the rest of a burst gathers for a moment and is read at once. A datagram that comes alone (a
  // ping's answer, a small site's reply) is still read the moment it arrives.
  PauseReadNotices(kBurstGatherMs, [this] {
    if (!IsOpen()) return;
    if (ReadPending(kMaxDatagramsPerNotice) >= kBurstReadDatagrams) {
      GatherBurst();
    } else {
      WatchRead(true);
    }
  });
}

size_t CUdpSocket::ReadPending(size_t max) {
  bool more = true;
  size_t done = 0;
  const uint64_t handedOnBefore = m_handedOn;
  while (more && done < max) {
    done += static_cast<size_t>(ReceiveBatch(static_cast<unsigned>(std::min<size_t>(kUdpReadBatch, max - done)), more));
  }
  // One notice for the whole read, so whoever takes the datagrams on takes them as one batch.
  if (m_handedOn != handedOnBefore && Hooks().onDatagramsRead) Hooks().onDatagramsRead();
  return done;
}

int CUdpSocket::ReceiveBatch(unsigned wanted, bool& more) {
  if (!m_batch) m_batch = std::make_unique<ReadBatch>();
  ReadBatch& b = *m_batch;
  for (unsigned i = 0; i < wanted; ++i) {
    b.io[i] = {b.buffers[i], kUdpReceiveBuffer};
    b.headers[i] = {};
    b.headers[i].msg_hdr.msg_name = &b.from[i];
    b.headers[i].msg_hdr.msg_namelen = sizeof b.from[i];
    b.headers[i].msg_hdr.msg_iov = &b.io[i];
    b.headers[i].msg_hdr.msg_iovlen = 1;
    b.headers[i].msg_hdr.msg_control = b.control[i];
    b.headers[i].msg_hdr.msg_controllen = sizeof b.control[i];
  }
  // The system stamps each datagram on the wall clock as it arrives; its age at the read puts it on
  // the program clock. A datagram that waited while the PC's time was set carries a stamp of the
  // old setting, and its age would be off by the step (a forward step would put it before its
  // request was sent): so the distance between the two clocks is taken on either side of each read,
  // and once it moved, no stamp is believed until the queue has been read empty with the clocks
  // still (what comes after that was stamped on the new setting).
  const int64_t distanceBefore = ClockDistance();
  // MSG_TRUNC gives each datagram's real length, so a longer one is seen and refused.
  const int n = ::recvmmsg(GetFd(), b.headers, wanted, MSG_TRUNC, nullptr);
  const int64_t readWallTime = ReadWallClock();
  const int64_t readTime = GetHighTimeElapsed();
  const int64_t distance = readWallTime - readTime;
  const bool stillDuringRead = !Moved(distance, distanceBefore);
  if (Moved(distanceBefore, m_clockDistance) || !stillDuringRead) m_stampsSuspect = true;
  m_clockDistance = distance;
  const bool believeStamps = !m_stampsSuspect;
  if (n < 0) {
    const int e = errno;
    // Refused or reset: an ICMP answer to an earlier send, with more perhaps behind it.
    if (e == ECONNREFUSED || e == ECONNRESET || e == ENETRESET) return 1;
    more = false;
    // Would block: nothing more waiting.
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) {
      if (e != EINTR && stillDuringRead) m_stampsSuspect = false;
      return 0;
    }
    LOG_PRINTF(kLogNetError, "Error on ReceiveFrom UDP (e=%x).\n", e);
    Report(kErrUdpReceive, std::string(), e);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    msghdr& h = b.headers[i].msg_hdr;
    TakeDatagram(b.buffers[i], b.headers[i].msg_len, (h.msg_flags & MSG_TRUNC) != 0, b.from[i],
                 ArrivalTime(h, readWallTime, readTime, believeStamps));
  }
  // Fewer than asked: nothing more was waiting (a later error makes the socket ready again).
  if (static_cast<unsigned>(n) < wanted) {
    more = false;
    if (stillDuringRead) m_stampsSuspect = false;
  }
  return n;
}

void CUdpSocket::TakeDatagram(const uint8_t* bytes, size_t length, bool truncated, const sockaddr_in& from,
                              int64_t received) {
  if (length == 0) {
    LOG_PRINTF(kLogNetWarn, "Attempting to ReadFrom UDP but connection closed.\n");
    return;
  }
  if (truncated || length > kUdpReceiveBuffer) {
    LOG_PRINTF(kLogNetError, "Error on ReceiveFrom UDP (e=%x).\n", EMSGSIZE);
    Report(kErrUdpReceive, std::string(), EMSGSIZE);
    return;
  }
  if (IsDroppedUnread(bytes, length)) return;
  MsgBufPtr msg = CMsgBuf::Create(length, bytes);
  msg->SetSender(from);
  msg->SetReceiveTime(received);
  msg->SetAdapter(GetOwner());
  if (!Hooks().onDatagram) return;
  Hooks().onDatagram(std::move(msg));
  ++m_handedOn;
}

bool CUdpSocket::SendToAddress(const CIpAddr& address, const uint8_t* bytes, size_t length,
                               uint16_t port) {
  t_lastError = 0;
  if (GetDevice().empty() && !IsLoopback(address)) {
    // Only tests make sockets without a device; they must never reach a real network.
    LOG_PRINTF(kLogNetError, "Refusing to send to %s from a socket tied to no adapter.\n",
               address.ToString().c_str());
    t_lastError = EHOSTUNREACH;
    return false;
  }
  const sockaddr_in to = MakeSockAddr(address, port);
  iovec io{const_cast<uint8_t*>(bytes), length};
  msghdr header{};
  header.msg_name = const_cast<sockaddr_in*>(&to);
  header.msg_namelen = sizeof to;
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (m_source != CIpAddr()) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    std::memcpy(&info.ipi_spec_dst.s_addr, m_source.Bytes(), CIpAddr::kSize);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  if (::sendmsg(GetFd(), &header, MSG_NOSIGNAL) >= 0) return true;
  t_lastError = errno;
  if (t_lastError == EAGAIN || t_lastError == EWOULDBLOCK) return true;
  if (t_lastError == EADDRNOTAVAIL && address != CIpAddr()) {
    Report(kErrSendFailed, "bad address", t_lastError);
  }
  return false;
}

bool CUdpSocket::SendNullPacket(const CIpAddr& address) {
  if (!SendToAddress(address, nullptr, 0, kNullPacketPort)) {
    LOG_PRINTF(kLogNetError, "Unable to send null packet.\n");
    return false;
  }
  return true;
}
