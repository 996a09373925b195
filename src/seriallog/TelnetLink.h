// The session's side of its telnet connection: where its sends go. The program's own link is a TCP
// socket served by the worker pool; tests hand the session a fake that keeps what was sent.
#pragma once

#include <cstddef>

constexpr size_t kTelnetRecvSize = 2048;  // one receive of console text
constexpr size_t kTelnetSendSize = 256;   // the longest send; the session's own are at most 32 bytes
constexpr int kTelnetPort = 23;

class ITelnetLink {
 public:
  virtual ~ITelnetLink() = default;
  // Queues the bytes behind any send still pending (n at most kTelnetSendSize); 0, or the system
  // error code when the link cannot take them. Once the bytes have gone, the link calls the
  // session's OnSendComplete.
  virtual int Send(const char* data, size_t n) = 0;
};
