// The event log's texts, filter and time order, the event log dialog over units whose event
// tables the test fills from event replies, and the event-logging dialog's files.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/System/CsvFile.h"
#include "inspect/EventRows.h"
#include "inspect/EventTableDlg.h"
#include "inspect/FilterDlg.h"
#include "inspect/LogEventsDlg.h"
#include "inspect/SniffDlg.h"
#include "model/SniffState.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/TableReplies.h"
#include "protocol/UnitMsgLayout.h"
#include "protocol/WireBytes.h"
#include "ui/ErrorReporter.h"
#include "ui/OperationKinds.h"
#include "views/ListCfg.h"
#include "views/TableLogic.h"
#include "views/ViewsTestSupport.h"

namespace {
using namespace table_fixture;

// A tick is 100 ns, so ten ticks make a microsecond. The sub-second cases below count in that
// unit.
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000ull;  // 1970 in ticks since 1601
// 2024/05/06 12:34:56 UTC in ticks since 1601.
constexpr uint64_t kNoonTicks = kUnixEpochTicks + 1'714'998'896ull * kTicksPerSecond;

// Local time is UTC while a test runs, so times have one text.
class UtcTime {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer that
  // getenv returned. tzset then makes the C library take up the new zone.
  UtcTime() {
    const char* old = std::getenv("TZ");
    m_bHad = old != nullptr;
    if (m_bHad) m_Old = old;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // A zone that was not set before is removed again instead of being set to an empty text, which
  // the C library would read as a setting of its own.
  ~UtcTime() {
    if (m_bHad) {
      ::setenv("TZ", m_Old.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Kept apart from m_Old because an empty TZ and no TZ at all are two different states to
  // restore.
  bool m_bHad = false;
  std::string m_Old;
};

// The microseconds come last and default to 10, which is the unit's clock reading at kNoonTicks in
// the sample that Take adds. Records made without them therefore show a fraction of 000.000.
Bytes Rec(uint16_t type, uint32_t sequence, uint32_t seconds, const Bytes& data = {}, uint32_t micros = 10) {
  return EventRecordBytes(type, sequence, seconds, micros, data);
}

TEST(EventRowsTest, TextsByEventId) {
  // The byte values count up and wrap after 255. The cases below use the first 128 bytes and the
  // whole 300, one on each side of the cut.
  std::vector<uint8_t> long300(300);
  for (size_t i = 0; i < long300.size(); ++i) long300[i] = static_cast<uint8_t>(i);
  std::string hex128;
  for (size_t i = 0; i < 128; ++i) {
    // Room for a blank, two hex digits and the terminator. The first byte has no blank before it,
    // since the expected text already ends its "data=" with one.
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", static_cast<unsigned>(i));
    hex128 += byte;
  }
  struct Case {
    const char* what;
    uint16_t id;
    Bytes data;
    std::string text;
  } cases[] = {
      {"id 0: its own text", 0, {'a', 'b', 'c', 'd'}, "abcd"},
      {"id 0 ends at its terminator", 0, {'a', 'b', 0, 'x'}, "ab"},
      {"id 0 without a terminator ends at its data", 0, {'o', 'k', '!', '!', 'y', 'e', 's', '.'}, "ok!!yes."},
      {"no data: the format", 1, {}, "The Event Log has been started... "},
      {"formatted", 12, {0x78, 0x56, 0x34, 0x12}, "General Error: 12345678 "},
      {"a MAC argument", 5, {0x00, 0x0a, 0x0b, 0xff, 0x10, 0x01}, "Sent ASSOCIATE REQ to 00:0a:0b:ff:10:01 "},
      {"arguments that cannot be read: the format", 19, {1, 2, 3, 4},
       "Discovered an AP with mac=%M, ip=%I, and name=%s. "},
      {"past the table, short", 123, {0xde, 0xad, 0xbe, 0xef}, "unknown event, len=0x4 data= de ad be ef"},
      {"past the table, 128 bytes: all shown", 200, Bytes(long300.begin(), long300.begin() + 128),
       "unknown event, len=0x80 data= " + hex128},
      {"past the table, 300 bytes: cut at 128", 200, long300, "unknown event, len=0x12c data= " + hex128 + " ..."},
  };
  // Arguments are read little-endian: the bytes 78 56 34 12 print as 12345678. The length of an
  // unknown event is hexadecimal and tells the full size even when the bytes are cut, so 300 bytes
  // give 0x12c.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes record = Rec(c.id, 1, 5, c.data);
    EXPECT_EQ(EventRowText(record), c.text);
  }
  // Id 0 carries its own text and has no number to show, so its cell in the type column stays
  // empty.
  EXPECT_EQ(EventIdText(0), "");
  EXPECT_EQ(EventIdText(122), "122");
}

TEST(EventRowsTest, LocalTimeToTheMicrosecond) {
  UtcTime utc;
  // 123456 ticks are 12345.6 microseconds. The last digit is dropped, not rounded, which gives
  // 012.345.
  const EventTimeTexts texts = MakeEventTimeTexts(kNoonTicks + 123456);
  EXPECT_EQ(texts.m_Date, "2024/05/06");
  EXPECT_EQ(texts.m_Time, "12:34:56");
  EXPECT_EQ(texts.m_Fraction, "012.345");
  // One tick short of a full second stays at 999.999. Rounding up would need a carry into the
  // seconds, which were already turned into their own text.
  EXPECT_EQ(MakeEventTimeTexts(kNoonTicks + 9'999'999).m_Fraction, "999.999");
  EXPECT_EQ(MakeEventTimeTexts(kNoonTicks + 9).m_Fraction, "000.000");
}

TEST(EventRowsTest, FilterSamplesAndInsertPlaces) {
  // Each character of a conversion becomes one question mark, so %d gives two and %02x gives four.
  // A lone percent sign at the end counts as a conversion of one character, and the other text
  // stays, line end included.
  EXPECT_EQ(FilterSampleText("%d"), "??");
  EXPECT_EQ(FilterSampleText("%02x"), "????");
  EXPECT_EQ(FilterSampleText("from %M to %I.\n"), "from ?? to ??.\n");
  EXPECT_EQ(FilterSampleText("100%"), "100?");

  CEventFilter filter;
  // A filter without ids shows everything and counts as inactive, whichever way m_bInclude stands.
  EXPECT_TRUE(filter.Shows(5));
  EXPECT_FALSE(filter.IsActive());
  // Toggle returns true when it has added the id and false when it has taken it out, as the second
  // call for 5 further down does.
  EXPECT_TRUE(filter.Toggle(5));
  EXPECT_TRUE(filter.Shows(5));
  EXPECT_FALSE(filter.Shows(6));
  // The id list stays as it is and only its meaning turns round: 5 was the one type shown and is
  // now the one type hidden.
  filter.m_bInclude = false;
  EXPECT_FALSE(filter.Shows(5));
  EXPECT_TRUE(filter.Shows(6));
  EXPECT_TRUE(filter.Shows(70000));  // beyond 16 bits: never listed
  EXPECT_FALSE(filter.Toggle(5));
  // With 5 taken out the list is empty again, so even an excluding filter hides nothing.
  EXPECT_TRUE(filter.Shows(5));

  // The times must already be sorted. A new event goes behind those with the same time, so for 20
  // the place is 3 and not 1, and rows that came first keep their place.
  const std::vector<uint64_t> times = {10, 20, 20, 30};
  EXPECT_EQ(EventInsertPosition(times, 5), 0u);
  EXPECT_EQ(EventInsertPosition(times, 20), 3u);  // after the equal ones
  EXPECT_EQ(EventInsertPosition(times, 25), 3u);
  EXPECT_EQ(EventInsertPosition(times, 40), 4u);
}

// Units with event tables and the program's event log layout.
class EventDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    // The result must be exactly 1. ASSERT ends the set-up otherwise, so no test runs its dialog
    // over an empty layout.
    ASSERT_EQ(m_Layout.LoadWithUserDataFromText(CViewsScratch::Read(WMXQV_SOURCE_DIR "/resources/html/182.xml"), 182),
              1);
    m_A.SetName("north");
    m_B.SetName("south");
    // The operation kinds serve as bit positions in the feature mask. Both units get the bits for
    // the event log and for event logging, as the tests derived from this class use both dialogs.
    for (CAccessPoint* unit : {&m_A, &m_B}) unit->SetFeatureMask((1u << kOpEventLog) | (1u << kOpEventLogging));
    // Errors are collected instead of shown, so no message box can block a run. The owned and the
    // queued way end in the same list, and a test need not know which of them a dialog takes.
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  // The hooks hold a pointer to this test object, so they must be gone before it is destroyed.
  void TearDown() override { AppErrorReporter().SetHooks({}); }

  // One event reply, its clock sample first as the unit record does: a unit time of S seconds is
  // the PC's kNoonTicks + (S - 1000) seconds.
  void Take(CAccessPoint& unit, uint32_t first, uint32_t last, const std::vector<Bytes>& records) {
    // The unit holds the message from 1000 s to 1000 s + 20 us, while the PC sends 200 ticks
    // before kNoonTicks and receives 200 ticks after it. The middles of both spans match, so 1000
    // s + 10 us in the unit is kNoonTicks on the PC.
    EventTimes times;
    times.t1 = kNoonTicks - 200;
    times.t2Seconds = 1000;
    times.t3Seconds = 1000;
    times.t3Micros = 20;
    const Bytes reply = EventReplyBytes(0, first, last, records, times);
    EventReply decoded;
    // An ASSERT in a helper leaves only the helper. The calling test goes on, and its own checks
    // then fail on the missing rows.
    ASSERT_EQ(DecodeEventReply(reply, decoded), EReplyDecode::kOk);
    unit.GetClockHistory().AddSample(EventReplySample(decoded.head, times.t1 + 400));
    unit.m_eventTable.ProcessResponse(reply);
  }
  // Cells are read from the top row down, so a comparison checks the order of the rows as well as
  // their content.
  static std::vector<std::string> Column(const CEventTableDlg& dlg, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < dlg.GetList()->topLevelItemCount(); ++row) {
      cells.push_back(dlg.GetList()->topLevelItem(row)->text(column).toStdString());
    }
    return cells;
  }

  // Declared first, so it is built before the other members and destroyed after them: they live
  // wholly under the UTC zone.
  UtcTime m_Utc;
  CViewsScratch m_Scratch;
  CListCfg m_Layout;
  // Must stand before m_A and m_B, which are initialised by calls on it and refer to the units it
  // made. m_A is used after the second Add, so adding a unit must not move the earlier ones.
  TestUnits m_Units;
  CAccessPoint& m_A = m_Units.Add({0x02, 0x5a, 0x04, 0, 0, 1});
  CAccessPoint& m_B = m_Units.Add({0x02, 0x5a, 0x04, 0, 0, 2});
  std::vector<std::string> m_Errors;
};

TEST_F(EventDlgTest, OneUnitRowsComeOnceAndTheTitleCountsThem) {
  // The second record has 12355 us. Less the 10 us of the clock sample that leaves 12345 us, the
  // 012.345 expected below.
  Take(m_A, 7, 8, {Rec(12, 7, 1001, {0x78, 0x56, 0x34, 0x12}), Rec(0, 8, 1002, {'h', 'i', 0, 0}, 12355)});
  CEventTableDlg dlg({&m_A}, &m_Layout);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Event Log for north (displaying 2 events)");
  EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(Column(dlg, 2), (std::vector<std::string>{"2024/05/06", "2024/05/06"}));
  // Unit time 1000 s + 10 us is the PC's 12:34:56.000.000.
  EXPECT_EQ(Column(dlg, 3), (std::vector<std::string>{"12:34:57", "12:34:58"}));
  EXPECT_EQ(Column(dlg, 4), (std::vector<std::string>{"000.000", "012.345"}));
  EXPECT_EQ(Column(dlg, 5), (std::vector<std::string>{"12", ""}));
  EXPECT_EQ(Column(dlg, 6), (std::vector<std::string>{"General Error: 12345678 ", "hi"}));
  EXPECT_FALSE(dlg.GetExportButton()->isHidden());
  EXPECT_FALSE(dlg.GetFilterDialogButton()->isHidden());

  // The same notice again adds nothing; a new reply adds only its events.
  dlg.OnNotify(&m_A);
  // OnNotify says only that the unit has something new, not what. The dialog has to know which
  // events it already lists, or each notice would double the rows.
  EXPECT_EQ(dlg.GetDisplayedCount(), 2u);
  // This reply holds event 9 alone. Rows 7 and 8 must stay although they are not in it.
  Take(m_A, 9, 9, {Rec(1, 9, 1003)});
  dlg.OnNotify(&m_A);
  EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"7", "8", "9"}));
  // A unit the dialog does not serve is no concern of it.
  Take(m_B, 1, 1, {Rec(1, 1, 1000)});
  dlg.OnNotify(&m_B);
  EXPECT_EQ(dlg.GetDisplayedCount(), 3u);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Event Log for north (displaying 3 events)");
}

