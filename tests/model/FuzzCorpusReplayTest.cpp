// Replays the seed corpus of the info-message fuzz target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz/FuzzInfoBody.h"
#include "protocol/InfoMessage.h"

TEST(FuzzCorpusReplayTest, InfoSeedsRunCleanAndCoverEveryLevel) {
  const std::filesystem::path dir = std::filesystem::path(WMXQV_SOURCE_DIR) / "tests/fuzz/corpus/info";
  // Stops here when the folder is missing, since directory_iterator would throw on it.
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  std::set<int> levels;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz_info::RunOnce(bytes.data(), bytes.size());
    // Several seeds may share a level, as the set merges duplicates.
    levels.insert(DecodeInfoMessage(bytes).message.level);
  }
  // Equality checks both ways: a level without a seed fails, and so does a seed whose decoded
  // level lies outside 1 to 8.
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}
