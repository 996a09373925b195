// Self-pipe from the signal handler to the event loop, and the stack of closers it serves.
#include "platform/SignalCloser.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
std::vector<CSignalCloser*> g_closers;  // innermost last
bool g_unserved = false;                 // a signal answered a box that no window stood below

extern "C" void OnTermSignal(int sig) {
  const char c = static_cast<char>(sig);
  // A full pipe means a close is already pending.
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
}

bool Install(void (*onReadable)()) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(g_notifier, &QSocketNotifier::activated, onReadable);
  struct sigaction sa {};
  sa.sa_handler = OnTermSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

void Uninstall() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  delete g_notifier;
  g_notifier = nullptr;
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}
}  // namespace

CSignalCloser::CSignalCloser(QObject* parent, std::function<void()> onSignal, bool final)
    : QObject(parent), m_onSignal(std::move(onSignal)), m_final(final) {
  if (g_closers.empty()) Install(&CSignalCloser::OnReadable);
  g_closers.push_back(this);
  if (g_unserved) {
    g_unserved = false;
    QTimer::singleShot(0, this, &CSignalCloser::Deliver);
  }
}

CSignalCloser::~CSignalCloser() {
  g_closers.erase(std::remove(g_closers.begin(), g_closers.end(), this), g_closers.end());
  const bool passOn = m_signalled && !m_final;
  if (g_closers.empty()) {
    Uninstall();
    g_unserved = passOn;
    return;
  }
  // The window this closer served is gone: a signal it answered now reaches the one below.
  if (passOn) QTimer::singleShot(0, g_closers.back(), &CSignalCloser::Deliver);
}

void CSignalCloser::OnReadable() {
  char buf[16];
  while (::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  if (!g_closers.empty()) g_closers.back()->Deliver();
}

void CSignalCloser::Deliver() {
  m_signalled = true;
  if (m_onSignal) m_onSignal();
}

}  // namespace platform