TEST_F(EventDlgTest, TwoUnitsMergeInTimeOrderAndExportEachRowsOwnUnit) {
  // Only north has events when the dialog opens. South's arrive afterwards, so its rows must be
  // put before, between and behind rows that are already there.
  Take(m_A, 1, 2, {Rec(12, 1, 1001, {1, 0, 0, 0}), Rec(12, 2, 1003, {2, 0, 0, 0})});
  CEventTableDlg dlg({&m_A, &m_B}, &m_Layout);
  ASSERT_TRUE(dlg.OnInitDialog());
  Take(m_B, 5, 7, {Rec(12, 5, 1000, {3, 0, 0, 0}), Rec(12, 6, 1002, {4, 0, 0, 0}), Rec(12, 7, 1003, {5, 0, 0, 0})});
  dlg.OnNotify(&m_B);
  // South's event at 1003 s goes after north's of the same time, which was there first.
  EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"south", "north", "south", "north", "south"}));
  EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"5", "1", "6", "2", "7"}));
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Event Log for multiple AP's (displaying 5 events)");

  const std::string csv = m_Scratch.Work() + "/events.csv";
  ASSERT_TRUE(dlg.ExportTo(csv, CTableLogic::kExportCsv));
  // The time and the fraction are two columns on screen but one field in the file. Each line
  // begins with its line break, so the file has none at its end.
  EXPECT_EQ(CViewsScratch::Read(csv),
            "\n'ZI_Zuderiz_Version()'"
            "\n'south', '5', '2024/05/06', '12:34:56.000.000', '12', 'General Error: 3 '"
            "\n'north', '1', '2024/05/06', '12:34:57.000.000', '12', 'General Error: 1 '"
            "\n'south', '6', '2024/05/06', '12:34:58.000.000', '12', 'General Error: 4 '"
            "\n'north', '2', '2024/05/06', '12:34:59.000.000', '12', 'General Error: 2 '"
            "\n'south', '7', '2024/05/06', '12:34:59.000.000', '12', 'General Error: 5 '");
  const std::string xml = m_Scratch.Work() + "/events.xml";
  ASSERT_TRUE(dlg.ExportTo(xml, CTableLogic::kExportXml));
  const std::string written = CViewsScratch::Read(xml);
  const size_t units = written.find("<AccessPoints>");
  const size_t log = written.find("<EventLog>");
  ASSERT_NE(units, std::string::npos);
  ASSERT_NE(log, std::string::npos);
  // The summaries of the units have to come ahead of the log in the archive.
  EXPECT_LT(units, log);
  size_t events = 0;
  // The count starts at the log element, so nothing written before it can be counted. Going on
  // from at + 1 steps past the match just found.
  for (size_t at = written.find("<event>", log); at != std::string::npos; at = written.find("<event>", at + 1)) {
    ++events;
  }
  EXPECT_EQ(events, 5u);
}

