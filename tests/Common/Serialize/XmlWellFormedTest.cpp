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
      // An end tag closes the open element whatever its name: nothing of these is lost to the reader.
      {"<a><b></a></b>", true},
      {"<a><b></c></a>", true},
      {"<a><b></b junk></a>", true},
      {"<a>\v<b\x01x='1'\f/>\x1f</a\x02>\x01 ", true},      // white space is every byte from 1 to 32
      {"<a></a>\x7f", false},                              // and no other
      {"<a><![CDATA[</a>]]>", false},                      // cut after a CDATA that holds an end tag
      {"<a><b></b></a></a>", false},                       // an end tag with nothing open
      {"<a>x < y</a>", false},                             // a stray '<': the reader skips to the next '>'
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

// An archive is judged only by whether its root element closes at the end, tags counted as the
// parser reads them: a copy cut short anywhere fails, while a stray '<' in a text or an end tag of
// another name does not.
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
      {"<Archive><AP><name>x</AP></Archive >", false},                     // an element left open inside
      {"<Archive/>", true},
      {"<Archive x=\"a>b\"/>\n", true},
      {archive.substr(0, archive.find("\t<name>south")), false},           // cut in the middle of a unit
      {archive.substr(0, archive.find("south") + 3), false},
      {archive.substr(0, archive.find("</AccessPoints>")), false},         // cut after a whole unit
      {archive.substr(0, archive.find("</Archive>") + 5), false},
      {archive.substr(0, archive.find("</Archive>")), false},
      // An end tag closes the open element whatever name it carries.
      {"<Archive></archive>", true},
      {"<Archive><AP></x></y>", true},
      // White space is every byte from 1 to 32.
      {"<Archive\x0b>\x1f<System/>\x01</Archive\x0c>\x0b\x01\x1f", true},
      {"<Archive x='1'\t\x01/>\x0c\x0b", true},                             // a self-closing root
      {"<Archive></Archive>\x0b<!-- saved -->\x1f<?pi x?>\x01", true},
      {"<Archive></Archive>\x7f", false},                                   // and no other byte
      // CDATA is passed over, end tag and all.
      {"<Archive><d><![CDATA[</x>]]></d></Archive>", true},
      {"<Archive><![CDATA[</x></Archive>", false},                          // cut inside it
      {"<Archive><![CDATA[</Archive>]]>", false},                           // cut after it
      {"<Archive></Archive></Archive>", false},                             // an end tag with nothing open
      {"<Archive></Archive><!-- cut", false},                               // cut in a comment after it
      {"<Archive></Archive><![CDATA[x]]>", false},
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
