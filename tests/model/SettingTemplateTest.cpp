// The settings template: template replies read from their bytes, replies that lie or are cut short
// refused, enumeration names, the version rule, and the built-in template's rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Base/HexText.h"
#include "model/BuiltInTemplate.h"
#include "model/SettingTemplate.h"
#include "SettingsBytes.h"

using namespace settings_bytes;

namespace {

TEST(SettingTemplateTest, ReadsEveryRecordOfAReply) {
  CSettingTemplate tmpl;
  ASSERT_TRUE(tmpl.ParseReply(kTemplateReply));
  EXPECT_EQ(tmpl.GetVersion(), 5u);
  EXPECT_EQ(tmpl.GetRecordCount(), 5u);

  const CSettingDef* radio = tmpl.Find(0x8001);
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->GetName(), "Radio");
  EXPECT_TRUE(radio->IsGroup());
  EXPECT_EQ(radio->GetLevel(), 1u);

  const CSettingDef* mode = tmpl.Find(0x1F4);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetType(), kSettingEnum);
  EXPECT_EQ(mode->GetEnumNames(), (std::vector<std::string>{"A", "B", "C"}));

  const CSettingDef* name = tmpl.Find(0x3E6);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->IsUnitSpecific());
  EXPECT_EQ(name->GetLevel(), 2u);

  // Group ids and setting ids live apart; out-of-range slots are empty.
  EXPECT_EQ(tmpl.Find(0x0001), nullptr);
  EXPECT_EQ(tmpl.Find(0x8004), nullptr);
  EXPECT_EQ(tmpl.Find(0x8000 + 100), nullptr);
  EXPECT_EQ(tmpl.Find(1000), nullptr);
}

TEST(SettingTemplateTest, IdsOutOfRangeAreCountedButNotKept) {
  CSettingTemplate tmpl;
  const auto reply = TemplateReply(7, {TemplateRecord(0x8064, kSettingGroup, 0x11, "Far"),
                                       TemplateRecord(1000, kSettingU8, 0x2, "Beyond"),
                                       TemplateRecord(999, kSettingU8, 0x2, "Last")});
  ASSERT_TRUE(tmpl.ParseReply(reply));
  EXPECT_EQ(tmpl.GetRecordCount(), 3u);
  EXPECT_EQ(tmpl.Find(0x8064), nullptr);
  ASSERT_NE(tmpl.Find(999), nullptr);
  EXPECT_EQ(tmpl.Find(999)->GetName(), "Last");
}

TEST(SettingTemplateTest, EnumerationNamesNeedTheStatedCount) {
  struct Case {
    const char* text;
    uint8_t count;
    std::vector<std::string> names;
  } cases[] = {
      {"Master,Repeater,Bridging Client,Client", 4, {"Master", "Repeater", "Bridging Client", "Client"}},
      {"a,,b", 2, {"a", "b"}},          // empty names between commas are skipped
      {" x, y", 2, {" x", " y"}},       // blanks are kept
      {"a,b,c", 2, {}},                 // count does not match: no names
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CSettingTemplate tmpl;
    ASSERT_TRUE(tmpl.ParseReply(TemplateReply(5, {TemplateRecord(7, kSettingEnum, 2, "E", c.text, c.count)})));
    ASSERT_NE(tmpl.Find(7), nullptr);
    EXPECT_EQ(tmpl.Find(7)->GetEnumNames(), c.names);
    EXPECT_EQ(tmpl.Find(7)->GetEnumCount(), c.names.size());
  }
}