// The table's text export writes the units' texts as they stand: an apostrophe and a quote are
// kept, a tab in an event's text becomes a blank so that every column stays in its place.
TEST_F(EventDlgTest, ATextExportKeepsTheUnitsTextsAsTheyStandInTheirColumns) {
  m_A.SetName("Bob's AP");
  Take(m_A, 1, 2, {Rec(0, 1, 1001, {'s', 'a', 'y', ' ', '"', 'h', 'i', '"', 0, 0, 0, 0}),
                   Rec(0, 2, 1002, {'a', '\t', 'b', 0})});
  // Two units are served although only one has events. With more than one unit, each line starts
  // with the unit's name.
  CEventTableDlg dlg({&m_A, &m_B}, &m_Layout);
  ASSERT_TRUE(dlg.OnInitDialog());
  const std::string txt = m_Scratch.Work() + "/events.txt";
  ASSERT_TRUE(dlg.ExportTo(txt, CTableLogic::kExportText));
  // Events with id 0 have an empty type field, which leaves two tabs in a row. The field must
  // still be written, or the text would slide into the type's column.
  EXPECT_EQ(CViewsScratch::Read(txt),
            "\nZI_Zuderiz_Version()"
            "\nBob's AP\t1\t2024/05/06\t12:34:57.000.000\t\tsay \"hi\""
            "\nBob's AP\t2\t2024/05/06\t12:34:58.000.000\t\ta b");
}

