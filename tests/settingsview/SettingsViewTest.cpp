// The settings viewer's engine on plain units: selectors, display rows nested by level, grouping of
// equal settings with a reference per SSID and role, and import compare against archive records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixture.h"
#include "model/DeviceSettings.h"
#include "model/SettingsGroup.h"
#include "settingsview/SettingsView.h"

namespace {

using namespace view_test;

// Each expected line must occur in the dump, in this order.
void ExpectLinesInOrder(const std::string& dump, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    const size_t at = dump.find(line + "\n", pos);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << line << "]\n" << dump;
    pos = at + line.size();
  }
}

class SettingsViewTest : public CViewTest {
 protected:
  // Fills the selectors and selects the SSID entry (-1: "ALL") and family 0 in the mode.
  CSettingsGrid Show(CSettingsView& view, int mode, int entry = 0) {
    EXPECT_TRUE(view.FillSelectors());
    view.SetMode(mode);
    EXPECT_TRUE(view.SelectSsid(entry < 0 ? static_cast<int>(view.SsidCount()) : entry, 0));
    CSettingsGrid grid;
    view.Refresh(grid, false);
    return grid;
  }
};

TEST_F(SettingsViewTest, SelectorsListSsidsAndFamilies) {
  Add({"r1", 1, "plant"});
  CSettingsView view(*doc);
  ASSERT_TRUE(view.FillSelectors());
  EXPECT_EQ(view.SsidEntries(), std::vector<std::string>({"plant"}));  // one SSID: no "ALL"
  Add({"r2", 2, "yard", kModeRepeater, 6, true, true});
  ASSERT_TRUE(view.FillSelectors());
  EXPECT_EQ(view.SsidEntries(), std::vector<std::string>({"plant", "yard", "ALL"}));
  EXPECT_EQ(view.FamilyEntries(), (std::vector<std::pair<std::string, int>>{{"DOBK", 1}, {"WMX2", 0}}));

  // The bridge-class unit shares no family with the radio: it shows only under "DOBK".
  ASSERT_TRUE(view.SelectSsid(2, 0));
  ASSERT_EQ(view.UnitsInView().size(), 1u);
  EXPECT_EQ(view.UnitsInView()[0]->GetName(), "r1");
  ASSERT_TRUE(view.SelectSsid(1, 1));
  ASSERT_EQ(view.UnitsInView().size(), 1u);
  EXPECT_EQ(view.UnitsInView()[0]->GetName(), "r2");
  EXPECT_FALSE(view.SelectSsid(3, 0));  // past "ALL"

  CSettingsView none(*doc);
  doc->ClearAll();
  EXPECT_FALSE(none.FillSelectors());
}

TEST_F(SettingsViewTest, AllSsidsLeavesTheSsidSettingOutUntilOneSsidOrImportIsChosen) {
  Add({"r1", 1, "plant"});
  Add({"r2", 2, "yard"});
  CSettingsView view(*doc);
  ASSERT_TRUE(view.FillSelectors());
  const CSettingDef* ssidDef = doc->GetTemplate().Find(kIdSsid);
  ASSERT_NE(ssidDef, nullptr);
  view.SelectSsid(2, 0);
  EXPECT_TRUE(doc->IsSsidIgnored());
  EXPECT_NE(ssidDef->GetAttr() & kSettingIgnoreBit, 0u);
  view.SelectSsid(0, 0);
  EXPECT_FALSE(doc->IsSsidIgnored());
  EXPECT_EQ(ssidDef->GetAttr() & kSettingIgnoreBit, 0u);
  view.SelectSsid(2, 0);
  view.SetMode(kViewImportCompare);
  view.UpdateSsidIgnore(2);
  EXPECT_FALSE(doc->IsSsidIgnored());
  EXPECT_EQ(ssidDef->GetAttr() & kSettingIgnoreBit, 0u);

  // A newer template replaces the definitions while "ALL" stays chosen: its SSID setting is left
  // out of comparisons too, once the viewer selects again.
  view.SetMode(kViewDisplay);
  view.SelectSsid(2, 0);
  std::vector<uint8_t> newer = ViewTemplate();
  newer[20] = static_cast<uint8_t>(kTemplateVersion + 1);
  ASSERT_TRUE(doc->TakeTemplateReply(newer));
  const CSettingDef* newDef = doc->GetTemplate().Find(kIdSsid);
  ASSERT_NE(newDef, ssidDef);
  EXPECT_EQ(newDef->GetAttr() & kSettingIgnoreBit, 0u);
  view.SelectSsid(2, 0);
  EXPECT_NE(newDef->GetAttr() & kSettingIgnoreBit, 0u);
}

