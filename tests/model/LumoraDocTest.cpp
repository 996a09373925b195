// The document: this computer's entry, units found and updated by info messages, replies routed by
// handle and checked against the unit's addresses, misses per response window, notifications,
// clearing all and the default device password.
#include <QCoreApplication>

#include "Common/System/OptionEntry.h"
#include "Common/System/Options.h"
#include "Common/System/ProtectedBlob.h"
#include "DocFixture.h"
#include "UnitNetFixture.h"
#include "model/TableFixture.h"
#include "model/UnitHandleTable.h"
#include "network/Network.h"

using namespace doc_test;

namespace {

class LumoraDocTest : public CDocTest {};

TEST_F(LumoraDocTest, StartsWithThisComputerAlone) {
  ASSERT_EQ(doc->GetAccessPointCount(), 1u);
  CAccessPoint* self = doc->GetAccessPoint(0);
  EXPECT_TRUE(self->IsLocalInterface());
  EXPECT_TRUE(self->IsUtility());
  EXPECT_EQ(self->GetName(), "pc-host");
  EXPECT_EQ(self->GetFeatureMask() & 0x608u, 0x608u);
  EXPECT_EQ(doc->GetAccessPoint(1), nullptr);
  EXPECT_EQ(doc->GetHostIntfCount(), 0u);
  EXPECT_EQ(doc->FindAccessPointByName("pc-host"), self);
  EXPECT_EQ(GetDocument(), doc.get());
}

TEST_F(LumoraDocTest, NewUnitIsValidatedAddedAndUpdatedOnEveryAnswer) {
  info_fixture::CInfoBytes b = Info(7, 5);
  CAccessPoint* unit = doc->OnResponse(InfoMsg(b));
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(doc->GetAccessPointCount(), 2u);
  EXPECT_EQ(doc->GetAccessPoint(1), unit);
  EXPECT_EQ(unit->GetName(), "unit");
  EXPECT_EQ(doc->FindHostIntf(Mac(5), false), unit->GetFirstInterface());
  EXPECT_TRUE(LogContains(m_Log, "Discovered an AP with mac=00:11:22:33:44:05, ip=10.0.0.5, and name=unit."));

  b.Name("renamed").Associations(4);
  unit->SetAwaitingAnswer();
  unit->SetMissCount(3);
  EXPECT_EQ(doc->OnResponse(InfoMsg(b)), unit);
  EXPECT_EQ(doc->GetAccessPointCount(), 2u);
  EXPECT_EQ(unit->GetName(), "renamed");
  EXPECT_EQ(unit->m_associations, 4);
  EXPECT_EQ(unit->GetMissCount(), 0);
  EXPECT_FALSE(unit->IsAwaitingAnswer());
  EXPECT_EQ(NotificationKinds(), (std::vector<uint8_t>{1, 1}));
  ASSERT_EQ(host.posts.size(), 2u);
  EXPECT_EQ(host.posts[1].kind, 1);
  EXPECT_EQ(host.posts[1].unit, unit);
}

TEST_F(LumoraDocTest, UtilityIsDiscoveredAsUtility) {
  ASSERT_NE(doc->OnResponse(InfoMsg(Info(2, 9))), nullptr);
  EXPECT_TRUE(LogContains(m_Log, "Discovered a utility with mac=00:11:22:33:44:09"));
}

TEST_F(LumoraDocTest, InvalidNewUnitIsReportedOncePerMac) {
  info_fixture::CInfoBytes bad = Info(3, 6);
  bad.Mode(9);
  EXPECT_EQ(doc->OnResponse(InfoMsg(bad)), nullptr);
  EXPECT_EQ(doc->OnResponse(InfoMsg(bad)), nullptr);
  EXPECT_EQ(doc->GetAccessPointCount(), 1u);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].first, 150u);
  EXPECT_EQ(host.errors[0].second, "Unit unit is not valid.");
  EXPECT_TRUE(LogContains(m_Log, "Found new AP but invalid - discarding."));
  EXPECT_TRUE(doc->IsInvalidMacKnown(Mac(6)));
  EXPECT_TRUE(NotificationQueue.Snapshot().empty());

  EXPECT_NE(doc->OnResponse(InfoMsg(Info(3, 6))), nullptr);
  EXPECT_FALSE(doc->IsInvalidMacKnown(Mac(6)));
}

TEST_F(LumoraDocTest, FailedUpdateLeavesTheKnownUnitAsItWas) {
  CAccessPoint* unit = AddUnit(5, 3);
  ASSERT_NE(unit, nullptr);
  NotificationQueue.Clear();
  info_fixture::CInfoBytes bad = Info(3, 5);
  bad.Mode(9).Name("other");
  EXPECT_EQ(doc->OnResponse(InfoMsg(bad)), nullptr);
  EXPECT_EQ(unit->GetName(), "unit");
  EXPECT_EQ(unit->m_mode, 6);
  EXPECT_TRUE(NotificationQueue.Snapshot().empty());
  EXPECT_TRUE(LogContains(m_Log, "Info message failed validation - discarding."));
}

