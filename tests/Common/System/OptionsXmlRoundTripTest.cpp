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

}  // namespace
