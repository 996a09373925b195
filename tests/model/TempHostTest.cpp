// The temporary host numbers a document hands out for address assignment: counted down from the
// top of the adapter's subnet, never zero or the broadcast, none for an unusable mask, and each
// assigned through an engine its host makes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "network/IpInterface.h"

namespace {

using doc_test::CDocTest;
using doc_test::Info;
using doc_test::InfoMsg;
using doc_test::Mac;

class TempHostTest : public CDocTest {
 protected:
  void SetUp() override {
    app = std::make_unique<QCoreApplication>(argc, argv);  // the adapters' sockets need one
    CDocTest::SetUp();
    unit = doc->OnResponse(InfoMsg(Info(7, 5)));
    ASSERT_NE(unit, nullptr);
  }
  void TearDown() override {
    if (adapter) {
      DetachLocalAdapter(*doc, adapter.get());
      adapter->Close();
    }
    adapter.reset();
    CDocTest::TearDown();
    app.reset();
  }
  // An adapter on loopback with the mask; real sockets when `open`.
  void UseAdapter(uint32_t mask, bool open) {
    CAdapterInfo info;
    info.mac = Mac(1);
    info.address = CIpAddr(0x7F000001);
    info.mask = CIpAddr(mask);
    adapter = CIpInterface::Create(info, 0, nullptr, open);
    unit->SetLocalInterface(adapter.get());
  }
  std::vector<int> Draw(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(doc->NextHostNumber(*unit));
    return numbers;
  }