TEST_F(LumoraDocTest, InfoMessagesThatAreNotUnits) {
  // A length of no level.
  std::vector<uint8_t> odd(100, 0);
  EXPECT_EQ(doc->OnResponse(Msg(odd, "10.0.0.5")), nullptr);
  odd[5] = 1;
  EXPECT_EQ(doc->OnResponse(Msg(odd, "10.0.0.5")), nullptr);
  EXPECT_TRUE(LogContains(m_Log, "InfoMsg received with invalid length (100)."));
  // One of this computer's own adapters answers: entry 0, nothing else.
  doc->FindHostIntf(Mac(1), true)->SetLocalFlag(true);
  EXPECT_EQ(doc->OnResponse(InfoMsg(Info(7, 1))), doc->GetAccessPoint(0));
  EXPECT_EQ(doc->GetAccessPointCount(), 1u);
  EXPECT_TRUE(NotificationQueue.Snapshot().empty());
  // Frozen: nothing is taken.
  doc->SetFrozen(true);
  EXPECT_EQ(doc->OnResponse(InfoMsg(Info(7, 5))), nullptr);
  EXPECT_EQ(doc->GetAccessPointCount(), 1u);
}

TEST_F(LumoraDocTest, RepliesAreRoutedByHandleFromTheUnitsOwnAddress) {
  CAccessPoint* unit = AddUnit(5);
  ASSERT_NE(unit, nullptr);
  const uint32_t handle = unit->GetHandle();
  struct Case {
    const char* what;
    uint8_t type;
    uint16_t status;
    uint32_t handle;
    uint16_t payload;
    size_t actual;
    const char* sender;
    bool taken;
    const char* logged;
  } cases[] = {
      {"ok", 4, 0, handle, 8, 8, "10.0.0.5", true, nullptr},
      {"more data", 4, 9, handle, 0, 0, "10.0.0.5", true, nullptr},
      {"security failure", 9, 12, handle, 0, 0, "10.0.0.5", true, nullptr},
      {"unknown handle", 4, 0, handle + 1000, 0, 0, "10.0.0.5", false,
       "Received a response for an AP that doesn't exist."},
      {"other sender", 4, 0, handle, 0, 0, "10.0.0.66", false, "not one of the unit's addresses"},
      {"status 5", 4, 5, handle, 0, 0, "10.0.0.5", false, "Error: response status = 5 ("},
      {"status 13", 4, 13, handle, 0, 0, "10.0.0.5", false, "Error: response status = 13 (unknown)."},
      {"payload cut", 4, 0, handle, 30, 10, "10.0.0.5", false, "Discarding msg: msg size is too small (size=30)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Log.Clear();
    host.errors.clear();
    NotificationQueue.Clear();
    unit->SetAwaitingAnswer();
    unit->SetMissCount(2);
    CAccessPoint* result = doc->OnResponse(Msg(Reply(c.type, c.status, c.handle, c.payload, c.actual), c.sender));
    EXPECT_EQ(result, c.taken ? unit : nullptr);
    EXPECT_EQ(NotificationKinds(), c.taken ? std::vector<uint8_t>{c.type} : std::vector<uint8_t>{});
    if (c.logged != nullptr) {
      EXPECT_TRUE(LogContains(m_Log, c.logged));
    }
    const bool reachedUnit = c.taken || c.status == 5 || c.status == 13 || c.payload == 30;
    EXPECT_EQ(unit->GetMissCount(), reachedUnit ? 0 : 2);
    EXPECT_EQ(host.errors.size(), (c.status == 5 || c.status == 13) ? 1u : 0u);
  }
  // Status 12 reaches the unit's authentication, whatever the reply's type.
  EXPECT_EQ(unit->GetAuthState().GetState(), kAuthFailed);
  EXPECT_EQ(unit->GetAuthState().GetStatus(), 12);
  EXPECT_EQ(doc->GetAccessPointTotal(), 1);
  EXPECT_EQ(doc->GetClientTotal(), 0);
}

// One rule for a unit's role: an access point (AP or Master) heads a network, a client, slave or
// repeater hangs below one, and a unit that reports no mode is neither. The totals follow the
// info messages at once, also when a unit's mode changes.
TEST_F(LumoraDocTest, TotalsCountEachUnitByItsRole) {
  struct Case {
    uint8_t last;
    int level;
    uint8_t mode;
    EUnitRole role;
  };
  const Case cases[] = {
      {5, 7, kModeMaster, EUnitRole::kAccessPoint},   {6, 8, kModeAp, EUnitRole::kAccessPoint},
      {7, 7, kModeRepeater, EUnitRole::kRepeaterOrClient}, {8, 7, kModeClient, EUnitRole::kRepeaterOrClient},
      {9, 3, kModeSlave, EUnitRole::kRepeaterOrClient}, {10, 1, 0, EUnitRole::kNone},
      {11, 2, 0, EUnitRole::kNone},
  };
  for (const Case& c : cases) {
    CAccessPoint* unit = AddUnit(c.last, c.level, c.mode);
    ASSERT_NE(unit, nullptr) << int(c.last);
    EXPECT_EQ(unit->GetRole(), c.role) << int(c.last);
  }
  EXPECT_EQ(doc->GetAccessPoint(0)->GetRole(), EUnitRole::kNone);  // this computer
  EXPECT_EQ(doc->FormatTotals(), "Totals - Access Points : 2 , Repeaters/Clients : 3");
  // The master restarts as a repeater: one access point less, one repeater more.
  AddUnit(5, 7, kModeRepeater);
  EXPECT_EQ(doc->FormatTotals(), "Totals - Access Points : 1 , Repeaters/Clients : 4");
  // A table reply counts again and comes to the same totals.
  CAccessPoint* repeater = doc->GetAccessPoint(3);
  doc->OnResponse(Msg(Reply(4, 0, repeater->GetHandle(), 0, 0), repeater->GetIp().ToString()));
  EXPECT_EQ(doc->GetAccessPointTotal(), 1);
  EXPECT_EQ(doc->GetClientTotal(), 4);
}

// The idle step runs each time the event loop goes idle: it shows the totals when they changed and
// leaves the status text alone otherwise (answers that change no role, a table reply).
TEST_F(LumoraDocTest, IdleStepShowsTheTotalsOnlyWhenTheyChange) {
  doc->ProcessPendingQueue();
  EXPECT_EQ(host.status, "Totals - Access Points : 0 , Repeaters/Clients : 0");
  const int shown = host.statusSets;
  doc->ProcessPendingQueue();
  EXPECT_EQ(host.statusSets, shown);

  CAccessPoint* unit = AddUnit(5, 7, kModeMaster);
  ASSERT_NE(unit, nullptr);
  doc->ProcessPendingQueue();
  EXPECT_EQ(host.statusSets, shown + 1);
  EXPECT_EQ(host.status, "Totals - Access Points : 1 , Repeaters/Clients : 0");

  AddUnit(5, 7, kModeMaster);  // the same answer again
  doc->OnResponse(Msg(Reply(4, 0, unit->GetHandle(), 0, 0), unit->GetIp().ToString()));
  doc->ProcessPendingQueue();
  EXPECT_EQ(host.statusSets, shown + 1);

  AddUnit(5, 7, kModeRepeater);  // the master restarts as a repeater
  doc->ProcessPendingQueue();
  EXPECT_EQ(host.statusSets, shown + 2);
  EXPECT_EQ(host.status, "Totals - Access Points : 0 , Repeaters/Clients : 1");
}

// A known unit's answers take no unit handle: the ids are 32 bits, and a large site answering
// every few seconds must not use them up while the program runs for months.
TEST_F(LumoraDocTest, AnswersOfAKnownUnitUseNoUnitHandles) {
  ASSERT_NE(AddUnit(5), nullptr);
  ASSERT_NE(AddUnit(5), nullptr);
  const auto nextHandle = [] { return CAccessPoint().GetHandle(); };
  const uint32_t before = nextHandle();
  for (int i = 0; i < 100; ++i) ASSERT_NE(AddUnit(5), nullptr);
  // The requests an answer may start take handles of their own, far fewer than one per answer.
  EXPECT_LT(nextHandle() - before, 50u);
}

TEST_F(LumoraDocTest, ReplyEdgeCases) {
  CAccessPoint* unit = AddUnit(5);
  NotificationQueue.Clear();
  host.errors.clear();
  // Error 180 carries the status name.
  doc->OnResponse(Msg(Reply(4, 5, unit->GetHandle(), 0, 0), "10.0.0.5"));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].first, 180u);
  EXPECT_EQ(host.errors[0].second.rfind("Reply failed.\nStatus=", 0), 0u);
  // A change-channel reply with a failing status reaches the unit (and its production-test
  // dialog) and queues nothing.
  EXPECT_EQ(doc->OnResponse(Msg(Reply(15, 3, unit->GetHandle(), 0, 0), "10.0.0.5")), unit);
  EXPECT_TRUE(host.channelStatus.empty());
  unit->m_prodTest = ProdTestMarker();
  EXPECT_EQ(doc->OnResponse(Msg(Reply(15, 3, unit->GetHandle(), 0, 0), "10.0.0.5")), unit);
  unit->m_prodTest = nullptr;
  EXPECT_EQ(host.channelStatus, (std::vector<uint16_t>{3}));
  EXPECT_TRUE(NotificationQueue.Snapshot().empty());
  // Shorter than a header: dropped without a word.
  m_Log.Clear();
  std::vector<uint8_t> shortReply = Reply(4, 0, unit->GetHandle(), 0, 0);
  shortReply.resize(12);
  EXPECT_EQ(doc->OnResponse(Msg(shortReply, "10.0.0.5")), nullptr);
  EXPECT_TRUE(m_Log.Items().empty());
  // Entry 0 answers like any unit when the reply comes from one of its addresses.
  CAccessPoint* self = doc->GetAccessPoint(0);
  CHostIntf* own = doc->FindHostIntf(Mac(1), true);
  own->SetIp(CIpAddr(0x7F000001));
  self->AddInterface(own);
  EXPECT_EQ(doc->OnResponse(Msg(Reply(8, 0, self->GetHandle(), 0, 0), "127.0.0.1")), self);
}

