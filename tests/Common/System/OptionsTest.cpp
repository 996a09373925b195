// The option store: its options file bytes, the typed-value loading rules, and the merging calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Base/TempDir.h"
#include "Common/Base/TreeIn.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/System/Options.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Bytes = COptionBuffer;

// A reader over a fixed list of level-1 nodes, each with its name/text pairs.
class CFakeTreeIn : public ITreeIn {
 public:
  explicit CFakeTreeIn(std::vector<std::pair<std::string, Pairs>> nodes) : m_Nodes(std::move(nodes)) {}
  int GetKind() override { return 1; }
  bool ReadNode(std::string& name, int level) override {
    EXPECT_EQ(level, 1);
    if (m_Node + 1 >= static_cast<int>(m_Nodes.size())) return false;
    ++m_Node;
    m_Value = 0;
    name = m_Nodes[m_Node].first;
    return true;
  }
  bool ReadValue(std::string& name, std::string& value) override {
    if (m_Node < 0 || m_Value >= m_Nodes[m_Node].second.size()) return false;
    name = m_Nodes[m_Node].second[m_Value].first;
    value = m_Nodes[m_Node].second[m_Value].second;
    ++m_Value;
    return true;
  }

 private:
  std::vector<std::pair<std::string, Pairs>> m_Nodes;
  int m_Node = -1;
  size_t m_Value = 0;
};

class CMemSink : public CCrtFile {
 public:
  IFile& WriteString(const char* text) override {
    m_Data += text;
    return *this;
  }
  std::string m_Data;
};

TEST(Options, SaveWritesTheOptionsFileExactly) {
  COptions store;
  store.AddUIntOption("scan/timeout", 60000);
  store.AddUShortOption("ping\\size", 1472)->SetModified(1);
  store.AddIntOption("offset", -5);
  COptionEntry entry("level");
  entry.SetValue(static_cast<signed char>(-100));
  store.SetOrAdd(entry);
  COptionEntry text("title");
  text.SetValue(std::string("Tom & \"Jerry\" <1>"));
  store.SetOrAdd(text);
  COptionEntry key("key");
  key.SetValue(Bytes{0x00, 0xAB, 0x10});
  store.SetOrAdd(key);
  COptionEntry none("none");
  none.SetValue(Bytes{});
  store.SetOrAdd(none);

  CTempDir dir;
  const std::string path = dir / "options.xml";
  CCrtFile file;
  ASSERT_TRUE(file.OpenReplace(path));
  {
    CXmlOutDoc out(&file);
    const int root = out.BeginNode("Options", 0);
    EXPECT_EQ(store.Save(out), 7u);
    out.EndNode(root);
  }
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(CTempDir::ReadAll(path),
            "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
            "<Options>\n"
            "<scan.timeout>\n\t<type>unsigned int</type>\n\t<modified>0</modified>\n\t<value>60000</value>\n</scan.timeout>\n"
            "<ping.size>\n\t<type>unsigned short</type>\n\t<modified>1</modified>\n\t<value>1472</value>\n</ping.size>\n"
            "<offset>\n\t<type>int</type>\n\t<modified>0</modified>\n\t<value>-5</value>\n</offset>\n"
            "<level>\n\t<type>signed char</type>\n\t<modified>0</modified>\n\t<value>-100</value>\n</level>\n"
            "<title>\n\t<type>string</type>\n\t<modified>0</modified>\n"
            "\t<value>Tom &amp; &quot;Jerry&quot; &lt;1&gt;</value>\n</title>\n"
            "<key>\n\t<type>buffer</type>\n\t<modified>0</modified>\n\t<value>00AB10</value>\n</key>\n"
            "<none>\n\t<type>buffer</type>\n\t<modified>0</modified>\n\t<value>(size is zero)</value>\n</none>\n"
            "</Options>\n");
}

