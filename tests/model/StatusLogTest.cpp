// The JSON status log: its exact bytes for a small document, texts that are not UTF-8, the filtering
// by output mode, the countdown between writes, small poll intervals and the replacement of the
// file as a whole.
#include <climits>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "DocFixture.h"
#include "model/PrettyJson.h"
#include "model/UnitJson.h"

using namespace doc_test;

namespace {

class StatusLogTest : public CDocTest {
 protected:
  std::string LogPath() const { return scratch + "/common/Vardent/output_log.json"; }
  std::string ReadLog() const {
    std::ifstream in(LogPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(int mode) {
    host.settings.outputMode = mode;
    std::filesystem::remove(LogPath());
    // The first call of a fresh countdown writes; make every call in these tests a first one.
    while (doc->GetStatusLogCountdown() > 0) doc->WriteStatusLog();
    doc->WriteStatusLog();
  }
  // A master, a client and a repeater; this computer (entry 0) is in neither mode.
  void AddUnits() {
    info_fixture::CInfoBytes master = Info(8, 5);
    master.Mode(6).Ssid("plant").Associations(3).Bridges(1).UpTime(90061).Product("WMX2-US");
    master.U8(118, 0x04 | 0x10).U8(119, 11).Text(178, "5.20.3").MsgVersions(3, 4);
    master.U32(212, 120).U32(216, 4000000000u).U8(232, 20).U32(236, 0xBEEF);
    ASSERT_NE(doc->OnResponse(InfoMsg(master)), nullptr);
    info_fixture::CInfoBytes client = Info(7, 6);
    client.Mode(1).Name("crane \"A\"").Hops(2).Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x05});
    CAccessPoint* c = doc->OnResponse(InfoMsg(client));
    ASSERT_NE(c, nullptr);
    c->SetMissCount(3);
    info_fixture::CInfoBytes repeater = Info(7, 7);
    repeater.Mode(7).Name("rep1").Hops(2);
    ASSERT_NE(doc->OnResponse(InfoMsg(repeater)), nullptr);
    // One reply makes the document count its access points and clients.
    doc->OnResponse(Msg(Reply(4, 0, doc->GetAccessPoint(1)->GetHandle(), 0, 0), "10.0.0.5"));
  }
};

const char kExpected[] = R"({
    "LogTime" : "2023-11-14T22:13:20+0000",
    "QVVezazezVersion" : "3.4.6.0",
    "LogFileVer" : [
        1,
        1
    ],
    "OutputMode" : "AllDevices",
    "AppBuildTime" : "Nov 14 2023 10:00:00",
    "NumAPs" : 1,
    "NumClients" : 2,
    "SerialLoggingEnabled" : "false",
    "SerialLoggingDir" : "/var/log/serial",
    "AutoConfig" : {
        "AutoCfgEnabled" : "true",
        "CSVBased" : "false",
        "CSVFile" : "plan.csv",
        "ClientConfigImage" : "",
        "ClientFWImage" : "",
        "APConfigImage" : "ap.cfg",
        "APFWImage" : "",
        "ZeroTouchEnabled" : "true",
        "IncludeFactoryDefaultUnits" : "false",
        "AutoAssignTempIP" : "true",
        "SetUserDefaults" : "false",
        "SetAsUncommissioned" : "false",
        "EnableNameDetection" : "false"
    },
    "OperatingMode" : "NextRestart",
    "CommissioningOperatingMode" : "Disabled",
    "DeviceMgmt" : {
        "CSVFileInUse" : "",
        "EnableLEDNotification" : "true",
        "CSVDataList" : [

        ]
    },
    "DeviceList" : [
        {
            "mac" : "00:11:22:33:44:05",
            "name" : "unit",
            "mode" : "Master",
            "channel" : 11,
            "misses" : 0,
            "ssid" : "plant",
            "image_version" : "5.20.3",
            "tx_pwr_limit" : 20,
            "ether_status" : 1,
            "ether_speed" : 100,
            "associations" : 2,
            "bridges" : 1,
            "uptime" : "1d,01h,01m,01s",
            "data_time" : "2023-11-14T22:13:20+0000",
            "tx_pps" : 120,
            "rx_pps" : 4000000000,
            "config_sig" : "0xBEEF",
            "user_default_sig" : "0x0"
        },
        {
            "mac" : "00:11:22:33:44:06",
            "name" : "crane \"A\"",
            "mode" : "Ethernet Client",
            "channel" : 0,
            "misses" : 3,
            "ssid" : "",
            "image_version" : "",
            "tx_pwr_limit" : 0,
            "ether_status" : 0,
            "ether_speed" : 0,
            "associations" : 0,
            "bridges" : 0,
            "uptime" : "",
            "data_time" : "2023-11-14T22:10:20+0000",
            "tx_pps" : 0,
            "rx_pps" : 0,
            "config_sig" : "0x0",
            "user_default_sig" : "0x0"
        },
        {
            "mac" : "00:11:22:33:44:07",
            "name" : "rep1",
            "mode" : "Repeater",
            "channel" : 0,
            "misses" : 0,
            "ssid" : "",
            "image_version" : "",
            "tx_pwr_limit" : 0,
            "ether_status" : 0,
            "ether_speed" : 0,
            "associations" : 0,
            "bridges" : 0,
            "uptime" : "",
            "data_time" : "2023-11-14T22:13:20+0000",
            "tx_pps" : 0,
            "rx_pps" : 0,
            "config_sig" : "0x0",
            "user_default_sig" : "0x0"
        }
    ]
}
)";