TEST_F(EventDlgTest, FilterShowsOrHidesTypesAndListsTheTypesSeen) {
  Take(m_A, 1, 4,
       {Rec(5, 1, 1001, {0, 0x0a, 0x0b, 0xff, 0x10, 0x01}), Rec(12, 2, 1002, {1, 0, 0, 0}),
        Rec(5, 3, 1003, {0, 0x0a, 0x0b, 0xff, 0x10, 0x02}), Rec(1, 4, 1004)});
  CEventTableDlg dlg({&m_A}, &m_Layout);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.CountEvents(5), 2u);

  // The cases run on one dialog in this order. The second needs rows 2 and 4 that the first has
  // hidden, so applying a filter has to start from all events and not from the rows in view. The
  // last has no ids, so it shows all rows and clears the label.
  struct Case {
    std::vector<uint16_t> ids;
    bool include;
    std::vector<std::string> sequences;
    std::string active;
  } cases[] = {
      {{5}, true, {"1", "3"}, " < Active"},
      {{5}, false, {"2", "4"}, " < Active"},
      {{}, false, {"1", "2", "3", "4"}, ""},
  };
  for (const Case& c : cases) {
    CEventFilter filter;
    filter.m_Ids = c.ids;
    filter.m_bInclude = c.include;
    dlg.ApplyFilter(filter);
    EXPECT_EQ(Column(dlg, 1), c.sequences);
    EXPECT_EQ(dlg.GetFilterActiveLabel()->text().toStdString(), c.active);
  }

  // The filter dialog as the user sees it: only the types the unit has logged until "show all".
  std::vector<std::string> listed;
  std::vector<std::string> chosen;
  // The runner stands in for the user: OnFilter hands it the filter dialog, and the code it
  // returns is taken as the user's answer. Accepted makes the changes count.
  SetFilterDlgRunner([&](CFilterDlg& filter) {
    QTreeWidget* types = filter.GetTypeList();
    for (int row = 0; row < types->topLevelItemCount(); ++row) {
      listed.push_back(types->topLevelItem(row)->text(1).toStdString() + "#" +
                       types->topLevelItem(row)->text(2).toStdString());
    }
    // The sample keeps the line end of the format text, although the rows of the log show a blank
    // there.
    EXPECT_EQ(types->topLevelItem(1)->text(3).toStdString(), "Sent ASSOCIATE REQ to ??\n");
    filter.OnToggleRow(types->topLevelItem(1));  // 5
    filter.OnToggleRow(types->topLevelItem(2));  // 12
    EXPECT_EQ(types->topLevelItem(1)->text(0).toStdString(), "*");
    filter.GetExclude()->click();
    // Read before "show all" is pressed, so the list holds what was chosen among the logged types.
    // Its order is not the order of the toggling: 5 was toggled first and stands last.
    for (int row = 0; row < filter.GetChosenList()->count(); ++row) {
      chosen.push_back(filter.GetChosenList()->item(row)->text().toStdString());
    }
    filter.GetShowAll()->click();
    EXPECT_EQ(types->topLevelItemCount(), 122);
    return static_cast<int>(QDialog::Accepted);
  });
  dlg.OnFilter();
  // The runner refers to local variables of this test and must not outlive them.
  SetFilterDlgRunner(nullptr);
  EXPECT_EQ(listed, (std::vector<std::string>{"1#1", "5#2", "12#1"}));
  EXPECT_EQ(chosen, (std::vector<std::string>{" 12", " 5"}));
  EXPECT_FALSE(dlg.GetFilter().m_bInclude);
  // Types 5 and 12 are now excluded, which removes events 1, 2 and 3 and leaves the single event
  // of type 1.
  EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"4"}));
}

