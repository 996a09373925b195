// The whitelist: its file (any SSID byte survives it), its links to detected entries, the user's
// commands, and the rows the tree shows of it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineFixture.h"
#include "Common/Base/TreeOut.h"
#include "foreignap/TreeRows.h"
#include "support/LogCapture.h"

using namespace fap_test;

namespace {

// Exercises the engine's whitelist from the user's commands through the file and back to the rows
// the tree shows. One unit hears one access point per pass; the tests add the resulting entry to
// the whitelist, then save, load, import, link, accept or remove it, and compare file text, log
// lines, cells, colours and menu bits. Several tests read the file with a second engine, so that
// what it holds can only have come from the file. Detection comes before linking wherever links
// are checked, because a link joins a whitelist entry to a detected one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk before the
// next line reads it. Opening it truncates whatever the file held, and binary mode keeps line ends
// as given.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test a directory of its own, one unit named north that hears things, and an engine
// that has already selected its scanning units.
class WhitelistTest : public ::testing::Test {
 protected:
  WhitelistTest() {
    // Process id and test name keep tests that run at the same time out of each other's files.
    m_Dir = testing::TempDir() + "fap_wl_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    // A process id can come round again, so leftovers of an earlier run that was cut short are
    // cleared first.
    std::filesystem::remove_all(m_Dir);
    std::filesystem::create_directories(m_Dir);
    m_Path = m_Dir + "/WhiteList.xml";
    // The unit has to be in the host's list before the engine selects its scanning units,
    // otherwise the later passes would have no unit to read rows from.
    m_North = m_Lab.AddUnit("north", Mac(0, 1));
    m_Engine.SelectScanningUnits();
  }
  ~WhitelistTest() override { std::filesystem::remove_all(m_Dir); }

  // Replaces the unit's rows by a single one, runs a pass and looks the entry up by BSSID; null
  // when the pass gave none. The entry stays owned by the engine. No linking is done here, so a
  // test that wants links calls LinkWhitelist itself.
  CfAPentry* Detect(const CMacAddr& bssid, uint8_t channel, const std::string& ssid) {
    m_Lab.SetRows(m_North, {{bssid, -60, channel, ssid}});
    m_Engine.RunDetection();
    for (const auto& e : m_Engine.Detected()) {
      if (e->m_Bssid == bssid) return e.get();
    }
    return nullptr;
  }