TEST_F(StatusLogTest, ExactBytesOfASmallDocument) {
  AddUnits();
  host.settings.buildTime = "Nov 14 2023 10:00:00";
  host.settings.serialLoggingDir = "/var/log/serial";
  host.settings.autoCfgOptions = (1u << 3) | (1u << 4) | (1u << 6);
  host.settings.autoCfgCsvFile = "plan.csv";
  host.settings.apConfigImage = "ap.cfg";
  host.settings.mgmtOperatingMode = 2;
  host.settings.ledNotification = true;
  const std::filesystem::path before = std::filesystem::current_path();
  Write(1);
  EXPECT_EQ(ReadLog(), kExpected);
  // Written under its full path: the process's working folder (where other files are opened) stays.
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// A unit named and heard in Latin-1 (bytes that are not UTF-8) leaves a file that JSON readers take:
// its texts come out as the characters of those bytes, the keys and the layout as always.
TEST_F(StatusLogTest, ALatin1UnitNameGivesAFileOfValidUtf8) {
  AddUnits();
  info_fixture::CInfoBytes client = Info(7, 8);
  client.Mode(1).Name("Kran S\xfc" "d").Ssid("Halle \xc3\xa9t\xe9").Hops(2);
  ASSERT_NE(doc->OnResponse(InfoMsg(client)), nullptr);
  doc->OnResponse(Msg(Reply(4, 0, doc->GetAccessPoint(1)->GetHandle(), 0, 0), "10.0.0.5"));
  Write(1);
  const std::string text = ReadLog();
  EXPECT_NE(text.find("\n            \"name\" : \"Kran S\xc3\xbc" "d\",\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n            \"ssid\" : \"Halle \xc3\xa9t\xc3\xa9\",\n"), std::string::npos) << text;
  boost::system::error_code error;
  const boost::json::value log = boost::json::parse(text, error);
  ASSERT_FALSE(error) << error.message();
  const boost::json::array& units = log.at("DeviceList").as_array();
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[3].at("name").as_string(), "Kran S\xc3\xbc" "d");
  EXPECT_EQ(units[3].at("ssid").as_string(), "Halle \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(log.at("NumClients").as_int64(), 3);
}

// The counts follow the list's rule in every mode: a reader of the whole list finds as many access
// points and clients as the counts say. A plain access point (mode 2) is neither listed nor counted.
TEST_F(StatusLogTest, OutputModeFiltersTheUnitsAndTheCountsAgreeWithTheList) {
  AddUnits();
  info_fixture::CInfoBytes ap = Info(8, 8);
  ap.Mode(2).Name("apx");
  ASSERT_NE(doc->OnResponse(InfoMsg(ap)), nullptr);
  doc->OnResponse(Msg(Reply(4, 0, doc->GetAccessPoint(1)->GetHandle(), 0, 0), "10.0.0.5"));
  struct Case {
    int mode;
    const char* text;
    std::vector<std::string> macs;
  } cases[] = {
      {1, "AllDevices", {"44:05", "44:06", "44:07"}},
      {2, "APOnly", {"44:05"}},
      {3, "Clients", {"44:06", "44:07"}},
      {4, "Disabled", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Write(c.mode);
    const boost::json::value log = boost::json::parse(ReadLog());
    EXPECT_EQ(log.at("OutputMode").as_string(), c.text);
    std::vector<std::string> macs;
    for (const boost::json::value& unit : log.at("DeviceList").as_array()) {
      const std::string mac(unit.at("mac").as_string());
      macs.push_back(mac.substr(mac.size() - 5));
    }
    EXPECT_EQ(macs, c.macs);
    EXPECT_EQ(log.at("NumAPs").as_int64(), 1);
    EXPECT_EQ(log.at("NumClients").as_int64(), 2);
  }
}

TEST_F(StatusLogTest, CountdownBetweenWritesAndSmallPollIntervals) {
  struct Case {
    int minutes;
    int pollMs;
    int every;
  } cases[] = {
      {10, 60000, 10}, {10, 30000, 20}, {1, 999, 60}, {1, 0, 60}, {1, 1500, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pollMs);
    doc.reset();
    doc = std::make_unique<CLumoraDoc>(&host);
    host.settings.outputMode = 1;
    host.settings.logFileMinutes = c.minutes;
    host.settings.pollIntervalMs = c.pollMs;
    std::vector<int> written;
    for (int call = 0; call < 2 * c.every + 1; ++call) {
      std::filesystem::remove(LogPath());
      doc->WriteStatusLog();
      if (std::filesystem::exists(LogPath())) written.push_back(call);
    }
    EXPECT_EQ(written, (std::vector<int>{0, c.every, 2 * c.every}));
  }
}

TEST_F(StatusLogTest, ResetCountdownWritesAtTheNextTick) {
  host.settings.outputMode = 1;
  host.settings.logFileMinutes = 10;
  host.settings.pollIntervalMs = 60000;
  doc->ResetStatusLogCountdown();
  doc->WriteStatusLog();
  ASSERT_GT(doc->GetStatusLogCountdown(), 0);
  // New log settings: the next tick writes and starts a countdown of the new period.
  host.settings.logFileMinutes = 2;
  doc->ResetStatusLogCountdown();
  std::filesystem::remove(LogPath());
  doc->WriteStatusLog();
  EXPECT_TRUE(std::filesystem::exists(LogPath()));
  EXPECT_EQ(doc->GetStatusLogCountdown(), 1);
}

TEST_F(StatusLogTest, StoredIntervalOfAnySizeCountsWithoutOverflow) {
  // A damaged profile's interval: the largest waits (no overflow), one below zero writes every round.
  struct Case {
    int minutes;
    std::vector<int> written;
  } cases[] = {{INT_MAX, {0}}, {INT_MIN, {0, 1, 2, 3}}, {-1, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    doc.reset();
    doc = std::make_unique<CLumoraDoc>(&host);
    host.settings.outputMode = 1;
    host.settings.logFileMinutes = c.minutes;
    host.settings.pollIntervalMs = 1000;
    std::vector<int> written;
    for (int call = 0; call < 4; ++call) {
      std::filesystem::remove(LogPath());
      doc->WriteStatusLog();
      if (std::filesystem::exists(LogPath())) written.push_back(call);
    }
    EXPECT_EQ(written, c.written);
    EXPECT_GE(doc->GetStatusLogCountdown(), -1);
  }
}

TEST_F(StatusLogTest, FileIsReplacedWholeAndNoTemporaryStays) {
  std::filesystem::create_directories(scratch + "/common/Vardent");
  { std::ofstream(LogPath()) << "old"; }
  Write(1);
  const boost::json::value log = boost::json::parse(ReadLog());
  EXPECT_TRUE(log.is_object());
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch + "/common/Vardent")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "output_log.json");
  }
  EXPECT_EQ(files, 1u);
}

