// An adapter's listening TCP socket on the protocol port: a unit sends a reply that is too long for
// one datagram over a connection of its own, which this socket accepts.
#pragma once

#include "network/MySocket.h"

#include <sys/socket.h>

class QTimer;

// Pending connections the listener lets the system hold: as many as the system allows, so a burst
// of units opening connections at once is not refused.
constexpr int kTcpListenBacklog = SOMAXCONN;
// Pause of the listener when the program is out of descriptors: accepting again at once would
// only fail again and keep the user-interface thread busy.
constexpr int kAcceptPauseMs = 250;

class CTcpSocket : public CMySocket {
 public:
  using CMySocket::CMySocket;

  // Listens, and starts closing the inbound connections that stay idle too long.
  bool Listen(int backlog = kTcpListenBacklog);
  bool IsAcceptPaused() const { return IsReadPaused(); }

 protected:
  void OnAccept(int error) override;

 private:
  void PauseAccepting();

  QTimer* m_idleSweep = nullptr;  // child object
  bool m_shortageLogged = false;
};
