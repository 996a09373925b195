// Settings archives: the file the document's units are written to (a fixture holds its bytes), read
// back into records, the version gate, and the reader's handling of odd, short and long blobs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Base/HexText.h"
#include "Common/Serialize/MemFile.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "DocFixture.h"
#include "SettingsBytes.h"
#include "model/SettingTemplate.h"
#include "model/SettingsArchive.h"
#include "model/UnitText.h"
#include "model/XmlParser.h"

namespace {

using doc_test::CDocTest;
using doc_test::Info;
using doc_test::InfoMsg;

constexpr uint32_t kSettingsToolBit = 1u << 17;

std::string Hex(const std::vector<uint8_t>& bytes) { return BytesToHex(bytes.data(), bytes.size()); }

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/tests/model/fixtures/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The values a program writes under "System", fixed so that the file's bytes are fixed.
void FixedAppInfo(ITreeOut& out) {
  out.Value("AppStartup", "2026-12-14 09:00:00");
  out.Value("AppVersion", "3.4.0.0");
  out.Value("AppBuildTime", "Dec 14 2026 08:00:00");
  out.Value("AppExportTime", "2026-12-14 10:00:00");
  out.Value("Windows", "Linux");
  out.Value("WinBuild", "6");
  out.Value("WinPack", "");
  out.Value("Host", "bench");
  out.Value("ClientMode", "0");
}

CSettingTemplate FixtureTemplate() {
  CSettingTemplate tmpl;
  EXPECT_TRUE(tmpl.ParseReply(settings_bytes::kTemplateReply));
  return tmpl;
}

// A parsed archive, its text kept alive with it.
struct CParsed {
  explicit CParsed(std::string xml) : text(std::move(xml)) {
    text.push_back('\0');
    parser = std::make_unique<CXmlParser>(text.data(), text.size() - 1);
  }
  std::string text;
  std::unique_ptr<CXmlParser> parser;
};

// One unit under "AccessPoints" of an archive of version `version`.
std::string OneUnit(const std::string& unitValues, const char* version = "3.4.0.0") {
  return std::string("<Archive><System><AppVersion>") + version + "</AppVersion></System><AccessPoints><AP>" +
         unitValues + "</AP></AccessPoints></Archive>";
}

std::string Settings(const std::string& values) {
  return "<ConfigSettings><Settings>" + values + "</Settings></ConfigSettings>";
}

struct CReadResult {
  SettingsRecords records;
  std::vector<std::string> mismatches;  // "name mac" of each unit reported
};

CReadResult Read(const std::string& xml, const CSettingTemplate& tmpl) {
  CParsed parsed(xml);
  CReadResult result;
  EXPECT_EQ(CheckSettingsArchive(*parsed.parser), ESettingsArchiveCheck::kReadable);
  ReadSettingsImport(*parsed.parser, tmpl, result.records, [&](const CSettingsRecord& r) {
    result.mismatches.push_back(r.m_name + " " + FormatMac(r.m_mac.Bytes()));
  });
  return result;
}

class SettingsArchiveTest : public CDocTest {};

TEST_F(SettingsArchiveTest, WrittenArchiveHasTheFixtureBytesAndReadsBack) {
  info_fixture::CInfoBytes first = Info(7, 5);
  first.Mode(6).Name("zulu").Ssid("plant");
  CAccessPoint* withSettings = doc->OnResponse(InfoMsg(first));
  info_fixture::CInfoBytes second = Info(4, 6);
  second.Mode(1).Name("Alpha").Ssid("a&b");
  CAccessPoint* without = doc->OnResponse(InfoMsg(second));
  info_fixture::CInfoBytes third = Info(4, 7);
  third.Mode(1).Name("hidden");
  CAccessPoint* notForSettings = doc->OnResponse(InfoMsg(third));
  ASSERT_NE(withSettings, nullptr);
  ASSERT_NE(without, nullptr);
  ASSERT_NE(notForSettings, nullptr);
  withSettings->SetFeatureMask(kSettingsToolBit);
  without->SetFeatureMask(kSettingsToolBit);
  notForSettings->SetFeatureMask(0);
  withSettings->m_settingsBlob = settings_bytes::kSettingsBlob;
  withSettings->m_settingsRecords = 6;
  withSettings->m_templateVersion = 5;
  withSettings->m_settingsTime = 1700000000;

  CMemFile file;
  {
    CXmlOutDoc out(&file);
    WriteSettingsArchive(out, *doc, &FixedAppInfo);
  }
  const std::string fixture = ReadFixture("settings_archive.settings");
  EXPECT_EQ(file.m_Data, fixture);
  // A changed format leaves what was written beside the test's scratch files, to compare.
  if (file.m_Data != fixture) std::ofstream(testing::TempDir() + "settings_archive.actual") << file.m_Data;

  const CReadResult read = Read(file.m_Data, FixtureTemplate());
  EXPECT_TRUE(read.mismatches.empty());
  ASSERT_EQ(read.records.size(), 2u);
  // Sorted by name without regard to case; the unit without settings comes back without them.
  const CSettingsRecord& alpha = *read.records[0];
  EXPECT_EQ(alpha.m_name, "Alpha");
  EXPECT_EQ(alpha.m_kind, 3);
  EXPECT_EQ(alpha.m_ssid, "a&b");
  EXPECT_EQ(FormatMac(alpha.m_mac.Bytes()), "00:11:22:33:44:06");
  EXPECT_EQ(alpha.m_recordCount, 0u);
  EXPECT_TRUE(alpha.m_blob.empty());
  EXPECT_EQ(alpha.m_settings.GetNodeCount(), 0u);
  const CSettingsRecord& zulu = *read.records[1];
  EXPECT_EQ(zulu.m_name, "zulu");
  EXPECT_EQ(zulu.m_level, withSettings->GetInfoLevel());
  EXPECT_EQ(zulu.m_blob, settings_bytes::kSettingsBlob);
  EXPECT_EQ(zulu.m_recordCount, 6u);
  EXPECT_EQ(zulu.m_settings.GetNodeCount(), 5u);  // the unknown id is counted, not kept
}

TEST_F(SettingsArchiveTest, FilesOfTheViewerSaveAndRead) {
  info_fixture::CInfoBytes b = Info(7, 5);
  b.Mode(6).Name("mast");
  CAccessPoint* unit = doc->OnResponse(InfoMsg(b));
  ASSERT_NE(unit, nullptr);
  unit->SetFeatureMask(kSettingsToolBit);
  unit->m_settingsBlob = settings_bytes::kSettingsBlob;
  unit->m_settingsRecords = 6;
  const std::string path = scratch + "/net.settings";
  const auto appInfo = [](ITreeOut& out) { out.Value("AppVersion", "3.4.0.0"); };
  ASSERT_TRUE(SaveSettingsArchiveFile(path, *doc, appInfo));
  SettingsRecords records;
  const CSettingTemplate tmpl = FixtureTemplate();
  ASSERT_EQ(ReadSettingsArchiveFile(path, tmpl, records, nullptr), ESettingsArchiveRead::kRead);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->m_name, "mast");
  EXPECT_EQ(records[0]->m_recordCount, 6u);
  // Refusals keep the records read before.
  { std::ofstream(scratch + "/old.settings") << OneUnit("<name>x</name>", "3.1.4.14"); }
  { std::ofstream(scratch + "/bad.settings") << "<Archive/>"; }
  EXPECT_EQ(ReadSettingsArchiveFile(scratch + "/old.settings", tmpl, records, nullptr), ESettingsArchiveRead::kTooOld);
  EXPECT_EQ(ReadSettingsArchiveFile(scratch + "/bad.settings", tmpl, records, nullptr), ESettingsArchiveRead::kNotValid);
  EXPECT_EQ(ReadSettingsArchiveFile(scratch + "/none.settings", tmpl, records, nullptr), ESettingsArchiveRead::kCannotOpen);
  EXPECT_EQ(records.size(), 1u);
  // A whitelist of a good version is read: it lists no unit.
  { std::ofstream(scratch + "/WhiteList.xml") << "<WhiteList><System><AppVersion>3.4.0.0</AppVersion></System></WhiteList>"; }
  EXPECT_EQ(ReadSettingsArchiveFile(scratch + "/WhiteList.xml", tmpl, records, nullptr), ESettingsArchiveRead::kRead);
  EXPECT_TRUE(records.empty());
  // A save that cannot open its file says so and writes nothing.
  EXPECT_FALSE(SaveSettingsArchiveFile(scratch + "/no/such/dir.settings", *doc, appInfo));
}

