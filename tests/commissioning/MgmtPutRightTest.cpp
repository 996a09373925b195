// Device management in its automatic modes, driven through the document as the units announce
// themselves: a unit that differed from its plan and was put right since (by hand, or by loading a
// plan it matches) is left alone at its next restart or announcement, one left as it was is updated
// (only where the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QCoreApplication>

#include <ostream>
#include <string>

#include "ConfigMgmtDlgFixture.h"
#include "app/ToolDocHost.h"
#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "model/AccessPoint.h"
#include "model/DocFixture.h"
#include "protocol/InfoLayout.h"
#include "support/InfoFixture.h"

using namespace mgmt_dlg_test;

namespace {

constexpr uint8_t kLast = 0x21;  // the unit's last MAC byte and address byte
constexpr const char* kPlanHeader = "MacAddr,Operation,Mode,DevType,UnitName,ConfigFile\n";
// The unit's configuration signature and another one.
constexpr uint32_t kUnitSignature = 0x5678;
constexpr uint32_t kOtherSignature = 0x1234;

// How the unit comes to match its plan: not at all, by hand, or by loading a plan it matches.
enum EPutRight { kLeft, kByHand, kMatchingPlan };

struct PutRightCase {
  const char* what;
  int level;            // the unit's information level (7 ext4, 8 ext5; below 7 every message is recent)
  bool uncommissioned;  // the unit asks to be commissioned (commissioning rows), else it is monitored
  EPutRight putRight;
  bool pass;            // the window's periodic pass runs after the unit was put right
  bool recommissioned;  // the unit reports itself commissioned once, then uncommissioned again
};

std::ostream& operator<<(std::ostream& out, const PutRightCase& c) { return out << c.what; }

// Monitoring rows differ in the unit's name ("unit" is the unit's), commissioning rows in the
// configuration signature. An uncommissioned unit that differs is updated at its next announcement,
// so its plan is put right before that one.
const PutRightCase kCases[] = {
    {"an ext4 unit left as it was, then restarted", 7, false, kLeft, true, false},
    {"an ext4 unit renamed by hand, then restarted", 7, false, kByHand, false, false},
    {"an ext4 unit renamed by hand, a pass, then restarted", 7, false, kByHand, true, false},
    {"an ext5 unit with a plan it matches, then restarted", 8, false, kMatchingPlan, false, false},
    {"an ext5 unit with a plan it matches, a pass, then restarted", 8, false, kMatchingPlan, true, false},
    {"an ext3 unit left as it was, at its next poll", 5, false, kLeft, false, false},
    {"an ext3 unit renamed by hand, at its next poll", 5, false, kByHand, false, false},
    {"an ext3 unit with a plan it matches, at its next poll", 5, false, kMatchingPlan, false, false},
    {"a basic-radio unit renamed by hand, at its next poll", 3, false, kByHand, false, false},
    {"an uncommissioned unit left as it was, at its next announcement", 8, true, kLeft, true, false},
    {"an uncommissioned unit with a plan it matches, a pass, then its next announcement", 8, true, kMatchingPlan,
     true, false},
    {"an uncommissioned unit with a plan it matches, commissioned and uncommissioned again", 8, true, kMatchingPlan,
     false, true},
};

class MgmtPutRightTest : public ConfigMgmtDlgTest, public ::testing::WithParamInterface<PutRightCase> {
 protected:
  void SetUp() override {
    ConfigMgmtDlgTest::SetUp();
    // The program's own way from the document to the window.
    ToolRegistry().Clear();
    RegisterDeviceManagementTool(ToolRegistry());
    host.tools = &tools;
    host.files[scratch + "/other.img"].signature = kOtherSignature;
    host.files[scratch + "/unit.img"].signature = kUnitSignature;
    for (const char* name : {"/other.img", "/unit.img"}) host.files[scratch + name].mode = 6;
  }
  void TearDown() override {
    ConfigMgmtDlgTest::TearDown();
    host.tools = nullptr;
    ToolRegistry().Clear();
  }