  CLab m_Lab;
  // Declared after m_Lab because it is built on the lab's host: members are constructed in this
  // order and destroyed in reverse, so the host outlives the engine.
  CForeignApEngine m_Engine{m_Lab.m_Host};
  CAccessPoint* m_North = nullptr;
  std::string m_Dir, m_Path;
};

TEST_F(WhitelistTest, HostileSsidsSurviveTheFileByteForByte) {
  // The names cover markup characters, control bytes that XML 1.0 cannot hold even as character
  // references, bytes that are not UTF-8, text that looks like the file's own tags, and names of
  // blanks alone. Each fits the 32 bytes of a scan row's name field, so none is cut before it
  // reaches the engine.
  const std::vector<std::string> ssids = {
      "a&b",  "<wl>", "q\"uote", "tab\there", "ctl\x01\x02\x1f", "cr\rlf\n", "\xc3\xa9t\xe9\xff\x80", "a,b", "plain",
      "</Ssid><WLEntry>", " spaced out ", "   ", "\t",
  };
  for (size_t i = 0; i < ssids.size(); ++i) {
    CfAPentry* entry = Detect(Mac(9, static_cast<uint8_t>(i)), static_cast<uint8_t>(i + 1), ssids[i]);
    ASSERT_NE(entry, nullptr);
    m_Engine.AddToWhitelist(entry);
  }
  ASSERT_EQ(m_Engine.SaveWhitelist(m_Path), static_cast<int>(ssids.size()));

  // A host of its own, so that its events are those of the load and not of the additions above.
  CFakeHost host;
  CForeignApEngine reader(host);
  ASSERT_EQ(reader.LoadWhitelist(m_Path), static_cast<int>(ssids.size()));
  for (size_t i = 0; i < ssids.size(); ++i) {
    // Saving and loading keep the order of the list, so index i still belongs to ssids[i], with
    // channel i + 1.
    const CWLentry& wl = *reader.Whitelist()[i];
    EXPECT_EQ(wl.m_Ssid, ssids[i]) << i;
    EXPECT_EQ(wl.m_Bssid, Mac(9, static_cast<uint8_t>(i)));
    EXPECT_EQ(wl.m_Channel, i + 1);
    EXPECT_EQ(wl.m_AddTime, kNoon);
    // Links are not carried over by the file: an entry just loaded starts without any.
    EXPECT_EQ(wl.m_LinkFlags, 0);
  }
  // Each entry read is logged as event 9.
  EXPECT_EQ(host.m_Events.size(), ssids.size());
  for (const auto& e : host.m_Events) EXPECT_EQ(e.first, kEvWhitelistLoad);
}

// An access point whose SSID is only blanks (a line end among them too), whitelisted and saved, is
// the same access point after a restart: not flagged modified, with nothing to accept.
TEST_F(WhitelistTest, AnSsidOfBlanksIsTheSameAfterARestart) {
  // A carriage return must be written as a character reference, because an XML parser turns a bare
  // one into a line feed. The writer does the same for line feeds, while spaces and tabs stand as
  // they are.
  const struct {
    const char* ssid;
    const char* written;
  } cases[] = {{"   ", "\t<Ssid>   </Ssid>\n"},
               {" \n ", "\t<Ssid> &#10; </Ssid>\n"},
               {"\t\r\n", "\t<Ssid>\t&#13;&#10;</Ssid>\n"}};
  // Serves as the last byte of the BSSID, giving each case an access point of its own. After the
  // first case it is 2, so the list holds 2 - 1 = 1 entry.
  uint8_t last = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    CfAPentry* heard = Detect(Mac(9, last++), 6, c.ssid);
    ASSERT_NE(heard, nullptr);
    m_Engine.AddToWhitelist(heard);
    const int entries = last - 1;  // those of the cases before stay
    ASSERT_EQ(m_Engine.SaveWhitelist(m_Path), entries);
    EXPECT_NE(ReadAll(m_Path).find(c.written), std::string::npos) << ReadAll(m_Path);

    // Shares the lab's host, whose unit still carries the row just heard, so the new engine
    // detects the same access point that the file names.
    CForeignApEngine restarted(m_Lab.m_Host);
    restarted.SelectScanningUnits();
    ASSERT_EQ(restarted.LoadWhitelist(m_Path), entries);
    // The entry of this case was added last and therefore stands last in the file.
    CWLentry* wl = restarted.Whitelist().back().get();
    EXPECT_EQ(wl->m_Ssid, c.ssid);
    // The pass comes first: linking needs the detected entry to exist.
    restarted.RunDetection();
    restarted.LinkWhitelist();
    EXPECT_TRUE(wl->IsLinked());
    EXPECT_FALSE(wl->IsModified());
    // Only removal is offered; the update bit would appear if the blanks had come back changed.
    EXPECT_EQ(MenuEnableBits({wl}, restarted.Now()), kMenuRemoveFromWhitelist);
  }
}

