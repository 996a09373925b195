// The detection pass: the merge of the scanning units' rows, classes and events, ageing, the
// choice of scanning units and the pop-up decision.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/Base/ProgramClock.h"
#include "EngineFixture.h"
#include "foreignap/TreeRows.h"
#include "platform/Clock.h"
#include "support/WallClockSteps.h"

using namespace fap_test;

namespace {

class DetectionTest : public ::testing::Test {
 protected:
  DetectionTest() {
    m_North = m_Lab.AddUnit("north", Mac(0, 1));
    m_South = m_Lab.AddUnit("south", Mac(0, 2), kModeMaster, 0x0A000002);
    m_Engine.SelectScanningUnits();
  }

  const CfAPentry* Entry(const CMacAddr& bssid) const {
    for (const auto& e : m_Engine.Detected()) {
      if (e->m_Bssid == bssid) return e.get();
    }
    return nullptr;
  }

  CLab m_Lab;
  CForeignApEngine m_Engine{m_Lab.m_Host};
  CAccessPoint* m_North = nullptr;
  CAccessPoint* m_South = nullptr;
};

TEST_F(DetectionTest, TheStrongestReadingWinsAndEqualReadingsKeepDocumentOrder) {
  struct Case {
    int8_t north, south;
    bool northWins;
    int8_t shown;
  } cases[] = {
      {-60, -70, true, -60},
      {-70, -60, false, -60},
      {-65, -65, true, -65},   // equal: the unit first in the document's order
      {0, -90, false, -90},    // no reading loses to any reading
      {-90, 0, true, -90},
      {0, 0, true, kNoRssi},   // an entry built from a row without reading shows none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.north) << " vs " << int(c.south));
    CLab lab;
    CAccessPoint* north = lab.AddUnit("north", Mac(0, 1));
    CAccessPoint* south = lab.AddUnit("south", Mac(0, 2));
    CForeignApEngine engine(lab.m_Host);
    engine.SelectScanningUnits();
    lab.SetRows(north, {{Mac(9, 9), c.north}});
    lab.SetRows(south, {{Mac(9, 9), c.south}});
    EXPECT_EQ(engine.RunDetection(), kPassForeign);
    ASSERT_EQ(engine.Detected().size(), 1u);
    const CfAPentry& entry = *engine.Detected()[0];
    EXPECT_EQ(entry.m_DetectedBy.Get(), c.northWins ? north : south);
    EXPECT_EQ(entry.m_Rssi, c.shown);
    EXPECT_EQ(ApRowTexts(entry, engine.LastPassTime(), engine.Now())[3],
              c.shown == kNoRssi ? std::string() : std::to_string(c.shown));
  }
}

TEST_F(DetectionTest, NewcomersChangesOfWinnerAndChannelMovesLogTheirEvents) {
  m_Lab.SetRows(m_North, {{Mac(9, 1), -50, 36, "foreign"}, {Mac(0, 2), -40, 11, "south-ap", 0, 1}});
  m_Lab.SetRows(m_South, {{Mac(9, 1), -70, 36, "foreign"}});
  EXPECT_EQ(m_Engine.RunDetection(), kPassForeign | kPassUnits);
  ASSERT_EQ(m_Lab.m_Host.m_Events.size(), 2u);
  EXPECT_EQ(m_Lab.m_Host.m_Events[0], std::make_pair(int(kEvNewForeign), Mac(9, 1)));
  // A BSSID that is a unit of the document is class 2 and logged as such.
  EXPECT_EQ(m_Lab.m_Host.m_Events[1], std::make_pair(int(kEvNewUnit), Mac(0, 2)));
  EXPECT_EQ(Entry(Mac(0, 2))->GetClass(), kClassUnit);
  EXPECT_EQ(Entry(Mac(0, 2))->m_DocUnit.Get(), m_South);
  EXPECT_EQ(Entry(Mac(0, 2))->m_IsVardent, 1);  // it has a hop count
  EXPECT_EQ(Entry(Mac(9, 1))->m_IsVardent, 0);

  // The south unit now hears it best, and on another channel with another name.
  m_Lab.m_Host.m_Events.clear();
  m_Lab.m_Host.m_Lines.clear();
  m_Lab.m_Host.m_Now += 30;
  m_Lab.SetRows(m_North, {{Mac(9, 1), -80, 40, "renamed"}});
  m_Lab.SetRows(m_South, {{Mac(9, 1), -55, 40, "renamed"}});
  EXPECT_EQ(m_Engine.RunDetection(), kPassForeign);
  ASSERT_EQ(m_Lab.m_Host.m_Events.size(), 1u);
  EXPECT_EQ(m_Lab.m_Host.m_Events[0].first, kEvMoved);
  // The line carries the new unit and reading with the channel and SSID known before.
  EXPECT_EQ(m_Lab.m_Host.m_Lines[0],
            "2026/12/14-12:00:30, 4,00:1B:2C:3D:09:01, 36, foreign, Foreign AP moved,-55,south (10.0.0.2),12:00:00");
  const CfAPentry* moved = Entry(Mac(9, 1));
  EXPECT_EQ(moved->m_DetectedBy.Get(), m_South);
  EXPECT_EQ(moved->m_Channel, 40);
  EXPECT_EQ(moved->m_Ssid, "renamed");
  EXPECT_EQ(moved->m_FirstDetected, kNoon);
  EXPECT_EQ(moved->m_LastDetected, kNoon + 30);

  // Same winner again, then only the channel changes: nothing is logged.
  m_Lab.m_Host.m_Events.clear();
  EXPECT_EQ(m_Engine.RunDetection(), kPassForeign);
  m_Lab.SetRows(m_South, {{Mac(9, 1), -55, 44, "renamed"}});
  m_Engine.RunDetection();
  EXPECT_TRUE(m_Lab.m_Host.m_Events.empty());
  EXPECT_EQ(Entry(Mac(9, 1))->m_Channel, 44);
  EXPECT_EQ(m_Engine.Detected().size(), 2u);
}

TEST_F(DetectionTest, APassWithoutRowsFindsNothing) {
  EXPECT_EQ(m_Engine.RunDetection(), 0);
  EXPECT_TRUE(m_Engine.Detected().empty());
}

TEST_F(DetectionTest, AnEntryAgesOutAfter120Seconds) {
  // The unit last heard it 20 seconds before its reply.
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "x", 20}});
  m_Engine.RunDetection();
  const CfAPentry* entry = Entry(Mac(9, 1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_FirstDetected, kNoon - 20);
  EXPECT_EQ(entry->m_LastDetected, kNoon - 20);
  EXPECT_FALSE(entry->IsInactive(kNoon - 20 + 120));
  EXPECT_TRUE(entry->IsInactive(kNoon - 20 + 121));
  EXPECT_EQ(ApRowColour(*entry, kNoon - 20 + 120), kEntryWhite);
  EXPECT_EQ(ApRowColour(*entry, kNoon - 20 + 121), kEntryInactive);

  // A unit that stops answering keeps its rows: merged again, they do not advance the entry.
  m_Lab.m_Host.m_Now = kNoon + 200;
  m_Engine.RunDetection();
  EXPECT_TRUE(m_Engine.IsInactive(*Entry(Mac(9, 1))));
  EXPECT_EQ(ApRowTexts(*Entry(Mac(9, 1)), m_Engine.LastPassTime(), m_Engine.Now())[6], "00:03:40");

  // Only an inactive entry that is not whitelisted can be removed, with event 10.
  CfAPentry* inactive = m_Engine.Detected()[0].get();
  EXPECT_TRUE(m_Engine.RemoveInactive(inactive));
  EXPECT_EQ(m_Lab.m_Host.m_Events.back().first, kEvRemoveInactive);
  EXPECT_TRUE(m_Engine.Detected().empty());
  // Heard again, it is new again.
  m_Lab.m_Host.m_Events.clear();
  m_Engine.RunDetection();
  ASSERT_EQ(m_Lab.m_Host.m_Events.size(), 1u);
  EXPECT_EQ(m_Lab.m_Host.m_Events[0].first, kEvNewForeign);
}