// The file is written every few minutes (or every round): a failing write is told when writing
// starts failing and when it works again, not at every write; the readers keep the last whole file.
TEST_F(StatusLogTest, AFailingWriteIsToldWhenItStartsAndWhenItWorksAgain) {
  host.settings.outputMode = 1;
  const auto tick = [&] {
    while (doc->GetStatusLogCountdown() > 0) doc->WriteStatusLog();
    doc->WriteStatusLog();
  };
  const auto count = [&](uint32_t level, const std::string& text) {
    int n = 0;
    for (const std::string& item : m_Log.TextsAt(level)) n += item.find(text) != std::string::npos ? 1 : 0;
    return n;
  };
  std::filesystem::create_directories(LogPath() + "/held");  // a folder stands where the file goes
  for (int i = 0; i < 3; ++i) tick();
  const std::string failed = "The status log " + LogPath() + " could not be written (Is a directory)";
  EXPECT_EQ(count(kLogError, failed), 1);
  std::filesystem::remove_all(LogPath());
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(count(kLogInfo, "The status log " + LogPath() + " is written again; it could not be written 3 times."), 1)
      << testing::PrintToString(m_Log.TextsAt(kLogInfo));
  EXPECT_TRUE(boost::json::parse(ReadLog()).is_object());
  EXPECT_EQ(count(kLogError, failed), 1);
}