// Builds a status message that is zero apart from the subtype, the state and the counters. The
// second counter is one higher than the first, so a mix-up of the two would show: 41 must come
// with 42.
std::vector<uint8_t> SniffStatusReply(uint8_t state, uint32_t counter) {
  std::vector<uint8_t> reply(kControlMessageSize, 0);
  reply[kControlSubtypeOffset] = kSniffStatus;
  reply[kSniffStateOffset] = state;
  wire::Put32(reply.data(), kSniffCounter1Offset, counter);
  wire::Put32(reply.data(), kSniffCounter2Offset, counter + 1);
  return reply;
}

class LogEventsDlgTest : public EventDlgTest {
 protected:
  void SetUp() override {
    EventDlgTest::SetUp();
    // Nothing is sent to a unit. Each request is noted as the unit's name and the mode, such as
    // "north:4", and reported as sent.
    SetSniffSender([this](CAccessPoint& unit, uint8_t mode) {
      m_Modes.push_back(unit.GetName() + ":" + std::to_string(mode));
      return true;
    });
    ::setenv("XDG_DOCUMENTS_DIR", m_Scratch.Work().c_str(), 1);
  }
  void TearDown() override {
    // The sender holds a pointer to this test object, so it is taken away before the base class
    // cleans up.
    SetSniffSender(nullptr);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    EventDlgTest::TearDown();
  }
  std::vector<std::string> m_Modes;
};