// The engine's inactive is the tree's: against now, whether or not a pass ran since the last
// sighting; the same entries are removable by both, and only those.
TEST_F(DetectionTest, InactiveIsJudgedAgainstNowLikeTheTree) {
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "x"}});
  m_Engine.RunDetection();
  CfAPentry* entry = m_Engine.Detected()[0].get();
  struct Case {
    int64_t after;  // seconds since the pass, with no pass since
    bool inactive;
  } cases[] = {{0, false}, {120, false}, {121, true}, {3600, true}};
  for (const Case& c : cases) {
    m_Lab.m_Host.m_Now = kNoon + c.after;
    EXPECT_EQ(m_Engine.IsInactive(*entry), c.inactive) << c.after;
    EXPECT_EQ((MenuEnableBits({entry}, m_Engine.Now()) & kMenuRemoveInactive) != 0, c.inactive) << c.after;
  }
  m_Lab.m_Host.m_Now = kNoon + 120;
  EXPECT_FALSE(m_Engine.RemoveInactive(entry));
  EXPECT_EQ(m_Engine.Detected().size(), 1u);
  m_Lab.m_Host.m_Now = kNoon + 121;
  m_Lab.m_Host.m_Events.clear();
  EXPECT_TRUE(m_Engine.RemoveInactive(entry));
  EXPECT_TRUE(m_Engine.Detected().empty());
  ASSERT_EQ(m_Lab.m_Host.m_Events.size(), 1u);
  EXPECT_EQ(m_Lab.m_Host.m_Events[0].first, kEvRemoveInactive);
}