TEST_F(LumoraDocTest, MissesPerWindowLostAfterFiveNeverRemoved) {
  CAccessPoint* unit = AddUnit(5);
  CAccessPoint* other = AddUnit(6);
  NotificationQueue.Clear();
  for (int window = 1; window <= 6; ++window) {
    unit->SetAwaitingAnswer();
    other->SetAwaitingAnswer();
    doc->OnResponse(InfoMsg(Info(7, 6)));  // the other unit answers within the window
    doc->CountMisses();
    EXPECT_EQ(unit->GetMissCount(), window);
    EXPECT_EQ(unit->IsLost(), window > 5);
  }
  EXPECT_EQ(other->GetMissCount(), 0);
  EXPECT_EQ(doc->GetAccessPointCount(), 3u);
  EXPECT_EQ(host.debug.back(), "unit failed to respond (miss #6).\n");
  // Each miss queued a kind-0 notification between the other unit's info notifications.
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {1, 0});
  EXPECT_EQ(NotificationKinds(), expected);
  // Entry 0 never counts misses; a frozen document counts none.
  doc->GetAccessPoint(0)->SetAwaitingAnswer();
  doc->SetFrozen(true);
  unit->SetAwaitingAnswer();
  doc->CountMisses();
  EXPECT_EQ(unit->GetMissCount(), 6);
  doc->SetFrozen(false);
  doc->CountMisses();
  EXPECT_EQ(doc->GetAccessPoint(0)->GetMissCount(), 0);
  // An answer brings it back.
  doc->OnResponse(InfoMsg(Info(7, 5)));
  EXPECT_EQ(unit->GetMissCount(), 0);
  EXPECT_FALSE(unit->IsLost());
}

