// The tree writers: exact bytes of each kind, the XML level rules and the writer kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "MemFile.h"

namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n";

std::string Write(int kind, const std::function<void(ITreeOut&)>& walk) {
  CMemFile sink;
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&sink, kind);
    EXPECT_NE(out, nullptr);
    if (out) walk(*out);
  }
  return sink.m_Data;
}

// One tree with the texts that trouble writers: markup characters, quotes, commas, line breaks,
// empty values, bytes, a node without values and a nested node.
void AwkwardTree(ITreeOut& out) {
  const int root = out.BeginNode("Doc", 0);
  const int unit = out.BeginNode("unit", -1);
  out.Value("name", "A&B <x> \"q\" 'a'");
  out.Value("list", "1,2, 3");
  out.Value("lines", "l1\nl2\r\nl3");
  out.Value("empty", "");
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  out.Buffer("bytes", bytes, sizeof bytes);
  out.Buffer("none", bytes, 0);
  out.BeginNode("inner", -1);
  out.Value("high", "\xE9t\xE9");
  out.EndNode(-1);
  out.EndNode(unit);
  out.BeginNode("bare", -1);
  out.EndNode(-1);
  out.EndNode(root);
}

TEST(TreeOutDoc, XmlOptionsExampleIsExact) {
  const std::string text = Write(1, [](ITreeOut& out) {
    const int root = out.BeginNode("Options", 0);
    const int node = out.BeginNode("timeout", -1);
    out.Value("type", "int");
    out.Value("value", "60000");
    out.EndNode(node);
    out.EndNode(root);
  });
  EXPECT_EQ(text, std::string(kDecl) +
                      "<Options>\n"
                      "<timeout>\n"
                      "\t<type>int</type>\n"
                      "\t<value>60000</value>\n"
                      "</timeout>\n"
                      "</Options>\n");
}

TEST(TreeOutDoc, EachWriterOnAwkwardTree) {
  EXPECT_EQ(Write(1, AwkwardTree), std::string(kDecl) +
                                        "<Doc>\n"
                                        "<unit>\n"
                                        "\t<name>A&amp;B &lt;x&gt; &quot;q&quot; 'a'</name>\n"
                                        "\t<list>1,2, 3</list>\n"
                                        "\t<lines>l1\nl2&#13;\nl3</lines>\n"
                                        "\t<empty></empty>\n"
                                        "\t<bytes>00AB7F</bytes>\n"
                                        "\t<none>(size is zero)</none>\n"
                                        "\t<inner>\n"
                                        "\t\t<high>\xE9t\xE9</high>\n"
                                        "\t</inner>\n"
                                        "</unit>\n"
                                        "<bare>\n"
                                        "</bare>\n"
                                        "</Doc>\n");
  // Line writers: one line per node with values, buffers left out. CSV quotes every field with
  // apostrophes and takes the plan files' quoted form only for a comma or a line break; text writes
  // each field as it is, a line break turned into a blank.
  EXPECT_EQ(Write(2, AwkwardTree),
            "\n'A&B <x> \"q\" 'a'', \"1,2, 3\", \"l1'nl2'nl3\", ''"
            "\n'\xE9t\xE9'");
  EXPECT_EQ(Write(3, AwkwardTree),
            "\nA&B <x> \"q\" 'a'\t1,2, 3\tl1 l2 l3\t"
            "\n\xE9t\xE9");
  EXPECT_EQ(Write(4, AwkwardTree), "");
}

// Each field between two plain ones, in both line writers. A text file is read back by splitting
// at line feeds and tabs: every value must come back in its own column of its own line.
TEST(TreeOutDoc, LineWritersKeepTextsAsTheyStandAndEachValueInItsColumn) {
  const struct {
    const char* text;
    const char* csv;  // the field as the CSV writer puts it
    const char* txt;  // the field as the text writer puts it
  } cases[] = {
      {"Bob's AP", "'Bob's AP'", "Bob's AP"},
      {"say \"hi\"", "'say \"hi\"'", "say \"hi\""},
      {"'\"", "''\"'", "'\""},
      {"", "''", ""},
      {"a, b", "\"a, b\"", "a, b"},
      {"it's, \"x\"", "\"it''s, '\"x'\"\"", "it's, \"x\""},
      {"a\tb", "'a\tb'", "a b"},
      {"l1\nl2", "\"l1'nl2\"", "l1 l2"},
      {"l1\r\nl2", "\"l1'nl2\"", "l1 l2"},
      {"l1\rl2\n", "\"l1'nl2'n\"", "l1 l2 "},
      {"\t\t", "'\t\t'", "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto row = [&](ITreeOut& out) {
      out.BeginNode("r", 0);
      out.Value("a", "x");
      out.Value("b", c.text);
      out.Value("c", "y");
      out.BeginNode("r", 0);
      out.Value("a", "next");
    };
    EXPECT_EQ(Write(2, row), std::string("\n'x', ") + c.csv + ", 'y'\n'next'");
    const std::string txt = Write(3, row);
    EXPECT_EQ(txt, std::string("\nx\t") + c.txt + "\ty\nnext");
    std::vector<std::vector<std::string>> lines;
    size_t start = 1;  // past the line feed that opens the first line
    while (start <= txt.size()) {
      const size_t end = std::min(txt.find('\n', start), txt.size());
      std::vector<std::string>& fields = lines.emplace_back();
      for (size_t at = start;;) {
        const size_t tab = std::min(txt.find('\t', at), end);
        fields.push_back(txt.substr(at, tab - at));
        if (tab == end) break;
        at = tab + 1;
      }
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"x", c.txt, "y"}));
    EXPECT_EQ(lines[1], std::vector<std::string>{"next"});
  }
}

