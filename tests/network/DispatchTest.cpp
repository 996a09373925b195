// The dispatcher: which messages it accepts by magic, class and type, what it answers as a peer,
// that a malformed message never holds up the good ones queued behind it, and that the window's
// catch-up waits for a reply the polling thread is still applying.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "network/IpInterface.h"
#include "network/NetTestSupport.h"
#include "network/Network.h"
#include "protocol/DispatchKind.h"
#include "support/LogCapture.h"

namespace {

using nettest::CaptureSink;
using nettest::Ip;
using nettest::Mac;
using nettest::RecordingHost;

constexpr uint32_t kAdapterIndex = 4;

std::vector<uint8_t> Msg(uint8_t msgClass, uint8_t type, size_t size) {
  std::vector<uint8_t> m(size, 0);
  const uint32_t magic = 0x12345678;
  std::memcpy(m.data(), &magic, std::min<size_t>(4, size));
  if (size > 4) m[4] = msgClass;
  if (size > 5) m[5] = type;
  return m;
}

class Dispatch : public ::testing::Test {
 protected:
  CLogCapture m_Log;  // first: the service outlives the network under test
  void SetUp() override {
    net.SetHost(&host);
    net.SetSendSink(&sink);
    CAdapterInfo info;
    info.index = kAdapterIndex;
    info.mac = Mac(0x81);
    info.address = Ip(192, 168, 1, 10);
    info.mask = Ip(255, 255, 255, 0);
    info.gateway = Ip(192, 168, 1, 1);
    adapter = CIpInterface::Create(info, 0, nullptr, false);
  }

  MsgBufPtr Make(const std::vector<uint8_t>& bytes, CIpAddr from = Ip(192, 168, 1, 20)) {
    MsgBufPtr m = CMsgBuf::Create(bytes.size(), bytes.data());
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    std::memcpy(&sender.sin_addr.s_addr, from.Bytes(), 4);
    sender.sin_port = htons(50123);  // answers go to the protocol port, not to this one
    m->SetSender(sender);
    m->SetAdapter(adapter);
    return m;
  }

  RecordingHost host;
  CaptureSink sink;
  CNetwork net;
  std::shared_ptr<CIpInterface> adapter;
};

TEST_F(Dispatch, AcceptanceByMagicClassAndType) {
  using K = EDispatchKind;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    K kind;
    size_t replies;  // handed to the document
    size_t answers;  // sent back to the unit
  };
  std::vector<uint8_t> badMagic = Msg(1, 1, 59);
  badMagic[0] = 0x79;
  std::vector<Case> cases = {
      {"empty", {}, K::kNotDevice, 0, 0},
      {"three bytes", {0x78, 0x56, 0x34}, K::kNotDevice, 0, 0},
      {"wrong magic", badMagic, K::kNotDevice, 0, 0},
      {"magic alone", Msg(1, 1, 4), K::kTooShort, 0, 0},
      {"magic and class", Msg(1, 1, 5), K::kTooShort, 0, 0},
      {"discovery request", Msg(3, 1, 10), K::kDiscoveryRequest, 0, 1},
      {"event request of 63 bytes", Msg(3, 7, 63), K::kEventRequestTooShort, 0, 0},
      {"event request of 64 bytes", Msg(3, 7, 64), K::kEventRequest, 0, 1},
      {"ping request without its MAC field", Msg(3, 8, 33), K::kPingRequestTooShort, 0, 0},
      {"ping request", Msg(3, 8, 34), K::kPingRequest, 0, 1},
      {"address request to the PC", Msg(3, 2, 58), K::kIgnoredRequest, 0, 0},
      {"config class", Msg(2, 1, 59), K::kOtherClass, 0, 0},
      {"class 0", Msg(0, 1, 59), K::kOtherClass, 0, 0},
      {"class 4", Msg(4, 2, 20), K::kOtherClass, 0, 0},
  };
  for (uint8_t type : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 20}) {
    cases.push_back({"accepted reply type", Msg(1, type, 20), K::kReply, 1, 0});
  }
  for (uint8_t type : {0, 3, 12, 13, 14, 19, 21, 22, 255}) {
    cases.push_back({"unknown reply type", Msg(1, type, 20), K::kUnknownReply, 0, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " (type " << (c.bytes.size() > 5 ? c.bytes[5] : -1) << ")");
    host.replies.clear();
    sink.sent.clear();
    m_Log.Clear();
    EXPECT_EQ(ClassifyMessage(DecodeMsgHead(c.bytes)), c.kind);
    EXPECT_EQ(net.OnMessage(Make(c.bytes)), c.kind);
    EXPECT_EQ(host.replies.size(), c.replies);
    EXPECT_EQ(sink.sent.size(), c.answers);
    EXPECT_EQ(LogContains(m_Log, "Discarding msg: unknown reply type.\n"), c.kind == K::kUnknownReply);
    EXPECT_EQ(LogContains(m_Log, "Event request is too short.\n"), c.kind == K::kEventRequestTooShort);
  }
}