TEST_F(LogEventsDlgTest, SavesXmlCsvAndTextAndReportsAFileItCannotOpen) {
  Take(m_A, 1, 2, {Rec(12, 1, 1001, {1, 0, 0, 0}), Rec(0, 2, 1002, {'u', 'p', 0, 0})});
  Take(m_B, 4, 4, {Rec(123, 4, 1003, {9, 9, 9, 9})});
  CLogEventsDlg dlg({&m_A, &m_B});
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Event Logging Dialog");
  // The dialog serves two units, yet opening it sends one request, to the first of them.
  EXPECT_EQ(m_Modes, (std::vector<std::string>{"north:4"}));
  // The default file sits in the user's documents folder.
  EXPECT_EQ(dlg.GetFileName(), m_Scratch.Work() + "/eventlog.xml");
  EXPECT_EQ(dlg.GetFileEdit()->text().toStdString(), dlg.GetFileName());
  ASSERT_EQ(dlg.GetIntervalBox()->count(), 5);
  EXPECT_EQ(dlg.GetIntervalBox()->itemText(0).toStdString(), " 1 sec");
  dlg.OnInterval(4);
  // The argument is the index in the box, not a number of seconds: index 4, the last of the five
  // entries, stands for 60 seconds.
  EXPECT_EQ(dlg.GetInterval(), 60);

  // XML: both units' summaries, then both event tables.
  ASSERT_TRUE(dlg.OnSave());
  const std::string xml = CViewsScratch::Read(dlg.GetFileName());
  const size_t units = xml.find("<AccessPoints>");
  const size_t firstTable = xml.find("<eventTable>");
  ASSERT_NE(units, std::string::npos);
  ASSERT_NE(firstTable, std::string::npos);
  EXPECT_LT(units, firstTable);
  EXPECT_NE(xml.find("<eventTable>", firstTable + 1), std::string::npos);
  // No unit summary may follow the first event table, so the summaries of both units come before
  // both tables.
  EXPECT_EQ(xml.find("<AP>", firstTable), std::string::npos);

  // CSV and text hold the events themselves; a name without extension gets the type's.
  dlg.ChooseFile(m_Scratch.Work() + "/events", 1);
  // The second argument of ChooseFile is the index of the file type: 0 is text, 1 is CSV and 2 is
  // XML.
  EXPECT_EQ(dlg.GetFormat(), CLogEventsDlg::kFormatCsv);
  EXPECT_EQ(dlg.GetFileName(), m_Scratch.Work() + "/events.csv");
  ASSERT_TRUE(dlg.OnSave());
  // The whole file is compared, so the XML saved before leaves no trace here. An event of an
  // unknown type is written without the length and bytes that EventRowText adds to it.
  EXPECT_EQ(CViewsScratch::Read(dlg.GetFileName()),
            "\n'north', '1', '2024/05/06', '12:34:57.000.000', '12', 'General Error: 1 '"
            "\n'north', '2', '2024/05/06', '12:34:58.000.000', '', 'up'"
            "\n'south', '4', '2024/05/06', '12:34:59.000.000', '123', 'unknown event'");
  dlg.ChooseFile(m_Scratch.Work() + "/events.", 0);
  // A name that ends in a dot gets only the letters of the extension, not a second dot.
  EXPECT_EQ(dlg.GetFileName(), m_Scratch.Work() + "/events.txt");
  ASSERT_TRUE(dlg.OnSave());
  EXPECT_EQ(CViewsScratch::Read(dlg.GetFileName()).substr(0, 32), "\nnorth\t1\t2024/05/06\t12:34:57.000");

  // A file that cannot be opened, and one that cannot take its place at the end (a folder of
  // that name stands there): error 147 each time, naming the file.
  const std::string noFolder = m_Scratch.Work() + "/no/such/folder/log.xml";
  const std::string taken = m_Scratch.Work() + "/taken.xml";
  std::filesystem::create_directories(taken + "/inside");
  for (const std::string& path : {noFolder, taken}) {
    SCOPED_TRACE(path);
    // Cleared for each path, so that exactly one error per failed save can be asked for below.
    m_Errors.clear();
    dlg.ChooseFile(path, 2);
    EXPECT_FALSE(dlg.OnSave());
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_NE(m_Errors[0].find("could not be opened"), std::string::npos) << m_Errors[0];
    EXPECT_NE(m_Errors[0].find(path), std::string::npos) << m_Errors[0];
  }
  // The failed save must leave the folder in its way untouched, content included.
  EXPECT_TRUE(std::filesystem::is_directory(taken + "/inside"));
}

