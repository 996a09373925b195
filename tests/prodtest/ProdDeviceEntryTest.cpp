// The device record entry's checks: the MAC forms and the maker's prefix, the run number a new
// device record takes, and the texts a record field may not hold.
#include "prodtest/ProdDeviceEntry.h"

#include <gtest/gtest.h>

namespace {

const std::array<uint8_t, 3> kPrefix{0x02, 0x5a, 0x00};
// Starts with kPrefix, so it passes the prefix check; the valid texts below all spell this
// address.
const std::array<uint8_t, 6> kMac{0x02, 0x5a, 0x00, 0xa1, 0xb2, 0xc3};

// Accepted are 12 hex digits, or 17 characters with a separator between the pairs. The separator
// may be a colon, a dot or a comma, even mixed in one text, and the case of the digits does not
// matter.
TEST(ProdDeviceEntry, BothMacFormsGiveTheSameMacAndOtherLengthsAreRefused) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"02:5A:00:A1:B2:C3", true},
      {"02.5a.00.a1.b2.c3", true},
      {"02,5a,00,A1,b2,C3", true},
      {"02:5a.00,a1:b2.c3", true},
      {"025A00A1B2C3", true},
      {"025a00a1b2c3", true},
      {"025A00A1B2C3F", false},       // 13
      {"02:5A:00:A1:B2C3", false},    // 16
      {"02:5A:00:A1:B2:C", false},    // 16
      {"025A00A1B2C", false},         // 11
      {"02:5A:00:A1:B2:C3:", false},  // 18
      {"", false},
      {"02-5A-00-A1-B2-C3", false},   // not a separator of ours
      {"02:5A:00:A1:B2:G3", false},   // not hex
      {"025A00A1B2CZ", false},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 6> mac{};
    EXPECT_EQ(ParseDeviceMac(c.text, kPrefix, mac), c.valid) << c.text;
    // The bytes are compared for valid texts alone, since a refused text may leave some of them
    // filled in.
    if (c.valid) {
      EXPECT_EQ(mac, kMac) << c.text;
    }
  }
}

// The form is right here, so only the first three bytes decide. The address is filled in before
// the prefix is compared, so callers must go by the return value.
TEST(ProdDeviceEntry, AMacWithoutTheMakersPrefixIsRefused) {
  std::array<uint8_t, 6> mac{};
  EXPECT_FALSE(ParseDeviceMac("00:A0:B1:C2:D3:E4", kPrefix, mac));
  EXPECT_EQ(mac[0], 0x00);  // what was read is still there
  EXPECT_EQ(mac[5], 0xe4);
  EXPECT_FALSE(ParseDeviceMac("02:5A:01:A1:B2:C3", kPrefix, mac));  // the third byte differs
  // Another prefix setting takes other units.
  std::array<uint8_t, 3> other{};
  ASSERT_TRUE(ParseMacPrefix("00.a0.B1", other));
  EXPECT_TRUE(ParseDeviceMac("00A0B1C2D3E4", other, mac));
  EXPECT_FALSE(ParseDeviceMac("02:5A:00:A1:B2:C3", other, mac));
}

// Unlike the MAC, a refused prefix leaves the output untouched: the 9, 9, 9 put in beforehand must
// still be there.
TEST(ProdDeviceEntry, ThePrefixSettingIsThreeHexPairs) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"02:5A:00", true}, {"025a00", true}, {"02:5A", false}, {"02:5A:00:01", false}, {"xx:5A:00", false},
               {"", false}};
  for (const auto& c : cases) {
    std::array<uint8_t, 3> prefix{9, 9, 9};
    EXPECT_EQ(ParseMacPrefix(c.text, prefix), c.valid) << c.text;
    EXPECT_EQ(prefix, c.valid ? kPrefix : (std::array<uint8_t, 3>{9, 9, 9})) << c.text;
  }
  std::array<uint8_t, 3> prefix{};
  ASSERT_TRUE(ParseMacPrefix(kDefaultMacPrefix, prefix));
  EXPECT_EQ(prefix, kPrefix);
}

// A new unit gets 0 whatever ran before, as with 105. A reworked one goes to the next multiple of
// 100 strictly above the last run: 99 gives 100, but 100 gives 200.
TEST(ProdDeviceEntry, ANewUnitIsRun0AndAReworkedOneTakesTheNextHundred) {
  const struct {
    bool reworked;
    int lastRun;
    int run;
  } cases[] = {{false, 0, 0},   {false, 105, 0},  {true, 0, 100},   {true, 3, 100},    {true, 99, 100},
               {true, 100, 200}, {true, 105, 200}, {true, 999, 1000}, {true, 1000, 1100}, {true, 1234, 1300}};
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceRecordRun(c.reworked, c.lastRun), c.run) << c.reworked << " after " << c.lastRun;
  }
}

// Comma, carriage return and line feed are refused, and quotes around the parts do not help a
// comma. An empty text passes, so a required field needs its own check.
TEST(ProdDeviceEntry, FieldsMayNotHoldWhatWouldShiftTheRecordsColumns) {
  for (const char* good : {"", "CPU-0042", "rev C; cable A", "new 'cable'", "a|b", "say \"hi\"", "\"", "6\" lead"}) {
    EXPECT_TRUE(IsRecordFieldText(good)) << good;
  }
  for (const char* bad : {"a,b", ",", "line\nbreak", "cr\r", "\n", "\"a\",\"b\""}) EXPECT_FALSE(IsRecordFieldText(bad)) << bad;
}

}  // namespace