TEST_F(Dispatch, MalformedMessagesNeverHoldUpGoodOnes) {
  std::vector<uint8_t> first = Msg(1, 2, 30);
  first[8] = 1;  // handle, to tell the two replies apart
  std::vector<uint8_t> last = Msg(1, 2, 30);
  last[8] = 2;
  std::vector<uint8_t> badMagic = Msg(1, 1, 59);
  badMagic[3] = 0;
  for (const auto& bytes : {first, badMagic, std::vector<uint8_t>{1, 2, 3}, Msg(1, 1, 5),
                            Msg(1, 21, 20), Msg(3, 7, 63), Msg(3, 8, 10), Msg(9, 9, 9), last}) {
    net.PushMessage(Make(bytes));
  }
  EXPECT_EQ(net.DispatchQueued(), 9);
  ASSERT_EQ(host.replies.size(), 2u);
  EXPECT_EQ(host.replies[0]->GetData()[8], 1);
  EXPECT_EQ(host.replies[1]->GetData()[8], 2);
  EXPECT_TRUE(sink.sent.empty());
  MsgBufPtr none;
  EXPECT_EQ(net.PopMessage(none), -1);
}

TEST_F(Dispatch, RepliesDroppedWhileClearing) {
  net.SetClearing(true);
  EXPECT_EQ(net.OnMessage(Make(Msg(1, 1, 59))), EDispatchKind::kReply);
  EXPECT_TRUE(host.replies.empty());
  // Requests are still answered.
  net.OnMessage(Make(Msg(3, 1, 10)));
  EXPECT_EQ(sink.sent.size(), 1u);
  net.SetClearing(false);
  net.OnMessage(Make(Msg(1, 1, 59)));
  EXPECT_EQ(host.replies.size(), 1u);
}

TEST_F(Dispatch, DiscoveryAnsweredToTheRequesterOnTheProtocolPort) {
  net.OnMessage(Make(Msg(3, 1, 10), Ip(192, 168, 1, 20)));
  ASSERT_EQ(sink.sent.size(), 1u);
  const auto& a = sink.sent[0];
  EXPECT_EQ(a.adapterIndex, kAdapterIndex);
  EXPECT_EQ(a.destination, Ip(192, 168, 1, 20));
  EXPECT_EQ(a.port, 800);
  ASSERT_EQ(a.bytes.size(), 95u);
  EXPECT_EQ(a.bytes[4], 1);
  EXPECT_EQ(a.bytes[5], 1);
  EXPECT_EQ(CMacAddr(a.bytes.data() + 6), Mac(0x81));
  EXPECT_EQ(CIpAddr(a.bytes.data() + 12), Ip(192, 168, 1, 10));
  EXPECT_EQ(CIpAddr(a.bytes.data() + 16), Ip(255, 255, 255, 0));
  EXPECT_EQ(CIpAddr(a.bytes.data() + 55), Ip(192, 168, 1, 1));
}