TEST_F(SettingsArchiveTest, VersionGate) {
  struct Case {
    std::string xml;
    ESettingsArchiveCheck expected;
  };
  const Case cases[] = {
      {OneUnit("", "3.1.4.14"), ESettingsArchiveCheck::kTooOld},
      {OneUnit("", "3.1.4.15"), ESettingsArchiveCheck::kReadable},
      {OneUnit("", "7.0.0.0"), ESettingsArchiveCheck::kReadable},
      {OneUnit("", "0.1.0.0"), ESettingsArchiveCheck::kTooOld},
      {OneUnit("", "3.1.4"), ESettingsArchiveCheck::kNotValid},
      {"<Archive><AccessPoints/></Archive>", ESettingsArchiveCheck::kNotValid},
      {"<Archive><System><AppVersion/></System><AccessPoints/></Archive>", ESettingsArchiveCheck::kNotValid},
      {"<Archive><System><AppVersion>3.1.4.15</AppVersion>", ESettingsArchiveCheck::kCutShort},
      // The program's other files carry "System"/"AppVersion" as well and are read for what they
      // list: a whitelist, a table export, and an event-log export, which lists its units'
      // summaries beside the events.
      {"<WhiteList><System><AppVersion>7.1.0.0</AppVersion></System><WLEntry/></WhiteList>",
       ESettingsArchiveCheck::kReadable},
      {"<WhiteList><System><AppVersion>3.1.4.14</AppVersion></System><WLEntry/></WhiteList>",
       ESettingsArchiveCheck::kTooOld},
      {"<Archive><System><AppVersion>3.4.0.0</AppVersion></System><addrTable><entry/></addrTable></Archive>",
       ESettingsArchiveCheck::kReadable},
      {"<Archive><System><AppVersion>7.1.0.0</AppVersion></System><AccessPoints><AccessPoint/></AccessPoints>"
       "<EventLog/></Archive>",
       ESettingsArchiveCheck::kReadable},
  };
  for (const Case& c : cases) {
    CParsed parsed(c.xml);
    EXPECT_EQ(CheckSettingsArchive(*parsed.parser), c.expected) << c.xml;
  }
}