TEST_F(LumoraDocTest, EveryChangePostsOneUnitsChangedWithItsUnit) {
  // A reply, a miss and an interface change each queue what changed for the views and post one
  // "units changed"; only a unit's change names the unit for its dialogs.
  CAccessPoint* unit = AddUnit(5);
  ASSERT_NE(unit, nullptr);
  NotificationQueue.Clear();
  host.posts.clear();
  doc->OnResponse(Msg(Reply(4, 0, unit->GetHandle(), 0, 0), "10.0.0.5"));
  unit->SetAwaitingAnswer();
  unit->SetMissCount(0);
  doc->CountMisses();
  doc->QueueInterfaceChange(*unit->GetFirstInterface());
  EXPECT_EQ(NotificationKinds(), (std::vector<uint8_t>{4, 0, 0}));
  ASSERT_EQ(host.posts.size(), 3u);
  EXPECT_EQ(host.posts[0].kind, 4);
  EXPECT_EQ(host.posts[0].unit, unit);
  EXPECT_EQ(host.posts[1].kind, 0);
  EXPECT_EQ(host.posts[1].unit, unit);
  EXPECT_EQ(host.posts[2].unit, nullptr);
  // The document starts no refresh timer of its own: the main window owns the pause.
  for (const auto& timer : host.timers) EXPECT_NE(timer.first, 110u);
}

TEST_F(LumoraDocTest, IpConflictBehindOneAdapterClearsTheOldOwner) {
  auto adapter = CIpInterface::Create(CAdapterInfo{}, 0, nullptr, false);
  CHostIntf* old = doc->FindHostIntf(Mac(7), true);
  old->SetLocalInterface(adapter.get());
  old->SetIp(CIpAddr(0x0A000007));
  CHostIntf* taker = doc->FindHostIntf(Mac(8), true);
  taker->SetLocalInterface(adapter.get());
  NotificationQueue.Clear();
  taker->SetIp(CIpAddr(0x0A000007));
  EXPECT_EQ(old->GetIp(), CIpAddr());
  const std::vector<DeviceNotification> queued = NotificationQueue.Snapshot();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].intf, old);
  EXPECT_EQ(queued[0].kind, 0);
  EXPECT_TRUE(LogContains(m_Log, "is losing its IP 10.0.0.7 because"));
  DetachLocalAdapter(*doc, adapter.get());
}