TEST(Options, OtherValueTypesSaveUnderTheirOwnNames) {
  COptionEntry entry("ratio");
  entry.SetValue(2.5);
  COptionEntry empty("empty");
  CMemSink sink;
  {
    CXmlOutDoc out(&sink);
    out.BeginNode("Options", 0);
    EXPECT_TRUE(entry.Save(out));
    // No value: nothing is written (a "void" entry would read back as nothing anyway).
    EXPECT_FALSE(empty.Save(out));
  }
  EXPECT_EQ(sink.m_Data,
            "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n"
            "<ratio>\n\t<type>double</type>\n\t<modified>0</modified>\n\t<value></value>\n</ratio>\n");
}

// What one node of a file does to an entry: the entry's value before (empty: a name the store does
// not know), the node's pairs, what the entry holds afterwards, and whether the store reports the
// file's value as refused (a value of another type that it could not take).
struct LoadCase {
  const char* what;
  boost::any before;
  Pairs pairs;
  boost::any after;
  bool refused = false;
};

bool SameValue(const boost::any& a, const boost::any& b) {
  if (a.type() != b.type()) return false;
  if (a.empty()) return true;
  if (a.type() == typeid(unsigned int)) return boost::any_cast<unsigned int>(a) == boost::any_cast<unsigned int>(b);
  if (a.type() == typeid(unsigned short))
    return boost::any_cast<unsigned short>(a) == boost::any_cast<unsigned short>(b);
  if (a.type() == typeid(int)) return boost::any_cast<int>(a) == boost::any_cast<int>(b);
  if (a.type() == typeid(signed char)) return boost::any_cast<signed char>(a) == boost::any_cast<signed char>(b);
  if (a.type() == typeid(std::string)) return boost::any_cast<std::string>(a) == boost::any_cast<std::string>(b);
  if (a.type() == typeid(Bytes)) return boost::any_cast<Bytes>(a) == boost::any_cast<Bytes>(b);
  return false;
}

