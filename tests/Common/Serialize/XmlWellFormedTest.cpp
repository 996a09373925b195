// Whole XML documents against damaged ones: the forms an options file takes when it is cut short,
// overwritten with garbage or saved in another encoding.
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

}  // namespace
