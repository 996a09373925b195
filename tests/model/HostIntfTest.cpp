// Host-interface records: addresses and the conflict check, sightings and the switch of adapter,
// adapter descriptions, and forgetting an adapter that is deleted.
#include <gtest/gtest.h>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "support/FakeUnitModelHost.h"
#include "support/InfoFixture.h"
#include "support/LogCapture.h"

namespace {

// A local adapter as the records see it: an interface that answers AsIpInterface with an identity
// of its own (never dereferenced by the records).
class CFakeAdapter : public CHostIntf {
 public:
  CIpInterface* AsIpInterface() override { return reinterpret_cast<CIpInterface*>(this); }
};

const CMacAddr MacOf(uint8_t last) {
  const uint8_t b[] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
  return CMacAddr(b);
}

class HostIntfTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  CFakeUnitModelHost host;
};

TEST_F(HostIntfTest, NewNonZeroAddressTriggersTheConflictCheck) {
  CHostIntf intf(MacOf(1));
  intf.SetOwner(&host);  // the document's records know their document
  intf.SetIp(CIpAddr(0x0A000005));
  intf.SetIp(CIpAddr(0x0A000005));  // unchanged: no check
  intf.SetIp(CIpAddr());            // zero: stored, no check
  EXPECT_EQ(intf.GetIp(), CIpAddr());
  intf.SetIp(CIpAddr(0x0A000006));
  EXPECT_EQ(host.conflicts.size(), 2u);
  intf.ClearIp();
  intf.SetAddresses(CIpAddr(0x0A000007), CIpAddr(0xFFFF0000), CIpAddr(0x0A000001));
  EXPECT_EQ(host.conflicts.size(), 2u);
  EXPECT_EQ(intf.GetIp().ToString(), "10.0.0.7");
  EXPECT_EQ(intf.GetMask().ToString(), "255.255.0.0");
}

TEST_F(HostIntfTest, SetFromInfoTakesTheBasicAddresses) {
  info_fixture::CInfoBytes b = info_fixture::MakeInfo(7, {0, 0x11, 0x22, 0x33, 0x44, 9});
  CHostIntf intf;
  intf.SetOwner(&host);
  ASSERT_TRUE(intf.SetFromInfo(b.data(), b.size()));
  EXPECT_EQ(intf.GetMac(), MacOf(9));
  EXPECT_EQ(intf.GetIp().ToString(), "10.0.0.5");
  EXPECT_EQ(intf.GetMask().ToString(), "255.255.255.0");
  EXPECT_EQ(intf.GetGateway().ToString(), "10.0.0.1");
  EXPECT_EQ(host.conflicts.size(), 1u);
  CHostIntf other;  // a record of no document: no conflict check
  EXPECT_FALSE(other.SetFromInfo(b.data(), 58));
  EXPECT_TRUE(other.GetMac().IsZero());
}

