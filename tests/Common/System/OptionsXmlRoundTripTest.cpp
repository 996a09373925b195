// The options file written by the XML tree writer reads back through the XML reader into the same
// typed values, however awkward the texts.
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <string>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Base/TempDir.h"
#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/System/Options.h"

namespace {

void SaveOptionsFile(const COptions& store, const std::string& path) {
  CCrtFile file;
  ASSERT_TRUE(file.OpenReplace(path));
  {
    CXmlOutDoc doc(&file);
    const int level = doc.BeginNode("Options", -1);
    store.Save(doc);
    doc.EndNode(level);
  }
  ASSERT_EQ(file.Close(), 0);
}

void LoadOptionsFile(COptions& store, const std::string& path) {
  std::string text = CTempDir::ReadAll(path);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlInDoc doc(buffer.data(), text.size());
  store.Load(doc);
}

TEST(OptionsXmlRoundTrip, EveryTypeAndAwkwardTextComeBackUnchanged) {
  const std::vector<std::string> texts = {
      "", "plain", "a < b && c > d", "quote \" and 'apostrophe'", "comma, separated, text",
      "two\nlines", "crlf\r\nend", "&amp; already escaped", "tab\there", "  padded  ",
      "<Options>not a node</Options>", "]]> and <![CDATA[", "caf\xc3\xa9"};
  COptions saved;
  for (size_t i = 0; i < texts.size(); ++i) {
    COptionEntry entry("text" + std::to_string(i));
    entry.SetValue(texts[i]);
    saved.SetOrAdd(entry);
  }
  saved.AddUIntOption("scan.timeout", 4294967295u);
  saved.AddUShortOption("port", 65535);
  saved.AddIntOption("offset", -2147483647 - 1);
  COptionEntry small("small");
  small.SetValue(static_cast<signed char>(-128));
  saved.SetOrAdd(small);
  COptionEntry buffer("blob");
  buffer.SetValue(COptionBuffer{0x00, 0x3C, 0x26, 0xFF});
  saved.SetOrAdd(buffer);

  CTempDir dir;
  SaveOptionsFile(saved, dir / "options.xml");

  COptions loaded;
  LoadOptionsFile(loaded, dir / "options.xml");
  ASSERT_EQ(loaded.GetCount(), saved.GetCount());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(loaded.GetEntry(i)->GetName(), "text" + std::to_string(i));
    EXPECT_EQ(loaded.GetEntry(i)->GetString(), texts[i]) << "entry " << i;
  }
  const size_t n = texts.size();
  EXPECT_EQ(loaded.GetEntry(n)->GetUInt(), 4294967295u);
  EXPECT_EQ(loaded.GetEntry(n + 1)->GetUShort(), 65535);
  EXPECT_EQ(loaded.GetEntry(n + 2)->GetInt(), -2147483647 - 1);
  EXPECT_EQ(loaded.GetEntry(n + 3)->GetSignedChar(), -128);
  EXPECT_EQ(loaded.GetEntry(n + 4)->GetBuffer(), (COptionBuffer{0x00, 0x3C, 0x26, 0xFF}));
}


TEST(OptionsXmlRoundTrip, EntriesOfUnknownTypesAreWrittenBackAsRead) {
  CTempDir dir;
  const std::string path = dir / "options.xml";
  {
    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(path));
    file.WriteString(
        "<?xml version=\"1.0\"?>\n<Options>\n"
        "<future>\n\t<type>double</type>\n\t<modified>0</modified>\n\t<value>2.5</value>\n</future>\n"
        "<untyped>\n\t<value>7</value>\n</untyped>\n"
        "<known>\n\t<type>int</type>\n\t<modified>0</modified>\n\t<value>-3</value>\n</known>\n"
        "</Options>\n");
    ASSERT_EQ(file.Close(), 0);
  }
  COptions store;
  LoadOptionsFile(store, path);
  ASSERT_EQ(store.GetCount(), 3u);
  SaveOptionsFile(store, dir / "again.xml");
  const std::string again = CTempDir::ReadAll(dir / "again.xml");
  EXPECT_NE(again.find("<future>\n\t<type>double</type>\n\t<modified>0</modified>\n\t<value>2.5</value>\n</future>"),
            std::string::npos)
      << again;
  EXPECT_EQ(again.find("untyped"), std::string::npos) << again;  // nothing to keep: left out
  EXPECT_EQ(again.find("void"), std::string::npos) << again;
  COptions reloaded;
  LoadOptionsFile(reloaded, dir / "again.xml");
  COptionEntry known("known");
  ASSERT_TRUE(reloaded.GetEntryValue(known));
  EXPECT_EQ(known.GetInt(), -3);
}

TEST(OptionsXmlRoundTrip, ManyEntriesLoadAndFindTheirNamesakes) {
  constexpr int kEntries = 50000;
  std::string text = "<?xml version=\"1.0\"?>\n<Options>\n";
  for (int i = 0; i < kEntries; ++i) {
    text += "<o" + std::to_string(i) + "><type>int</type><value>" + std::to_string(i) + "</value></o" +
            std::to_string(i) + ">\n";
  }
  // A second node of a name already read loads into the first entry, not a new one.
  text += "<o7><type>int</type><value>70</value></o7>\n</Options>\n";
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlInDoc doc(buffer.data(), text.size());
  COptions store;
  store.Load(doc);
  ASSERT_EQ(store.GetCount(), static_cast<size_t>(kEntries));
  for (int i : {0, 7, kEntries - 1}) {
    COptionEntry entry("o" + std::to_string(i));
    ASSERT_TRUE(store.GetEntryValue(entry)) << i;
    EXPECT_EQ(entry.GetInt(), i == 7 ? 70 : i);
  }
}

}  // namespace