TEST_F(LumoraDocTest, ClearAllLeavesThisComputerAndDetachesTheAdapters) {
  char name[] = "test_model";
  char* argv[] = {name, nullptr};
  int argc = 1;
  QCoreApplication app(argc, argv);
  CDocRecordsHost records(*doc);
  CNetwork network;
  network.SetHost(&records);
  network.SetPorts(0, 0);
  network.SetArpTablePath(scratch + "/no-arp");
  network.SetAdapterSource(LoopbackAdapterSource);
  doc->SetNetwork(&network);
  network.RefreshAdapters();
  ASSERT_EQ(network.GetAdapters().size(), 1u);
  ASSERT_NE(doc->FindHostIntf(Mac(1), false), nullptr);
  EXPECT_EQ(doc->FindHostIntf(Mac(1), false)->GetLocalInterface(), network.GetAdapters()[0].get());
  AddUnit(5);
  AddUnit(6, 7, 1);
  doc->OnResponse(Msg(Reply(4, 0, doc->GetAccessPoint(1)->GetHandle(), 0, 0), "10.0.0.5"));
  EXPECT_EQ(doc->GetClientTotal(), 1);
  const int clears = host.cleared;

  doc->ClearAll();
  EXPECT_EQ(doc->GetAccessPointCount(), 1u);
  EXPECT_TRUE(doc->GetAccessPoint(0)->IsLocalInterface());
  EXPECT_EQ(doc->GetHostIntfCount(), 0u);
  EXPECT_EQ(doc->GetAccessPointTotal(), 0);
  EXPECT_EQ(doc->GetClientTotal(), 0);
  EXPECT_TRUE(NotificationQueue.Snapshot().empty());
  EXPECT_EQ(host.cleared, clears + 1);
  EXPECT_EQ(doc->FindHostIntf(Mac(1), false), nullptr);  // no record names the adapter
  EXPECT_EQ(doc->FormatTotals(), "Totals - Access Points : 0 , Repeaters/Clients : 0");
  // A refresh makes the adapter's record again.
  network.RefreshAdapters();
  ASSERT_NE(doc->FindHostIntf(Mac(1), false), nullptr);
  EXPECT_EQ(doc->FindHostIntf(Mac(1), false)->GetLocalInterface(), network.GetAdapters()[0].get());
  doc->SetNetwork(nullptr);
  network.Stop();
}

TEST_F(LumoraDocTest, LookUps) {
  CAccessPoint* a = AddUnit(5);
  info_fixture::CInfoBytes b = Info(7, 6);
  b.Name("second");
  CAccessPoint* c = doc->OnResponse(InfoMsg(b));
  EXPECT_EQ(doc->IndexOfAccessPoint(c), 2);
  EXPECT_EQ(doc->IndexOfAccessPoint(nullptr), -1);
  EXPECT_TRUE(doc->ContainsAccessPoint(a));
  EXPECT_EQ(doc->FindAccessPointByName("second"), c);
  EXPECT_EQ(doc->FindAccessPointByName("Second"), nullptr);
  EXPECT_EQ(doc->GetNameByMac(Mac(6)), "second");
  EXPECT_EQ(doc->GetNameByMac(Mac(9)), "");
  CAccessPoint bare;
  EXPECT_TRUE(doc->IsAcceptable(bare));
  EXPECT_FALSE(doc->ContainsAccessPoint(&bare));
  EXPECT_FALSE(doc->ContainsAccessPoint(nullptr));

  // Units added after a look-up are listed; after a clear none of the earlier ones is, and the
  // units that come after it are.
  CAccessPoint* d = AddUnit(8);
  EXPECT_TRUE(doc->ContainsAccessPoint(d));
  EXPECT_TRUE(doc->ContainsAccessPoint(c));
  doc->ClearAll();
  // (The clear makes this computer's record anew, perhaps where an earlier unit was.)
  for (const CAccessPoint* gone : {a, c, d}) {
    EXPECT_EQ(doc->ContainsAccessPoint(gone), gone == doc->GetAccessPoint(0));
  }
  CAccessPoint* e = AddUnit(9);
  EXPECT_TRUE(doc->ContainsAccessPoint(e));
  EXPECT_TRUE(doc->ContainsAccessPoint(doc->GetAccessPoint(0)));
}

// A unit with a MAC of its own for each number, at an address of its own.
CAccessPoint* AddNumberedUnit(CLumoraDoc& doc, uint32_t n) {
  const uint8_t hi = static_cast<uint8_t>(n >> 16), mid = static_cast<uint8_t>(n >> 8), lo = static_cast<uint8_t>(n);
  info_fixture::CInfoBytes b = info_fixture::MakeInfo(7, {0x02, 0x55, 0x00, hi, mid, lo});
  b.Ip({10, hi, mid, lo});
  return doc.OnResponse(InfoMsg(b));
}