TEST_F(SettingsArchiveTest, ReaderTakesWhatEachUnitStates) {
  using namespace settings_bytes;
  const CSettingTemplate tmpl = FixtureTemplate();
  // Eleven records of Channel behind one another, said to be twelve.
  std::vector<uint8_t> eleven;
  for (int i = 0; i < 11; ++i) {
    const std::vector<uint8_t> r = SettingRecord(4, 0, {static_cast<uint8_t>(i)});
    eleven.insert(eleven.end(), r.begin(), r.end());
  }
  // A last record whose string runs past the blob: ten characters said, two there.
  std::vector<uint8_t> overrun = SettingRecord(4, 0, {1});
  const std::vector<uint8_t> bad = {0xE6, 0x03, 0x00, 0x00, 0x03, 0x00, 0x0A, 'a', 'b'};
  overrun.insert(overrun.end(), bad.begin(), bad.end());
  // More than 65,535 bytes: 10,000 records of seven bytes.
  std::vector<uint8_t> large;
  for (int i = 0; i < 10000; ++i) {
    const std::vector<uint8_t> r = SettingRecord(4, 0, {static_cast<uint8_t>(i)});
    large.insert(large.end(), r.begin(), r.end());
  }
  struct Case {
    const char* what;
    std::string unit;
    size_t blobBytes;
    uint32_t count;
    bool reported;
  };
  const Case cases[] = {
      {"12 stated, 11 held", "<name>u</name>" + Settings("<blob>" + Hex(eleven) + "</blob><numRecs>12</numRecs>"),
       77, 11, true},
      {"record runs past the end", "<name>u</name>" + Settings("<blob>" + Hex(overrun) + "</blob><numRecs>2</numRecs>"),
       16, 1, true},
      {"larger than 16 bits", "<name>u</name>" + Settings("<blob>" + Hex(large) + "</blob><numRecs>10000</numRecs>"),
       70000, 10000, false},
      {"odd length: first digit alone", "<name>u</name>" + Settings("<blob>ABC</blob><numRecs>0</numRecs>"), 2, 0,
       false},
      {"empty", "<name>u</name>" + Settings("<blob>empty</blob><numRecs>0</numRecs>"), 0, 0, false},
      {"value names in any case", "<NAME>u</NAME>" + Settings("<BLOB>" + Hex(kSettingsBlob) + "</BLOB><NumRecs>6</NumRecs>"),
       kSettingsBlob.size(), 6, false},
  };
  for (const Case& c : cases) {
    const CReadResult read = Read(OneUnit("<MAC>00:11:22:33:44:01</MAC>" + c.unit), tmpl);
    ASSERT_EQ(read.records.size(), 1u) << c.what;
    const CSettingsRecord& r = *read.records[0];
    EXPECT_EQ(r.m_name, "u") << c.what;
    EXPECT_EQ(r.m_blob.size(), c.blobBytes) << c.what;
    EXPECT_EQ(r.m_recordCount, c.count) << c.what;
    EXPECT_EQ(read.mismatches, c.reported ? std::vector<std::string>{"u 00:11:22:33:44:01"} : std::vector<std::string>{})
        << c.what;
  }
  // The odd-length blob starts with a one-digit byte.
  const CReadResult odd = Read(OneUnit(Settings("<blob>ABC</blob>")), tmpl);
  ASSERT_EQ(odd.records.size(), 1u);
  EXPECT_EQ(odd.records[0]->m_blob, (std::vector<uint8_t>{0x0A, 0xBC}));
}

