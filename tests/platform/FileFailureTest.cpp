// A file's failing writes: what is told, once each way, and the count of what was lost between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileFailure.h"

namespace {

using platform::CFileFailure;

// A run of write outcomes ('w' written, 'f' failed losing two units, 'r' another file) and what
// each asks to be told: '.' nothing, 'F' failing, a digit the count that came with "works again".
TEST(FileFailure, ToldOnceEachWayWithTheCountOfWhatWasLost) {
  const struct Case {
    const char* outcomes;
    const char* told;
  } cases[] = {
      {"www", "..."},
      {"fffw", "F..6"},      // a disk that stays full: told once, the count with the recovery
      {"fwfw", "F2F2"},      // each failure is news again once writing worked between
      {"ffrw", "F..."},     // another file starts clean: the old file's losses are not its news
      {"ffrfw", "F..F2"},
      {"wwffw", "..F.4"},
  };
  for (const Case& c : cases) {
    CFileFailure failure;
    std::string told;
    for (const char* at = c.outcomes; *at != '\0'; ++at) {
      if (*at == 'r') {
        failure.Reset();
        told += '.';
        continue;
      }
      const CFileFailure::SNotice notice = *at == 'w' ? failure.Written() : failure.Failed(2);
      EXPECT_EQ(failure.IsFailing(), *at == 'f') << c.outcomes;
      switch (notice.m_Kind) {
        case CFileFailure::SNotice::kNone: told += '.'; break;
        case CFileFailure::SNotice::kStartsFailing: told += 'F'; break;
        case CFileFailure::SNotice::kWorksAgain: told += std::to_string(notice.m_Lost); break;
      }
    }
    EXPECT_EQ(told, c.told) << c.outcomes;
  }
}

// While failing, the count so far is there for the line a file puts before the next it takes.
TEST(FileFailure, TheCountSoFarWhileFailing) {
  CFileFailure failure;
  EXPECT_EQ(failure.Lost(), 0u);
  failure.Failed(3);
  failure.Failed();
  EXPECT_TRUE(failure.IsFailing());
  EXPECT_EQ(failure.Lost(), 4u);
  EXPECT_EQ(failure.Written().m_Lost, 4u);
  EXPECT_EQ(failure.Lost(), 0u);
}

}  // namespace