TEST_F(WhitelistTest, TheFileIsWrittenInItsLayoutAndReadLeniently) {
  CfAPentry* entry = Detect(Mac(0xab, 0xcd), 11, "site");
  // What this callback puts out lands inside the System element, ahead of the entries.
  m_Engine.SetAppInfoWriter([](ITreeOut& out) { out.Value("Version", "1.2.3"); });
  m_Engine.AddToWhitelist(entry);
  ASSERT_EQ(m_Engine.SaveWhitelist(m_Path), 1);
  const std::string text = ReadAll(m_Path);
  EXPECT_NE(text.find("<WhiteList>\n<System>\n\t<Version>1.2.3</Version>\n</System>\n<WLEntry>\n"
                      "\t<BSSID>00.1b.2c.3d.ab.cd</BSSID>\n\t<AddTime>1797249600</AddTime>\n\t<Ssid>site</Ssid>\n"
                      "\t<Channel>11</Channel>\n\t<IsVardent>0</IsVardent>\n</WLEntry>\n</WhiteList>\n"),
            std::string::npos)
      << text;

  // Value names in any case, BSSIDs with colons or commas, unknown values and wrongly cased nodes.
  WriteAll(m_Path,
           "<?xml version=\"1.0\"?>\n<WhiteList><System><Version>9</Version></System>"
           "<WLEntry><bssid>00:1B:2C:3D:AB:01</bssid><SSID>upper</SSID><CHANNEL>6</CHANNEL><isvardent>1</isvardent>"
           "<Colour>red</Colour></WLEntry>"
           "<wlentry><BSSID>00.1b.2c.3d.ab.02</BSSID></wlentry>"
           "<WLEntry><BSSID>00,1b,2c,3d,ab,03</BSSID><AddTime>-5</AddTime></WLEntry></WhiteList>\n");
  CFakeHost host;
  CForeignApEngine reader(host);
  // Three entries are in the text but two are read: node names must match in case, so the
  // lower-case wlentry is passed over, while the names of values match in any case. The entry
  // ending in 03 is therefore at index 1.
  ASSERT_EQ(reader.LoadWhitelist(m_Path), 2);
  const CWLentry& first = *reader.Whitelist()[0];
  EXPECT_EQ(first.m_Bssid, Mac(0xab, 0x01));
  EXPECT_EQ(first.m_Ssid, "upper");
  EXPECT_EQ(first.m_Channel, 6);
  EXPECT_EQ(first.m_IsVardent, 1);
  EXPECT_EQ(first.m_AddTime, 0);  // absent: zero
  EXPECT_EQ(reader.Whitelist()[1]->m_Bssid, Mac(0xab, 0x03));
  // A negative time is kept as it stands, not raised to zero.
  EXPECT_EQ(reader.Whitelist()[1]->m_AddTime, -5);
  ASSERT_EQ(reader.SaveWhitelist(m_Path), 2);
  // Whatever separators and case came in, the BSSID goes out with dots and lower-case digits.
  EXPECT_NE(ReadAll(m_Path).find("<BSSID>00.1b.2c.3d.ab.01</BSSID>"), std::string::npos);
}

// Entries are read as the file has always been read (a BSSID field past two digits cut, the channel
// kept as 8 bits), and each entry whose BSSID or channel did not read whole is named in the log, so
// that channel 300 turned 44 does not go without a word.
TEST_F(WhitelistTest, AnImportNamesEachEntryThatDidNotReadWhole) {
  // Entry 1 reads whole. In entry 2 the field 123 is cut to 12 and channel 300 becomes 300 - 256 =
  // 44; in entry 3 the two missing BSSID bytes become zero; in entry 4 zz gives 00 and 36x gives
  // 36; in entry 5 channel -1 becomes 255.
  WriteAll(m_Path,
           "<?xml version=\"1.0\"?>\n<WhiteList>"
           "<WLEntry><BSSID>00.1b.2c.3d.ab.01</BSSID><Channel>6</Channel></WLEntry>"
           "<WLEntry><BSSID>00:1B:2C:3D:AB:123</BSSID><Channel>300</Channel></WLEntry>"
           "<WLEntry><BSSID>00:1B:2C:3D</BSSID><Channel>011</Channel></WLEntry>"
           "<WLEntry><BSSID>00:1b:2c:3d:ab:zz</BSSID><Channel>36x</Channel></WLEntry>"
           "<WLEntry><BSSID>0:1b:2c:3d:ab:5</BSSID><Channel>-1</Channel></WLEntry>"
           "</WhiteList>\n");
  CLogCapture log;
  ASSERT_EQ(m_Engine.ImportWhitelist(m_Path), EWhitelistRead::kRead);
  ASSERT_EQ(m_Engine.Whitelist().size(), 5u);  // nothing refused
  EXPECT_EQ(m_Engine.Whitelist()[1]->m_Bssid, Mac(0xab, 0x12));
  EXPECT_EQ(m_Engine.Whitelist()[1]->m_Channel, 44);
  // The leading zero does not make it octal: 011 is eleven, and since no value was lost the log
  // below does not mention it.
  EXPECT_EQ(m_Engine.Whitelist()[2]->m_Channel, 11);
  EXPECT_EQ(m_Engine.Whitelist()[4]->m_Channel, 255);
  const std::string entry = "Whitelist " + m_Path + ", entry ";
  // The whole list is compared, so it also proves that entry 1 is not named, and neither are the
  // one-digit BSSID fields of entry 5. The entry numbers count from 1.
  EXPECT_EQ(log.TextsAt(kLogWarn),
            (std::vector<std::string>{
                entry + "2 (00:1B:2C:3D:AB:12): BSSID \"00:1B:2C:3D:AB:123\" read as 00:1B:2C:3D:AB:12, channel \"300\" "
                        "read as 44. ",
                entry + "3 (00:1B:2C:3D:00:00): BSSID \"00:1B:2C:3D\" read as 00:1B:2C:3D:00:00. ",
                entry + "4 (00:1B:2C:3D:AB:00): BSSID \"00:1b:2c:3d:ab:zz\" read as 00:1B:2C:3D:AB:00, channel \"36x\" "
                        "read as 36. ",
                entry + "5 (00:1B:2C:3D:AB:05): channel \"-1\" read as 255. ",
            }));
}