TEST_F(SettingsViewTest, ASettingOfLevelZeroStaysInsideItsUnit) {
  CSettingTemplate tmpl;
  ASSERT_TRUE(tmpl.ParseReply(TemplateReply(7, {TemplateRecord(kGroupRadio, 8, 1, "Radio"),
                                                TemplateRecord(kIdChannel, 1, 2, "Channel"),
                                                TemplateRecord(kIdSsid, 6, 0, "Loose")})));
  CDeviceSettings settings;
  ASSERT_EQ(settings.Decode(Join({SettingRecord(kGroupRadio, 0), SettingRecord(kIdChannel, 0, {3}),
                                  StringRecord(kIdSsid, "x")}),
                            7, tmpl),
            3u);
  CSettingsGrid grid;
  CGridRow& section = grid.Root().AddGroup("SSID - plant", kRowPlain);
  CGridRow& unit = section.AddGroup("u1", kRowUnit);
  AddSettingRows(settings, unit, false, false, false);
  EXPECT_EQ(Dump(grid), "SSID - plant\n  u1\n    Radio\n      Channel = 3\n    Loose = x\n");
}

TEST_F(SettingsViewTest, DisplayNestsSettingsByLevelBelowEachUnit) {
  Add({"r2", 2, "plant", kModeRepeater, 6, true, false, {7, 8}});
  Add({"R1", 1, "plant", kModeRepeater, 6, false});
  CSettingsView view(*doc);
  const CSettingsGrid grid = Show(view, kViewDisplay);
  // Units by name without regard to case; only the top-level rows show.
  EXPECT_EQ(Dump(grid),
            "R1 - 10.0.1.1  ( No Settings )\n"
            "r2 - 10.0.1.2 [x]\n"
            "  Radio [x]\n"
            "    Network SSID = plant\n"
            "    Channel = 6\n"
            "    Radio Name = r2\n"
            "  Lists [x]\n"
            "    Peers 0 [x]\n"
            "      Peer 0 = 7\n"
            "      Peer 1 = 8\n");
  const CGridRow* channel = Find(grid.Root(), "Channel");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_Data, kRowSetting);
  EXPECT_EQ(channel->m_SettingId, kIdChannel);
  EXPECT_EQ(channel->m_SettingIndex, 2);
  EXPECT_EQ(grid.Rows()[0]->m_Data, kRowUnit);

  // Every SSID: a section per SSID with its units.
  Add({"y1", 3, "yard"});
  CSettingsView all(*doc);
  ExpectLinesInOrder(Dump(Show(all, kViewDisplay, -1)),
                     {"SSID - plant [x]", "  R1 - 10.0.1.1  ( No Settings )", "  r2 - 10.0.1.2 [x]",
                      "SSID - yard [x]", "  y1 - 10.0.1.3 [x]"});
}

struct GroupingCase {
  const char* name;
  std::vector<UnitSpec> units;
  bool allSsids;
  std::vector<std::string> lines;  // in this order in the rows
};