TEST(Options, LoadTypedValueRules) {
  using SC = signed char;
  using US = unsigned short;
  const boost::any none;
  const std::vector<LoadCase> cases = {
      {"int -5", none, {{"type", "int"}, {"value", "-5"}}, -5},
      {"signed char cut to 8 bits", none, {{"type", "signed char"}, {"value", "300"}}, SC(44)},
      {"unsigned short cut to 16 bits", none, {{"type", "unsigned short"}, {"value", "65537"}}, US(1)},
      {"odd hex digits", none, {{"type", "buffer"}, {"value", "ABC"}}, Bytes{0x0A, 0xBC}},
      {"not hex", none, {{"type", "buffer"}, {"value", "XY"}}, Bytes{}},
      {"string kept as written", none, {{"type", "string"}, {"value", " a&b "}}, std::string(" a&b ")},
      {"names of any case", none, {{"TYPE", "Unsigned Int"}, {"Value", "7"}}, 7u},
      {"too large saturates in 32 bits", none, {{"type", "unsigned int"}, {"value", "99999999999"}}, 4294967295u},
      {"strtoul rules", none, {{"type", "unsigned int"}, {"value", "  +12abc"}}, 12u},
      {"minus wraps", none, {{"type", "unsigned int"}, {"value", "-1"}}, 4294967295u},
      {"no digits", none, {{"type", "int"}, {"value", "x1"}}, 0},
      {"value before type", 5, {{"value", "9"}, {"type", "int"}}, 5},
      {"value before type, new name", none, {{"value", "9"}, {"type", "int"}}, none},
      {"unknown type", 5, {{"type", "float"}, {"value", "9"}}, 5},
      {"no type", none, {{"value", "9"}}, none},
      {"stray values", 5, {{"type", "int"}, {"note", "x"}, {"value", "6"}, {"modified", "1"}}, 6},
      {"last value wins", 5, {{"type", "int"}, {"value", "6"}, {"type", "int"}, {"value", "8"}}, 8},
      // An entry the program made keeps its type, so a hand-edited file cannot make a getter throw:
      // a value of another type is taken where its text reads whole in the entry's type and range,
      // and refused (the entry keeps its value) where it does not.
      {"an int written as a string", 5, {{"type", "string"}, {"value", "7"}}, 7},
      {"signs and blanks around", 5, {{"type", "string"}, {"value", " -7 "}}, -7},
      {"plus sign", 5u, {{"type", "string"}, {"value", "+7"}}, 7u},
      {"another integer type", 60000u, {{"type", "int"}, {"value", "1"}}, 1u},
      {"the int's range", 5, {{"type", "unsigned int"}, {"value", "2147483647"}}, 2147483647},
      {"the signed char's range", SC(1), {{"type", "int"}, {"value", "-128"}}, SC(-128)},
      {"the unsigned short's range", US(1), {{"type", "unsigned int"}, {"value", "65535"}}, US(65535)},
      {"the unsigned int's range", 1u, {{"type", "string"}, {"value", "4294967295"}}, 4294967295u},
      {"a number as a string", std::string("x"), {{"type", "int"}, {"value", "-5"}}, std::string("-5")},
      {"hex digits as a buffer", Bytes{1}, {{"type", "string"}, {"value", "0aBC"}}, Bytes{0x0A, 0xBC}},
      {"not a number", 5, {{"type", "string"}, {"value", "abc"}}, 5, true},
      {"digits and more", 5, {{"type", "string"}, {"value", "12abc"}}, 5, true},
      {"no digits", 5, {{"type", "string"}, {"value", ""}}, 5, true},
      {"beyond the int", 5, {{"type", "unsigned int"}, {"value", "2147483648"}}, 5, true},
      {"beyond the signed char", SC(1), {{"type", "int"}, {"value", "128"}}, SC(1), true},
      {"below the unsigned short", US(1), {{"type", "int"}, {"value", "-1"}}, US(1), true},
      {"beyond the unsigned int", 1u, {{"type", "string"}, {"value", "4294967296"}}, 1u, true},
      {"far beyond", 1u, {{"type", "string"}, {"value", "99999999999999999999999"}}, 1u, true},
      {"a buffer's digits are no number", 5, {{"type", "buffer"}, {"value", "10"}}, 5, true},
      {"a number is no buffer", Bytes{1}, {{"type", "int"}, {"value", "10"}}, Bytes{1}, true},
      {"not hex for a buffer", Bytes{1}, {{"type", "string"}, {"value", "XY"}}, Bytes{1}, true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    COptions store;
    if (!c.before.empty()) {
      COptionEntry entry("opt");
      entry.SetValue(c.before);
      entry.SetModified(3);
      store.SetOrAdd(entry);
    }
    CFakeTreeIn in({{"opt", c.pairs}});
    store.Load(in);
    ASSERT_EQ(store.GetCount(), 1u);
    EXPECT_TRUE(SameValue(store.GetEntry(0)->GetValue(), c.after));
    ASSERT_EQ(store.RefusedValues().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      // Names the option, the file's type and text, and the value it keeps; of a buffer (it may
      // hold a protected password) only the sizes.
      const std::string& said = store.RefusedValues()[0];
      const bool secret = c.before.type() == typeid(Bytes);
      const std::string& text = c.pairs[1].second;
      const std::string given = secret ? std::to_string(text.size()) + " characters" : "\"" + text + "\"";
      EXPECT_EQ(said.rfind("option opt: the file gives the " + c.pairs[0].second + " " + given + ", which is no ", 0),
                0u)
          << said;
      if (secret) {
        EXPECT_NE(said.find("; it keeps 1 bytes"), std::string::npos) << said;
      }
    }
    // The file's "modified" never counts.
    EXPECT_EQ(store.GetEntry(0)->GetModified(), c.before.empty() ? 0u : 3u);
  }
}

TEST(Options, LoadAppendsUnknownNamesAndMatchesNamesExactly) {
  COptions store;
  store.AddUIntOption("ping/interval", 1000);
  store.AddIntOption("Mode", 1);
  CFakeTreeIn in({
      {"ping.interval", {{"type", "unsigned int"}, {"value", "250"}}},
      {"mode", {{"type", "int"}, {"value", "2"}}},
      {"Mode", {{"type", "int"}, {"value", "3"}}},
      {"extra", {{"type", "string"}, {"value", "hello"}}},
      {"empty", {}},
  });
  store.Load(in);
  ASSERT_EQ(store.GetCount(), 6u);
  EXPECT_EQ(store.GetEntry(0)->GetName(), "ping/interval");
  EXPECT_EQ(store.GetEntry(0)->GetUInt(), 1000u);
  EXPECT_EQ(store.GetEntry(1)->GetInt(), 3);
  EXPECT_EQ(store.GetEntry(2)->GetName(), "ping.interval");
  EXPECT_EQ(store.GetEntry(2)->GetUInt(), 250u);
  EXPECT_EQ(store.GetEntry(3)->GetName(), "mode");
  EXPECT_EQ(store.GetEntry(3)->GetInt(), 2);
  EXPECT_EQ(store.GetEntry(4)->GetString(), "hello");
  EXPECT_TRUE(store.GetEntry(5)->GetValue().empty());
}

TEST(Options, GettersThrowForOtherTypes) {
  COptions store;
  COptionEntry* entry = store.AddUShortOption("a", 7);
  EXPECT_EQ(entry->GetUShort(), 7);
  EXPECT_THROW(entry->GetUInt(), boost::bad_any_cast);
  EXPECT_THROW(entry->GetInt(), boost::bad_any_cast);
  EXPECT_THROW(entry->GetSignedChar(), boost::bad_any_cast);
  EXPECT_THROW(entry->GetString(), boost::bad_any_cast);
  EXPECT_THROW(entry->GetBuffer(), boost::bad_any_cast);
  EXPECT_THROW(COptionEntry("b").GetUShort(), boost::bad_any_cast);
}

TEST(Options, LookupsAndMerging) {
  COptions mine;
  mine.AddUIntOption("a", 1);
  mine.AddUIntOption("b", 2);
  mine.AddUIntOption("a", 99);  // the adders do not look; lookups find the first
  COptions theirs;
  theirs.AddUIntOption("b", 20)->SetModified(1);
  theirs.AddIntOption("c", -3);

  COptionEntry probe("b");
  EXPECT_EQ(mine.FindIndex(probe), 1u);
  EXPECT_EQ(mine.FindIndex(COptionEntry("B")), 3u);
  EXPECT_TRUE(theirs.GetEntryValue(probe));
  EXPECT_EQ(probe.GetUInt(), 20u);
  EXPECT_EQ(probe.GetModified(), 1u);
  EXPECT_FALSE(theirs.GetEntryValue(*mine.GetEntry(0)));

  // Only names both hold change.
  EXPECT_EQ(mine.UpdateFrom(theirs), 3u);
  EXPECT_EQ(mine.GetEntry(0)->GetUInt(), 1u);
  EXPECT_EQ(mine.GetEntry(1)->GetUInt(), 20u);
  EXPECT_EQ(mine.GetCount(), 3u);

  // Merging sets the same names and appends the rest.
  EXPECT_EQ(theirs.MergeInto(mine), 2u);
  ASSERT_EQ(mine.GetCount(), 4u);
  EXPECT_EQ(mine.GetEntry(3)->GetName(), "c");
  EXPECT_EQ(mine.GetEntry(3)->GetInt(), -3);

  COptionEntry newA("a");
  newA.SetValue(5u);
  EXPECT_TRUE(mine.SetOrAdd(newA));
  EXPECT_EQ(mine.GetEntry(0)->GetUInt(), 5u);
  EXPECT_EQ(mine.GetEntry(2)->GetUInt(), 99u);
  EXPECT_EQ(mine.GetEntry(0)->GetName(), "a");

  COptionEntry copy(*mine.GetEntry(1));
  EXPECT_EQ(copy.GetName(), "b");
  EXPECT_EQ(copy.GetUInt(), 20u);
  EXPECT_EQ(copy.GetModified(), 1u);
}

TEST(Options, ParseOptionNumberFollowsStrtoulIn32Bits) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"0", 0},           {"4294967295", 4294967295u}, {"4294967296", 4294967295u},
      {"-4294967296", 4294967295u}, {"-4294967295", 1}, {"-5", 4294967291u},
      {"\t 42 ", 42},     {"", 0},                     {"-", 0},
      {"0x1F", 0},        {"123456789012345678901234567890", 4294967295u},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseOptionNumber(text), value) << text;
}

}  // namespace