TEST(TreeOutDoc, CsvNodesStartTheirOwnLines) {
  const std::string text = Write(2, [](ITreeOut& out) {
    out.BeginNode("r", 0);
    out.Value("x", "a");
    out.Value("y", "b");
    out.BeginNode("r", 0);
    out.Value("x", "c");
    out.Value("y", "d");
  });
  EXPECT_EQ(text, "\n'a', 'b'\n'c', 'd'");
}

struct LevelStep {
  bool begin;        // BeginNode, else EndNode
  int level;
  int expectReturn;
};

struct LevelCase {
  const char* what;
  std::vector<LevelStep> steps;
  std::string body;  // what follows the declaration
};

TEST(TreeOutDoc, XmlLevelRules) {
  const std::vector<LevelCase> cases = {
      {"level 0 with three open closes all and starts a second root",
       {{true, 0, 0}, {true, -1, 1}, {true, -1, 2}, {true, 0, 0}, {false, -1, 0}},
       "<n>\n<n>\n\t<n>\n\t</n>\n</n>\n</n>\n<n>\n</n>\n"},
      {"a level lower than the depth makes a sibling at that depth",
       {{true, 0, 0}, {true, -1, 1}, {true, -1, 2}, {true, 1, 1}},
       "<n>\n<n>\n\t<n>\n\t</n>\n</n>\n<n>\n"},
      {"a level above the depth opens at the depth and is returned as given",
       {{true, 0, 0}, {true, 5, 5}, {false, 5, 5}, {false, -1, 0}},
       "<n>\n<n>\n</n>\n</n>\n"},
      {"EndNode with a level closes down to that many open",
       {{true, 0, 0}, {true, -1, 1}, {true, -1, 2}, {true, -1, 3}, {false, 1, 1}, {false, -1, 0}},
       "<n>\n<n>\n\t<n>\n\t\t<n>\n\t\t</n>\n\t</n>\n</n>\n</n>\n"},
      {"EndNode -1 returns the depth of the node closed",
       {{true, 0, 0}, {true, -1, 1}, {false, -1, 1}, {false, -1, 0}},
       "<n>\n<n>\n</n>\n</n>\n"},
      {"EndNode with nothing open writes nothing",
       {{false, -1, -1}, {false, 2, 2}},
       ""},
      {"a writer deleted with open nodes leaves them unclosed",
       {{true, 0, 0}, {true, -1, 1}},
       "<n>\n<n>\n"},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    CMemFile sink;
    {
      CXmlOutDoc out(&sink);
      for (const LevelStep& step : c.steps) {
        const int got = step.begin ? out.BeginNode("n", step.level) : out.EndNode(step.level);
        EXPECT_EQ(got, step.expectReturn);
      }
    }
    EXPECT_EQ(sink.m_Data, kDecl + c.body);
  }
}

TEST(TreeOutDoc, KindsAndWhatConstructionWrites) {
  struct KindCase {
    int kind;
    int reported;  // 0: no writer
    const char* written;
  };
  const KindCase cases[] = {
      {1, 1, kDecl}, {2, 2, ""}, {3, 2, ""}, {4, 4, ""}, {0, 0, ""}, {5, 0, ""}, {-1, 0, ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    CMemFile sink;
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&sink, c.kind);
    EXPECT_EQ(out ? out->GetKind() : 0, c.reported);
    EXPECT_EQ(sink.m_Data, c.written);
  }
  // Kind 4 never touches the sink.
  EXPECT_NE(CreateTreeOutDoc(nullptr, 4), nullptr);
}

TEST(TreeOutDoc, LineWriterLevels) {
  for (int kind : {2, 3}) {
    CMemFile sink;
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&sink, kind);
    EXPECT_EQ(out->BeginNode("a", 3), 0);
    EXPECT_EQ(out->EndNode(-1), 0);
  }
  CMemFile sink;
  std::unique_ptr<ITreeOut> bin = CreateTreeOutDoc(&sink, 4);
  EXPECT_EQ(bin->BeginNode("a", 3), 3);
  EXPECT_EQ(bin->EndNode(-1), -1);
}

}  // namespace