// Rows of a scan reply that reached the PC when its clock read `wallSeconds` and a half, stamped as
// the model stamps them: with that time and with the reply's arrival on the steady scale.
void HearAt(CLab& lab, CAccessPoint* unit, const std::vector<SRow>& rows, int64_t wallSeconds) {
  lab.SetRows(unit, rows);
  const int64_t steady = HighTimeCurrentToSteady(platform::UnixTimeToFileTime(wallSeconds, 500'000'000));
  for (CScanEntry* row : unit->m_scanTable.GetEntryList()) {
    row->SetScanTime(wallSeconds);
    row->SetReceivedAt(steady);
  }
}

// The PC's time set back or forward while detection runs: an access point no longer heard stays
// inactive and one still heard stays active, before the next pass as after it, and the ages shown
// are what passed.
TEST_F(DetectionTest, AgesCountWhatPassedWhenThePcsTimeIsSet) {
  constexpr int64_t kStepSeconds = 3600;
  for (const int64_t step : {-kStepSeconds, kStepSeconds}) {
    SCOPED_TRACE(step);
    CLab lab;
    CAccessPoint* north = lab.AddUnit("north", Mac(0, 1));
    CAccessPoint* south = lab.AddUnit("south", Mac(0, 2));
    CForeignApEngine engine(lab.m_Host);
    engine.SelectScanningUnits();
    CWallClockSteps clock;
    const int64_t start = (GetHighTimeNow() - platform::kFileTimeUnixEpoch) / platform::kFileTimeUnitsPerSecond;
    lab.m_Host.m_Now = start;
    // North stopped answering after its reply of 200 s ago; south answers now.
    HearAt(lab, north, {{Mac(9, 1), -60, 36, "silent"}}, start - 200);
    HearAt(lab, south, {{Mac(9, 2), -60, 36, "live"}}, start);
    engine.RunDetection();
    const CfAPentry* silent = engine.Detected()[0].get();
    const CfAPentry* live = engine.Detected()[1].get();
    ASSERT_EQ(silent->m_Ssid, "silent");
    EXPECT_TRUE(engine.IsInactive(*silent));
    EXPECT_FALSE(engine.IsInactive(*live));

    clock.Step(step * platform::kFileTimeUnitsPerSecond);
    lab.m_Host.m_Now = start + step;
    // Before the next pass, against now, as the tree judges its rows.
    EXPECT_TRUE(engine.IsInactive(*silent));
    EXPECT_FALSE(engine.IsInactive(*live));
    EXPECT_EQ(ApRowColour(*silent, engine.Now()), kEntryInactive);
    EXPECT_EQ(ApRowColour(*live, engine.Now()), kEntryWhite);

    // South answers again; north's old rows are merged again.
    HearAt(lab, south, {{Mac(9, 2), -60, 36, "live"}}, start + step);
    engine.RunDetection();
    EXPECT_TRUE(engine.IsInactive(*silent));
    EXPECT_FALSE(engine.IsInactive(*live));
    EXPECT_EQ(ApRowTexts(*silent, engine.LastPassTime(), engine.Now())[6], "00:03:20");
    EXPECT_EQ(ApRowTexts(*live, engine.LastPassTime(), engine.Now())[6], "00:00:00");
    EXPECT_EQ(MenuEnableBits({silent}, engine.Now()) & kMenuRemoveInactive, kMenuRemoveInactive);
    EXPECT_EQ(MenuEnableBits({live}, engine.Now()) & kMenuRemoveInactive, 0);
    // The silent one still ages out of the tree like any other: 120 s after it was last heard.
    lab.m_Host.m_Now = start + step - 81;
    EXPECT_FALSE(engine.IsInactive(*silent));
  }
}

