// The remote-scan lists: how many addresses they cover, the checks of a new entry, the names an
// import file gives and the removal of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/RemoteScanLists.h"

namespace {

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

std::vector<CScanHost> Resolved(size_t n) {
  std::vector<CScanHost> hosts;
  for (size_t i = 0; i < n; ++i) hosts.push_back({"h" + std::to_string(i), Ip(10, 9, 0, 1) + static_cast<uint32_t>(i)});
  return hosts;
}

// `n` single addresses.
std::vector<uint32_t> Singles(size_t n) {
  std::vector<uint32_t> ranges;
  for (size_t i = 0; i < n; ++i) {
    ranges.push_back(Ip(10, 8, 0, 0) + static_cast<uint32_t>(i));
    ranges.push_back(0);
  }
  return ranges;
}

TEST(RemoteScanLists, CountsAndTexts) {
  EXPECT_EQ(CountScanAddresses({Ip(10, 0, 0, 10), Ip(10, 0, 0, 20), Ip(10, 0, 0, 5), 0}), 12u);
  EXPECT_EQ(CountScanAddresses({}), 0u);
  EXPECT_EQ(CountScanAddresses({Ip(0, 0, 0, 0), Ip(255, 255, 255, 255)}), 1ull << 32);
  EXPECT_EQ(CountResolvedNames({{"a", 0}, {"b", 1}, {"c", 7}}), 2u);
  EXPECT_EQ(FormatScanEntry(Ip(10, 0, 0, 10), Ip(10, 0, 0, 20)), "10.0.0.10  -  10.0.0.20");
  EXPECT_EQ(FormatScanEntry(Ip(192, 168, 1, 255), 0), "192.168.1.255");
}

TEST(RemoteScanLists, AdditionChecks) {
  const CAddressField blank{};
  const CAddressField partial{3, Ip(10, 0, 0, 0)};
  struct Case {
    const char* what;
    CAddressField first;
    CAddressField last;
    size_t listed;      // single addresses already listed
    size_t resolved;    // resolved names
    size_t unresolved;  // names that did not resolve (yet)
    EScanAddCheck expected;
    uint32_t start;
    uint32_t end;
  };
  const Case cases[] = {
      {"range turned round", {4, Ip(10, 0, 0, 20)}, {4, Ip(10, 0, 0, 10)}, 0, 0, 0, EScanAddCheck::kAccepted,
       Ip(10, 0, 0, 10), Ip(10, 0, 0, 20)},
      {"single address", {4, Ip(10, 0, 0, 7)}, blank, 0, 0, 0, EScanAddCheck::kAccepted, Ip(10, 0, 0, 7), 0},
      {"start incomplete", partial, blank, 0, 0, 0, EScanAddCheck::kInvalid, 0, 0},
      {"end incomplete", {4, Ip(10, 0, 0, 7)}, partial, 0, 0, 0, EScanAddCheck::kInvalid, 0, 0},
      // Counting the new entry, no range long enough for the large-range question fits the limit.
      {"3000 addresses", {4, Ip(10, 0, 0, 0)}, {4, Ip(10, 0, 0, 0) + 2999}, 0, 0, 0, EScanAddCheck::kTooMany, 0,
       0},
      {"2049 is large but over the limit", {4, Ip(10, 0, 0, 0)}, {4, Ip(10, 0, 0, 0) + 2048}, 0, 0, 0,
       EScanAddCheck::kTooMany, 0, 0},
      {"the new entry reaches 512", {4, Ip(10, 1, 0, 1)}, blank, 500, 11, 0, EScanAddCheck::kAccepted,
       Ip(10, 1, 0, 1), 0},
      {"the new entry passes 512", {4, Ip(10, 1, 0, 1)}, blank, 500, 12, 0, EScanAddCheck::kTooMany, 0, 0},
      {"a range passing 512", {4, Ip(10, 1, 0, 1)}, {4, Ip(10, 1, 0, 3)}, 510, 0, 0, EScanAddCheck::kTooMany, 0, 0},
      // A name that does not resolve now may resolve at the next look-up: it holds its place.
      {"unresolved names count", {4, Ip(10, 1, 0, 1)}, blank, 500, 6, 6, EScanAddCheck::kTooMany, 0, 0},
      {"up to 512 with unresolved names", {4, Ip(10, 1, 0, 1)}, blank, 500, 6, 5, EScanAddCheck::kAccepted,
       Ip(10, 1, 0, 1), 0},
  };
  for (const Case& c : cases) {
    uint32_t start = 0;
    uint32_t end = 0;
    std::vector<CScanHost> hosts = Resolved(c.resolved);
    for (size_t i = 0; i < c.unresolved; ++i) hosts.push_back({"u" + std::to_string(i), 0});
    const EScanAddCheck check = CheckScanAddition(c.first, c.last, Singles(c.listed), hosts, start, end);
    EXPECT_EQ(check, c.expected) << c.what;
    if (check != EScanAddCheck::kAccepted) continue;
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
}

// Names take the room the addresses leave, each one whether it resolved or not.
TEST(RemoteScanLists, RoomForNames) {
  struct Case {
    size_t listed;
    size_t resolved;
    size_t unresolved;
    size_t room;
  } cases[] = {{0, 0, 0, 512}, {500, 0, 0, 12}, {500, 5, 7, 0}, {500, 2, 3, 7}, {512, 0, 0, 0}, {600, 0, 0, 0}};
  for (const Case& c : cases) {
    std::vector<CScanHost> hosts = Resolved(c.resolved);
    for (size_t i = 0; i < c.unresolved; ++i) hosts.push_back({"u" + std::to_string(i), 0});
    EXPECT_EQ(ScanNamesRoom(Singles(c.listed), hosts), c.room) << c.listed << " " << c.resolved << " " << c.unresolved;
    EXPECT_EQ(CountScanTargets(Singles(c.listed), hosts), c.listed + c.resolved + c.unresolved);
  }
}

TEST(RemoteScanLists, ImportFileNames) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"first word, blank line, repeat", "alpha beta\n\nalpha\n", {"alpha"}},
      {"tabs, CR LF, no final line feed", "\tone\r\ntwo  # note\r\n  three", {"one", "two", "three"}},
      {"letter case differs", "Host\nhost\n", {"Host", "host"}},
      {"a line longer than 255 ends the import", std::string(300, 'x') + "\nlater\n", {std::string(255, 'x')}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseScanNameImport(c.text), c.names) << c.what;
}

TEST(RemoteScanLists, RemovalByNameAndPeriods) {
  std::vector<CScanHost> hosts = {{"a", 1}, {"b", 0}, {"c", 3}};
  RemoveScanHosts(hosts, {"c", "a"});
  EXPECT_EQ(hosts, (std::vector<CScanHost>{{"b", 0}}));
  for (unsigned ok : {0u, 5u, 60u, 3600u}) EXPECT_TRUE(IsValidScanPeriod(ok)) << ok;
  for (unsigned bad : {1u, 4u, 3601u}) EXPECT_FALSE(IsValidScanPeriod(bad)) << bad;
}

}  // namespace
