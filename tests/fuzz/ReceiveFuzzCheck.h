// The receive path's checks on one arbitrary input, shared by the fuzz target and the unit test
// that replays its seed corpus: header validation and class/type acceptance, the dispatcher with
// the PC's answers, and the TCP framing of the input as a stream cut at every boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "network/IpInterface.h"
#include "network/Network.h"
#include "network/NetworkHost.h"
#include "network/SendSink.h"
#include "network/TcpFramer.h"
#include "protocol/DispatchKind.h"
#include "protocol/EventLayout.h"
#include "protocol/ReplyRoutes.h"

namespace receivefuzz {

// Stops the run loudly (a fuzzer finding, or a failed replay).
[[noreturn]] inline void Fail() { std::abort(); }
inline void Check(bool condition) {
  if (!condition) Fail();
}

class CountingSink : public ISendSink {
 public:
  bool Send(uint32_t, const CIpAddr&, uint16_t port, std::span<const uint8_t> bytes) override {
    lastSize = bytes.size();
    lastPort = port;
    ++count;
    return true;
  }
  size_t count = 0;
  size_t lastSize = 0;
  uint16_t lastPort = 0;
};

class CountingHost : public INetworkHost {
 public:
  void OnResponse(const MsgBufPtr&) override { ++replies; }
  size_t replies = 0;
};

struct Dispatcher {
  Dispatcher() {
    net.SetHost(&host);
    net.SetSendSink(&sink);
    CAdapterInfo info;
    info.index = 1;
    info.address = CIpAddr(0xC0A8010Au);
    info.mask = CIpAddr(0xFFFFFF00u);
    adapter = CIpInterface::Create(info, 0, nullptr, false);
  }
  CountingHost host;
  CountingSink sink;
  CNetwork net;
  std::shared_ptr<CIpInterface> adapter;
};

inline Dispatcher& TheDispatcher() {
  static Dispatcher* d = new Dispatcher;  // lives for the whole run
  return *d;
}

inline std::vector<uint8_t> Frame(const uint8_t* data, size_t size, const size_t* cuts, size_t n) {
  CTcpFramer framer;
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    framer.Feed(data + at, cuts[i] - at);
    at = cuts[i];
  }
  framer.Feed(data + at, size - at);
  auto result = framer.Finish();
  // A dropped stream is told apart from an empty one.
  if (!result) return {0xDE, 0xAD};
  result->insert(result->begin(), 0x00);
  return *result;
}

inline void CheckReceiveInput(const uint8_t* data, size_t size) {
  // Header validation and acceptance agree with the bytes.
  const EDispatchKind kind = ClassifyMessage(DecodeMsgHead(std::span<const uint8_t>(data, size)));
  if (kind == EDispatchKind::kReply) Check(size >= 6 && data[4] == 1 && FindReplyRoute(data[5]) != nullptr);
  if (kind == EDispatchKind::kEventRequest) Check(size >= kEventMsgSize);
  if (kind == EDispatchKind::kPingRequest) Check(size >= kPingHeadSize);

  // The dispatcher on a buffer of exactly the input's size, so a read past the end is caught.
  Dispatcher& d = TheDispatcher();
  MsgBufPtr msg = CMsgBuf::Create(size, data);
  msg->SetAdapter(d.adapter);
  const size_t sentBefore = d.sink.count;
  const size_t repliesBefore = d.host.replies;
  Check(d.net.OnMessage(msg) == kind);
  const size_t sent = d.sink.count - sentBefore;
  Check(d.host.replies - repliesBefore == (kind == EDispatchKind::kReply ? 1u : 0u));
  switch (kind) {
    case EDispatchKind::kDiscoveryRequest:
      Check(sent == 1 && d.sink.lastSize == 95 && d.sink.lastPort == kDefaultDevicePort);
      break;
    case EDispatchKind::kPingRequest:
      Check(sent == 1 && d.sink.lastSize == size);
      break;
    case EDispatchKind::kEventRequest:
      Check(sent == 1 && d.sink.lastSize >= kEventMsgSize);
      break;
    default:
      Check(sent == 0);
  }

  // TCP framing: the stream in one piece, cut once at every boundary, and cut in three.
  const size_t limit = size < 2048 ? size : 2048;  // keeps each input fast
  const std::vector<uint8_t> whole = Frame(data, limit, nullptr, 0);
  for (size_t c = 0; c <= limit; ++c) {
    Check(Frame(data, limit, &c, 1) == whole);
  }
  for (size_t c = 0; c + 2 <= limit; c += 7) {
    const size_t cuts[2] = {c, c + (limit - c) / 2};
    Check(Frame(data, limit, cuts, 2) == whole);
  }
}

}  // namespace receivefuzz