CMacAddr NumberedMac(uint32_t n) {
  const uint8_t b[] = {0x02, 0x55, 0x00, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  return CMacAddr(b);
}

TEST_F(LumoraDocTest, UnitsFoundByTheirMacThroughAClear) {
  CAccessPoint* a = AddUnit(5);
  CAccessPoint* b = AddUnit(6);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(AddUnit(5), a);
  EXPECT_EQ(AddUnit(6), b);
  EXPECT_EQ(doc->GetAccessPointCount(), 3u);
  // After a clear the same MACs make new units, never the deleted ones.
  doc->ClearAll();
  CAccessPoint* again = AddUnit(6);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(doc->GetAccessPoint(1), again);
  EXPECT_EQ(AddUnit(6), again);
  EXPECT_EQ(doc->GetAccessPointCount(), 2u);
}

// A flood of invented MACs stops at the cap: no unit is removed, known units still update, and
// the log and the status bar say it once.
TEST_F(LumoraDocTest, NewUnitsRefusedPastTheCap) {
  for (uint32_t n = 1; n <= kMaxUnits; ++n) ASSERT_NE(AddNumberedUnit(*doc, n), nullptr) << n;
  ASSERT_EQ(doc->GetAccessPointCount(), kMaxUnits + 1);
  EXPECT_EQ(doc->FormatTotals().find(kUnitCapText), std::string::npos);
  const size_t records = doc->GetHostIntfCount();

  EXPECT_EQ(AddNumberedUnit(*doc, kMaxUnits + 1), nullptr);
  EXPECT_EQ(AddNumberedUnit(*doc, kMaxUnits + 2), nullptr);
  EXPECT_EQ(doc->GetAccessPointCount(), kMaxUnits + 1);
  EXPECT_EQ(doc->GetHostIntfCount(), records);
  EXPECT_EQ(doc->FindHostIntf(NumberedMac(kMaxUnits + 1), false), nullptr);
  EXPECT_EQ(AddNumberedUnit(*doc, 1), doc->GetAccessPoint(1));
  EXPECT_EQ(AddNumberedUnit(*doc, kMaxUnits), doc->GetAccessPoint(kMaxUnits));
  int said = 0;
  for (const std::string& line : m_Log.TextsAt(kLogWarn)) {
    if (line.find("new units are not listed") != std::string::npos) ++said;
  }
  EXPECT_EQ(said, 1);
  const std::string totals = doc->FormatTotals();
  EXPECT_NE(totals.find(kUnitCapText), std::string::npos) << totals;
  EXPECT_EQ(host.status, totals);

  doc->ClearAll();
  EXPECT_EQ(doc->FormatTotals(), "Totals - Access Points : 0 , Repeaters/Clients : 0");
  EXPECT_NE(AddNumberedUnit(*doc, kMaxUnits + 1), nullptr);
}

// Info messages of the right length from a new MAC each, every one failing validation: each is
// reported once (the first report of a unit as always), but no record is kept for a discarded
// unit, and the list of invalid MACs keeps only the newest, so no look-up grows with the flood.
TEST_F(LumoraDocTest, InvalidUnitsFromNewMacsLeaveNoRecordAndABoundedList) {
  const auto invalid = [](uint32_t n) {
    const uint8_t hi = static_cast<uint8_t>(n >> 16), mid = static_cast<uint8_t>(n >> 8), lo = static_cast<uint8_t>(n);
    info_fixture::CInfoBytes b = info_fixture::MakeInfo(8, {0x02, 0xF1, 0x00, hi, mid, lo});
    b.Mode(9);  // no radio has it
    return InfoMsg(b);
  };
  const auto macOf = [](uint32_t n) {
    const uint8_t b[] = {0x02, 0xF1, 0x00, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n)};
    return CMacAddr(b);
  };
  ASSERT_NE(AddUnit(5), nullptr);
  const size_t records = doc->GetHostIntfCount();
  const uint32_t flood = static_cast<uint32_t>(CInvalidMacSet::kDefaultCapacity) + 100;
  for (uint32_t n = 1; n <= flood; ++n) ASSERT_EQ(doc->OnResponse(invalid(n)), nullptr) << n;
  EXPECT_EQ(doc->GetAccessPointCount(), 2u);
  EXPECT_EQ(doc->GetHostIntfCount(), records);
  EXPECT_EQ(doc->FindHostIntf(macOf(flood), false), nullptr);
  EXPECT_EQ(host.errors.size(), flood);
  EXPECT_EQ(host.errors.back().second, "Unit unit is not valid.");
  // The oldest were let go; the newest is still known, so its next message is not reported again.
  EXPECT_FALSE(doc->IsInvalidMacKnown(macOf(1)));
  EXPECT_FALSE(doc->IsInvalidMacKnown(macOf(100)));
  EXPECT_TRUE(doc->IsInvalidMacKnown(macOf(101)));
  EXPECT_TRUE(doc->IsInvalidMacKnown(macOf(flood)));
  EXPECT_EQ(doc->OnResponse(invalid(flood)), nullptr);
  EXPECT_EQ(host.errors.size(), flood);
  // A forgotten MAC is reported once more; a valid message then lists it and it is forgotten.
  EXPECT_EQ(doc->OnResponse(invalid(1)), nullptr);
  EXPECT_EQ(host.errors.size(), flood + 1);
  info_fixture::CInfoBytes good = info_fixture::MakeInfo(8, {0x02, 0xF1, 0x00, 0, 0, 1});
  ASSERT_NE(doc->OnResponse(InfoMsg(good)), nullptr);
  EXPECT_FALSE(doc->IsInvalidMacKnown(macOf(1)));
  // A MAC whose record was there before (a unit's second interface, the ARP table) keeps it.
  CHostIntf* known = doc->FindHostIntf(Mac(7), true);
  info_fixture::CInfoBytes bad = Info(7, 7);
  bad.Mode(9);
  EXPECT_EQ(doc->OnResponse(InfoMsg(bad)), nullptr);
  EXPECT_EQ(doc->FindHostIntf(Mac(7), false), known);
}