TEST_F(Dispatch, EventAnswerCarriesTheReceiveTime) {
  std::vector<uint8_t> request = Msg(3, 7, 64);
  const uint32_t marker = 0xFFFEFFFF;
  std::memcpy(request.data() + 56, &marker, 4);
  MsgBufPtr m = Make(request);
  m->SetReceiveTime(12'345'678'901);  // 1234.5678901 s after start-up
  net.OnMessage(m);
  ASSERT_EQ(sink.sent.size(), 1u);
  const auto& a = sink.sent[0].bytes;
  ASSERT_GE(a.size(), 64u);
  EXPECT_EQ(a[4], 1);
  uint32_t seconds = 0, micros = 0;
  std::memcpy(&seconds, a.data() + 40, 4);
  std::memcpy(&micros, a.data() + 44, 4);
  EXPECT_EQ(seconds, 1234u);
  EXPECT_EQ(micros, 567890u);
}

TEST_F(Dispatch, PingEchoedWithTheAdapterMacUnlessSwitchedOff) {
  std::vector<uint8_t> request = Msg(3, 8, 40);
  request[24] = 77;  // sequence
  net.OnMessage(Make(request));
  ASSERT_EQ(sink.sent.size(), 1u);
  std::vector<uint8_t> expected = request;
  expected[4] = 1;
  std::memcpy(expected.data() + 28, Mac(0x81).Bytes(), 6);
  EXPECT_EQ(sink.sent[0].bytes, expected);
  EXPECT_EQ(host.heardSequences, std::vector<uint32_t>{77});

  net.SetPeerSwitches(false, true);
  net.OnMessage(Make(request));
  EXPECT_EQ(sink.sent.size(), 1u);
}

TEST_F(Dispatch, RequestWithoutReceivingAdapterIsNotAnswered) {
  MsgBufPtr m = Make(Msg(3, 1, 10));
  m->SetAdapter(nullptr);
  net.OnMessage(m);
  EXPECT_TRUE(sink.sent.empty());
}

// A host that notes the thread each reply is applied on.
class ThreadNotingHost : public RecordingHost {
 public:
  void OnResponse(const MsgBufPtr& msg) override {
    std::lock_guard<std::mutex> guard(lock);
    threads.push_back(std::this_thread::get_id());
    RecordingHost::OnResponse(msg);
  }
  std::mutex lock;
  std::vector<std::thread::id> threads;
};

int HandleOf(const MsgBufPtr& msg) {
  int handle = 0;
  std::memcpy(&handle, msg->GetData() + 8, 4);
  return handle;
}

MsgBufPtr NumberedReply(int i) {
  std::vector<uint8_t> reply = Msg(1, 2, 20);
  std::memcpy(reply.data() + 8, &i, 4);
  return CMsgBuf::Create(reply.size(), reply.data());
}

// The polling thread answers a peer at once but applies no reply: it hands them over with one
// notice per batch, and they are applied where the model lives, in slices and in order.
TEST_F(Dispatch, PollingThreadHandsRepliesOverAndTheModelThreadAppliesThem) {
  ThreadNotingHost noting;
  net.SetHost(&noting);
  std::atomic<int> notices{0};
  net.SetRepliesReady([&] { ++notices; });
  for (int i = 0; i < 250; ++i) net.PushMessage(NumberedReply(i));
  net.PushMessage(Make(Msg(3, 1, 10)));  // a discovery request

  std::thread polling([this] { EXPECT_EQ(net.DispatchQueued(300), 251); });
  polling.join();
  EXPECT_TRUE(noting.replies.empty());
  EXPECT_EQ(notices.load(), 1);
  EXPECT_EQ(net.HandedOverCount(), 250u);
  EXPECT_EQ(sink.sent.size(), 1u);  // the peer's answer went out from the polling thread

  EXPECT_EQ(net.ApplyHandedOver(100), 100u);
  EXPECT_EQ(notices.load(), 2);  // the rest asks for its turn again
  net.CatchUp();
  ASSERT_EQ(noting.replies.size(), 250u);
  for (int i = 0; i < 250; ++i) EXPECT_EQ(HandleOf(noting.replies[static_cast<size_t>(i)]), i);
  for (const std::thread::id& id : noting.threads) EXPECT_EQ(id, std::this_thread::get_id());
  net.SetRepliesReady(nullptr);
  net.SetHost(&host);
}

// A catch-up while the polling thread takes messages: every reply is applied once, in arrival
// order, on the model's thread alone.
TEST_F(Dispatch, CatchUpDuringPollingAppliesEveryReplyOnceInOrder) {
  ThreadNotingHost noting;
  net.SetHost(&noting);
  net.SetRepliesReady([] {});
  constexpr int kReplies = 5000;
  for (int i = 0; i < kReplies; ++i) net.PushMessage(NumberedReply(i));
  std::thread polling([this] {
    while (net.DispatchQueued(7) > 0) {
    }
  });
  for (int i = 0; i < 20; ++i) net.CatchUp();
  polling.join();
  net.CatchUp();
  ASSERT_EQ(noting.replies.size(), static_cast<size_t>(kReplies));
  for (int i = 0; i < kReplies; ++i) ASSERT_EQ(HandleOf(noting.replies[static_cast<size_t>(i)]), i);
  for (const std::thread::id& id : noting.threads) ASSERT_EQ(id, std::this_thread::get_id());
  net.SetRepliesReady(nullptr);
  net.SetHost(&host);
}

// A clear (Stop) or an import (ClearMessages) drops what was received for the units being
// replaced: the queued messages and the replies already handed over alike, including a batch the
// polling thread is handing over at that moment.
TEST_F(Dispatch, StopAndClearDropTheRepliesAlreadyHandedOver) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "Stop" : "ClearMessages");
    host.replies.clear();
    net.SetRepliesReady([] {});
    for (int i = 0; i < 30; ++i) net.PushMessage(NumberedReply(i));
    std::thread polling([this] { net.DispatchQueued(20); });
    polling.join();
    ASSERT_EQ(net.HandedOverCount(), 20u);
    ASSERT_EQ(net.QueuedMessages(), 10u);
    if (stop) {
      net.Stop();
    } else {
      net.ClearMessages();
    }
    EXPECT_EQ(net.HandedOverCount(), 0u);
    EXPECT_EQ(net.QueuedMessages(), 0u);
    EXPECT_EQ(net.ApplyHandedOver(), 0u);
    net.CatchUp();
    EXPECT_TRUE(host.replies.empty());
    net.SetRepliesReady(nullptr);
  }
}

