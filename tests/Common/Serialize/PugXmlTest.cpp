// The in-place XML parser: node kinds under the program's mask, reference decoding, malformed and
// truncated input, deep nesting, searches and the other options.
#include "Common/Serialize/PugXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A copy of the text in a heap block of exactly its size plus the zero byte, so that the address
// sanitizer sees any read past the end.
std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  std::unique_ptr<char[]> buf(new char[text.size() + 1]);
  std::memcpy(buf.get(), text.data(), text.size());
  buf[text.size()] = 0;
  return buf;
}

std::string Str(const char* s) { return s ? s : "(null)"; }

// A compact picture of a tree: element name(attributes){children}, text "..", CDATA [..],
// comment #.., processing instruction ?name:value, document type !..., declaration !<type>name:value.
void Dump(const pug::xml_node_record* node, std::string& out) {
  for (uint32_t i = 0; i < node->child_count; ++i) {
    const pug::xml_node_record* c = node->children[i];
    if (i) out += ',';
    EXPECT_EQ(c->parent, node);
    switch (c->type) {
      case pug::node_element:
        out += Str(c->name);
        if (c->attribute_count) {
          out += '(';
          for (uint32_t a = 0; a < c->attribute_count; ++a) {
            if (a) out += ',';
            out += Str(c->attributes[a].name);
            if (c->attributes[a].value) out += "=" + std::string(c->attributes[a].value);
          }
          out += ')';
        }
        break;
      case pug::node_pcdata: out += '"' + Str(c->value) + '"'; break;
      case pug::node_cdata: out += '[' + Str(c->value) + ']'; break;
      case pug::node_comment: out += '#' + Str(c->value); break;
      case pug::node_pi: out += '?' + Str(c->name) + ':' + Str(c->value); break;
      case pug::node_doctype: out += '!' + Str(c->value); break;
      case pug::node_include: out += "I:" + Str(c->value); break;
      default: out += "!" + std::to_string(c->type) + Str(c->name) + ':' + Str(c->value); break;
    }
    if (c->child_count) {
      out += '{';
      Dump(c, out);
      out += '}';
    }
  }
}

std::string ParseAndDump(const std::string& text, unsigned long mask = pug::kParseProgram) {
  auto buf = ExactCopy(text);
  pug::xml_parser parser;
  parser.parse(buf.get(), mask);
  std::string out;
  pug::xml_node doc = parser.document();
  EXPECT_EQ(doc.GetSecondMember()->type, pug::node_document);
  EXPECT_EQ(doc.GetSecondMember()->parent, doc.GetSecondMember());
  Dump(doc.GetSecondMember(), out);
  return out;
}

struct TreeCase {
  const char* text;
  const char* tree;
};