class GroupingTest : public SettingsViewTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, ReferenceIsTheLargestGroupPerSsidAndRole) {
  for (const UnitSpec& spec : GetParam().units) Add(spec);
  CSettingsView view(*doc);
  const CSettingsGrid grid = Show(view, kViewAutoCompare, GetParam().allSsids ? -1 : 0);
  ExpectLinesInOrder(Dump(grid), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    AutoCompare, GroupingTest,
    ::testing::Values(
        // Three with channel 6 and two with channel 11: the three are the reference, the two group A,
        // their channel showing their own value first.
        GroupingCase{"ThreeAgainstTwo",
                     {{"r1", 1}, {"r2", 2}, {"r3", 3}, {"r4", 4, "plant", kModeRepeater, 11},
                      {"r5", 5, "plant", kModeRepeater, 11}},
                     false,
                     {"Repeaters/Clients", "  Reference Repeaters/Clients - 3",
                      "    Reference Repeater/Client Settings [x]", "      Radio [x]", "        Network SSID = plant",
                      "        Radio Name = 'IGNORED'", "    r1 - 10.0.1.1 = ", "    r2 - 10.0.1.2 = ",
                      "    r3 - 10.0.1.3 = ", "  Group A Repeaters/Clients different from reference units - 2",
                      "    Group A Repeater/Client settings differences", "      Radio",
                      "        Channel = 11 - (6)", "    r4 - 10.0.1.4 = ", "    r5 - 10.0.1.5 = "}},
        // Two groups of two: the first by name, compared with case (upper case first).
        GroupingCase{"EqualSizesGoToTheFirstName",
                     {{"bravo", 1}, {"delta", 2}, {"Charlie", 3, "plant", kModeRepeater, 11},
                      {"echo", 4, "plant", kModeRepeater, 11}},
                     false,
                     {"  Reference Repeaters/Clients - 2", "    Charlie - 10.0.1.3 = ", "    echo - 10.0.1.4 = ",
                      "  Group A Repeaters/Clients different from reference units - 2", "        Channel = 6 - (11)",
                      "    bravo - 10.0.1.1 = ", "    delta - 10.0.1.2 = "}},
        // Same settings, different roles: a reference in each section, no difference group.
        GroupingCase{"MastersAndRepeatersApart",
                     {{"m1", 1, "plant", kModeMaster}, {"r1", 2}, {"r2", 3}},
                     false,
                     {"Masters", "  Reference Master", "    Reference Master Settings [x]", "    m1 - 10.0.1.1 = ",
                      "Repeaters/Clients", "  Reference Repeaters/Clients - 2", "    r1 - 10.0.1.2 = ",
                      "    r2 - 10.0.1.3 = "}},
        // Every SSID: units that differ only in their SSID form one group, each showing its SSID.
        GroupingCase{"AllSsidsGroupAcrossSsids",
                     {{"a1", 1, "plant"}, {"b1", 2, "yard"}, {"c1", 3, "yard", kModeRepeater, 11}},
                     true,
                     {"  Reference Repeaters/Clients - 2", "        Network SSID = 'IGNORED'", "    a1 - 10.0.1.1 = plant",
                      "    b1 - 10.0.1.2 = yard", "  Group A Repeater/Client different from reference units",
                      "        Channel = 11 - (6)", "    c1 - 10.0.1.3 = yard"}}),
    [](const ::testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, GroupingMarksOnlyEachGroupsFirstUnit) {
  CAccessPoint* r1 = Add({"r1", 1});
  CAccessPoint* r2 = Add({"r2", 2});
  CAccessPoint* r3 = Add({"r3", 3, "plant", kModeRepeater, 11});
  CAccessPoint* r4 = Add({"r4", 4, "plant", kModeRepeater, 11});
  CSettingsView view(*doc);
  Show(view, kViewAutoCompare);
  // Equal sizes: the group whose first unit comes first is the reference.
  EXPECT_EQ(r1->m_settingsReference, 1);
  EXPECT_EQ(r1->m_settingsCompared, 1);
  EXPECT_EQ(r2->m_settingsCompared, 0);
  EXPECT_EQ(r3->m_settingsReference, 0);
  EXPECT_EQ(r3->m_settingsCompared, 1);
  EXPECT_EQ(r4->m_settingsCompared, 0);
  ASSERT_EQ(doc->GetSettingsGroups().Size(), 2u);
  EXPECT_EQ(doc->GetSettingsGroups().begin()->get()->First(), r1);
  // The group's channel is marked with the auto-compare mark, which colours its row red.
  const CSettingNode* channel = r3->m_settings.Nodes()[2].get();
  EXPECT_EQ(channel->GetMark(), kCompareMarkAuto);
  EXPECT_EQ(channel->GetOtherText(), "6");

  // The document's groups point at its units: clearing them empties the set.
  doc->ClearAll();
  EXPECT_TRUE(doc->GetSettingsGroups().Empty());
}

TEST_F(SettingsViewTest, MoreThanTwentySixGroupsGoOnPastZ) {
  for (uint8_t i = 0; i < 28; ++i) Add({"u" + std::to_string(100 + i), static_cast<uint8_t>(i + 1), "plant",
                                         kModeRepeater, i + 1});
  CSettingsView view(*doc);
  const std::string dump = Dump(Show(view, kViewAutoCompare));
  EXPECT_NE(dump.find("  Group Z Repeater/Client different"), std::string::npos);
  EXPECT_NE(dump.find("  Group [ Repeater/Client different"), std::string::npos);
}

// An archive record of the unit with that last MAC byte, its settings decoded as the reader does.
std::unique_ptr<CSettingsRecord> Record(CLumoraDoc& doc, const UnitSpec& s, int kind = 3) {
  auto record = std::make_unique<CSettingsRecord>();
  record->m_kind = kind;
  record->m_name = s.name;
  record->m_ssid = s.ssid;
  const uint8_t mac[6] = {0x00, 0x30, 0x1A, 0x00, 0x00, s.last};
  record->m_mac = CMacAddr(mac);
  if (s.settings) {
    record->m_blob = Blob(s);
    record->m_recordCount = record->m_settings.Decode(record->m_blob, kTemplateVersion, doc.GetTemplate());
  }
  return record;
}

TEST_F(SettingsViewTest, ImportCompareSortsRecordsIntoTheFourSections) {
  Add({"same", 1});
  Add({"changed", 2, "plant", kModeRepeater, 11});
  Add({"new", 3});
  Add({"elsewhere", 9, "yard"});
  CSettingsView view(*doc);
  ASSERT_TRUE(view.FillSelectors());
  view.SetMode(kViewImportCompare);
  ASSERT_TRUE(view.SelectSsid(0, 0));
  SettingsRecords& records = view.Records();
  records.push_back(Record(*doc, {"changed", 2}));                  // archive channel 6, network 11
  records.push_back(Record(*doc, {"gone", 7, "plant", kModeRepeater, 6, false}));
  records.push_back(Record(*doc, {"gone2", 8}));
  records.push_back(Record(*doc, {"same", 1}));
  records.push_back(Record(*doc, {"basic", 4}, 2));                 // Basic and Train: never listed
  records.push_back(Record(*doc, {"train", 5}, 4));
  view.SetImported(true);
  CSettingsGrid grid;
  view.Refresh(grid, false);
  EXPECT_EQ(Dump(grid),
            "Units with Differences (1)\n"
            "  changed - 00:30:1A:00:00:02\n"
            "    Radio\n"
            "      Channel = 11 - (6)\n"
            "Missing Units (2)\n"
            "  gone - 00:30:1A:00:00:07  ( No Recorded Settings in File )\n"
            "  gone2 - 00:30:1A:00:00:08\n"
            "No Change in Settings (1)\n"
            "  same - 00:30:1A:00:00:01 [x]\n"
            "    Radio [x]\n"
            "      Network SSID = plant\n"
            "      Channel = 6\n"
            "      Radio Name = same\n"
            "    Lists [x]\n"
            "      Peers 0\n"
            "New Units - Not in import (1)\n"
            "  new - 00:30:1A:00:00:03 [x]\n"
            "    Radio [x]\n"
            "      Network SSID = plant\n"
            "      Channel = 6\n"
            "      Radio Name = new\n"
            "    Lists [x]\n"
            "      Peers 0\n");
  EXPECT_EQ(records[0]->m_equal, 0);
  EXPECT_EQ(records[3]->m_equal, 1);
  EXPECT_EQ(records[1]->m_missing, 1);
  EXPECT_EQ(records[0]->m_matched, doc->GetAccessPoint(2));
  // The different channel is marked with the import mark on the record's side.
  EXPECT_EQ(Find(grid.Root(), "Channel")->m_Mark, kCompareMarkImport);
  EXPECT_EQ(Find(grid.Root(), "Channel")->TextColour(kCompareMarkImport), kGridMarkedColour);
  EXPECT_EQ(Find(grid.Root(), "Channel")->TextColour(kCompareMarkAuto), kGridTextColour);
}

}  // namespace
