// List layouts: reading definitions, the user layout in the profile, and the fall-back to the
// definition when stored values do not fit it.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "app/App.h"
#include "platform/Registry.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"

namespace {

constexpr int kRes = 7;

std::string Layout(const std::string& cols, const std::string& attributes = "view=\"Test\" ver=\"3\"") {
  return "<?xml version=\"1.0\"?>\n<ListData " + attributes + ">" + cols + "</ListData>";
}

std::string Col(const std::string& keys) { return "<Col>" + keys + "</Col>"; }

// Three shown columns at positions 0..2, sorted on column 2 then column 0.
std::string ThreeColumns() {
  return Layout(Col("<Heading>Name</Heading><Width>110</Width><Pos>0</Pos><SortPos>1</SortPos>") +
                Col("<Heading>IP</Heading><Alignment>right</Alignment><Width>90</Width><Pos>2</Pos>") +
                Col("<Heading>MAC</Heading><Width>120</Width><Pos>1</Pos><SortPos>0</SortPos><Hide>1</Hide>"));
}

void WriteInt(const std::string& section, const char* key, int value) {
  CApp::WriteProfileIntValue(section.c_str(), key, value);
}

}  // namespace

TEST(ListDefCfg, DefinitionErrorsStopTheLoadWithTheirMessage) {
  struct Case {
    const char* what;
    std::string text;
    std::string box;
  } cases[] = {
      {"not XML at all", "just text", "Invalid data (res=7): no listnode."},
      {"no ListData", "<Other view=\"x\"/>", "Invalid data (res=7): no listnode."},
      {"no view", Layout(Col("<Pos>0</Pos>"), "ver=\"1\""), "Invalid data (res=7): no view attribute."},
      {"two columns at one position", Layout(Col("<Pos>0</Pos>") + Col("<Pos>0</Pos>")),
       "More than one field was specified for pos 0."},
      {"position beyond the columns", Layout(Col("<Pos>0</Pos>") + Col("<Pos>1</Pos>") + Col("<Pos>3</Pos>")),
       "Invalid Pos element value (Col: #2)."},
      {"negative position", Layout(Col("<Pos>-1</Pos>")), "Invalid Pos element value (Col: #0)."},
      {"a position without a column", Layout(Col("<Pos>0</Pos>") + Col("<Heading>x</Heading>")),
       "No field was specified for pos 1.\n"},
      {"a column at two positions",
       Layout(Col("<Pos>0</Pos><Pos>1</Pos>") + Col("<Pos>2</Pos>") + Col("<Heading>x</Heading>")),
       "Invalid Pos element data (Col: #0)."},
      {"sort key beyond the columns", Layout(Col("<Pos>0</Pos><SortPos>1</SortPos>")),
       "Invalid SortPos element value (Col: #0)."},
      {"two columns on one sort key",
       Layout(Col("<Pos>0</Pos><SortPos>0</SortPos>") + Col("<Pos>1</Pos><SortPos>0</SortPos>")),
       "More than one field was specified for pos 0."},
      {"sort keys 0 and 2 without 1",
       Layout(Col("<Pos>0</Pos><SortPos>0</SortPos>") + Col("<Pos>1</Pos>") + Col("<Pos>2</Pos><SortPos>2</SortPos>")),
       "The sort data is mis-ordered (c=1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBoxRecorder boxes;
    CListDefCfg layout;
    EXPECT_EQ(layout.LoadText(c.text, kRes), 0);
    EXPECT_EQ(boxes.m_Texts, std::vector<std::string>{c.box});
  }
}

TEST(ListDefCfg, ReadsColumnsKeysAndAttributes) {
  CBoxRecorder boxes;
  CListDefCfg layout;
  const std::string text = Layout(
      Col("<heading>Name</heading><ALIGNMENT>Centre</ALIGNMENT><Width>110</Width><Pos>1</Pos><SortType>1</SortType>"
          "<Unknown>1</Unknown>") +
          Col("<Heading>IP</Heading><Alignment>RIGHT</Alignment><Pos>0</Pos><hide>1</hide><HIDE>1</HIDE>") +
          Col("<Heading/><Alignment>middle</Alignment><Pos>2</Pos><Hide>1</Hide><SortPos>0</SortPos>") +
          Col("<Heading>x</Heading><Alignment>center</Alignment><Pos>3</Pos><Hide>0</Hide>"),
      "view=\"Devices\" ver=\"12\" images=\"YES\"");
  ASSERT_EQ(layout.LoadText(text, kRes), 1);
  EXPECT_TRUE(boxes.m_Texts.empty());
  EXPECT_EQ(layout.GetViewName(), "Devices");
  EXPECT_EQ(layout.GetVersion(), 12);
  EXPECT_TRUE(layout.HasImages());
  EXPECT_EQ(layout.GetColumnCount(), 4);
  EXPECT_EQ(layout.GetSortColumnCount(), 1);
  EXPECT_EQ(layout.GetHeading(0), "Name");
  EXPECT_EQ(layout.GetHeading(2), "");  // a key without a text is ignored
  EXPECT_EQ(layout.GetAlignment(0), kColumnCenter);
  EXPECT_EQ(layout.GetAlignment(1), kColumnRight);
  EXPECT_EQ(layout.GetAlignment(2), -1);  // an unknown alignment leaves it unset
  EXPECT_EQ(layout.GetAlignment(3), kColumnCenter);
  EXPECT_EQ(layout.GetDefaultWidth(0), 110);
  EXPECT_EQ(layout.GetDefaultWidth(1), -1);
  // Only "Hide" spelled exactly hides a column.
  EXPECT_TRUE(layout.IsShownByDefault(0));
  EXPECT_TRUE(layout.IsShownByDefault(1));
  EXPECT_FALSE(layout.IsShownByDefault(2));
  EXPECT_TRUE(layout.IsShownByDefault(3));
  EXPECT_EQ(layout.GetDefaultOrder(), (std::vector<int32_t>{1, 0, 2, 3}));
  EXPECT_EQ(layout.GetDefaultSortColumns(), (std::vector<int32_t>{2, -1, -1, -1}));
  EXPECT_EQ(layout.OrderSection(), "Devices_order");
  EXPECT_EQ(layout.SizeSection(), "Devices_size");
  EXPECT_EQ(layout.InfoSection(), "Devices_info");
  EXPECT_EQ(layout.SortColumnSection(), "Devices_sortcol");
  EXPECT_EQ(layout.SortDirectionSection(), "Devices_sortdir");
  EXPECT_EQ(layout.ShowSection(), "Devices_show");

  CListDefCfg plain;
  ASSERT_EQ(plain.LoadText(Layout(Col("<Pos>0</Pos>"), "view=\"V\" images=\"no\""), kRes), 1);
  EXPECT_EQ(plain.GetVersion(), -1);
  EXPECT_FALSE(plain.HasImages());
}

TEST(ListDefCfg, ProgramLibraryHoldsTheSevenLayouts) {
  CViewsScratch scratch;
  CBoxRecorder boxes;
  CResCont res;
  ASSERT_TRUE(res.Load(WMXQV_PROGRAM_RCC));
  struct Case {
    int id;
    int columns;
  } cases[] = {{133, 32}, {129, 5}, {131, 4}, {181, 9}, {180, 7}, {182, 8}, {197, 4}};
  for (const Case& c : cases) {
    CListCfg layout;
    EXPECT_EQ(layout.LoadWithUserData(res, c.id), 1) << c.id;
    EXPECT_EQ(layout.GetColumnCount(), c.columns) << c.id;
  }
  EXPECT_TRUE(boxes.m_Texts.empty());
}

// The definition's widths are pixels of a font with 6-pixel digits: a larger font widens them in
// proportion (rounded up); widths the user left in the profile are pixels already and stay.
TEST(ListCfg, DefinitionWidthsFollowTheFontAndStoredWidthsStay) {
  CViewsScratch scratch;
  {
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes, 9), 1);
    EXPECT_EQ(layout.UserWidths(), (std::vector<int32_t>{165, 135, 180}));
    EXPECT_EQ(layout.GetDefaultWidth(0), 165);
    layout.UserWidths()[0] = 140;
    layout.SetModified();
  }
  CListCfg again;
  ASSERT_EQ(again.LoadWithUserDataFromText(ThreeColumns(), kRes, 7), 1);
  EXPECT_EQ(again.UserWidths(), (std::vector<int32_t>{140, 135, 180}));  // as stored: written in pixels
  CListCfg small;
  ASSERT_EQ(small.LoadWithUserDataFromText(Layout(Col("<Pos>0</Pos><Width>100</Width>") + Col("<Pos>1</Pos>")), kRes,
                                           5),
            1);
  EXPECT_EQ(small.GetDefaultWidth(0), 84);
  EXPECT_EQ(small.GetDefaultWidth(1), -1);  // no width given: none made up
}