// The PC sleeps (is suspended) an hour while detection runs: an access point heard half a minute
// before is an hour and a half minute older when the PC wakes, so it is inactive at once, not
// active for another minute and a half of waking time.
TEST_F(DetectionTest, AgesCountTheTimeThePcSlept) {
  CLab lab;
  CAccessPoint* north = lab.AddUnit("north", Mac(0, 1));
  CForeignApEngine engine(lab.m_Host);
  engine.SelectScanningUnits();
  const int64_t start = (GetHighTimeNow() - platform::kFileTimeUnixEpoch) / platform::kFileTimeUnitsPerSecond;
  lab.m_Host.m_Now = start;
  HearAt(lab, north, {{Mac(9, 1), -60, 36, "heard"}}, start - 30);
  engine.RunDetection();
  const CfAPentry* heard = engine.Detected()[0].get();
  EXPECT_FALSE(engine.IsInactive(*heard));
  SleepForTest(CWallClockSteps::kHour);
  ResyncHighTime();  // waking is a time-change notice
  lab.m_Host.m_Now = start + 3600;
  EXPECT_TRUE(engine.IsInactive(*heard));
  EXPECT_EQ(ApRowColour(*heard, engine.Now()), kEntryInactive);
}

TEST_F(DetectionTest, ScanningUnitsFollowTheOptionBitsAndOnlyCapableOnesAreAsked) {
  CAccessPoint* client = m_Lab.AddUnit("client", Mac(0, 3), kModeClient);
  struct Case {
    uint8_t options;
    size_t scanning;
  } cases[] = {{kForApMastersScan, 2}, {kForApRadiosScan, 3}, {0, 0}, {kForApMastersScan | kForApRadiosScan, 3}};
  for (const Case& c : cases) {
    m_Engine.Options().m_Options = c.options;
    EXPECT_EQ(m_Engine.SelectScanningUnits(), static_cast<int>(c.scanning));
  }
  // A unit too old for the request is not asked, yet counts (its rows still take part).
  m_Lab.m_Host.m_Requested.clear();
  m_North->m_software = SoftwareVersion{5, 0x79, 0, 0, 0x0a, 0};
  m_South->m_software = SoftwareVersion{5, 0x79, 0, 0, 0x0a, 0};
  client->m_software = SoftwareVersion{4, 0x20, 0, 0, 0, 0};  // before 4.27.16.06, which has the scan list
  EXPECT_EQ(m_Engine.RequestScans(), 3);
  // Exactly the two capable units are asked: an empty list would pass a check of each one asked.
  const std::vector<CAccessPoint*>& asked = m_Lab.m_Host.m_Requested;
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), m_North), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), m_South), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), client), 0);
  for (CAccessPoint* unit : asked) EXPECT_TRUE(unit->SupportsMsgType(kScanListRequest));
}

TEST(PopupTest, TheDecisionTable) {
  struct Case {
    uint8_t options;
    bool foreign, units, open;
    bool box;
  } cases[] = {
      {0x10 | 0x04, true, false, false, true},
      {0x10 | 0x04, false, true, false, false},  // only units, and they do not pop up
      {0x10 | 0x08, false, true, false, true},
      {0x04 | 0x08, true, true, false, false},   // pop-ups off altogether
      {0x10 | 0x04 | 0x08, true, true, true, false},  // a box is open: no second one
      {0x10 | 0x04 | 0x08, false, false, false, false},
  };
  for (const Case& c : cases) {
    const SPopupDecision d = DecidePopup(c.options, c.foreign, c.units, c.open);
    EXPECT_EQ(d.m_Indicator, 2);
    EXPECT_EQ(d.m_ShowBox, c.box) << int(c.options) << c.foreign << c.units << c.open;
  }
}

}  // namespace