TEST_F(StatusLogTest, ManagementRecords) {
  auto& records = doc->GetMgmtPlan().Records();
  MgmtPlanRecord r;
  r.macText = "00:11:22:33:44:55";
  r.mode = 2;
  r.operation = 1;
  r.deviceType = 2;
  r.txPower = -1;
  r.userDefaultFlags = 5;
  records.push_back(std::make_shared<MgmtPlanRecord>(r));
  r.mode = 0;
  r.operation = 7;
  r.deviceType = 1;
  r.txPower = 17;
  r.dhcp = true;
  records.push_back(std::make_shared<MgmtPlanRecord>(r));
  boost::json::array out;
  doc->CsvRecordsToJson(out);
  ASSERT_EQ(out.size(), 2u);
  const auto& a = out[0].as_object();
  EXPECT_EQ(a.at("mode").as_string(), "AccessPoint");
  EXPECT_EQ(a.at("operation").as_string(), "Monitor");
  EXPECT_EQ(a.at("devicetype").as_string(), "DOBK");
  EXPECT_EQ(a.at("TxPower").as_string(), "");
  EXPECT_EQ(a.at("dhcp").as_string(), "false");
  EXPECT_EQ(a.at("flags").to_number<int>(), 5);
  const auto& b = out[1].as_object();
  EXPECT_EQ(b.at("mode").as_string(), "");
  EXPECT_EQ(b.at("operation").as_string(), "Both");
  EXPECT_EQ(b.at("devicetype").as_string(), "WMX2");
  EXPECT_EQ(b.at("TxPower").to_number<int>(), 17);
  EXPECT_EQ(b.at("dhcp").as_string(), "true");
  std::vector<std::string> keys;
  for (const auto& member : a) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mac", "name", "mode", "operation", "IP", "ssid", "dhcp", "devicetype",
                                            "channel", "TxPower", "fwfile", "configfile", "userDeffile",
                                            "commissionSSID", "flags"}));
}

TEST(PrettyJson, LayoutOfEmptyAndNestedValues) {
  std::ostringstream out;
  PrettyPrintJson(out, boost::json::parse(R"({"a":[],"b":{},"c":[null,true,-2,"x\n"]})"));
  EXPECT_EQ(out.str(), "{\n    \"a\" : [\n\n    ],\n    \"b\" : {\n\n    },\n    \"c\" : [\n        null,\n"
                       "        true,\n        -2,\n        \"x\\n\"\n    ]\n}\n");
}

TEST(PrettyJson, ScalarsAndKeysAreWrittenAsTheSerializerWritesThem) {
  // Keys and values long enough to come from the serializer in several pieces, every kind of
  // escape, the ends of both integer ranges and numbers with a fraction.
  const std::string longText = std::string(600, 'k') + "\"\\/\b\f\n\r\t" + std::string(1, '\x01') + "\xc3\xa9";
  boost::json::object object;
  object[longText] = longText;
  const boost::json::value cases[] = {
      boost::json::value(longText),
      boost::json::value(std::numeric_limits<int64_t>::min()),
      boost::json::value(std::numeric_limits<int64_t>::max()),
      boost::json::value(std::numeric_limits<uint64_t>::max()),
      boost::json::value(0),
      boost::json::value(1.5),
      boost::json::value(-2.0e-300),
      boost::json::value(std::string()),
  };
  for (const boost::json::value& value : cases) {
    std::string text;
    PrettyPrintJson(text, value);
    EXPECT_EQ(text, boost::json::serialize(value) + "\n");
  }
  std::string text;
  PrettyPrintJson(text, object);
  const std::string quoted = boost::json::serialize(boost::json::value(longText));
  EXPECT_EQ(text, "{\n    " + quoted + " : " + quoted + "\n}\n");
}

