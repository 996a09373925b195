// The production test options: order, defaults, the options file and the settings a run reads.
#include "prodtest/ProdTestOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/System/OptionEntry.h"
#include "platform/DamagedCopy.h"

namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest_opts_XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Value(const COptionEntry& e) {
  const std::string type = OptionTypeName(e.GetValue());
  if (type == kOptionTypeUShort) return std::to_string(e.GetUShort());
  if (type == kOptionTypeInt) return std::to_string(e.GetInt());
  if (type == kOptionTypeUInt) return std::to_string(e.GetUInt());
  if (type == kOptionTypeSignedChar) return std::to_string(e.GetSignedChar());
  return "?";
}

TEST(ProdTestOptions, RegistersTheOptionsInOrderWithTheirTypesAndDefaults) {
  CProdTestOptions options;
  ASSERT_EQ(options.GetCount(), CProdTestOptions::kOptionCount);
  struct Expect {
    size_t at;
    const char* name;
    const char* type;
    const char* value;
  };
  const Expect table[] = {
      {0, "prodtest.channeltime", kOptionTypeUShort, "5000"},
      {3, "prodtest.reconnectcheckmax", kOptionTypeUShort, "10"},
      {4, "prodtest.numchannels", kOptionTypeUShort, "6"},
      {5, "prodtest.channel1", kOptionTypeUShort, "6"},
      {12, "prodtest.channel8", kOptionTypeUShort, "48"},
      {13, "prodtest.rssithreshold", kOptionTypeUShort, "14"},
      {16, "prodtest.noisethreshold", kOptionTypeInt, "-100"},
      {18, "prodtest.throughputthreshold", kOptionTypeUInt, "70000"},
      {20, "prodtest.queryupdate", kOptionTypeUShort, "1000"},
      {21, "prodtest.adjDOBK.NF", kOptionTypeUShort, "0"},
      {22, "prodtest.adjDOBK.ch0.MU.rssia", kOptionTypeSignedChar, "0"},
      {23, "prodtest.adjDOBK.ch0.MU.rssib", kOptionTypeSignedChar, "0"},
      {24, "prodtest.adjDOBK.ch0.UM.rssia", kOptionTypeSignedChar, "0"},
      {25, "prodtest.adjDOBK.ch0.UM.rssib", kOptionTypeSignedChar, "0"},
      {26, "prodtest.adjDOBK.ch1.MU.rssia", kOptionTypeSignedChar, "0"},
      {53, "prodtest.adjDOBK.ch7.UM.rssib", kOptionTypeSignedChar, "0"},
  };
  for (const Expect& e : table) {
    const COptionEntry& entry = *options.GetEntry(e.at);
    EXPECT_EQ(entry.GetName(), e.name) << e.at;
    EXPECT_EQ(OptionTypeName(entry.GetValue()), e.type) << e.name;
    EXPECT_EQ(Value(entry), e.value) << e.name;
  }
}

TEST(ProdTestOptions, WithoutAFileTheDefaultsAreUsedAndAFileWithEveryKeyIsLeft) {
  TempFolder folder;
  CProdTestOptions options;
  std::vector<std::string> log;
  EXPECT_TRUE(LoadAndSaveProdTestOptions(folder.path, options, [&](const std::string& l) { log.push_back(l); }));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "No options file found at (" + folder.path.string() + "/prod_test.xml). Use defaults");
  EXPECT_EQ(log[1], "Saved options file  at (" + folder.path.string() + "/prod_test.xml).\n");
  const std::string text = ReadText(folder.path / "prod_test.xml");
  CProdTestOptions names;
  for (size_t i = 0; i < names.GetCount(); ++i) {
    std::string node = names.GetEntry(i)->GetName();
    EXPECT_NE(text.find("<" + node + ">"), std::string::npos) << node;
  }
  const ProdTestSettings s = ReadProdTestSettings(options);
  EXPECT_EQ(s.numChannels, 6u);
  EXPECT_EQ(s.noiseThreshold, -100);
  EXPECT_EQ(s.throughputThreshold, 70000u);
}