  // The unit's plan: a row that differs from the unit, or one that the unit as it is matches.
  void LoadPlan(CConfigMgmt& mgmt, const PutRightCase& c, bool differs) {
    const std::string row = c.uncommissioned
                                ? "000D8D123421,Commission,AP,WMX2,," + scratch + (differs ? "/other.img" : "/unit.img")
                                : std::string("000D8D123421,Monitor,AP,WMX2,") + (differs ? "north" : "unit") + ",";
    mgmt.SetPlanPath(MakeFile(differs ? "differs.csv" : "matches.csv", std::string(kPlanHeader) + row + "\n"));
    boxes.clear();
    mgmt.LoadPlan();
    ASSERT_TRUE(boxes.empty()) << boxes.front();
  }
  // The unit's info message; `putRight`: with the name the differing monitoring plan wants.
  void Announce(const PutRightCase& c, uint32_t upTime, bool putRight, bool uncommissioned) {
    info_fixture::CInfoBytes b = info_fixture::MakeInfo(c.level, {0x00, 0x0D, 0x8D, 0x12, 0x34, kLast});
    b.Ip({127, 0, 0, kLast});  // reached on loopback only
    b.Name(putRight ? "north" : "unit");
    if (c.level >= 7) {
      b.UpTime(upTime).MsgVersions(3, 5).Flags(uncommissioned ? kFlagUncommissioned : kFlagUncommissioned | kFlagCommissioned);
    }
    if (c.level >= 8) b.U32(kInfoExt5ConfigSignature, kUnitSignature);
    unit = doc->OnResponse(doc_test::InfoMsg(b));
    ASSERT_NE(unit, nullptr);
  }
  uint16_t RowMask(CConfigMgmt& mgmt) const {
    const DeviceMgmtRow* row = mgmt.Mgmt().FindRow(unit);
    return row != nullptr ? row->Mask : 0xFFFF;
  }

  CToolDocHost tools;
  CAccessPoint* unit = nullptr;  // the document's record of the unit
};

TEST_P(MgmtPutRightTest, AUnitPutRightIsNotUpdatedAndOneLeftAsItWasIs) {
  const PutRightCase& c = GetParam();
  CConfigMgmt& mgmt = Open();
  LoadPlan(mgmt, c, true);
  // The unit is found while the modes are manual; the technician switches them to automatic and the
  // window's pass finds that the unit differs: device management would update it.
  Announce(c, 5000, false, c.uncommissioned);
  Automatic(mgmt);
  mgmt.OnTimerEvent(CConfigMgmt::kRefreshTimerId);
  const uint16_t bit = c.uncommissioned ? kMgmtMatchCommission : kMgmtMatchMonitor;
  ASSERT_NE(RowMask(mgmt) & bit, 0) << Log();

  const bool byHand = c.putRight == kByHand;
  if (byHand) Announce(c, 5005, true, c.uncommissioned);
  if (c.putRight == kMatchingPlan) LoadPlan(mgmt, c, false);
  if (c.pass) mgmt.OnTimerEvent(CConfigMgmt::kRefreshTimerId);
  if (c.recommissioned) {
    Announce(c, 5010, byHand, false);
    Announce(c, 5015, byHand, true);
  }
  // The unit restarts (a message of a level below ext4 tells no restart: every one counts as one).
  Announce(c, 30, byHand, c.uncommissioned);
  QCoreApplication::processEvents();

  const std::string log = Log();
  const bool updated = c.putRight == kLeft;
  // Only a monitored unit's update starts at a restart.
  EXPECT_EQ(log.find("Restart detected on Device") != std::string::npos, updated && !c.uncommissioned) << log;
  EXPECT_EQ(log.find("Starting Updates on device") != std::string::npos, updated) << log;
  if (!updated) EXPECT_EQ(RowMask(mgmt), 0) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, MgmtPutRightTest, ::testing::ValuesIn(kCases));

}  // namespace
#endif