TEST(PugXml, NodeKindsUnderTheProgramMask) {
  const TreeCase cases[] = {
      {"<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n</Options>\n", "Options"},
      {"<a></a>", "a"},
      {"<a/>", "a"},
      {"<a>text</a>", "a{\"text\"}"},
      {"<a>  lead and trail \n</a>", "a{\"  lead and trail \n\"}"},
      // Blanks on a leaf element's line are its value; a line end there is an empty node's layout,
      // and blanks between elements leave no trace.
      {"<a>   </a>", "a{\"   \"}"},
      {"<a>\t </a>", "a{\"\t \"}"},
      {"<a>\n</a>", "a"},
      {"<a> \n\t</a>", "a"},
      {"<a> <b> </b> </a>", "a{b{\" \"}}"},
      {"<a><b/>  </a>", "a{b}"},
      {"<a>  <![CDATA[x]]></a>", "a{[x]}"},
      {"<a>  <!-- c --></a>", "a"},
      {"<a>\n\t<b>1</b>\n\t<c></c>\n</a>", "a{b{\"1\"},c}"},
      {"<a><![CDATA[x<y&amp;]]></a>", "a{[x<y&amp;]}"},
      {"<a><![CDATA[]]></a>", "a{[]}"},
      {"<a><!-- c <b/> --><b/></a>", "a{b}"},
      {"<a><?pi x > ?><b/></a>", "a{\" ?>\",b}"},
      {"<a><?pi x?><b/></a>", "a{b}"},
      {"<!DOCTYPE a [<!ENTITY e \"x\"><!ELEMENT a (#PCDATA)>]><a>&e;</a>", "a{\"&e;\"}"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "a"},
      {"<a><![INCLUDE[<b/>]]></a>", "a"},
      {"<a><b></c><c/></a>", "a{b,c}"},
      {"<a k=v>", "a(k,v)"},
      {"<a k=\"1\" l='2' m = \"3\" n o=\"\"/>", "a(k=1,l=2,m=3,n,o=)"},
      {"<a k=\"it's\" l='say \"x\"'/>", "a(k=it's,l=say \"x\")"},
      {"<a>x<b/>y</a>", "a{\"x\",b,\"y\"}"},
      {"junk<a/>junk", "a"},
      {"<a>1</a><b>2</b>", "a{\"1\"},b{\"2\"}"},
      {"<!ENTITY e \"x\"><a/>", "!9e:\"x\",a"},
      {"<!ATTLIST a b CDATA #IMPLIED><!ELEMENT a ANY><!NOTATION n SYSTEM \"x\"><!WHAT w>",
       "!10a:b CDATA #IMPLIED,!11a:ANY,!12n:SYSTEM \"x\",!9w:"},
      {"<n:a-b.c_1 x:y=\"1\"/>", "n:a-b.c_1(x:y=1)"},
      {"<a b=\"1\"c=\"2\"/>", "a(b=1,c=2)"},
      {"", ""},
      {"no markup at all", ""},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(ParseAndDump(c.text), c.tree) << c.text;
}

TEST(PugXml, ReferencesAreDecodedInTextsAndAttributeValues) {
  const struct {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"a&lt;b&gt;c&amp;d", "a<b>c&d"},
      {"&amp;lt;", "&lt;"},
      {"&#65;&#x41;&#x4a;&#x4A;", "AAJJ"},
      {"&#0065;", "A"},
      {"&#9;", "\t"},
      {"&#xe9;", "\xC3\xA9"},
      {"&#233;", "\xC3\xA9"},
      {"&#8364;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      // Not references this parser knows: left as written.
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#99999999999999;", "&#99999999999999;"},
      {"&#;&#x;", "&#;&#x;"},
      {"&#65", "&#65"},
      {"&#X41;", "&#X41;"},
      {"&#6a;", "&#6a;"},
      {"&foo;&AMP;", "&foo;&AMP;"},
      {"&amp", "&amp"},
      {"a & b", "a & b"},
      {"&", "&"},
      {"&&amp;&", "&&&"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("<a v=\"") + c.raw + "\">" + c.raw + "</a>";
    auto buf = ExactCopy(text);
    pug::xml_parser parser;
    parser.parse(buf.get(), pug::kParseProgram);
    pug::xml_node a = parser.document().ChildAt(0);
    ASSERT_EQ(a.ChildCount(), 1u) << c.raw;
    EXPECT_EQ(a.ChildAt(0).ValueText(), c.decoded) << c.raw;
    ASSERT_NE(a.FindAttribute("v"), nullptr);
    EXPECT_STREQ(a.FindAttribute("v")->value, c.decoded) << c.raw;
  }
}

TEST(PugXml, MalformedInputKeepsWhatWasBuilt) {
  const TreeCase cases[] = {
      {"<", ""},
      {"<a", "a"},
      {"<a ", "a"},
      {"<a/", "a"},
      {"<a b", "a(b)"},
      {"<a b=", "a(b)"},
      {"<a b=\"x", "a(b=x)"},
      {"<a b='x&amp;", "a(b=x&)"},
      {"<a><b>", "a{b}"},
      {"<a>text", "a{\"text\"}"},
      {"<a>text&#x4", "a{\"text&#x4\"}"},
      {"<a>\n  ", "a"},
      {"<a></", "a"},
      {"</a><b/>", "b"},
      {"<a>1 < 2</a><b/>", "a{\"1 \",b}"},
      {"<!", ""},
      {"<!-", "!9(null):"},
      {"<!-- open", ""},
      {"<a><![CDATA[abc", "a{[abc]}"},
      {"<a><![CDATA[abc]", "a{[abc]]}"},
      {"<a><![CDATA", "a"},
      {"<?xml", ""},
      {"<!DOCTYPE a [ <!ENTITY x \"]>\"> ]><a/>", "a"},
      {"<!DOCTYPE a [[[", ""},
      {"<!ENTITY", "!9(null):"},
      {"<<<a>>>", ""},
      {"<a =\"1\" ='2'>", "a(1,2)"},
      {"<a\"x\">", "a(x)"},
      {"<a/ b>c</a>", "a"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(ParseAndDump(c.text), c.tree) << c.text;
}

// Every prefix of a document with every construct parses without reading past its end.
TEST(PugXml, TruncationAtEveryOffset) {
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<!-- note -->\n"
      "<r a=\"1&amp;2\" b='&#x41;' c=d>\n\t<v>text &lt;&#233;&#x1F600;</v>\n\t<c><![CDATA[<raw>]]></c>\n"
      "\t<e/><?pi data?>mixed<![INCLUDE[x]]><!ENTITY q \"w\"></r>\n";
  const unsigned long masks[] = {pug::kParseProgram, pug::kParseDefault, pug::kParseDefault & ~pug::kParseDtdOnly};
  for (unsigned long mask : masks) {
    for (size_t n = 0; n <= doc.size(); ++n) {
      auto buf = ExactCopy(doc.substr(0, n));
      pug::xml_parser parser;
      char* stop = parser.parse(buf.get(), mask);
      ASSERT_NE(stop, nullptr);
      EXPECT_LE(stop, buf.get() + n);
      EXPECT_FALSE(parser.document().IsEmpty());
    }
  }
  EXPECT_EQ(ParseAndDump(doc),
            "r(a=1&2,b=A,c,d){v{\"text <\xC3\xA9\xF0\x9F\x98\x80\"},c{[<raw>]},e,\"mixed\",!9q:\"w\"}");
}

TEST(PugXml, DeepNestingParsesAndFrees) {
  constexpr int kDepth = 100000;
  std::string text;
  text.reserve(kDepth * 8 + 16);
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "<leaf>x</leaf>";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  auto buf = ExactCopy(text);
  {
    pug::xml_parser parser;
    parser.parse(buf.get(), pug::kParseProgram);
    const pug::xml_node_record* node = parser.document().GetSecondMember();
    int depth = 0;
    while (node->child_count == 1 && node->children[0]->type == pug::node_element &&
           std::strcmp(node->children[0]->name, "a") == 0) {
      node = node->children[0];
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    pug::xml_node leaf = parser.document().FindElement("leaf");
    ASSERT_FALSE(leaf.IsEmpty());
    EXPECT_EQ(leaf.ChildAt(0).ValueText(), "x");
    pug::pointer_array all;
    parser.document().FindAllElements("a", all);
    EXPECT_EQ(all.GetCount(), static_cast<unsigned>(kDepth));
  }
  // Unclosed: every element is left open at the end of the text.
  std::string open;
  for (int i = 0; i < kDepth; ++i) open += "<a>";
  auto openBuf = ExactCopy(open);
  pug::xml_parser parser;
  parser.parse(openBuf.get(), pug::kParseProgram);
  EXPECT_EQ(parser.document().ChildCount(), 1u);
}

// Far past the arena's largest page: once the attributes' array no longer fits a page it must grow
// geometrically, or every further attribute would copy the whole array into a page of its own.
TEST(PugXml, ManyAttributesOnOneElementParseInLinearSpace) {
  constexpr int kAttributes = 100000;
  std::string text = "<options><e";
  text.reserve(kAttributes * 16 + 64);
  for (int i = 0; i < kAttributes; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += "/><next k=\"v\"/></options>";
  auto buf = ExactCopy(text);
  pug::xml_parser parser;
  parser.parse(buf.get(), pug::kParseProgram);
  const pug::xml_node_record* e = parser.document().FindElement("e").GetSecondMember();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->attribute_count, static_cast<uint32_t>(kAttributes));
  for (int i : {0, 1, kAttributes / 2, kAttributes - 1}) {
    EXPECT_EQ(Str(e->attributes[i].name), "a" + std::to_string(i));
    EXPECT_EQ(Str(e->attributes[i].value), std::to_string(i));
  }
  pug::xml_node next = parser.document().FindElement("next");
  ASSERT_FALSE(next.IsEmpty());
  EXPECT_EQ(next.GetSecondMember()->attribute_count, 1u);
}

TEST(PugXml, Searches) {
  const std::string text =
      "<Archive><Header><Info/></Header><Body><Systems><System id=\"2\"><Col n=\"a\"><Col n=\"b\"/></Col>"
      "</System></Systems><System id=\"3\"/><Col n=\"c\"/></Body></Archive>";
  auto buf = ExactCopy(text);
  pug::xml_parser parser;
  parser.parse(buf.get(), pug::kParseProgram);
  pug::xml_node doc = parser.document();

  pug::xml_node system = doc.FindElement("System");
  ASSERT_FALSE(system.IsEmpty());
  EXPECT_STREQ(system.FindAttribute("id")->value, "2");
  EXPECT_EQ(system.FindAttribute("id", "3"), nullptr);
  EXPECT_NE(system.FindAttribute("i?", "[0-9]"), nullptr);
  EXPECT_EQ(system.FindAttribute("missing"), nullptr);
  EXPECT_TRUE(doc.FindElement("system").IsEmpty());
  EXPECT_TRUE(doc.FindElement(nullptr).IsEmpty());
  EXPECT_STREQ(doc.FindElement("S*s").GetSecondMember()->name, "Systems");

  pug::pointer_array cols(1);
  doc.FindAllElements("Col", cols);
  ASSERT_EQ(cols.GetCount(), 3u);
  EXPECT_STREQ(cols.At(0)->attributes[0].value, "a");
  EXPECT_STREQ(cols.At(1)->attributes[0].value, "b");
  EXPECT_STREQ(cols[2]->attributes[0].value, "c");
  EXPECT_EQ(cols.At(3), nullptr);

  pug::xml_node archive = doc.ChildAt(0);
  EXPECT_TRUE(archive.ChildNameIs("Header", 0));
  EXPECT_TRUE(archive.ChildNameIs("B*", 1));
  EXPECT_FALSE(archive.ChildNameIs("Body", 2));
  EXPECT_TRUE(archive.ChildAt(2).IsEmpty());

  // An empty handle answers everything without a node behind it.
  pug::xml_node empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.ChildCount(), 0u);
  EXPECT_FALSE(empty.HasValue());
  EXPECT_EQ(empty.ValueText(), "");
  EXPECT_TRUE(empty.FindElement("*").IsEmpty());
  EXPECT_EQ(empty.FindAttribute("*"), nullptr);
  pug::xml_node copy = archive.ChildAt(7);
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_NE(copy.GetSecondMember(), archive.ChildAt(7).GetSecondMember());
}

TEST(PugXml, NameMatching) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"System", "System", true},   {"System", "system", false}, {"System", "Systems", false},
      {"*", "", true},              {"*", "abc", true},          {"a*c", "abbbc", true},
      {"a*c", "abcd", false},       {"*b*", "abc", true},        {"a?c", "abc", true},
      {"a?c", "ac", false},         {"[abc]x", "bx", true},      {"[!abc]x", "bx", false},
      {"[!abc]x", "dx", true},      {"[a-c]", "b", true},        {"[a-c]", "d", false},
      {"[]]", "]", true},           {"[a", "[a", true},          {"*[0-9]", "Col12", true},
      {"**a", "ba", true},          {"a*b*c", "aXbYbZc", true},  {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pug::NameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  EXPECT_FALSE(pug::NameMatches(nullptr, "a"));
  EXPECT_FALSE(pug::NameMatches("*", nullptr));
}

TEST(PugXml, OtherOptions) {
  const std::string doc =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><!-- c --><r a=\" 1  2 \">  t  u  "
      "<![CDATA[ d ]]></r>";
  const TreeCase cases[] = {
      {"0", "r(a= 1  2 ){\"  t  u  \"}"},
      {"2", "?xml:version=\"1.0\",r(a= 1  2 ){\"  t  u  \"}"},
      {"4", "!r [<!ENTITY e \"x\">],r(a= 1  2 ){\"  t  u  \"}"},
      {"8", "# c ,r(a= 1  2 ){\"  t  u  \"}"},
      {"10", "r(a= 1  2 ){\"  t  u  \",[ d ]}"},
      {"d0", "r(a=1  2){\"t  u\",[ d ]}"},
      {"1d0", "r(a=1  2){\"t  u\",[d]}"},
      {"11d0", "r(a=1 2){\"t u\",[d]}"},
      {"2004", "!r {!9e:\"x\"},r(a= 1  2 ){\"  t  u  \"}"},
      {"4004", "!r [<!ENTITY e \"x\">]"},
      {"6004", "!r {!9e:\"x\"}"},
  };
  for (const TreeCase& c : cases) {
    unsigned long mask = std::stoul(c.text, nullptr, 16);
    EXPECT_EQ(ParseAndDump(doc, mask), c.tree) << c.text;
  }
  // Stopping after the document type answers where it stopped.
  auto buf = ExactCopy(doc);
  pug::xml_parser parser;
  char* stop = parser.parse(buf.get(), pug::kParseDoctype | pug::kParseDtdOnly);
  EXPECT_EQ(stop - buf.get(), static_cast<long>(doc.find("<!-- c")));
  EXPECT_EQ(parser.GetOptions(), pug::kParseDoctype | pug::kParseDtdOnly);
  // The mask 0x80000000 keeps the mask set before; a null text does nothing.
  EXPECT_EQ(parser.parse(nullptr), nullptr);
  auto again = ExactCopy("<x/>");
  parser.parse(again.get());
  EXPECT_EQ(parser.GetOptions(), pug::kParseDoctype | pug::kParseDtdOnly);
  EXPECT_EQ(parser.document().ChildCount(), 1u);
}

TEST(PugXml, PointerArrayGrows) {
  pug::pointer_array array(2);
  std::vector<pug::xml_node_record> records(50);
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(array.PushBack(&records[i]), static_cast<long>(i));
  EXPECT_EQ(array.GetCount(), 50u);
  EXPECT_EQ(array.At(49), &records[49]);
  EXPECT_EQ(array.At(50), nullptr);
}

}  // namespace