TEST(ListCfg, UserLayoutIsSavedAndRestored) {
  CViewsScratch scratch;
  {
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
    EXPECT_EQ(layout.UserOrder(), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(layout.UserShown(), (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(layout.UserSortColumns(), (std::vector<int32_t>{2, 0, -1}));
    EXPECT_EQ(layout.UserSortDirections(), (std::vector<int32_t>{1, 1, 1}));
    layout.UserOrder() = {2, 1, 0};
    layout.UserWidths() = {50, 60, 70};
    layout.UserShown() = {1, 0, 1};
    layout.UserSortColumns() = {1, -1, -1};
    layout.UserSortDirections() = {2, 1, 1};
    layout.SetModified();
  }  // written when released
  EXPECT_NE(CViewsScratch::Read(scratch.Profile()).find("[Test_info]"), std::string::npos);

  CListCfg again;
  ASSERT_EQ(again.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
  EXPECT_TRUE(again.VersionMatches());
  EXPECT_FALSE(again.IsModified());
  EXPECT_EQ(again.UserOrder(), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(again.UserWidths(), (std::vector<int32_t>{50, 60, 70}));
  EXPECT_EQ(again.UserShown(), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(again.UserSortColumns(), (std::vector<int32_t>{1, -1, -1}));
  EXPECT_EQ(again.UserSortDirections(), (std::vector<int32_t>{2, 1, 1}));
}

TEST(ListCfg, StoredValuesThatDoNotFitFallBackToTheDefinition) {
  struct Case {
    const char* what;
    const char* section;  // suffix
    std::vector<int> stored;
    std::vector<int32_t> (*take)(const CListCfg&);
    std::vector<int32_t> expected;
  } cases[] = {
      {"a column twice in the order", "_order", {0, 0, 1}, [](const CListCfg& l) { return l.UserOrder(); }, {0, 2, 1}},
      {"a column beyond the count in the order", "_order", {0, 1, 5},
       [](const CListCfg& l) { return l.UserOrder(); }, {0, 2, 1}},
      {"a permutation is kept", "_order", {1, 2, 0}, [](const CListCfg& l) { return l.UserOrder(); }, {1, 2, 0}},
      {"a sort column beyond the count", "_sortcol", {7, -1, -1},
       [](const CListCfg& l) { return l.UserSortColumns(); }, {2, 0, -1}},
      {"a sort column twice", "_sortcol", {1, 1, -1}, [](const CListCfg& l) { return l.UserSortColumns(); },
       {2, 0, -1}},
      {"a sort key after an empty one", "_sortcol", {-1, 1, -1},
       [](const CListCfg& l) { return l.UserSortColumns(); }, {2, 0, -1}},
      {"fitting sort columns are kept", "_sortcol", {1, -1, -1},
       [](const CListCfg& l) { return l.UserSortColumns(); }, {1, -1, -1}},
      {"negative and huge widths", "_size", {-5, 75, 99999}, [](const CListCfg& l) { return l.UserWidths(); },
       {110, 75, 120}},
      {"shown flags other than 0 and 1", "_show", {7, 0, 1}, [](const CListCfg& l) { return l.UserShown(); },
       {1, 0, 1}},
      {"directions other than 1 and 2 (0 reads as 1)", "_sortdir", {0, 2, 9},
       [](const CListCfg& l) { return l.UserSortDirections(); }, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CViewsScratch scratch;
    WriteInt("Test_info", "ver", 3);
    for (size_t i = 0; i < c.stored.size(); ++i) {
      WriteInt(std::string("Test") + c.section, std::to_string(i).c_str(), c.stored[i]);
    }
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
    EXPECT_TRUE(layout.VersionMatches());
    EXPECT_EQ(c.take(layout), c.expected);
  }
}

TEST(ListCfg, UserDataOfAnotherVersionIsDiscarded) {
  CViewsScratch scratch;
  {
    CLogCapture log;
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
    EXPECT_FALSE(layout.VersionMatches());
    EXPECT_TRUE(log.Logged(kLogInfo, "For the 'Test' view, there is no user data (or it has no version).\n"));
  }

  WriteInt("Test_info", "ver", 1);
  WriteInt("Test_order", "0", 2);
  WriteInt("Test_size", "0", 33);
  CLogCapture log;
  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
  EXPECT_FALSE(layout.VersionMatches());
  EXPECT_TRUE(log.Logged(kLogWarn, "For the 'Test' view, user data is v1 but view data is v3.\n"));
  EXPECT_TRUE(log.Logged(kLogInfo, "Deleted the configuration for the 'Test' view.\n"));
  EXPECT_TRUE(layout.WasDeleted());
  EXPECT_FALSE(layout.IsModified());
  EXPECT_EQ(layout.UserOrder(), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(layout.UserWidths(), (std::vector<int32_t>{110, 90, 120}));
  const std::string profile = CViewsScratch::Read(scratch.Profile());
  EXPECT_EQ(profile.find("Test_"), std::string::npos) << profile;
}

TEST(ListCfg, DeleteUserDataResetsToTheDefinition) {
  CViewsScratch scratch;
  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(ThreeColumns(), kRes), 1);
  layout.UserWidths() = {1, 2, 3};
  layout.SetModified();
  layout.WriteUserData();
  layout.UserShown() = {0, 0, 0};
  platform::CRegistryKey key;
  ASSERT_TRUE(key.Open(platform::ERegHive::kCurrentUser, CListCfg::AppRegistryKeyPath(), platform::ERegAccess::kAll));
  EXPECT_EQ(layout.DeleteUserData(&key), 1);
  EXPECT_TRUE(layout.WasDeleted());
  EXPECT_EQ(layout.UserWidths(), (std::vector<int32_t>{110, 90, 120}));
  EXPECT_EQ(layout.UserShown(), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(CViewsScratch::Read(scratch.Profile()).find("Test_"), std::string::npos);
  // Nothing left to delete is success too.
  EXPECT_EQ(layout.DeleteUserData(&key), 1);
}