TEST_F(HostIntfTest, AdapterDescriptions) {
  struct Case {
    const char* raw;
    const char* kept;
  } cases[] = {
      {"Intel(R) PRO/1000 - Packet Scheduler Miniport", "Intel(R) PRO/1000 "},
      {"eth0  \t\n", "eth0"},
      {"Wi-Fi - Packet Scheduler Miniport   ", "Wi-Fi "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimAdapterDescription(c.raw), c.kept) << c.raw;

  CHostIntf intf(MacOf(1));
  CAdapterInfo record;
  record.mac = MacOf(2);
  record.address = CIpAddr(0xC0A80102);
  record.mask = CIpAddr(0xFFFFFF00);
  record.gateway = CIpAddr(0xC0A80101);
  record.description = "eth0 ";
  intf.UpdateFromAdapter(record);
  EXPECT_EQ(intf.GetMac(), MacOf(1));  // a known MAC stays
  EXPECT_EQ(intf.GetIp().ToString(), "192.168.1.2");
  EXPECT_EQ(intf.GetDescription(), "eth0");
  EXPECT_TRUE(intf.IsLocalInterface());
  CHostIntf blank;
  blank.UpdateFromAdapter(record);
  EXPECT_EQ(blank.GetMac(), MacOf(2));
}

TEST_F(HostIntfTest, SightingsAndTheSwitchOfAdapter) {
  CHostIntf intf(MacOf(1));
  CFakeAdapter adapterA;
  CFakeAdapter adapterB;
  CHostIntf recordOfB(MacOf(0xB));  // the document's record of adapter B's MAC

  // Seen through the ARP table of A (the adapter itself) and in a reply through B's record.
  intf.AddSighting(&adapterA);
  EXPECT_EQ(intf.GetLocalInterface(), adapterA.AsIpInterface());
  EXPECT_FALSE(LogContains(m_Log, "switched"));  // the first adapter is no switch
  intf.AddSighting(&recordOfB);
  EXPECT_EQ(intf.GetSightings().size(), 2u);
  EXPECT_EQ(intf.GetLocalInterface(), adapterA.AsIpInterface());  // a record is not an adapter

  const int64_t before = intf.GetSightings().at(&adapterA);
  intf.AddSighting(&adapterA);
  EXPECT_EQ(intf.GetSightings().size(), 2u);  // one entry per observer, the latest time
  EXPECT_GE(intf.GetSightings().at(&adapterA), before);

  intf.AddSighting(&adapterB);
  EXPECT_EQ(intf.GetLocalInterface(), adapterB.AsIpInterface());
  EXPECT_TRUE(LogContains(m_Log, "A MAC address has switched to a different interface.\n"));

  intf.AddImportedSighting(&adapterB);  // already there: kept
  EXPECT_NE(intf.GetSightings().at(&adapterB), CHostIntf::kImportedSightingTime);
  CHostIntf imported(MacOf(7));
  intf.AddImportedSighting(&imported);
  EXPECT_EQ(intf.GetSightings().at(&imported), CHostIntf::kImportedSightingTime);

  CHostIntf copy;
  copy = intf;
  EXPECT_EQ(copy.GetSightings(), intf.GetSightings());
  EXPECT_EQ(copy.GetLocalInterface(), intf.GetLocalInterface());
}

TEST_F(HostIntfTest, DeletedAdapterIsForgottenByEveryRecord) {
  CFakeAdapter adapter;
  CFakeAdapter otherAdapter;
  CHostIntf* seen = host.Intf(MacOf(1));
  CHostIntf* elsewhere = host.Intf(MacOf(2));
  seen->AddSighting(&adapter);
  elsewhere->AddSighting(&otherAdapter);
  elsewhere->AddSighting(&adapter);
  elsewhere->SetLocalInterface(otherAdapter.AsIpInterface());

  DetachLocalAdapter(host, adapter.AsIpInterface(), &adapter);
  EXPECT_EQ(seen->GetLocalInterface(), nullptr);
  EXPECT_TRUE(seen->GetSightings().empty());
  EXPECT_EQ(elsewhere->GetLocalInterface(), otherAdapter.AsIpInterface());
  EXPECT_EQ(elsewhere->GetSightings().size(), 1u);
}

TEST_F(HostIntfTest, DisplayNameAndOwner) {
  CHostIntf* intf = host.Intf(MacOf(0xAB));
  EXPECT_EQ(intf->GetDisplayName(), "00:11:22:33:44:AB");
  EXPECT_EQ(intf->GetAccessPoint(), nullptr);
  {
    CAccessPoint unit;
    unit.SetUnitOwner(&host);
    unit.SetName("north");
    unit.AddInterfaceByMac(MacOf(0xAB));
    EXPECT_EQ(intf->GetDisplayName(), "north");
    EXPECT_EQ(intf->GetAccessPoint(), &unit);
    EXPECT_EQ(unit.SetLocalInterface(reinterpret_cast<CIpInterface*>(0x10)), nullptr);
    EXPECT_EQ(unit.SetLocalInterface(nullptr), reinterpret_cast<CIpInterface*>(0x10));
  }
  EXPECT_EQ(intf->GetHost(), nullptr);
}

}  // namespace