// The MACs that units' events and table rows name get a record each (the event's or the row's
// peer), up to a bound on the records: past it an unknown MAC names nobody (said once in the log),
// MACs with a record still name theirs, and new units are still listed. A clear starts again.
TEST_F(LumoraDocTest, MacsNamedByEventsAndTablesStopAtTheRecordCap) {
  CAccessPoint* unit = AddUnit(5);
  ASSERT_NE(unit, nullptr);
  const auto macOf = [](uint32_t n) {
    const uint8_t b[] = {0x02, 0xE0, 0x00, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n)};
    return CMacAddr(b);
  };
  const auto naming = [](const CMacAddr& mac) {
    const std::vector<uint8_t> arg(mac.Bytes(), mac.Bytes() + CMacAddr::kSize);
    return table_fixture::EventRecordBytes(67, 1, 1001, 5, arg);  // "m": one MAC argument
  };
  CHostIntf* peer = nullptr;
  ASSERT_TRUE(unit->GetEventPeerInterface(peer, naming(macOf(0))));
  EXPECT_EQ(peer, doc->FindHostIntf(macOf(0), false));
  ASSERT_NE(peer, nullptr);
  for (uint32_t n = 1; doc->GetHostIntfCount() < kMaxHostIntfs; ++n) {
    ASSERT_TRUE(unit->GetEventPeerInterface(peer, naming(macOf(n))));
  }
  const uint32_t next = static_cast<uint32_t>(kMaxHostIntfs);
  peer = nullptr;
  EXPECT_FALSE(unit->GetEventPeerInterface(peer, naming(macOf(next))));
  EXPECT_FALSE(unit->GetEventPeerInterface(peer, naming(macOf(next + 1))));
  EXPECT_EQ(peer, nullptr);
  EXPECT_EQ(doc->GetHostIntfCount(), kMaxHostIntfs);
  EXPECT_EQ(doc->FindHostIntf(macOf(next), false), nullptr);
  ASSERT_TRUE(unit->GetEventPeerInterface(peer, naming(macOf(0))));
  EXPECT_EQ(peer, doc->FindHostIntf(macOf(0), false));
  // A table row keeps its MAC; past the bound a new one has no record behind it.
  const auto station = [](const CMacAddr& mac) {
    const uint8_t* b = mac.Bytes();
    return table_fixture::Station({b[0], b[1], b[2], b[3], b[4], b[5]}, {table_fixture::Tlv(40, {2})});
  };
  ASSERT_TRUE(unit->m_addrTable.UpdateFromResponse(
      table_fixture::AddrReplyBytes(2, {station(macOf(next + 2)), station(macOf(0))})));
  const auto rowPeer = [unit](const CMacAddr& mac) -> const CHostIntf* {
    for (const CAddrEntry* row : unit->m_addrTable.GetEntryList()) {
      if (row->GetMac() == mac) return row->GetPeerInterface();
    }
    ADD_FAILURE() << "the reply left no row of a MAC it named";
    return nullptr;
  };
  EXPECT_EQ(rowPeer(macOf(next + 2)), nullptr);
  EXPECT_EQ(rowPeer(macOf(0)), doc->FindHostIntf(macOf(0), false));
  EXPECT_EQ(doc->GetHostIntfCount(), kMaxHostIntfs);
  EXPECT_EQ(doc->FindHostIntf(macOf(next + 2), false), nullptr);
  int said = 0;
  for (const std::string& line : m_Log.TextsAt(kLogWarn)) {
    if (line.find("MACs that units' tables and events name are not recorded") != std::string::npos) ++said;
  }
  EXPECT_EQ(said, 1);
  CAccessPoint* another = AddUnit(6);
  ASSERT_NE(another, nullptr);
  EXPECT_EQ(doc->GetAccessPointCount(), 3u);

  doc->ClearAll();
  unit = AddUnit(5);
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(unit->GetEventPeerInterface(peer, naming(macOf(next))));
  EXPECT_EQ(peer, doc->FindHostIntf(macOf(next), false));
}

