// The tree writers: exact bytes of each kind, the XML level rules and the writer kinds.
#include <gtest/gtest.h>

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
  // Line writers: one line per node with values, buffers left out. A text that would break its
  // line or its field (the separator, a quote, an apostrophe, a line break) takes the plan files'
  // quoted form; every other text is written as it is.
  EXPECT_EQ(Write(2, AwkwardTree),
            "\n\"A&B <x> '\"q'\" ''a''\", \"1,2, 3\", \"l1'nl2'nl3\", ''"
            "\n'\xE9t\xE9'");
  EXPECT_EQ(Write(3, AwkwardTree),
            "\n\"A&B <x> '\"q'\" ''a''\"\t1,2, 3\t\"l1'nl2'nl3\"\t"
            "\n\xE9t\xE9");
  // A tab breaks only the text writer's fields.
  const auto tabbed = [](ITreeOut& out) {
    out.BeginNode("r", 0);
    out.Value("x", "a\tb");
  };
  EXPECT_EQ(Write(2, tabbed), "\n'a\tb'");
  EXPECT_EQ(Write(3, tabbed), "\n\"a\tb\"");
  EXPECT_EQ(Write(4, AwkwardTree), "");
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