// Writes a store's file with some values changed and an unknown key, then reads it into a fresh store.
TEST(ProdTestOptions, AFileOverridesValuesKeepsUnknownKeysAndClampsTheChannelCount) {
  const struct {
    unsigned short written;
    unsigned expected;
  } counts[] = {{0, 1}, {1, 1}, {8, 8}, {12, 8}};
  for (const auto& c : counts) {
    TempFolder folder;
    {
      CProdTestOptions edited;
      edited.GetEntry(4)->SetValue(c.written);
      edited.GetEntry(21)->SetValue(static_cast<unsigned short>(65533));
      edited.GetEntry(22 + 4 * 2 + 3)->SetValue(static_cast<signed char>(-7));  // ch2 UM.rssib
      edited.AddUShortOption("prodtest.someday", 42);
      ASSERT_TRUE(LoadAndSaveProdTestOptions(folder.path, edited, [](const std::string&) {}));
    }
    CProdTestOptions options;
    std::vector<std::string> log;
    ASSERT_TRUE(LoadAndSaveProdTestOptions(folder.path, options, [&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(log[0], "Loaded options from options file. (" + folder.path.string() + "/prod_test.xml)\n");
    ASSERT_EQ(options.GetCount(), CProdTestOptions::kOptionCount + 1);
    EXPECT_EQ(options.GetEntry(54)->GetName(), "prodtest.someday");
    EXPECT_NE(ReadText(folder.path / "prod_test.xml").find("prodtest.someday"), std::string::npos);
    const ProdTestSettings s = ReadProdTestSettings(options);
    EXPECT_EQ(s.numChannels, c.expected) << c.written;
    EXPECT_EQ(s.dobkNoiseFloor, 65533u);
    EXPECT_EQ(s.dobk[2].umB, -7);
    EXPECT_EQ(s.dobk[2].umA, 0);
  }
}

TEST(ProdTestOptions, AFolderThatCannotBeWrittenIsReportedAndTheDefaultsStay) {
  CProdTestOptions options;
  std::vector<std::string> log;
  EXPECT_FALSE(LoadAndSaveProdTestOptions("/nonexistent/prodtest", options,
                                          [&](const std::string& l) { log.push_back(l); }));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Unable to Create file  at (/nonexistent/prodtest/prod_test.xml).\n");
  EXPECT_EQ(ReadProdTestSettings(options).channelTime, 5000u);
}

// A station's file that cannot be read whole is kept beside it before it is written again, and the
// technician is told first; one that cannot be kept is never written over. One whose reading fails
// (a disk error: the kernel's own memory file fails every read) gives nothing and is left as it is.
TEST(ProdTestOptions, AnUnreadableFileIsKeptAndToldBeforeItIsWrittenAgain) {
  // A file of three channels and a channel time of 4000 ms, cut off after those two options.
  std::string whole;
  {
    TempFolder folder;
    CProdTestOptions tuned;
    tuned.GetEntry(0)->SetValue(static_cast<unsigned short>(4000));
    tuned.GetEntry(4)->SetValue(static_cast<unsigned short>(3));
    ASSERT_TRUE(LoadAndSaveProdTestOptions(folder.path, tuned, [](const std::string&) {}));
    whole = ReadText(folder.path / "prod_test.xml");
  }
  const size_t cut = whole.find("<prodtest.channel2>");
  ASSERT_NE(cut, std::string::npos);
  const std::string damaged = whole.substr(0, cut + 10);

  enum class EFile { kDamaged, kFolder, kReadError };
  const fs::path failingFile = "/proc/self/mem";
  // What stands at the copy's names beforehand.
  enum class EBad { kNone, kEarlierCopy, kDangling, kSameBytes, kAllTaken };
  const struct {
    const char* what;
    EFile file;
    EBad bad;
    const char* says;
    const char* keptAs;  // where the file's bytes end up ("" for nowhere)
    bool written;
    unsigned channels;  // what the session uses
  } cases[] = {
      {"damaged", EFile::kDamaged, EBad::kNone, "is damaged: only the options before the damage were read. It was kept as ",
       ".bad", true, 3},
      // A second damaged file is kept too, under the next free name; the first copy stays.
      {"damaged, an earlier copy", EFile::kDamaged, EBad::kEarlierCopy, " It was kept as ", ".bad.2", true, 3},
      // A link at the first name is never followed or written through.
      {"damaged, a dangling link", EFile::kDamaged, EBad::kDangling, " It was kept as ", ".bad.2", true, 3},
      {"damaged again the same", EFile::kDamaged, EBad::kSameBytes, " It was kept before as ", ".bad", true, 3},
      {"damaged, no copy", EFile::kDamaged, EBad::kAllTaken, " A copy could not be kept beside it (File exists)", "",
       false, 3},
      {"not readable", EFile::kFolder, EBad::kNone, "cannot be read (Is a directory): the test uses the default options. "
       "It was moved to ", ".bad", true, 6},
      {"not readable, an earlier copy", EFile::kFolder, EBad::kEarlierCopy, " It was moved to ", ".bad.2", true, 6},
      {"not readable, no copy", EFile::kFolder, EBad::kAllTaken, " It could not be moved aside (File exists)", "", false,
       6},
      {"a read fails", EFile::kReadError, EBad::kNone,
       "cannot be read (Input/output error): the test uses the default options. It is left as it is and not written "
       "over.",
       "", false, 6},
      {"a read fails, an earlier copy", EFile::kReadError, EBad::kEarlierCopy, " It is left as it is and not written over.",
       "", false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path file = folder.path / "prod_test.xml";
    const fs::path bad = folder.path / "prod_test.xml.bad";
    if (c.file == EFile::kDamaged) {
      std::ofstream(file) << damaged;
    } else if (c.file == EFile::kFolder) {
      fs::create_directory(file);
    } else {
      fs::create_symlink(failingFile, file);
    }
    if (c.bad == EBad::kEarlierCopy) std::ofstream(bad) << "an earlier copy";
    if (c.bad == EBad::kDangling) fs::create_symlink(folder.path / "nowhere", bad);
    if (c.bad == EBad::kSameBytes) std::ofstream(bad) << damaged;
    if (c.bad == EBad::kAllTaken) {
      for (int n = 1; n <= platform::kMaxDamagedCopies; ++n) {
        std::ofstream(platform::DamagedCopyName(file.string(), n)) << "copy " << n;
      }
    }

    CProdTestOptions options;
    std::vector<std::string> said;  // log lines and warnings in their order
    std::vector<std::string> warnings;
    const bool written = LoadAndSaveProdTestOptions(
        folder.path, options, [&](const std::string& l) { said.push_back(l); },
        [&](const std::string& w) {
          said.push_back(w);
          warnings.push_back(w);
        });
    EXPECT_EQ(written, c.written);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("The production test options file " + file.string() + " ", 0), 0u) << warnings[0];
    const std::string keptAs = *c.keptAs ? file.string() + c.keptAs : std::string();
    EXPECT_NE(warnings[0].find(c.says + keptAs), std::string::npos) << warnings[0];
    EXPECT_EQ(said.back(), c.written ? "Saved options file  at (" + folder.path.string() + "/prod_test.xml).\n"
                                     : warnings[0]);  // told before anything is written
    // A folder does not open as a file; a file that opens but fails its read was found, yet nothing
    // of it was loaded: its only line is what the technician is told.
    const std::string noFile = "No options file found at (" + folder.path.string() + "/prod_test.xml). Use defaults";
    const std::string loaded = "Loaded options from options file. (" + folder.path.string() + "/prod_test.xml)\n";
    EXPECT_EQ(std::count(said.begin(), said.end(), noFile), c.file == EFile::kFolder ? 1 : 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), loaded), c.file == EFile::kDamaged ? 1 : 0);
    if (c.file == EFile::kReadError) { EXPECT_EQ(said, std::vector<std::string>{warnings[0]}); }
    EXPECT_EQ(ReadProdTestSettings(options).numChannels, c.channels);
    if (c.file == EFile::kDamaged) { EXPECT_EQ(ReadProdTestSettings(options).channelTime, 4000u); }

    if (c.bad == EBad::kEarlierCopy) { EXPECT_EQ(ReadText(bad), "an earlier copy"); }
    if (c.bad == EBad::kDangling) { EXPECT_TRUE(fs::is_symlink(bad)); }
    if (*c.keptAs && c.file == EFile::kDamaged) { EXPECT_EQ(ReadText(keptAs), damaged); }
    if (*c.keptAs && c.file == EFile::kFolder) { EXPECT_TRUE(fs::is_directory(keptAs)); }
    if (c.bad != EBad::kAllTaken) {
      EXPECT_FALSE(fs::exists(file.string() + (c.keptAs == std::string(".bad") ? ".bad.2" : ".bad.3")));
    }
    if (c.written) {
      const std::string text = ReadText(file);
      EXPECT_NE(text.find("<prodtest.adjDOBK.ch7.UM.rssib>"), std::string::npos);
      CProdTestOptions again;
      ASSERT_TRUE(LoadAndSaveProdTestOptions(folder.path, again, [](const std::string&) {},
                                             [](const std::string& w) { ADD_FAILURE() << w; }));
      EXPECT_EQ(ReadProdTestSettings(again).numChannels, c.channels);
    } else if (c.file == EFile::kDamaged) {
      EXPECT_EQ(ReadText(file), damaged);
    } else if (c.file == EFile::kFolder) {
      EXPECT_TRUE(fs::is_directory(file));
    } else {
      EXPECT_EQ(fs::read_symlink(file), failingFile);
      EXPECT_EQ(fs::exists(bad), c.bad == EBad::kEarlierCopy);  // nothing kept or moved
    }
  }
}

// A value a technician typed in another type than its option's: taken where its text reads whole
// as the option's type and range; otherwise the file is kept as it was and the technician told,
// before the file is written again with the option's default.
TEST(ProdTestOptions, AValueOfAnotherTypeIsTakenWhereItReadsWholeElseTheFileIsKeptAndTold) {
  const auto node = [](const char* name, const char* type, const char* value) {
    return std::string("<") + name + ">\n\t<type>" + type + "</type>\n\t<modified>0</modified>\n\t<value>" + value +
           "</value>\n</" + name + ">\n";
  };
  const auto file = [](const std::string& nodes) {
    return "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Options>\n" + nodes + "</Options>\n";
  };
  const struct {
    const char* what;
    std::string text;
    unsigned channelTime;  // prodtest.channeltime, an unsigned short
    int noise;             // prodtest.noisethreshold, an int
    int offset;            // prodtest.adjDOBK.ch0.MU.rssia, a signed char
    bool told;
  } cases[] = {
      {"numbers written as strings", file(node("prodtest.channeltime", "string", "4000") +
                                          node("prodtest.noisethreshold", "string", "-90") +
                                          node("prodtest.adjDOBK.ch0.MU.rssia", "string", " -3 ")),
       4000, -90, -3, false},
      {"numbers in other number types", file(node("prodtest.channeltime", "unsigned int", "65535") +
                                             node("prodtest.noisethreshold", "unsigned short", "5") +
                                             node("prodtest.adjDOBK.ch0.MU.rssia", "int", "-128")),
       65535, 5, -128, false},
      {"not a number", file(node("prodtest.channeltime", "string", "5 s")), 5000, -100, 0, true},
      {"out of range", file(node("prodtest.adjDOBK.ch0.MU.rssia", "int", "128") +
                            node("prodtest.channeltime", "unsigned int", "70000")),
       5000, -100, 0, true},
      {"a buffer's digits are no number", file(node("prodtest.channeltime", "buffer", "10")), 5000, -100, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path path = folder.path / "prod_test.xml";
    std::ofstream(path) << c.text;
    CProdTestOptions options;
    std::vector<std::string> said;
    std::vector<std::string> warnings;
    ASSERT_TRUE(LoadAndSaveProdTestOptions(
        folder.path, options, [&](const std::string& l) { said.push_back(l); },
        [&](const std::string& w) {
          said.push_back(w);
          warnings.push_back(w);
        }));
    const ProdTestSettings s = ReadProdTestSettings(options);
    EXPECT_EQ(s.channelTime, c.channelTime);
    EXPECT_EQ(s.noiseThreshold, c.noise);
    EXPECT_EQ(s.dobk[0].muA, c.offset);
    if (!c.told) {
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      EXPECT_FALSE(fs::exists(path.string() + ".bad"));
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      // Told before the file is written, naming each value refused and the copy kept.
      EXPECT_EQ(said[said.size() - 2], warnings[0]);
      EXPECT_NE(warnings[0].find("\noption prodtest.channeltime: the file gives the "), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find("; it keeps 5000\nIt was kept as " + path.string() + ".bad,"), std::string::npos)
          << warnings[0];
      EXPECT_EQ(ReadText(path.string() + ".bad"), c.text);
    }
    // What the session used is what the file now holds, in the options' own types: the next session
    // reads it without a word.
    CProdTestOptions again;
    ASSERT_TRUE(LoadAndSaveProdTestOptions(folder.path, again, [](const std::string&) {},
                                           [](const std::string& w) { ADD_FAILURE() << w; }));
    const ProdTestSettings next = ReadProdTestSettings(again);
    EXPECT_EQ(next.channelTime, c.channelTime);
    EXPECT_EQ(next.noiseThreshold, c.noise);
    EXPECT_EQ(next.dobk[0].muA, c.offset);
  }
}

TEST(ProdTestOptions, TheSettingsReportListsEightChannelsAndEightAdjustmentLines) {
  CProdTestOptions options;
  options.GetEntry(4)->SetValue(static_cast<unsigned short>(2));
  options.GetEntry(22)->SetValue(static_cast<signed char>(-3));
  const std::vector<std::string> lines = ProdTestSettingsReport(ReadProdTestSettings(options));
  ASSERT_EQ(lines.size(), 14u + 8u + 1u);
  EXPECT_EQ(lines[0], "Settings:\n Num Channels 2\n Channel List 6 64 100 132 149 165 40 48");
  EXPECT_EQ(lines[5], " NoiseFloorThreshold - -100 (dB)");
  EXPECT_EQ(lines[14], " DOBK adjustments - Chnl(  6) MUa:-3  MUb: 0  UMa: 0  UMb: 0");
  EXPECT_EQ(lines[21], " DOBK adjustments - Chnl( 48) MUa: 0  MUb: 0  UMa: 0  UMb: 0");
  EXPECT_EQ(lines.back(), "\n");
}

}  // namespace
