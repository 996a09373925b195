// The resource library: what the program's own library holds, client modes from the markers, the
// unit icons and the failure when the file is missing.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ui/ClientMode.h"
#include "ui/Images.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"

// Loads resource files into containers and checks what can be looked up in them: HTML text,
// strings, icons, list layouts and the client mode. Each test loads its own CResCont, and CImages,
// CListCfg and FindClientMode then take that container rather than a file. LoadResString takes no
// container: it reads the one that SetResourceHandle made current, which is state shared by the
// whole process. Failures are counted through the message boxes that a CMessageRecorder collects.
TEST(ResCont, ProgramLibraryHoldsEveryResourceStartUpLoads) {
  CScratch scratch;
  CMessageRecorder boxes;
  CResCont res;
  ASSERT_TRUE(res.Load(ProgramRcc()));
  EXPECT_EQ(res.GetFileName(), ProgramRcc());
  std::string text;
  EXPECT_TRUE(res.LoadHtml(189, text));
  EXPECT_NE(text.find("<Options>"), std::string::npos);
  for (int id : {133, 129, 131, 181, 180, 182, 197}) {
    // A new layout for each id, so nothing left from an earlier load can hide a failure.
    CListCfg layout;
    EXPECT_EQ(layout.LoadWithUserData(res, id), 1) << id;
  }
  // A refused layout is reported in a box, so an empty list confirms that the loads above were
  // clean.
  EXPECT_TRUE(boxes.m_Boxes.empty());
  for (int id : CImages::EntryIconIds()) EXPECT_TRUE(res.HasIcon(id)) << id;
  for (int id : {151, 179, 10093}) EXPECT_TRUE(res.LoadString(id, text)) << id;
  EXPECT_EQ(FindClientMode(res), kClientModeVardent);
  EXPECT_FALSE(res.HasHtml(127));
  EXPECT_FALSE(res.LoadHtml(4711, text));
}

TEST(ResCont, LastMarkerPresentDecidesTheClientMode) {
  struct Case {
    const char* rcc;
    int mode;
  } cases[] = {{"modes", kClientModeTrain}, {"nomode", kClientModeNone}, {"badlayout", kClientModeVardent}};
  for (const Case& c : cases) {
    // A new container per file, so the markers of one file cannot decide the mode of the next.
    CResCont res;
    ASSERT_TRUE(res.Load(TestRcc(c.rcc))) << c.rcc;
    EXPECT_EQ(FindClientMode(res), c.mode) << c.rcc;
  }
  EXPECT_EQ(ClientModeResource(kClientModeTrain), 138);
  // Modes 1 to 3 have names; 0, 4 and -1 test just outside both ends of that range.
  struct Name {
    int mode;
    const char* name;
  } names[] = {{0, "invalid"}, {1, "Vardent"}, {2, "Train"}, {3, "Morwen"}, {4, "invalid"}, {-1, "invalid"}};
  for (const Name& n : names) EXPECT_STREQ(GetClientModeName(n.mode), n.name) << n.mode;
}

TEST(ResCont, TextResourceEndsAtItsFirstZeroByte) {
  CResCont res;
  ASSERT_TRUE(res.Load(TestRcc("modes")));
  std::string text;
  ASSERT_TRUE(res.LoadHtml(200, text));
  // The comparison includes the length, so a zero byte or anything after it left in the text would
  // fail here.
  EXPECT_EQ(text, "held");
}

TEST(ResCont, MissingFileSaysSoAndEmptiesTheName) {
  CMessageRecorder boxes;
  CResCont res;
  EXPECT_FALSE(res.Load("/nonexistent/wmxqv.rcc"));
  EXPECT_FALSE(res.IsLoaded());
  // A failed Load leaves the container empty but usable: the calls below answer false instead of
  // needing a check of IsLoaded first.
  EXPECT_EQ(res.GetFileName(), "");
  ASSERT_EQ(boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(boxes.m_Boxes[0].first, "The resource DLL could not be loaded.");
  std::string text;
  EXPECT_FALSE(res.HasHtml(189));
  EXPECT_FALSE(res.LoadHtml(189, text));
  EXPECT_FALSE(res.SetResourceHandle());
}

TEST(ResCont, StringsComeFromTheCurrentLibraryOnly) {
  // Relies on no earlier test having left a library current.
  EXPECT_EQ(LoadResString(151), "");
  {
    CResCont res;
    ASSERT_TRUE(res.Load(ProgramRcc()));
    EXPECT_EQ(LoadResString(151), "");  // loaded, but not made current
    ASSERT_TRUE(res.SetResourceHandle());
    EXPECT_FALSE(LoadResString(151).empty());
    EXPECT_EQ(LoadResString(4711), "");
  }
  EXPECT_EQ(LoadResString(151), "");  // gone with its container
}

TEST(Images, RadioModesPickTheirEntriesAndOthersTheDefault) {
  CResCont res;
  ASSERT_TRUE(res.Load(ProgramRcc()));
  CImages images(res);
  // Stops the test on a wrong count, because the loop below indexes every entry.
  ASSERT_EQ(images.Images().size(), CImages::kEntryCount);
  for (int n = 0; n < CImages::kEntryCount; ++n) {
    EXPECT_EQ(images.GetIcon(n), n);
    EXPECT_FALSE(images.GetIconHandle(n).isNull()) << n;
  }
  // Modes 2, 6, 5, 7, 1 select entries 1 to 5.
  const uint8_t modes[] = {2, 6, 5, 7, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(images.GetIconForTypeOrDefault(modes[i]), i + 1);
    EXPECT_FALSE(images.GetIconForType(modes[i]).isNull());
  }
  // For a mode without an entry the two look-ups differ: the index falls back to entry 0, while
  // the handle is null. The cast to int makes a failure print a number instead of a character.
  for (uint8_t unknown : {0, 3, 4, 8, 255}) {
    EXPECT_EQ(images.GetIconForTypeOrDefault(unknown), images.GetIcon(0)) << int(unknown);
    EXPECT_TRUE(images.GetIconForType(unknown).isNull()) << int(unknown);
  }
  // Two entries share one icon id, so an id does not identify its entry.
  EXPECT_EQ(CImages::EntryIconIds()[10], CImages::EntryIconIds()[11]);
}

TEST(ListCfg, TextWithoutAListLayoutIsRefused) {
  CScratch scratch;
  CMessageRecorder boxes;
  CResCont res;
  ASSERT_TRUE(res.Load(TestRcc("badlayout")));
  // The same layout object takes all three loads: two refusals, one for unsuitable text and one
  // for an id that is not there, must not stop the good load after them.
  CListCfg layout;
  EXPECT_EQ(layout.LoadWithUserData(res, 181), 0);
  EXPECT_EQ(layout.LoadWithUserData(res, 4711), 0);
  EXPECT_EQ(layout.LoadWithUserData(res, 133), 1);
  EXPECT_EQ(layout.GetViewName(), "MainDisplay");
  EXPECT_EQ(boxes.m_Boxes.size(), 2u);
}