// Tells apart a file with nothing to lose, which is created or written afresh, from one whose
// content could not be read, for which saving to that path is blocked.
TEST_F(WhitelistTest, AMissingFileIsCreatedAndAnUnreadableOneIsNeverWrittenOver) {
  EXPECT_EQ(m_Engine.LoadWhitelist(m_Path), 0);
  EXPECT_TRUE(std::filesystem::exists(m_Path));
  // An empty file holds nothing to keep: it is written afresh.
  WriteAll(m_Path, "");
  EXPECT_EQ(m_Engine.LoadWhitelist(m_Path), 0);
  EXPECT_NE(ReadAll(m_Path).find("<WhiteList>"), std::string::npos);
  EXPECT_FALSE(m_Engine.IsSaveBlocked(m_Path));

  // The end tags of WLEntry and WhiteList are missing. The BSSID inside is complete, yet nothing
  // is taken from a document that does not parse as a whole.
  const std::string damaged = "<?xml version=\"1.0\"?>\n<WhiteList><WLEntry><BSSID>00.1b.2c.3d.ab.01</BSSID>";
  WriteAll(m_Path, damaged);
  CFakeHost host;
  CForeignApEngine reader(host);
  EXPECT_EQ(reader.LoadWhitelist(m_Path), -1);
  EXPECT_TRUE(reader.Whitelist().empty());
  EXPECT_TRUE(reader.IsSaveBlocked(m_Path));
  // The refused save returns -1 and must leave the bytes as they were, which the next line checks.
  EXPECT_EQ(reader.SaveWhitelist(m_Path), -1);
  EXPECT_EQ(ReadAll(m_Path), damaged);

  if (::geteuid() != 0) {  // root reads any file
    const std::string locked = m_Dir + "/locked.xml";
    WriteAll(locked, "<WhiteList/>");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(reader.LoadWhitelist(locked), -1);
    ::chmod(locked.c_str(), 0600);
    EXPECT_EQ(ReadAll(locked), "<WhiteList/>");
  }
  // A file whose reading fails (the kernel's own memory file fails every read) is no empty file.
  const std::string failing = m_Dir + "/failing.xml";
  std::filesystem::create_symlink("/proc/self/mem", failing);
  // A new engine, so that the block it reports comes from this failure and not from the ones
  // above.
  CForeignApEngine afterFailure(host);
  EXPECT_EQ(afterFailure.LoadWhitelist(failing), -1);
  EXPECT_TRUE(afterFailure.IsSaveBlocked(failing));
  // The link is still in place, so the load did not put a new file where it stood.
  EXPECT_EQ(std::filesystem::read_symlink(failing), "/proc/self/mem");
}