  CAccessPoint* unit = nullptr;
  std::shared_ptr<CIpInterface> adapter;
  int argc = 1;
  char name[11] = "test_model";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
};

TEST_F(TempHostTest, CountsDownToSixteenAndStartsAgainAtTheTop) {
  UseAdapter(0xFFFFFF00, true);
  ASSERT_TRUE(adapter->IsOpen());
  EXPECT_EQ(Draw(2), (std::vector<int>{254, 253}));
  std::vector<int> all = Draw(254 - 16 - 1);
  EXPECT_EQ(all.back(), 16);
  EXPECT_EQ(Draw(2), (std::vector<int>{254, 253}));
  // Down to 16 once more, and then the adapter's socket closes: nothing below 16 is handed out.
  EXPECT_EQ(Draw(252 - 16 + 1).back(), 16);
  adapter->Close();
  EXPECT_EQ(Draw(20), std::vector<int>(20, 0));
}

TEST_F(TempHostTest, NeverZeroOrBelowForAHostAddress) {
  struct Case {
    const char* what;
    bool withAdapter;
    uint32_t mask;
    bool open;
    uint32_t error;
  };
  const Case cases[] = {
      {"no adapter", false, 0, false, 0},
      {"closed adapter", true, 0xFFFFFF00, false, 0},
  };
  for (const Case& c : cases) {
    adapter.reset();
    unit->SetLocalInterface(nullptr);
    if (c.withAdapter) UseAdapter(c.mask, c.open);
    for (int n : Draw(40)) EXPECT_EQ(n, 0) << c.what;
  }
}

TEST_F(TempHostTest, UnusableMasksGiveNoNumberAndSmallSubnetsCountDownToOne) {
  struct Case {
    uint32_t mask;
    std::vector<int> numbers;
    size_t errors;
  };
  const Case cases[] = {
      {0xFFFF00FF, {0, 0}, 2},                // holes: error 223 each time
      {0xFFFFFFFE, {0, 0}, 0},                // /31: no host number to give
      {0xFFFFFFFC, {2, 1, 2, 1}, 0},          // /30: too small to count down to 16: down to 1
      {0xFFFFFFF0, {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 14}, 0},
  };
  for (const Case& c : cases) {
    if (adapter) {
      DetachLocalAdapter(*doc, adapter.get());
      adapter->Close();
    }
    UseAdapter(c.mask, true);
    ASSERT_TRUE(adapter->IsOpen());
    host.errors.clear();
    std::vector<int> drawn = Draw(static_cast<int>(c.numbers.size()));
    EXPECT_EQ(drawn, c.numbers) << std::hex << c.mask;
    EXPECT_EQ(host.errors.size(), c.errors) << std::hex << c.mask;
    for (const auto& e : host.errors) EXPECT_EQ(e.first, 223u);
  }
}

// The one counter serves every adapter for the whole run: a number above the asking unit's subnet
// (left from a larger subnet, or from before the adapter's mask shrank) starts it at that subnet's
// top; a number inside the subnet goes on counting down.
TEST_F(TempHostTest, ANumberAboveTheUnitsSubnetStartsAtItsTop) {
  struct Case {
    const char* what;
    uint32_t before;  // the mask the earlier numbers were drawn on
    int drawnBefore;
    uint32_t now;  // the unit's adapter's mask now
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"a /16 that shrank to a /24", 0xFFFF0000, 2, 0xFFFFFF00, {254, 253}},
      {"a /24 that shrank to a /26", 0xFFFFFF00, 3, 0xFFFFFFC0, {62, 61}},
      {"a /24 that grew to a /16", 0xFFFFFF00, 3, 0xFFFF0000, {251, 250}},
      {"a /28 round that shrank to a /30", 0xFFFFFFF0, 1, 0xFFFFFFFC, {2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->TempHosts() = CTempHostCounter();
    if (adapter) {
      DetachLocalAdapter(*doc, adapter.get());
      adapter->Close();
    }
    UseAdapter(c.before, true);
    ASSERT_TRUE(adapter->IsOpen());
    Draw(c.drawnBefore);
    adapter->SetMask(CIpAddr(c.now));
    EXPECT_EQ(Draw(static_cast<int>(c.numbers.size())), c.numbers);
    EXPECT_TRUE(host.errors.empty());
  }
}

// An assignment engine that records the host numbers it was asked to assign.
class CRecordingAssigner : public IIpAssigner {
 public:
  CRecordingAssigner(bool init, std::vector<int>& assigned, int& alive)
      : m_init(init), m_assigned(assigned), m_alive(alive) {
    ++m_alive;
  }
  ~CRecordingAssigner() override { --m_alive; }
  bool Init() override { return m_init; }
  bool AssignNext(int hostNumber, const NextHost&) override {
    m_assigned.push_back(hostNumber);
    return true;
  }
  CIpAddr AssignedAddress() const override { return CIpAddr(); }
  int CheckTemporaryIp() override { return 1; }

 private:
  bool m_init;
  std::vector<int>& m_assigned;
  int& m_alive;
};

class CAssignerHost : public doc_test::CFakeDocHost {
 public:
  std::unique_ptr<IIpAssigner> CreateIpAssigner(CAccessPoint&) override {
    ++made;
    if (!engines) return nullptr;
    return std::make_unique<CRecordingAssigner>(initOk, assigned, alive);
  }
  bool engines = true;
  bool initOk = true;
  int made = 0;
  int alive = 0;  // engines not yet freed
  std::vector<int> assigned;
};

TEST_F(TempHostTest, AllocTempIpAssignsTheNextHostNumberThroughAnEngine) {
  // A document of its own, whose host makes the engines.
  doc.reset();
  CAssignerHost assignerHost;
  doc = std::make_unique<CLumoraDoc>(&assignerHost);
  unit = doc->OnResponse(InfoMsg(Info(7, 5)));
  ASSERT_NE(unit, nullptr);
  UseAdapter(0xFFFFFF00, true);

  // Nothing here waits on the window's thread: the settling wait is the caller's timer.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(doc->AllocTempIp(*unit), 1);
  EXPECT_EQ(doc->AllocTempIp(*unit), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
  EXPECT_EQ(assignerHost.assigned, (std::vector<int>{254, 253}));
  // Readied, the engine has its number and sends nothing until told.
  int host = 0;
  std::unique_ptr<IIpAssigner> readied = doc->PrepareTempIp(*unit, host);
  ASSERT_TRUE(readied);
  EXPECT_EQ(host, 252);
  EXPECT_EQ(assignerHost.assigned.size(), 2u);
  EXPECT_TRUE(readied->AssignNext(host));
  EXPECT_EQ(assignerHost.assigned.back(), 252);
  readied.reset();
  // Each engine goes once its request is out: none is kept for the rest of the run.
  EXPECT_EQ(assignerHost.alive, 0);
  assignerHost.initOk = false;
  EXPECT_EQ(doc->AllocTempIp(*unit), 0);  // the engine could not start: no number is used
  assignerHost.engines = false;
  EXPECT_EQ(doc->AllocTempIp(*unit), 0);
  EXPECT_EQ(assignerHost.made, 5);
  EXPECT_EQ(doc->NextHostNumber(*unit), 251);
  DetachLocalAdapter(*doc, adapter.get());
  adapter->Close();
  adapter.reset();
  doc.reset();
}

}  // namespace