TEST_F(LogEventsDlgTest, AFileNameCanBeTypedAndAMissingDocumentsFolderIsMade) {
  Take(m_A, 1, 1, {Rec(12, 1, 1001, {1, 0, 0, 0})});
  // Neither "fresh" nor "Documents" exists yet, so the parent folder has to be made as well.
  const std::string documents = m_Scratch.Work() + "/fresh/Documents";
  ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  {
    // The block ends this dialog before the folder settings change for the second one.
    CLogEventsDlg dlg({&m_A});
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.GetFileName(), documents + "/eventlog.xml");
    // The folder is there as soon as the dialog has opened, before anything is saved.
    EXPECT_TRUE(std::filesystem::is_directory(documents));
    EXPECT_FALSE(dlg.GetFileEdit()->isReadOnly());
    ASSERT_TRUE(dlg.OnSave());
    EXPECT_TRUE(std::filesystem::exists(documents + "/eventlog.xml"));
    // A typed name is the one saved to, its extension choosing the format.
    dlg.GetFileEdit()->setText(QString::fromStdString(m_Scratch.Work() + "/typed.csv"));
    ASSERT_TRUE(dlg.OnSave());
    EXPECT_EQ(dlg.GetFormat(), CLogEventsDlg::kFormatCsv);
    // With a single unit the lines have no name field, so the first field is the event's sequence
    // number.
    EXPECT_EQ(CViewsScratch::Read(m_Scratch.Work() + "/typed.csv").substr(0, 11), "\n'1', '2024");
  }
  // A documents folder that cannot be made: the home folder takes its place.
  std::ofstream(m_Scratch.Work() + "/plain-file") << "x";
  ::setenv("XDG_DOCUMENTS_DIR", (m_Scratch.Work() + "/plain-file/Documents").c_str(), 1);
  // The value is copied into a string before setenv replaces it, since the pointer from getenv may
  // not survive that call.
  const char* oldHome = std::getenv("HOME");
  const std::string home = oldHome != nullptr ? oldHome : "";
  ::setenv("HOME", m_Scratch.Work().c_str(), 1);
  CLogEventsDlg dlg({&m_A});
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.GetFileName(), m_Scratch.Work() + "/eventlog.xml");
  ::setenv("HOME", home.c_str(), 1);
  // Falling back to the home folder is not an error, so nothing is reported.
  EXPECT_TRUE(m_Errors.empty());
}

// A path past 254 characters is saved to as it stands: the field once cut it to another name.
TEST_F(LogEventsDlgTest, ALongPathIsSavedToWhole) {
  Take(m_A, 1, 1, {Rec(12, 1, 1001, {1, 0, 0, 0})});
  // The path grows by folders with names of 60 characters. Each name stays within the usual limit
  // for one name, while the whole path passes 254 characters.
  std::string deep = m_Scratch.Work();
  while (deep.size() < 300) deep += "/" + std::string(60, 'e');
  std::filesystem::create_directories(deep);
  const std::string path = deep + "/events.csv";
  // Guards the point of the test: with a shorter path the checks below would pass without proving
  // anything.
  ASSERT_GT(path.size(), 254u);
  CLogEventsDlg dlg({&m_A});
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.GetFileEdit()->setText(QString::fromStdString(path));
  ASSERT_TRUE(dlg.OnSave());
  EXPECT_EQ(dlg.GetFileName(), path);
  EXPECT_EQ(CViewsScratch::Read(path).substr(0, 11), "\n'1', '2024");
  // A name from the file choice goes into the same field and must come through whole too, with the
  // extension added at its end.
  dlg.ChooseFile(deep + "/chosen", 1);
  EXPECT_EQ(dlg.GetFileEdit()->text().toStdString(), deep + "/chosen.csv");
}