TEST_F(SettingsArchiveTest, UnitIdentityAndOrder) {
  const std::string xml =
      "<Archive><System><AppVersion>3.4.0.0</AppVersion></System><AccessPoints>"
      "<AP><name>beta</name><type>TRAIN</type><level>ext2</level><MAC>00:11:22:33:44:01</MAC>"
      "<MAC>00:11:22:33:44:02</MAC><SSID>0123456789abcdef0123456789abcdefXYZ</SSID></AP>"
      "<ap><name>lower-case element</name></ap>"
      "<AP><name>Alpha</name><type>Basic</type><level>nonsense</level></AP>"
      "<AP><name>alpha</name><type>odd</type></AP>"
      "</AccessPoints></Archive>";
  const CReadResult read = Read(xml, FixtureTemplate());
  ASSERT_EQ(read.records.size(), 3u);  // the "ap" element is not a unit
  EXPECT_EQ(read.records[0]->m_name, "Alpha");
  EXPECT_EQ(read.records[1]->m_name, "alpha");  // equal names keep their archive order
  EXPECT_EQ(read.records[2]->m_name, "beta");
  EXPECT_EQ(read.records[0]->m_kind, 2);
  EXPECT_EQ(read.records[0]->m_level, 0);
  EXPECT_EQ(read.records[1]->m_kind, 0);
  EXPECT_EQ(read.records[2]->m_kind, 4);
  EXPECT_EQ(FormatMac(read.records[2]->m_mac.Bytes()), "00:11:22:33:44:02");  // the last MAC counts
  EXPECT_EQ(read.records[2]->m_ssid, "0123456789abcdef0123456789abcdef");
}

}  // namespace