// An import that cannot be read, or a file of another kind (a whole XML document of the program's
// that is no whitelist), leaves the list as it was: the list is only replaced by a whitelist.
TEST_F(WhitelistTest, AFailedImportKeepsTheList) {
  m_Engine.AddToWhitelist(Detect(Mac(9, 1), 1, "kept"));
  struct Case {
    const char* what;
    const char* text;  // none: no file
    EWhitelistRead result;
  } cases[] = {
      {"no file", nullptr, EWhitelistRead::kMissing},
      {"not XML", "not xml at all", EWhitelistRead::kUnreadable},
      {"an export archive",
       "<Archive><System><AppVersion>7.1.0.0</AppVersion></System><Interfaces/><AccessPoints/></Archive>",
       EWhitelistRead::kOtherKind},
      {"a settings file with a WLEntry below its root",
       "<Archive><System/><WLEntry><Ssid>x</Ssid></WLEntry></Archive>", EWhitelistRead::kOtherKind},
      {"the options", "<options><option name=\"scan.timeout\">60000</option></options>", EWhitelistRead::kOtherKind},
      {"a root in another case", "<whitelist><WLEntry><Ssid>x</Ssid></WLEntry></whitelist>",
       EWhitelistRead::kOtherKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = m_Dir + "/import.xml";
    std::filesystem::remove(path);
    if (c.text != nullptr) WriteAll(path, c.text);
    // The root element decides the kind: a WLEntry below an Archive root is not picked up, and a
    // root spelled whitelist in lower case is refused as well.
    EXPECT_EQ(m_Engine.ImportWhitelist(path), c.result);
    EXPECT_FALSE(WhitelistReadProblem(c.result).empty());
    ASSERT_EQ(m_Engine.Whitelist().size(), 1u);
    EXPECT_EQ(m_Engine.Whitelist()[0]->m_Ssid, "kept");
  }
  EXPECT_EQ(WhitelistReadProblem(EWhitelistRead::kOtherKind),
            "the file is not a whitelist (its root element is not \"WhiteList\")");

  // The user's own whitelist file of another kind is kept as it is, never written over.
  const std::string other = "<Archive><System/><AccessPoints/></Archive>";
  WriteAll(m_Path, other);
  CFakeHost host;
  CForeignApEngine reader(host);
  // Loading the user's file treats another kind of document like an unreadable one: -1, with the
  // save that follows refused.
  EXPECT_EQ(reader.LoadWhitelist(m_Path), -1);
  EXPECT_EQ(reader.SaveWhitelist(m_Path), -1);
  EXPECT_EQ(ReadAll(m_Path), other);

  WriteAll(m_Dir + "/good.xml", "<WhiteList><WLEntry><Ssid>new</Ssid></WLEntry></WhiteList>");
  EXPECT_EQ(m_Engine.ImportWhitelist(m_Dir + "/good.xml"), EWhitelistRead::kRead);
  ASSERT_EQ(m_Engine.Whitelist().size(), 1u);
  EXPECT_EQ(m_Engine.Whitelist()[0]->m_Ssid, "new");
  // Replacing the list also takes the mark off the detected entry whose whitelist entry went with
  // the old list.
  EXPECT_FALSE(m_Engine.Detected()[0]->IsWhitelisted());
}

// Follows one entry through a channel change: marked when added, unmarked by the next pass, linked
// again as modified, then accepted.
TEST_F(WhitelistTest, AModifiedEntryShowsHeardAndAcceptedValuesUntilUpdated) {
  CfAPentry* heard = Detect(Mac(9, 1), 40, "line");
  CWLentry* wl = m_Engine.AddToWhitelist(heard);
  EXPECT_TRUE(heard->IsWhitelisted());
  // Heard on channel 36 the next pass: the classification clears the mark until the link.
  heard = Detect(Mac(9, 1), 36, "line");
  EXPECT_FALSE(heard->IsWhitelisted());
  m_Engine.LinkWhitelist();
  EXPECT_TRUE(heard->IsWhitelisted());
  EXPECT_TRUE(wl->IsModified());
  const int64_t now = m_Engine.Now();
  std::vector<std::string> cells = WhitelistRowTexts(*wl, m_Engine.LastPassTime(), now);
  EXPECT_EQ(cells[1], "line");
  // The heard value comes first and the accepted one in brackets: heard on 36, whitelisted on 40.
  EXPECT_EQ(cells[2], "36 (40)");
  EXPECT_EQ(cells[3], "-60");
  EXPECT_EQ(cells[4], "north (10.0.0.1)");
  // kNoon shown as local time, which the lab has set to UTC.
  EXPECT_EQ(cells[9], "12:00:00");
  EXPECT_EQ(WhitelistRowColour(*wl, now), kEntryModified);
  EXPECT_EQ(MenuEnableBits({wl}, now), kMenuRemoveFromWhitelist | kMenuUpdateModified);

  // Takes the heard channel 36 over as the accepted one, so the brackets, the colour and the
  // update command all go away.
  m_Engine.AcceptModified(wl);
  EXPECT_EQ(m_Lab.m_Host.m_Events.back().first, kEvWhitelistUpdate);
  cells = WhitelistRowTexts(*wl, m_Engine.LastPassTime(), now);
  EXPECT_EQ(cells[2], "36");
  EXPECT_EQ(WhitelistRowColour(*wl, now), kEntryWhite);
  EXPECT_EQ(MenuEnableBits({wl}, now), kMenuRemoveFromWhitelist);

  // An SSID change shows both names.
  Detect(Mac(9, 1), 36, "other");
  m_Engine.LinkWhitelist();
  EXPECT_EQ(WhitelistRowTexts(*wl, m_Engine.LastPassTime(), now)[1], "other (line)");
}

TEST_F(WhitelistTest, AnUnheardEntrySitsUnlinkedAndRemovalTakesEveryEntryOfTheBssid) {
  CfAPentry* heard = Detect(Mac(9, 1), 1, "one");
  m_Engine.AddToWhitelist(heard);
  m_Engine.AddToWhitelist(heard);  // duplicates are not refused
  WriteAll(m_Path, "<WhiteList><WLEntry><BSSID>00.1b.2c.3d.07.07</BSSID><Ssid>far</Ssid>"
                   "<Channel>3</Channel><IsVardent>1</IsVardent></WLEntry></WhiteList>");
  // Loading adds to the list, where an import replaces it: the result counts the one entry read,
  // which then stands at index 2 behind the two duplicates.
  EXPECT_EQ(m_Engine.LoadWhitelist(m_Path), 1);
  m_Engine.LinkWhitelist();
  const CWLentry& far = *m_Engine.Whitelist()[2];
  EXPECT_FALSE(far.IsLinked());
  const std::vector<std::string> cells = WhitelistRowTexts(far, m_Engine.LastPassTime(), m_Engine.Now());
  // With no link, only what the file gave is shown and the columns for heard values stay empty.
  // The absent AddTime is zero, hence the date 1970-01-01.
  EXPECT_EQ(cells, (std::vector<std::string>{"00:1B:2C:3D:07:07", "far", "3", "", "", "", "", "Yes", "", "1970-01-01"}));

  // Drops the events of adding and loading, so that those counted below come from the removal
  // alone.
  m_Lab.m_Host.m_Events.clear();
  // One call takes both duplicates: it returns 1, yet an event is logged for each of the two
  // entries.
  EXPECT_EQ(m_Engine.RemoveWhitelistEntries(Mac(9, 1)), 1);
  ASSERT_EQ(m_Lab.m_Host.m_Events.size(), 2u);
  EXPECT_EQ(m_Lab.m_Host.m_Events[0].first, kEvWhitelistRemove);
  EXPECT_EQ(m_Lab.m_Host.m_Events[1].first, kEvWhitelistRemove);
  EXPECT_FALSE(heard->IsWhitelisted());
}

TEST_F(WhitelistTest, SortKeysAndMenuBits) {
  CfAPentry* a = Detect(Mac(9, 1), 6, "Beta");
  // Makes the first entry ten seconds older than the second, which the age column and the inactive
  // check below depend on.
  m_Lab.m_Host.m_Now += 10;
  CfAPentry* b = Detect(Mac(9, 2), 1, "alpha");
  // aAfterB is 1 when a sorts behind b. Names compare without regard to case: Beta follows alpha,
  // though in byte order the capital B would come first. Channel 6 follows channel 1 ascending and
  // precedes it descending. Where the columns give these two no order, or the column is -1, the
  // result is 0.
  struct Case {
    int column;
    bool ascending;
    int aAfterB;
  } cases[] = {
      {0, true, 0}, {0, false, 1}, {1, true, 1}, {2, true, 1}, {2, false, 0},
      {6, true, 1},  // ascending age: the most recently heard first
      {7, true, 0}, {8, false, 0}, {9, true, 0}, {-1, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareEntries(a, b, c.column, c.ascending), c.aAfterB) << c.column;

  const int64_t now = m_Engine.Now();
  EXPECT_EQ(MenuEnableBits({a}, now), kMenuAddToWhitelist);
  // At now the first entry was heard 10 seconds ago and does not count as inactive; 200 seconds
  // later its age is 210 and the removal of inactive entries is offered too.
  EXPECT_EQ(MenuEnableBits({a}, now + 200), kMenuAddToWhitelist | kMenuRemoveInactive);
  // A null in the selection turns every command off, even those the other entry would allow.
  EXPECT_EQ(MenuEnableBits({a, nullptr}, now), 0);
}

}  // namespace
