// The socket appender.
#include "Common/Logging/LogSock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogItem.h"

namespace {

constexpr int kSendFailureBudget = 10;  // failed sends allowed to all socket appenders in a run
const char kDefaultHost[] = "127.0.0.1";
const char kViewerName[] = "ZerAraz";

std::atomic<uint16_t> g_Port{CLogSock::kDefaultPort};
std::atomic<int> g_SendFailures{0};
std::mutex g_ViewerMutex;
std::string g_ViewerPath;

std::string ViewerPath() {
  {
    std::lock_guard<std::mutex> guard(g_ViewerMutex);
    if (!g_ViewerPath.empty()) return g_ViewerPath;
  }
  char exe[PATH_MAX];
  const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) return std::string();
  std::string dir(exe, static_cast<size_t>(len));
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return std::string();
  dir.resize(slash);
  return dir + "/" + kViewerName;
}

// Starts the log viewer; only an absolute path, never through a shell.
bool StartViewer() {
  const std::string path = ViewerPath();
  if (path.empty() || path[0] != '/') {
    std::fprintf(stderr, "The log viewer path \"%s\" is not absolute; the viewer is not started.\n", path.c_str());
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0 || !StartDetachedProcess(path, {}, false)) {
    std::fprintf(stderr, "The log viewer %s could not be started.\n", path.c_str());
    return false;
  }
  return true;
}

int ConnectTo(const sockaddr_in& address) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace

void CLogSock::SetPort(uint16_t port) { g_Port.store(port); }

void CLogSock::SetViewerPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_ViewerMutex);
  g_ViewerPath = path;
}

CLogSock::~CLogSock() { CLogSock::Close(); }

bool CLogSock::Open() {
  Close();
  const std::string host = m_Dest.empty() ? kDefaultHost : m_Dest;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  address.sin_port = htons(g_Port.load());

  m_Socket = ConnectTo(address);
  if (m_Socket < 0 && StartViewer()) m_Socket = ConnectTo(address);
  return m_Socket >= 0;
}

void CLogSock::Close() {
  if (m_Socket >= 0) ::close(m_Socket);
  m_Socket = -1;
  m_Pending.clear();
  m_Dropped = 0;
}

CLogSock::ESend CLogSock::SendNow(const uint8_t* data, size_t len) {
  size_t done = 0;
  while (done < len) {
    if (m_Socket < 0) return ESend::kNone;
    // Never waits: the caller holds the logging service's lock, and every thread that logs waits
    // for it.
    const ssize_t sent = ::send(m_Socket, data + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (g_SendFailures.fetch_add(1) + 1 >= kSendFailureBudget) {
      Close();
      return ESend::kNone;
    }
  }
  if (done == len) return ESend::kAll;
  if (done == 0) return ESend::kNone;
  m_Pending.assign(data + done, data + len);
  return ESend::kPart;
}

bool CLogSock::FlushPending() {
  if (m_Pending.empty()) return true;
  std::vector<uint8_t> rest;
  rest.swap(m_Pending);
  const ESend result = SendNow(rest.data(), rest.size());
  if (result == ESend::kNone && m_Socket >= 0) m_Pending.swap(rest);  // nothing taken: all still waits
  return m_Pending.empty() && m_Socket >= 0;
}

namespace {

// One item as the viewer reads it: the head, the file name and the text, in place of what `bytes`
// held (its room is kept, so a steady stream of items allocates nothing).
void ItemBytes(const CLogItem& item, std::vector<uint8_t>& bytes) {
  uint8_t head[kLogItemHeadSize];
  item.GetHead(head);
  bytes.assign(head, head + sizeof head);
  if (item.m_pszFile != nullptr) bytes.insert(bytes.end(), item.m_pszFile, item.m_pszFile + item.m_FileLen);
  if (item.m_pszMsg != nullptr) bytes.insert(bytes.end(), item.m_pszMsg, item.m_pszMsg + item.m_MsgLen);
}

// The item that tells the viewer how many items it did not get, with the thread and time of the
// item that follows it, at level warn.
void DroppedNoticeBytes(const CLogItem& next, uint64_t dropped, std::vector<uint8_t>& bytes) {
  char text[128];
  const int len = std::snprintf(text, sizeof text,
                                "%llu log items were not sent: the log viewer did not take them in time.\n",
                                static_cast<unsigned long long>(dropped));
  CLogItem notice(__FILE__, __LINE__, next.m_ThreadId);
  notice.m_Time = next.m_Time;
  notice.m_Flags = LogFlags(kLogWarn, kAreaSystem);
  notice.m_pszMsg = text;
  notice.m_MsgLen = len > 0 ? std::min(static_cast<uint32_t>(len), static_cast<uint32_t>(sizeof text - 1)) : 0;
  ItemBytes(notice, bytes);
}

}  // namespace

void CLogSock::WriteItem(const CLogItem& item) {
  if (m_Socket < 0) return;
  // The rest of an item the link took in part comes first; while it cannot go, this one is dropped.
  if (!FlushPending()) {
    if (m_Socket >= 0) ++m_Dropped;
    return;
  }
  if (m_Dropped != 0) {
    DroppedNoticeBytes(item, m_Dropped, m_ItemBytes);
    const ESend told = SendNow(m_ItemBytes.data(), m_ItemBytes.size());
    if (told != ESend::kNone) m_Dropped = 0;
    if (told != ESend::kAll) {
      if (m_Socket >= 0) ++m_Dropped;
      return;
    }
  }
  ItemBytes(item, m_ItemBytes);
  if (SendNow(m_ItemBytes.data(), m_ItemBytes.size()) == ESend::kNone && m_Socket >= 0) ++m_Dropped;
}