// Texts from the units as they stand: an apostrophe or a quote changes nothing in either file; only
// what would split a field or a line is turned (CSV: the quoted form for a comma or a line break;
// text: a blank for a tab or a line break).
TEST_F(LogEventsDlgTest, TextsFromTheUnitsAreWrittenAsTheyStandEachEventOnOneLineOfItsFields) {
  // A unit name and an event's own text with a quote, an apostrophe, a comma and a carriage
  // return (an event's line feeds are shown as blanks already).
  m_A.SetName("Gate 'A', \"north\"");
  Take(m_A, 1, 2, {Rec(0, 1, 1001, {'s', 'a', 'y', '"', 'h', 'i', '"', '\r', '\n', 'o', 'k', 0}),
                   Rec(0, 2, 1002, {'p', 'l', 'a', 'i', 'n', 0, 0, 0})});
  Take(m_B, 4, 5, {Rec(0, 4, 1003, {'i', 't', '\'', 's', 0, 0, 0, 0}), Rec(0, 5, 1004, {'"', 'q', '"', 0})});
  m_B.SetName("Bob's AP");
  CLogEventsDlg dlg({&m_A, &m_B});
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.ChooseFile(m_Scratch.Work() + "/events", 1);
  ASSERT_TRUE(dlg.OnSave());
  // A field with a comma or a line break stands in double quotes. Inside it an apostrophe is
  // doubled, a quote becomes '" and a line break becomes 'n. Other fields stand in apostrophes
  // with their text unchanged, so Bob's AP keeps its single one.
  EXPECT_EQ(CViewsScratch::Read(dlg.GetFileName()),
            "\n\"Gate ''A'', '\"north'\"\", '1', '2024/05/06', '12:34:57.000.000', '', \"say'\"hi'\"'n ok\""
            "\n\"Gate ''A'', '\"north'\"\", '2', '2024/05/06', '12:34:58.000.000', '', 'plain'"
            "\n'Bob's AP', '4', '2024/05/06', '12:34:59.000.000', '', 'it's'"
            "\n'Bob's AP', '5', '2024/05/06', '12:35:00.000.000', '', '\"q\"'");
  // The quoted fields read back into what they were.
  std::vector<std::string> fields;
  // The line break in front of the record is left out here. The carriage return comes back as a
  // line feed, because 'n stands for either.
  ASSERT_EQ(CCsvFile::SplitRecord("\"Gate ''A'', '\"north'\"\", \"say'\"hi'\"'n ok\"", fields), kCsvOk);
  EXPECT_EQ(fields, (std::vector<std::string>{"Gate 'A', \"north\"", "say\"hi\"\n ok"}));
  dlg.ChooseFile(m_Scratch.Work() + "/events", 0);
  ASSERT_TRUE(dlg.OnSave());
  // The carriage return becomes a blank and the line feed already is one, which makes two blanks
  // before "ok".
  EXPECT_EQ(CViewsScratch::Read(dlg.GetFileName()),
            "\nGate 'A', \"north\"\t1\t2024/05/06\t12:34:57.000.000\t\tsay\"hi\"  ok"
            "\nGate 'A', \"north\"\t2\t2024/05/06\t12:34:58.000.000\t\tplain"
            "\nBob's AP\t4\t2024/05/06\t12:34:59.000.000\t\tit's"
            "\nBob's AP\t5\t2024/05/06\t12:35:00.000.000\t\t\"q\"");
}

TEST_F(LogEventsDlgTest, CountersFilterAndClosingARunningSniffer) {
  // Made with new so that the test decides when the dialog ends and can look at what its
  // destructor sends.
  auto* dlg = new CLogEventsDlg({&m_A});
  ASSERT_TRUE(dlg->OnInitDialog());
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), " - ");
  // The reply goes into the unit's state alone. The dialog takes the numbers over when it is
  // notified.
  m_A.GetSniffState().OnReply(SniffStatusReply(kSniffRunning, 41));
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), "41");
  EXPECT_EQ(dlg->GetCounter(2)->text().toStdString(), "42");
  EXPECT_TRUE(dlg->HasShownStatus());

  // The filter dialog lists types only with "show all": this dialog counts nothing.
  int listed = -1;
  SetFilterDlgRunner([&](CFilterDlg& filter) {
    listed = filter.GetTypeList()->topLevelItemCount();
    filter.GetShowAll()->click();
    // With "show all" the list runs by id from 1, so the row with index 6 is type 7.
    filter.OnToggleRow(filter.GetTypeList()->topLevelItem(6));
    return static_cast<int>(QDialog::Accepted);
  });
  dlg->OnFilter();
  SetFilterDlgRunner(nullptr);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(dlg->GetFilter().m_Ids, (std::vector<uint16_t>{7}));
  // An active filter takes the place of the first counter's number, which was 41 until now.
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), " < Active");

  // Forgets the request sent on opening, so that only what the closing sends is left to compare.
  m_Modes.clear();
  delete dlg;
  EXPECT_EQ(m_Modes, (std::vector<std::string>{"north:0"}));
}

}  // namespace
