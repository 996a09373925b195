// Every prefix of the template and settings seeds (tests/fuzz/corpus/template and settings), each
// copied alone to the heap: nothing is read past the bytes, a cut template reply is never taken,
// and a cut settings blob decodes no more records than the whole one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/BuiltInTemplate.h"
#include "model/DeviceSettings.h"
#include "model/SettingTemplate.h"

namespace {

constexpr size_t kEveryLengthUpTo = 256;  // shorter seeds are cut at every length

std::vector<std::vector<uint8_t>> Seeds(const char* name) {
  std::vector<std::vector<uint8_t>> seeds;
  const auto dir = std::filesystem::path(WMXQV_SOURCE_DIR) / "tests/fuzz/corpus" / name;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

TEST(SettingsSeedsTest, TemplatePrefixes) {
  const auto seeds = Seeds("template");
  ASSERT_GE(seeds.size(), 3u);
  for (const auto& seed : seeds) {
    CSettingTemplate whole;
    const bool wholeTaken = whole.ParseReply(seed);
    // No seed carries bytes behind its last record, so a cut of a good reply loses part of a
    // record and is refused. Long seeds are cut in strides, and at every length near their end.
    for (size_t length = 0; length < seed.size();
         length += (seed.size() > kEveryLengthUpTo && length + kEveryLengthUpTo < seed.size()) ? 37 : 1) {
      const std::vector<uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length));
      CSettingTemplate tmpl;
      const bool taken = tmpl.ParseReply(cut);
      if (wholeTaken) {
        EXPECT_FALSE(taken) << "cut at " << length;
      }
    }
  }
}

TEST(SettingsSeedsTest, SettingsPrefixes) {
  CSettingTemplate tmpl;
  ASSERT_TRUE(ParseTemplateText(BuiltInTemplateText().c_str(), tmpl, nullptr));
  const auto seeds = Seeds("settings");
  ASSERT_GE(seeds.size(), 3u);
  for (const auto& seed : seeds) {
    CDeviceSettings whole;
    const uint32_t records = whole.Decode(seed, 4, tmpl);
    for (size_t length = 0; length < seed.size(); ++length) {
      const std::vector<uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length));
      CDeviceSettings set;
      EXPECT_LE(set.Decode(cut, 4, tmpl), records);
    }
  }
}

}  // namespace
