// The XML tree-document reader: its cursor rules and reading back what the XML writer produces.
#include "Common/Serialize/XmlInDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The reader parses in place, so each test keeps its own writable copy of the text.
struct Doc {
  explicit Doc(const std::string& text) : buf(text.begin(), text.end()), reader((buf.push_back(0), buf.data()), text.size()) {}
  std::vector<char> buf;
  CXmlInDoc reader;
};

std::string Node(CXmlInDoc& reader, int level) {
  std::string name = "(none)";
  return reader.ReadNode(name, level) ? name : "(false)";
}

std::vector<std::pair<std::string, std::string>> Values(CXmlInDoc& reader) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string name, value;
  while (reader.ReadValue(name, value)) out.emplace_back(name, value);
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

const char kWriterExample[] =
    "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n<timeout>\n\t<type>int</type>\n"
    "\t<value>60000</value>\n</timeout>\n</Options>\n";

TEST(XmlInDoc, ReadsTheWritersOptionsFile) {
  Doc doc(kWriterExample);
  EXPECT_EQ(doc.reader.GetKind(), 1);
  EXPECT_EQ(Node(doc.reader, 1), "timeout");
  EXPECT_EQ(Values(doc.reader), (Pairs{{"type", "int"}, {"value", "60000"}}));
  std::string name = "kept";
  EXPECT_FALSE(doc.reader.ReadNode(name, 1));
  EXPECT_EQ(name, "kept");
  std::string value;
  EXPECT_FALSE(doc.reader.ReadValue(name, value));
}

TEST(XmlInDoc, LevelZeroWalksTheTopLevelElements) {
  Doc one(kWriterExample);
  EXPECT_EQ(Node(one.reader, 0), "Options");
  EXPECT_EQ(Node(one.reader, 0), "(false)");

  Doc two("<?xml version=\"1.0\"?>\n<First>\n</First>\n<Second>\n<n>\n</n>\n</Second>\n");
  EXPECT_EQ(Node(two.reader, 0), "First");
  EXPECT_EQ(Node(two.reader, 0), "Second");
  EXPECT_EQ(Node(two.reader, 1), "n");
  EXPECT_EQ(Node(two.reader, 0), "(false)");
}

TEST(XmlInDoc, ValuesKeepTheirTextExactly) {
  Doc doc(
      "<O>\n<n>\n\t<empty></empty>\n\t<cdata><![CDATA[a <b> & c]]></cdata>\n\t<spaces>  x y  </spaces>\n"
      "\t<escaped>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#xE9;</escaped>\n\t<nested><x>1</x></nested>\n"
      "\t<blanks>   </blanks>\n</n>\n</O>\n");
  EXPECT_EQ(Node(doc.reader, 1), "n");
  EXPECT_EQ(Values(doc.reader), (Pairs{{"empty", ""},
                                       {"cdata", "a <b> & c"},
                                       {"spaces", "  x y  "},
                                       {"escaped", "a <b> & \"c\" 'd' \xC3\xA9"},
                                       {"nested", ""},
                                       {"blanks", "   "}}));
}

TEST(XmlInDoc, TextChildrenOfANodeCountAsValuesWithoutName) {
  Doc doc("<O><n>text<v>1</v><![CDATA[c]]></n></O>");
  EXPECT_EQ(Node(doc.reader, 1), "n");
  EXPECT_EQ(Values(doc.reader), (Pairs{{"", ""}, {"v", "1"}, {"", ""}}));
}

TEST(XmlInDoc, LevelTwoRightAfterConstructionDescendsIntoFirstNodes) {
  Doc doc("<R><a><a1/><a2/></a><b><b1/></b></R>");
  EXPECT_EQ(Node(doc.reader, 2), "a1");
  EXPECT_EQ(Node(doc.reader, 2), "a2");
  EXPECT_EQ(Node(doc.reader, 2), "(false)");
  // The shallower level keeps its position: the next node at level 1 follows "a".
  EXPECT_EQ(Node(doc.reader, 1), "b");
  EXPECT_EQ(Node(doc.reader, 2), "b1");
  EXPECT_EQ(Node(doc.reader, -1), "(false)");
  EXPECT_EQ(Node(doc.reader, 1), "(false)");
  EXPECT_EQ(Node(doc.reader, 0), "(false)");
}

TEST(XmlInDoc, DescendingMovesPastTheNodeValues) {
  Doc doc("<R><a><v>1</v><c><w>2</w></c></a><b/></R>");
  EXPECT_EQ(Node(doc.reader, 1), "a");
  std::string name, value;
  ASSERT_TRUE(doc.reader.ReadValue(name, value));
  EXPECT_EQ(name + "=" + value, "v=1");
  EXPECT_EQ(Node(doc.reader, 2), "v");
  EXPECT_EQ(Node(doc.reader, 2), "c");
  EXPECT_EQ(Values(doc.reader), (Pairs{{"w", "2"}}));
  EXPECT_EQ(Node(doc.reader, 1), "b");
  EXPECT_EQ(Values(doc.reader), Pairs{});
}

TEST(XmlInDoc, MissingLevelsAnswerFalse) {
  const char* texts[] = {"", "not xml", "<?xml version=\"1.0\"?>", "<!-- only a comment -->"};
  for (const char* text : texts) {
    Doc doc(text);
    EXPECT_EQ(Node(doc.reader, 0), "(false)") << text;
    EXPECT_EQ(Node(doc.reader, 3), "(false)") << text;
  }
  Doc leaf("<O/>");
  EXPECT_EQ(Node(leaf.reader, 2), "(false)");
  EXPECT_EQ(Node(leaf.reader, 1), "(false)");
}

TEST(XmlInDoc, DeepLevelsNeedNoRecursion) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "<leaf>x</leaf>";
  Doc doc(text);
  EXPECT_EQ(Node(doc.reader, kDepth), "leaf");
  EXPECT_EQ(Node(doc.reader, 0), "(false)");
}

TEST(XmlReadCursor, FilterAndExhaustion) {
  std::vector<char> text;
  std::string s = "<R><a/><b/><a>1</a>tail</R>";
  text.assign(s.begin(), s.end());
  text.push_back(0);
  pug::xml_parser parser;
  parser.parse(text.data(), pug::kParseProgram);
  pug::xml_node_record* root = parser.document().ChildAt(0).GetSecondMember();

  XmlReadCursor cursor;
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_FALSE(cursor.NextElement());
  EXPECT_FALSE(cursor.NextValue());

  cursor.Reset(root, "a");
  ASSERT_TRUE(cursor.NextElement());
  EXPECT_EQ(cursor.m_elementIndex, 0);
  EXPECT_FALSE(cursor.NextValue());
  ASSERT_TRUE(cursor.NextElement());
  EXPECT_EQ(cursor.m_elementIndex, 2);
  ASSERT_TRUE(cursor.NextValue());
  EXPECT_STREQ(cursor.m_value->value, "1");
  EXPECT_FALSE(cursor.NextValue());
  EXPECT_FALSE(cursor.NextValue());
  EXPECT_FALSE(cursor.NextElement());
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_EQ(cursor.m_element, nullptr);

  // Without a filter every child counts, the text child too.
  cursor.Reset(root);
  int count = 0;
  while (cursor.NextElement()) ++count;
  EXPECT_EQ(count, 4);
}

}  // namespace