// While the model's thread lags, the replies handed over and the messages still queued share one
// bound: the path never holds more than the queue's capacity, the oldest go first, and the drops
// are counted and logged. The catch-up then applies all that is left, in order.
TEST_F(Dispatch, QueueAndHandedOverRepliesShareOneBound) {
  net.SetRepliesReady([] {});
  constexpr int kOver = 100;
  constexpr int kTotal = static_cast<int>(kReceiveQueueCapacity) + kOver;
  for (int i = 0; i < static_cast<int>(kReceiveQueueCapacity); ++i) net.PushMessage(NumberedReply(i));
  std::thread([this] { net.DispatchQueued(static_cast<int>(kReceiveQueueCapacity)); }).join();
  ASSERT_EQ(net.HandedOverCount(), kReceiveQueueCapacity);
  for (int i = static_cast<int>(kReceiveQueueCapacity); i < kTotal; ++i) net.PushMessage(NumberedReply(i));
  EXPECT_EQ(net.HandedOverCount() + net.QueuedMessages(), kReceiveQueueCapacity);
  std::thread([this] { net.DispatchQueued(kOver); }).join();
  EXPECT_EQ(net.HandedOverCount(), kReceiveQueueCapacity);
  EXPECT_EQ(net.DroppedMessages(), static_cast<uint64_t>(kOver));

  net.CatchUp();
  ASSERT_EQ(host.replies.size(), kReceiveQueueCapacity);
  for (size_t i = 0; i < host.replies.size(); ++i) ASSERT_EQ(HandleOf(host.replies[i]), kOver + static_cast<int>(i));
  // A clear tells the drops of the second under way.
  net.ClearMessages();
  EXPECT_TRUE(LogContains(m_Log, "Receive queue full (32768 messages): 100 oldest dropped."));
  net.SetRepliesReady(nullptr);
}

TEST(ReceiveQueue, OrderAndAHundredPerRound) {
  RecordingHost host;
  CNetwork net;
  net.SetHost(&host);
  for (int i = 0; i < 250; ++i) {
    std::vector<uint8_t> reply = Msg(1, 2, 20);
    std::memcpy(reply.data() + 8, &i, 4);
    EXPECT_EQ(net.PushMessage(CMsgBuf::Create(reply.size(), reply.data())), i + 1);
  }
  EXPECT_EQ(net.DispatchQueued(), 100);
  EXPECT_EQ(net.DispatchQueued(), 100);
  EXPECT_EQ(net.DispatchQueued(), 50);
  EXPECT_EQ(net.DispatchQueued(), 0);
  ASSERT_EQ(host.replies.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    int handle = 0;
    std::memcpy(&handle, host.replies[static_cast<size_t>(i)]->GetData() + 8, 4);
    ASSERT_EQ(handle, i);
  }
}

TEST(ReceiveQueue, PopCountsAndClear) {
  CReceiveQueue q;
  MsgBufPtr m;
  EXPECT_EQ(q.Pop(m), -1);
  q.Push(CMsgBuf::Create(1));
  q.Push(CMsgBuf::Create(2));
  EXPECT_EQ(q.Pop(m), 1);
  EXPECT_EQ(m->GetSize(), 1u);
  q.Clear();
  EXPECT_EQ(q.Pop(m), -1);
  EXPECT_FALSE(m);
}

