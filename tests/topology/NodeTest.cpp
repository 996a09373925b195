// Drawn nodes over units of a real document: size, fading, computers, links and levels, also when
// units name each other as master or as pair partners in a loop.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "model/DocFixture.h"
#include "topology/AP.h"
#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/TopLevels.h"

namespace {

using doc_test::CDocTest;
using doc_test::Info;
using doc_test::InfoMsg;

class NodeTest : public CDocTest {
 protected:
  // A unit with the last MAC byte, its radio block as given.
  CAccessPoint* Unit(uint8_t last, uint8_t mode, uint8_t hops, int master = -1, uint8_t state = 4) {
    info_fixture::CInfoBytes b = Info(7, last);
    b.Mode(mode).Hops(hops).StateByte(state).Name("U" + std::to_string(last));
    if (master >= 0) b.Master({0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(master)});
    return doc->OnResponse(InfoMsg(b));
  }
  CNode* NodeFor(CAccessPoint* unit) {
    auto node = std::make_unique<CNode>(unit);
    CNode* raw = node.get();
    nodes[unit] = std::move(node);
    return raw;
  }
  void FindLinks() {
    for (auto& [unit, node] : nodes) node->ResetLinks();
    for (auto& [unit, node] : nodes) node->FindParent(nodes);
  }

  CNodeMap nodes;
};

TEST(RadioFading, AlphaFollowsTheMisses) {
  struct Case {
    int misses;
    int alpha;
  };
  const Case cases[] = {{0, 255}, {3, 128}, {5, 43}, {6, -1}};
  for (const Case& c : cases) EXPECT_EQ(CAP::AlphaForMisses(c.misses, 5), c.alpha) << c.misses;
}

TEST_F(NodeTest, ConnectedUnitsAreTallerAndClientsShowAsComputers) {
  CAccessPoint* connected = Unit(1, kModeMaster, 1, -1, 2);
  CAccessPoint* plain = Unit(2, kModeMaster, 1);
  ASSERT_NE(connected, nullptr);
  ASSERT_NE(plain, nullptr);
  plain->m_associations = 5;
  plain->m_bridges = 2;
  CNode* a = NodeFor(connected);
  CNode* b = NodeFor(plain);
  b->Update();
  a->Place(nullptr, 0, 0);
  b->Place(nullptr, 0, 0);
  EXPECT_EQ(a->GetHeight(), 46);
  EXPECT_EQ(b->GetHeight(), 42);
  ASSERT_NE(b->GetClientsComputer(), nullptr);
  EXPECT_EQ(b->GetClientsComputer()->m_count, 3);
  EXPECT_EQ(a->GetClientsComputer(), nullptr);
  // Title, gap, radio, computer room, and twice that room for the clients.
  EXPECT_EQ(b->GetWidth(), b->GetTitle().m_width + 8 + 40 + 20 + 40);
  EXPECT_EQ(a->GetWidth(), a->GetTitle().m_width + 8 + 40 + 20);

  // No more clients than bridges: the computer goes.
  plain->m_bridges = 5;
  b->Update();
  EXPECT_EQ(b->GetClientsComputer(), nullptr);
}

TEST_F(NodeTest, ClientsComputerDrawsItsStackAndCount) {
  CAccessPoint* unit = Unit(3, kModeMaster, 1);
  unit->m_associations = 12;
  CNode* node = NodeFor(unit);
  node->Place(nullptr, 10, 60);
  QImage image(400, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    CGraphics graphics(nullptr, &painter);
    node->Draw(graphics);
  }
  const CPC* pc = node->GetClientsComputer();
  ASSERT_NE(pc, nullptr);
  // Two shadows, so the front square sits 6 pixels right of and below its place, filled white and
  // with the count written in it.
  const QRect front(pc->m_x + 6, pc->m_y + 6, 20, 20);
  int dark = 0;
  for (int x = front.left() + 3; x < front.right() - 2; ++x) {
    for (int y = front.top() + 3; y < front.bottom() - 2; ++y) {
      if (qGray(image.pixel(x, y)) < 128) ++dark;
    }
  }
  EXPECT_GT(dark, 0) << "the count is written";
  // The radio circle's left edge is black.
  const CAP& radio = node->GetRadio();
  EXPECT_LT(qGray(image.pixel(radio.m_x, radio.m_y + 20)), 64);
}

TEST_F(NodeTest, UnitsNamingEachOtherAsMasterKeepTheirHopCounts) {
  CAccessPoint* a = Unit(10, kModeClient, 2, 11);
  CAccessPoint* b = Unit(11, kModeClient, 2, 10);
  CAccessPoint* c = Unit(12, kModeClient, 2, 10);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  CNode* na = NodeFor(a);
  CNode* nb = NodeFor(b);
  CNode* nc = NodeFor(c);
  for (int round = 0; round < 4; ++round) {
    FindLinks();
    for (auto& [unit, node] : nodes) node->CountDescendants();
    for (auto& [unit, node] : nodes) node->Update();
  }
  EXPECT_EQ(na->m_parent, nb);
  EXPECT_EQ(nb->m_parent, na);
  EXPECT_EQ(nc->m_parent, na);
  // Inside the loop the counts stay as reported; the unit hanging off it counts from its parent.
  EXPECT_EQ(static_cast<int>(a->GetHopCount()), 2);
  EXPECT_EQ(static_cast<int>(b->GetHopCount()), 2);
  EXPECT_EQ(static_cast<int>(c->GetHopCount()), 3);
  // Each ancestor counted once: B and C below A, A and C below B.
  EXPECT_EQ(na->m_descendants, 2);
  EXPECT_EQ(nb->m_descendants, 2);
  EXPECT_EQ(nc->m_descendants, 0);
}

TEST_F(NodeTest, LevelChangesEndWhenAPairPartnerIsAlsoTheParent) {
  CNode* na = NodeFor(Unit(20, kModeMaster, 1));
  CNode* nb = NodeFor(Unit(21, kModeMaster, 1));
  // B hangs below A and is A's pair partner too: A's level passes to B as its own plus one, B's
  // back to A as its pair's level, and so on without end unless the walk stops.
  na->m_tie = nb;
  nb->m_tie = na;
  nb->m_parent = na;
  na->m_hops = 1;
  nb->m_hops = 2;
  na->m_level = 3;
  nb->m_level = 3;
  na->SetLevel(1);
  EXPECT_EQ(na->m_level, 1u);
  EXPECT_EQ(nb->m_level, 2u);
}

TEST_F(NodeTest, TitleShowsNameAddressAndTheSsidOfAFirstHopUnit) {
  info_fixture::CInfoBytes b = Info(7, 30);
  b.Mode(kModeMaster).Hops(1).Name("Master").Ssid("plant");
  CAccessPoint* master = doc->OnResponse(InfoMsg(b));
  ASSERT_NE(master, nullptr);
  CNode* node = NodeFor(master);
  EXPECT_EQ(node->GetTitle().m_first.GetText(), "Master");
  EXPECT_EQ(node->GetTitle().m_second.GetText(), "10.0.0.30\nSSID: plant");

  info_fixture::CInfoBytes basic = Info(1, 31);
  basic.Name("Basic");
  CAccessPoint* low = doc->OnResponse(InfoMsg(basic));
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(NodeFor(low)->GetTitle().m_second.GetText(), "10.0.0.31");
}

}  // namespace