// Each case spoils the good reply; none may be read past its end (the bytes sit alone on the
// heap), and a refused reply leaves the template as it was.
TEST(SettingTemplateTest, CutAndLyingRepliesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto with = [](size_t offset, std::initializer_list<uint8_t> patch) {
    std::vector<uint8_t> b = kTemplateReply;
    size_t i = offset;
    for (uint8_t v : patch) b[i++] = v;
    return b;
  };
  auto cut = [](size_t size) {
    return std::vector<uint8_t>(kTemplateReply.begin(), kTemplateReply.begin() + size);
  };
  const size_t mode = kTemplateModeRecord;
  const Case cases[] = {
      {"shorter than header and version", cut(23)},
      {"no magic", with(0, {0x00})},
      {"cut inside a record head", cut(mode + 5)},
      {"cut inside a record's name", cut(mode + 12)},
      {"record length past the data", with(mode + 8, {0xFF, 0xFF})},
      {"name longer than its record", with(mode + 10, {0x40})},
      {"record with no name length", with(mode + 8, {0x00, 0x00})},
      {"payload length beyond the data", with(18, {0xFF, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSettingTemplate tmpl;
    ASSERT_TRUE(ParseTemplateText(BuiltInTemplateText().c_str(), tmpl, nullptr));
    const std::vector<uint8_t> heap(c.bytes);
    EXPECT_FALSE(tmpl.ParseReply(heap));
    EXPECT_EQ(tmpl.GetVersion(), kBuiltInTemplateVersion);
    EXPECT_EQ(tmpl.GetRecordCount(), kBuiltInTemplateRecords);
    // Parse itself stops at the bad record and says so.
    const auto head = DecodeTemplateReplyHead(heap);
    if (head) {
      CSettingTemplate direct;
      direct.Parse(head->records, head->payloadLength);
      EXPECT_FALSE(direct.IsComplete());
    }
  }
}

TEST(SettingTemplateTest, EnumerationTextPastItsRecordKeepsNoNames) {
  std::vector<uint8_t> reply = kTemplateReply;
  reply[kTemplateModeRecord + 16] = 0x7F;  // text length of "Mode"
  CSettingTemplate tmpl;
  ASSERT_TRUE(tmpl.ParseReply(reply));
  ASSERT_NE(tmpl.Find(0x1F4), nullptr);
  EXPECT_TRUE(tmpl.Find(0x1F4)->GetEnumNames().empty());
  EXPECT_NE(tmpl.Find(0x3E6), nullptr);  // the records behind it are read
}

TEST(SettingTemplateTest, RecordsStopTwelveBytesBeforeTheStatedPayloadEnd) {
  // "Lists" starts 71 bytes after the first record; the stated payload (version included) must
  // reach past 71 + 12 for it to be read, whatever the bytes behind it.
  for (const auto& [stated, records] : {std::pair{84, 5u}, std::pair{83, 4u}}) {
    SCOPED_TRACE(stated);
    std::vector<uint8_t> reply = kTemplateReply;
    reply[18] = static_cast<uint8_t>(stated);
    CSettingTemplate tmpl;
    ASSERT_TRUE(tmpl.ParseReply(reply));
    EXPECT_EQ(tmpl.GetRecordCount(), records);
    EXPECT_EQ(tmpl.Find(0x8002) != nullptr, records == 5u);
  }
}

TEST(SettingTemplateTest, TextReplacesOnlyWithANewerVersion) {
  CSettingTemplate tmpl;
  std::vector<uint8_t> kept;
  ASSERT_TRUE(ParseTemplateText(BuiltInTemplateText().c_str(), tmpl, &kept));
  EXPECT_EQ(kept, BuiltInTemplateReply());

  auto hex = [](const std::vector<uint8_t>& b) { return BytesToHex(b.data(), b.size()); };
  const auto v4 = TemplateReply(4, {TemplateRecord(4, kSettingU8, 2, "Other")});
  EXPECT_FALSE(ParseTemplateText(hex(v4).c_str(), tmpl, &kept));
  EXPECT_EQ(tmpl.GetVersion(), 4u);
  EXPECT_EQ(tmpl.Find(4)->GetName(), "Channel");

  EXPECT_FALSE(ParseTemplateText(("X" + hex(kTemplateReply)).c_str(), tmpl, &kept));
  EXPECT_EQ(tmpl.GetVersion(), 4u);

  ASSERT_TRUE(ParseTemplateText(hex(kTemplateReply).c_str(), tmpl, &kept));
  EXPECT_EQ(tmpl.GetVersion(), 5u);
  EXPECT_EQ(tmpl.Find(4)->GetName(), "Channel");
  EXPECT_EQ(tmpl.Find(0x62), nullptr);  // the built-in's Client MAC is gone
  EXPECT_EQ(kept, kTemplateReply);
}

TEST(BuiltInTemplateTest, IsAWholeVersion4Reply) {
  const std::vector<uint8_t> reply = BuiltInTemplateReply();
  ASSERT_EQ(reply.size(), kBuiltInTemplateSize);
  const auto head = DecodeTemplateReplyHead(reply);
  ASSERT_TRUE(head);
  EXPECT_EQ(reply[4], 1);   // class
  EXPECT_EQ(reply[5], 17);  // type
  EXPECT_EQ(reply[6] | reply[7] << 8, 0);
  EXPECT_EQ(head->recordCount, 159);
  EXPECT_EQ(head->payloadLength, 5923);
  EXPECT_EQ(head->version, 4u);

  const std::string& text = BuiltInTemplateText();
  EXPECT_EQ(text.size(), 2 * kBuiltInTemplateSize);
  EXPECT_EQ(text.substr(0, 12), "785634120111");
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);

  CSettingTemplate tmpl;
  ASSERT_TRUE(tmpl.ParseReply(reply));
  EXPECT_EQ(tmpl.GetRecordCount(), 159u);
  // Every record is a definition of its own: 35 groups and 124 settings by type.
  std::map<uint16_t, int> types;
  for (uint32_t id = 0; id < 1000; ++id) {
    if (const CSettingDef* d = tmpl.Find(static_cast<uint16_t>(id))) ++types[d->GetType()];
  }
  for (uint32_t i = 0; i < 100; ++i) {
    if (tmpl.Find(static_cast<uint16_t>(0x8000 | i)) != nullptr) ++types[kSettingGroup];
  }
  EXPECT_EQ(types, (std::map<uint16_t, int>{{1, 20}, {2, 14}, {3, 4}, {4, 2}, {6, 9}, {7, 54},
                                            {8, 35}, {9, 4}, {10, 17}}));
}

TEST(BuiltInTemplateTest, TellingRows) {
  CSettingTemplate tmpl;
  ASSERT_TRUE(ParseTemplateText(BuiltInTemplateText().c_str(), tmpl, nullptr));
  struct Row {
    const char* name;
    uint16_t id;
    uint16_t type;
    uint32_t attr;
    std::vector<std::string> names;
  };
  const std::vector<std::string> rates = {
      "1 Mb/s", "2 Mb/s", "5.5 Mb/s", "11 Mb/s", "6 Mb/s", "9 Mb/s", "12 Mb/s", "18 Mb/s",
      "24 Mb/s", "36 Mb/s", "48 Mb/s", " 54 Mb/s", "MCS0", "MCS1", "MCS2", "MCS3", "MCS4", "MCS5",
      "MCS6", "MCS7", "MCS8", "MCS9", "MCS10", "MCS11", "MCS12", "MCS13", "MCS14", "MCS15",
      "MCS16", "MCS17", "MCS18", "MCS19", "MCS20", "MCS21", "MCS22", "MCS23"};
  const Row rows[] = {
      {"Basic Settings", 0x8001, 8, 0x11, {}},
      {"Basic Wireless Settings", 0x8002, 8, 0x12, {}},
      {"Radio Name", 0x3E6, 6, 0x40003, {}},
      {"Network SSID", 0x006, 6, 0x3, {}},
      {"Channel", 0x004, 1, 0x3, {}},
      {"WMX2 Mode", 0x1F4, 7, 0x3, {"Master", "Repeater", "Bridging Client", "Client"}},
      {"Client MAC", 0x062, 9, 0x3, {}},
      {"Security Mode", 0x322, 7, 0x3,
       {"none", "WPA Personal", "WPA2 Personal", "WPA/WPA2 Personal", "WEP", "WPA Enterprise",
        "WPA2 Enterprise", "WPA/WPA2 Enterprise"}},
      {"Filter Table", 0x8020, 8, 0x13, {}},
      {"Filter MAC", 0x324, 9, 0x10004, {}},
      {"IP Address", 0x3E3, 10, 0x40003, {}},
      {"Max Data Rate", 0x0C4, 7, 0x3, rates},
      {"Roam Threshold (dBm)", 0x132, 4, 0x4, {}},
      {"Baud Rate", 0x0FF, 3, 0x3, {}},
      {"Serial Encapsulation Mode", 0x109, 7, 0x2, {"None", "UDP", "TCP Server", "TCP Client"}},
      {"IP Range", 0x8022, 8, 0x10013, {}},
      {"QoS Map Table Entry ", 0x801B, 8, 0x10012, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CSettingDef* d = tmpl.Find(r.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetName(), r.name);
    EXPECT_EQ(d->GetType(), r.type);
    EXPECT_EQ(d->GetAttr(), r.attr);
    EXPECT_EQ(d->GetEnumNames(), r.names);
  }
}

}  // namespace
