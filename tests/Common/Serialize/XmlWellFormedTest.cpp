// Whole XML documents against damaged ones: the forms an options file takes when it is cut short,
// overwritten with garbage or saved in another encoding; and the one test an imported archive gets,
// that its root element closes at its end.
#include "Common/Serialize/XmlWellFormed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlWellFormed, WholeAndDamagedDocuments) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool whole;
  };
  const std::string good =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n<a.b>\n\t<type>int</type>\n"
      "\t<value>1</value>\n</a.b>\n<c x=\"1 > 0\" y='/'/>\n<!-- note -->\n<d><![CDATA[<e>]]></d>\n</Options>\n";
  const Case cases[] = {
      {good, true},
      {"<a/>", true},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]>\n<a></a>", true},
      {good.substr(0, good.size() - 12), false},          // cut short
      {good.substr(0, 60), false},
      {good + "garbage", false},                           // text after the root
      {"garbage" + good, false},
      {good + "<Options/>", false},                        // a second root
      {"<a><b></a></b>", false},                           // crossed tags
      {"<a><b></c></a>", false},
      {"<a>"s + '\0' + "</a>", false},                     // a zero byte
      {"\xff\xfe<\0a\0/\0>\0"s, false},                    // UTF-16
      {"", false},
      {"   ", false},
      {"<a x=\"1></a>", false},                            // an open quote
      {"<!-- only a comment -->", false},
      {"<a><!-- never closed </a>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWholeXmlDocument(c.text), c.whole) << c.text;
}

// An archive is judged only by whether its root element closes at the end: a copy cut short anywhere
// fails, while a stray '<' or an unbalanced tag written by another station inside it does not.
TEST(XmlWellFormed, TheRootClosesAtTheEnd) {
  const std::string archive =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Archive>\n<System>\n\t<AppVersion>7.0.28.0</AppVersion>\n"
      "</System>\n<AccessPoints>\n<AP>\n\t<name>north</name>\n</AP>\n<AP>\n\t<name>south</name>\n</AP>\n"
      "</AccessPoints>\n</Archive>\n";
  const struct {
    std::string text;
    bool closed;
  } cases[] = {
      {archive, true},
      {archive.substr(0, archive.size() - 1), true},                       // no line end after it
      {archive + "\r\n<!-- saved -->\n<?pi x?>\n", true},                // comments and instructions after
      {"<!-- a --><!DOCTYPE Archive [<!ENTITY x \"y\">]>\n" + archive, true},
      {"<Archive><name>a < b</name></Archive>", true},                     // an unescaped '<'
      {"<Archive><AP><name>x</AP></Archive >", true},                      // unbalanced inside
      {"<Archive/>", true},
      {"<Archive x=\"a>b\"/>\n", true},
      {archive.substr(0, archive.find("\t<name>south")), false},           // cut in the middle of a unit
      {archive.substr(0, archive.find("south") + 3), false},
      {archive.substr(0, archive.find("</AccessPoints>")), false},         // cut after a whole unit
      {archive.substr(0, archive.find("</Archive>") + 5), false},
      {archive.substr(0, archive.find("</Archive>")), false},
      {"<Archive></archive>", false},                                      // another element's end tag
      {"<Archive>", false},
      {"<Archive/><x>", false},
      {"<Archive/>text", false},
      {"<Archive", false},
      {"", false},
      {"no markup", false},
      {"<!-- only a comment -->", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRootClosedAtEnd(c.text), c.closed) << c.text;
}

}  // namespace