// The status log writes its keys and texts one by one: each byte value, alone and among plain
// text, comes out as the serializer writes it; a byte that is not UTF-8 as its Latin-1 character.
TEST(PrettyJson, EveryCharacterOfAStringAsTheSerializerWritesIt) {
  std::vector<std::string> texts = {std::string(), std::string(700, 'p'), "02:5B:00:00:00:01"};
  for (int c = 0; c < 256; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("ab" + std::string(1, static_cast<char>(c)) + "yz");
  }
  for (const std::string& text : texts) {
    std::string utf8;  // a lone byte above 127 is no UTF-8: it stands for its Latin-1 character
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        utf8 += ch;
      } else {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    std::string out = "x";
    AppendJsonString(out, text);
    EXPECT_EQ(out, "x" + boost::json::serialize(boost::json::value(utf8))) << static_cast<int>(text.empty() ? -1 : text[0]);
  }
}

// UTF-8 stays as it is; each byte that is not part of well-formed UTF-8 becomes the character of
// that byte, in keys and values alike, so that every JSON reader takes the file.
TEST(PrettyJson, AByteThatIsNotUtf8IsWrittenAsItsLatin1Character) {
  const struct {
    const char* what;
    std::string text;
    std::string written;  // the string's UTF-8 in the file, between its quotes
  } cases[] = {
      {"Latin-1", "caf\xe9", "caf\xc3\xa9"},
      {"UTF-8 and Latin-1 mixed", "\xc3\xa9t\xe9", "\xc3\xa9t\xc3\xa9"},
      {"three bytes", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
      {"four bytes", "\xf0\x9f\x93\xa1", "\xf0\x9f\x93\xa1"},
      {"overlong", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
      {"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
      {"cut short", "ab\xe2\x82", "ab\xc3\xa2\xc2\x82"},
      {"continuation alone", "\x80x", "\xc2\x80x"},
      {"escapes kept", "a\"\xff\n", "a\\\"\xc3\xbf\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "\"" + c.written + "\"");
    boost::json::object object;
    object[c.text] = c.text;
    std::string printed;
    PrettyPrintJson(printed, object);
    EXPECT_EQ(printed, "{\n    \"" + c.written + "\" : \"" + c.written + "\"\n}\n");
    boost::system::error_code error;
    const boost::json::value back = boost::json::parse(printed, error);
    ASSERT_FALSE(error) << error.message();
  }
}

// Objects written with their key texts made once give the same bytes as objects whose keys are
// formatted member by member and as the printer lays out the same objects, also where one object's
// keys differ from the ones before it (another order, one more, one fewer, a key to escape).
TEST(PrettyJson, KeyTextsMadeOnceGiveTheSameBytes) {
  using Members = std::vector<std::pair<std::string, int>>;
  const std::vector<Members> objects = {
      {{"mac", 1}, {"name", 2}, {"mode", 3}},
      {{"mac", 4}, {"name", 5}, {"mode", 6}},
      {{"name", 7}, {"mac", 8}, {"mode", 9}},
      {{"mac", 10}, {"name", 11}, {"mode", 12}, {"extra", 13}},
      {{"mac", 14}},
      {{"q\"uote\n", 15}, {"name", 16}},
      {},
      {{"mac", 17}, {"name", 18}, {"mode", 19}},
  };
  const std::string indent(8, ' ');
  CPrettyJsonKeyTexts keys;
  std::string withKeys;
  std::string plain;
  for (const Members& members : objects) {
    CPrettyJsonObjectText a(withKeys, indent, &keys);
    CPrettyJsonObjectText b(plain, indent);
    boost::json::object object;
    for (const auto& [key, value] : members) {
      a.emplace(key, value);
      b.emplace(key, value);
      object[key] = value;
    }
    a.Close();
    b.Close();
    std::string printed;
    std::string printedIndent = indent;
    PrettyPrintJson(printed, object, &printedIndent);
    EXPECT_EQ(plain.substr(plain.size() - printed.size()), printed);
  }
  EXPECT_EQ(withKeys, plain);
}

TEST(UnitJsonText, UptimeText) {
  EXPECT_EQ(FormatUptimeText(0), "");
  EXPECT_EQ(FormatUptimeText(90061), "1d,01h,01m,01s");
  EXPECT_EQ(FormatUptimeText(59), "0d,00h,00m,59s");
}

}  // namespace