TEST(LumoraDocPassword, FactoryDefaultIsASettingKeptEnciphered) {
  KeyProvider = [](uint8_t* key, size_t size, uint8_t* classAndVariant) {
    for (size_t i = 0; i < size; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    return 0;
  };
  COptions options;
  {
    CLumoraDoc first(nullptr, &options);
    EXPECT_FALSE(first.HasDefaultPassword());
    first.SetDefaultPassword("changed");
  }
  COptionEntry stored(kOptionDefaultPassword);
  ASSERT_TRUE(options.GetEntryValue(stored));
  const COptionBuffer blob = stored.GetBuffer();
  ASSERT_EQ(blob.size(), 56u);
  EXPECT_EQ(std::search(blob.begin(), blob.end(), std::begin("kelpomix"), std::end("kelpomix") - 1), blob.end());
  {
    CLumoraDoc second(nullptr, &options);
    std::string password;
    ASSERT_TRUE(second.GetDefaultPassword(password));
    EXPECT_EQ(password, "kelpomix");
  }
  // The factory default is an option of its own.
  COptionEntry factory(kOptionFactoryPassword);
  factory.SetValue(std::string("site-default"));
  options.SetOrAdd(factory);
  { CLumoraDoc third(nullptr, &options); }
  CLumoraDoc fourth(nullptr, &options);
  std::string password;
  ASSERT_TRUE(fourth.GetDefaultPassword(password));
  EXPECT_EQ(password, "site-default");
  KeyProvider = KeyProviderFn();
}

TEST(LumoraDocPassword, UndecipherableBlobLeavesNoPassword) {
  KeyProvider = KeyProviderFn();  // no key: the stored blob cannot be read
  COptions options;
  COptionEntry stored(kOptionDefaultPassword);
  stored.SetValue(COptionBuffer(56, 0xAB));
  options.SetOrAdd(stored);
  CLogCapture log;  // before the document: the service outlives it
  CLumoraDoc doc(nullptr, &options);
  EXPECT_FALSE(doc.HasDefaultPassword());
  EXPECT_TRUE(LogContains(log, "Default Password couldn't be decrypted (status="));
}

// The ARP table after a subnet sweep: one MAC (a router, a MAC-translating client, the radio lab's
// units namespace) answers for the units' addresses and for hosts behind it, and a unit's own MAC
// shows a stale address. The units keep the addresses they report; the stand-in takes only an
// address no unit reports, and a host of no unit takes its own.
class ArpTableTest : public CUnitNetTest {};

TEST_F(ArpTableTest, RowsNeverChangeTheAddressAUnitReports) {
  std::vector<CAccessPoint*> units;
  for (uint8_t last : {5, 6, 7}) units.push_back(AddReachable(last));
  for (CAccessPoint* unit : units) ASSERT_NE(unit, nullptr);
  network.SetArpTablePath(std::string(WMXQV_SOURCE_DIR) + "/tests/model/fixtures/arp_stand_in.txt");
  NotificationQueue.Clear();
  network.ReadArpTable();

  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i]->GetIp(), CIpAddr(0x0A000005 + static_cast<uint32_t>(i))) << units[i]->GetName();
    EXPECT_FALSE(units[i]->HasZeroIp());
  }
  EXPECT_FALSE(LogContains(m_Log, "is losing its IP"));
  const uint8_t standInMac[] = {0x02, 0, 0, 0, 0, 0xee};
  const CHostIntf* standIn = doc->FindHostIntf(CMacAddr(standInMac), false);
  ASSERT_NE(standIn, nullptr);
  EXPECT_EQ(standIn->GetIp(), CIpAddr(0x0A000028));  // 10.0.0.40, the one address no unit reports
  EXPECT_EQ(standIn->GetLocalInterface(), adapter.get());
  const uint8_t hostMac[] = {0x02, 0, 0, 0, 0, 0x41};
  const CHostIntf* host41 = doc->FindHostIntf(CMacAddr(hostMac), false);
  ASSERT_NE(host41, nullptr);
  EXPECT_EQ(host41->GetIp(), CIpAddr(0x0A000029));

  // A second read (the sweep reads once per adapter and once at the end) changes nothing.
  network.ReadArpTable();
  for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i]->GetIp(), CIpAddr(0x0A000005 + static_cast<uint32_t>(i)));
  EXPECT_EQ(standIn->GetIp(), CIpAddr(0x0A000028));
}

// Clear All stops the network, empties the document and starts the network again. Replies that
// the polling thread had already handed over for the window's thread go with the units: an old
// info message applied after the clear would make its unit again at once, tied to an adapter the
// restart retired.
class ClearAllNetTest : public CUnitNetTest {};

TEST_F(ClearAllNetTest, RepliesHandedOverBeforeAClearDoNotComeBackAfterIt) {
  records->onResponse = [this](const MsgBufPtr& msg) { doc->OnResponse(msg); };
  int notices = 0;
  network.SetRepliesReady([&notices] { ++notices; });
  ASSERT_NE(AddReachable(5), nullptr);
  for (uint8_t last : {5, 6}) {
    MsgBufPtr msg = InfoMsg(Info(7, last));
    msg->SetAdapter(adapter);
    network.PushMessage(msg);
  }
  EXPECT_EQ(network.DispatchQueued(), 2);
  ASSERT_EQ(network.HandedOverCount(), 2u);
  EXPECT_EQ(notices, 1);  // the call that applies them is on its way to the window's thread

  network.SetClearing(true);
  network.Stop();
  doc->ClearAll();
  network.SetClearing(false);
  network.Start();
  EXPECT_EQ(network.ApplyHandedOver(), 0u);
  EXPECT_EQ(doc->GetAccessPointCount(), 1u);  // this computer alone
  records->onResponse = nullptr;
  network.SetRepliesReady(nullptr);
}

}  // namespace