TEST(ReceiveQueue, TwoThreadsLoseNothing) {
  CReceiveQueue q;
  constexpr int kCount = 20000;
  std::thread producer([&q] {
    for (int i = 0; i < kCount; ++i) q.Push(CMsgBuf::Create(static_cast<size_t>(i % 7)));
  });
  int popped = 0;
  while (popped < kCount) {
    MsgBufPtr m;
    if (q.Pop(m) >= 0) {
      ASSERT_EQ(m->GetSize(), static_cast<uint32_t>(popped % 7));
      ++popped;
    }
  }
  producer.join();
}

// The bound counts the inbox too: a push into a full path drops the oldest reply handed over
// before any queued message, and a hand-over past the bound drops the path's oldest.
TEST(ReceiveQueue, OneBoundForQueuedAndHandedOver) {
  CReceiveQueue q(4);
  for (size_t size = 1; size <= 3; ++size) q.Push(CMsgBuf::Create(size));
  std::vector<MsgBufPtr> batch;
  EXPECT_EQ(q.PopBatch(batch, 10), 3u);
  EXPECT_TRUE(q.HandOver(std::move(batch)));
  EXPECT_FALSE(q.HandOver({}));  // nothing new for an inbox that was not empty
  q.Push(CMsgBuf::Create(4));
  q.Push(CMsgBuf::Create(5));  // full: the oldest reply handed over goes
  EXPECT_EQ(q.HandedOverCount() + q.Size(), 4u);
  EXPECT_EQ(q.Dropped(), 1u);
  EXPECT_EQ(q.PopBatch(batch, 10), 2u);
  q.Push(CMsgBuf::Create(6));
  q.Push(CMsgBuf::Create(7));
  EXPECT_FALSE(q.HandOver(std::move(batch)));  // six in the path: the two oldest go
  EXPECT_EQ(q.Dropped(), 3u);
  std::vector<MsgBufPtr> replies;
  EXPECT_FALSE(q.TakeHandedOver(replies, 10));
  std::vector<uint32_t> sizes;
  for (const MsgBufPtr& m : replies) sizes.push_back(m->GetSize());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(q.Size(), 2u);
  q.Clear();
  EXPECT_EQ(q.Size() + q.HandedOverCount(), 0u);
}

// The drop line tells how many the path dropped in a second: written once that second is over, by
// the next use of the path, even when no further message is dropped; a clear tells at once.
TEST(ReceiveQueue, DropLineCarriesTheCountOfItsSecond) {
  CLogCapture log;
  const auto dropLines = [&log] {
    std::vector<std::string> lines;
    for (const std::string& text : log.TextsAt(kLogWarn)) {
      if (text.find("Receive queue full") != std::string::npos) lines.push_back(text);
    }
    return lines;
  };
  CReceiveQueue q(4);
  for (size_t i = 0; i < 104; ++i) q.Push(CMsgBuf::Create(1 + i % 7));
  EXPECT_EQ(q.Dropped(), 100u);
  std::vector<MsgBufPtr> batch;
  q.PopBatch(batch, 2);
  EXPECT_TRUE(dropLines().empty()) << dropLines().front();  // its second is not over
  // A bound on how long a second takes, not a wait for another thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  q.PopBatch(batch, 2);
  EXPECT_EQ(dropLines(), std::vector<std::string>{"Receive queue full (4 messages): 100 oldest dropped. "});
  MsgBufPtr m;
  q.Pop(m);
  EXPECT_EQ(dropLines().size(), 1u);  // told once

  for (size_t i = 0; i < 7; ++i) q.Push(CMsgBuf::Create(1));
  q.Clear();
  const std::vector<std::string> lines = dropLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Receive queue full (4 messages): 3 oldest dropped. ");
}

TEST(ReceiveQueue, FullQueueDropsTheOldestAndCountsThem) {
  CReceiveQueue q(3);
  for (size_t size = 1; size <= 5; ++size) EXPECT_LE(q.Push(CMsgBuf::Create(size)), 3);
  EXPECT_EQ(q.Size(), 3u);
  EXPECT_EQ(q.Dropped(), 2u);
  MsgBufPtr m;
  for (size_t expected = 3; expected <= 5; ++expected) {
    ASSERT_GE(q.Pop(m), 0);
    EXPECT_EQ(m->GetSize(), expected);
  }
  EXPECT_EQ(q.Pop(m), -1);
}

}  // namespace
