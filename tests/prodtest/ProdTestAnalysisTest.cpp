// The production test analysis: readings to verdicts, reasons and the primary failure.
#include "prodtest/ProdTestAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Feeds made-up radio readings to the production analysis and checks the flags, result bytes, log
// pieces and texts that come back. The bench owns settings, calibration, records and results;
// Input hands out pointers to the first three, and Analyse writes into the fourth, which stays
// between calls so that a second run meets the first one's bytes. A fresh bench raises no flags,
// so whatever a case raises comes from the readings it changes. The later tests also call the
// adjustment, failure text, summary, naming and calibration functions directly.
struct Bench {
  ProdTestSettings settings;
  ProdCalibrationBlock calibration;
  std::vector<ProdRssiRecord> records;
  ProdTestResults results{};

  explicit Bench(unsigned channels = 1) {
    settings.numChannels = channels;
    for (unsigned i = 0; i < channels; ++i) {
      // Records go in kind by kind within each channel; At relies on this order to find them.
      for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
        ProdRssiRecord r;
        r.channel = static_cast<uint16_t>(settings.channels[i]);
        r.a = r.b = r.c = 50;
        // Only the unit-to-master record has to meet the -100 noise limit: the others stay at -95
        // and the fresh bench still passes.
        r.noiseFloor = kind == kUutMas ? -101 : -95;
        if (kind == kUutMas) {
          r.adjRssi = -40;
          r.unadjRssi = -41;
        }
        records.push_back(r);
      }
    }
  }
  // Position is the index in the channel list, not the channel number, and nothing checks it
  // against the bench's size.
  ProdRssiRecord& At(size_t position, int kind) { return records[kRecordsPerChannel * position + kind]; }
  // The input points into this bench, so it must not outlive it, and readings changed later are
  // seen through it.
  ProdAnalysisInput Input() {
    ProdAnalysisInput in;
    in.settings = &settings;
    in.calibration = &calibration;
    in.records = &records;
    in.testRun = 3;
    in.time = "12/14/26 10:00:00";
    return in;
  }
  // Without a log from the caller the pieces go into a local one and are dropped.
  uint32_t Analyse(ProdLog* log = nullptr) {
    ProdLog own;
    return AnalyseResults(Input(), results, log ? *log : own);
  }
};

// Every case starts from a fresh bench with all chains at 50. The cases pin the limits: adjusted
// RSSI 2 apart, chains 14 apart, noise floor -100, levels from 6 below to 4 above the reference.
// The chain limit case moves the reference along with the unit, since 64 against 50 would also
// raise the high transmit flag.
TEST(ProdTestAnalysis, ReadingsGiveTheirVerdictsWithEveryThresholdMetAtTheLimit) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> change;
    uint32_t flags;
  };
  const Case cases[] = {
      {"all equal", [](Bench&) {}, 0},
      {"adjusted rssi 2 apart", [](Bench& b) { b.At(0, kUutMas).unadjRssi = -42; }, 0},
      {"adjusted rssi 3 apart", [](Bench& b) { b.At(0, kUutMas).unadjRssi = -43; }, kReasonAdjRssi},
      {"chain difference at the limit", [](Bench& b) { b.At(0, kMasUut).a = b.At(0, kMasRef).a = 64; }, 0},
      {"chain difference over", [](Bench& b) { b.At(0, kMasUut).a = 65; }, kReasonChainDiff | kReasonHighTx},
      {"unit's chains unbalanced", [](Bench& b) { b.At(0, kUutMas).c = 35; }, kReasonChainDiff | kReasonLowRssi},
      {"chains are unsigned", [](Bench& b) {
         // Unit and reference get the same readings, so the level difference is 0 and only the
         // spread of 200 - 10 = 190 between the chains is flagged.
         b.At(0, kUutMas).a = 200;
         b.At(0, kUutMas).b = b.At(0, kUutMas).c = 10;
         b.At(0, kRefMas).a = 200;
         b.At(0, kRefMas).b = b.At(0, kRefMas).c = 10;
       }, kReasonChainDiff},
      {"noise floor at the limit", [](Bench& b) { b.At(0, kUutMas).noiseFloor = -100; }, 0},
      {"noise floor over", [](Bench& b) { b.At(0, kUutMas).noiseFloor = -99; }, kReasonNoise},
      {"receive level at the limit", [](Bench& b) { b.At(0, kUutMas).a = 44; }, 0},
      {"receive level low", [](Bench& b) { b.At(0, kUutMas).a = 43; }, kReasonLowRssi},
      {"transmit level at the low limit", [](Bench& b) { b.At(0, kMasUut).b = 44; }, 0},
      {"transmit level low", [](Bench& b) { b.At(0, kMasUut).b = 43; }, kReasonLowTx},
      {"transmit level at the high limit", [](Bench& b) { b.At(0, kMasUut).c = 54; }, 0},
      {"transmit level high", [](Bench& b) { b.At(0, kMasUut).c = 55; }, kReasonHighTx},
      {"calibrated master offset", [](Bench& b) {
         // The stored offset is taken off the difference to the reference: 59 - 50 - 5 = 4, just
         // at the high limit. With 60 it is 5 and fails.
         b.calibration.channels[0].master[0] = 5;
         b.At(0, kMasUut).a = 59;
       }, 0},
      {"calibrated master offset over", [](Bench& b) {
         b.calibration.channels[0].master[0] = 5;
         b.At(0, kMasUut).a = 60;
       }, kReasonHighTx},
      {"calibrated reference offset", [](Bench& b) {
         // A negative offset works the other way: 41 - 50 + 3 = -6, just at the low limit, where
         // the bare -9 would fail.
         b.calibration.channels[0].reference[2] = -3;
         b.At(0, kUutMas).c = 41;
       }, 0},
  };
  for (const Case& c : cases) {
    Bench bench;
    c.change(bench);
    EXPECT_EQ(bench.Analyse(), c.flags) << c.name;
  }
}

// The first index is the channel position, the second the test number less one. Test 1 is judged
// at the first position only, so the second position keeps the not-run value there.
TEST(ProdTestAnalysis, ResultBytesAreWrittenPerPositionAndAFailedTestOneLeavesNoEarlierPass) {
  Bench bench(2);
  bench.At(1, kUutMas).noiseFloor = -90;
  ProdLog log;
  EXPECT_EQ(bench.Analyse(&log), kReasonNoise);
  EXPECT_EQ(bench.results[0], (std::array<uint8_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(bench.results[1], (std::array<uint8_t, 5>{kResultNotRun, 1, 0, 1, 1}));
  // Positions beyond the configured channels are marked as not run.
  EXPECT_EQ(bench.results[2][1], kResultNotRun);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].text, "\nAnalyse Results (12/14/26 10:00:00)  Test Run #3\n----------------\n");
  EXPECT_EQ(log[0].size, 14);
  EXPECT_EQ(log[1].text, "Test 1: Pass - Adjusted RSSI -40 == -41 ");
  EXPECT_EQ(log[1].colour, EProdLogColour::kGreen);

  // The same dialog analyses a second run whose test 1 fails.
  bench.At(0, kUutMas).adjRssi = 0;
  // The results are deliberately not cleared along with the log, so passes from the first run are
  // still there to be overwritten.
  log.clear();
  // The second channel's noise floor is still -90, yet only the adjusted RSSI flag comes back: a
  // failed test 1 ends the analysis, and the log holds just the heading and its line.
  EXPECT_EQ(bench.Analyse(&log), kReasonAdjRssi);
  EXPECT_EQ(bench.results[0], (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(bench.results[1], (std::array<uint8_t, 5>{kResultNotRun, 0, 0, 0, 0}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].text, "Test 1: Fail - Adjusted RSSI 0 != -41 ");
  EXPECT_EQ(log[1].colour, EProdLogColour::kRed);
}

// One reading set breaks both limits of test 5 at once: 40 - 50 = -10 is below -6 and 60 - 50 = 10
// is above 4. Neither failure may hide the other.
TEST(ProdTestAnalysis, TestFiveLogsEachFailingHalf) {
  Bench bench;
  bench.At(0, kMasUut).a = 40;  // tx(a) -10
  bench.At(0, kMasUut).b = 60;  // tx(b) 10 (and the chains 20 apart)
  ProdLog log;
  EXPECT_EQ(bench.Analyse(&log), kReasonChainDiff | kReasonLowTx | kReasonHighTx);
  std::vector<std::string> texts;
  for (const ProdLogPiece& p : log) texts.push_back(p.text);
  // Test 5 logs last, and each failing half adds two pieces, hence the last four.
  const std::vector<std::string> tail(texts.end() - 4, texts.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Test 5a: Fail - RSSI master <- UUT : a-40 b-60 c-50  thresh(6)",
                      "                     master <- Ref : a-50 b-50 c-50",
                      "Test 5b: Fail - Over Power master <- UUT : a-40 b-60 c-50  thresh(4)",
                      "                           master <- Ref : a-50 b-50 c-50",
                  }));
}

// The adjustment changes the records in place and logs them before and after. Chain C has no
// offset of its own and ends up equal to chain B.
TEST(ProdTestAnalysis, DobkAdjustmentsWrapInTheByteCopyChainBAndShiftTheNoiseFloor) {
  Bench bench;
  // The setting is an unsigned 16-bit value read as signed: 65533 - 65536 = -3, so -98 becomes
  // -101.
  bench.settings.dobkNoiseFloor = 65533;  // lowers by 3
  bench.settings.dobk[0] = ProdDobkOffsets{/*umA*/ -60, /*umB*/ 2, /*muA*/ 10, /*muB*/ -4};
  // 250 + 10 = 260 does not fit in a byte and wraps to 4.
  bench.At(0, kMasUut).a = 250;
  // 20 - 60 = -40 wraps the other way, to 216.
  bench.At(0, kUutMas).a = 20;
  bench.At(0, kUutMas).noiseFloor = -98;
  ProdLog log;
  ApplyDobkAdjustments(bench.settings, bench.records, log);
  const ProdRssiRecord& mu = bench.At(0, kMasUut);
  const ProdRssiRecord& um = bench.At(0, kUutMas);
  EXPECT_EQ(mu.a, 4);
  EXPECT_EQ(mu.b, 46);
  EXPECT_EQ(mu.c, 46);
  EXPECT_EQ(um.a, 216);
  EXPECT_EQ(um.b, 52);
  EXPECT_EQ(um.c, 52);
  EXPECT_EQ(um.noiseFloor, -101);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "  Pre  adjust results Ch(  6): MUa:250  MUb: 50  MUc: 50 UMa: 20  UMb: 50  UMc: 50");
  EXPECT_EQ(log[1].text, "  Post adjust results        : MUa:  4  MUb: 46  MUc: 46 UMa:216  UMb: 52  UMc: 52");
  EXPECT_EQ(log[2].text, "Adjusted Noice Floor reading - -101");
}

// The throughput result is shared by the three blocks and carries no verdict until the last one
// sets it.
TEST(ProdTestAnalysis, ThePrimaryFailureIsTheFirstCategoryInItsOrder) {
  ProdThroughputResult throughput;
  throughput.channel = 64;
  {
    // High transmit power on the first channel outranks a noise floor on the second; ties between
    // chains go to the later chain.
    Bench bench(2);
    bench.At(0, kMasUut).a = 55;
    bench.At(0, kMasUut).b = 55;
    bench.At(1, kUutMas).noiseFloor = -80;
    const uint32_t flags = bench.Analyse();
    EXPECT_EQ(flags, kReasonHighTx | kReasonNoise);
    EXPECT_EQ(PrimaryFailureText(bench.Input(), flags, throughput), "High Tx Power (5 dB) on Port B, channel 6");
    // The text follows the flags passed in: with the noise flag alone, the transmit power that is
    // still too high is not mentioned.
    EXPECT_EQ(PrimaryFailureText(bench.Input(), kReasonNoise, throughput), "Noise Floor (-80 dB) too high on channel 64");
  }
  {
    Bench bench(2);
    // 10 below the reference breaks the receive limit of 6 but stays within the chain limit of 14,
    // so only one flag is raised.
    bench.At(1, kUutMas).b = 40;
    EXPECT_EQ(PrimaryFailureText(bench.Input(), bench.Analyse(), throughput),
              "Low RSSI recieved (10 dB) on Port B, channel 64");
  }
  {
    Bench bench;
    bench.At(0, kUutMas).adjRssi = 10;
    const uint32_t flags = bench.Analyse();
    // An adjusted RSSI failure has no text of its own, so the result is empty until throughput
    // fails as well.
    EXPECT_EQ(PrimaryFailureText(bench.Input(), flags, throughput), "");
    // The throughput failure is taken from this verdict; the flags passed below do not contain it.
    throughput.verdict = kReasonThroughput;
    throughput.txRate = 80000;
    throughput.rxRate = 60000;
    EXPECT_EQ(PrimaryFailureText(bench.Input(), flags, throughput), "Rx Throughput (60000 kbits/s) Low on channel 64");
    // With equal rates the text names Tx.
    throughput.rxRate = 80000;
    EXPECT_EQ(PrimaryFailureText(bench.Input(), flags, throughput), "Tx Throughput (80000 kbits/s) Low on channel 64");
  }
}

// Limits show green when met: tx equal to the over-power limit, a rate equal to the threshold (which
// still fails the verdict, which asks for more).
TEST(ProdTestAnalysis, TheSummaryColoursEachValueByItsLimit) {
  Bench bench(2);
  bench.At(0, kMasUut).a = 54;  // tx(a) 4: at the limit
  bench.At(1, kMasUut).a = 55;  // tx(a) 5: over
  // The rates lie on both sides of the 70000 threshold, so one shows green and the other red
  // although the verdict is a failure.
  ProdThroughputResult throughput{70000, 69999, 64, kReasonThroughput};
  const ProdLog log = TestingSummary(bench.Input(), "00:30:1A:01:02:03", throughput, "", "");
  // A line is made of several pieces with their own colours, so whole lines can only be searched
  // in the joined text.
  std::string text;
  for (const ProdLogPiece& p : log) text += p.text;
  EXPECT_EQ(text.rfind("\nTesting Summary  (MAC - 00:30:1A:01:02:03 : Test Run - 3)\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("   Thres Lo            -6     -6     -6     -6     -6     -6\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   Thres Hi   -100      4      4      4\n"), std::string::npos) << text;
  // Finds the nth piece whose whole text, padding included, equals the wanted one. The count goes
  // down only on a match, because the comparison comes first in the condition.
  const auto colourOf = [&](const std::string& wanted, size_t nth) {
    for (const ProdLogPiece& p : log) {
      if (p.text == wanted && nth-- == 0) return p.colour;
    }
    ADD_FAILURE() << wanted;
    return EProdLogColour::kBlack;
  };
  EXPECT_EQ(colourOf("      4", 0), EProdLogColour::kGreen);
  EXPECT_EQ(colourOf("      5", 0), EProdLogColour::kRed);
  EXPECT_EQ(colourOf("      -101", 0), EProdLogColour::kGreen);
  EXPECT_EQ(colourOf("     70000\n", 0), EProdLogColour::kGreen);
  EXPECT_EQ(colourOf("     69999\n", 0), EProdLogColour::kRed);
  // Line ends are part of the texts here, not of the pieces' flag.
  for (const ProdLogPiece& p : log) EXPECT_FALSE(p.lineBreak);
}

TEST(ProdTestAnalysis, ReasonAndRecordNames) {
  EXPECT_EQ(GetReasonName(0), "None");
  // Two bits are set, and their names are joined with a comma.
  EXPECT_EQ(GetReasonName(0x101), "Unable to Reconnect Repeaters, Throughput too Low");
  // A set bit without a name still gives a text.
  EXPECT_EQ(GetReasonName(0x200), "Unspecified");
  EXPECT_STREQ(GetRecordName(kRefMas), "ref_mas");
  // Kinds run from 0 to 3, so 4 is the first invalid one.
  EXPECT_STREQ(GetRecordName(4), "error");
  // A difference equal to the threshold, 5 - 3 = 2, is still within it. The next call has the
  // smaller value first, so the distance counts, not the sign.
  EXPECT_TRUE(WithinThreshold(5, 3, 2));
  EXPECT_FALSE(WithinThreshold(3, 6, 2));
}

TEST(ProdTestAnalysis, TheCalibrationBlockRoundTripsAndIsCheckedAgainstTheBench) {
  ProdCalibrationBlock block;
  block.masterMac = {0, 0x30, 0x1a, 1, 2, 3};
  block.referenceMac = {0, 0x30, 0x1a, 1, 2, 4};
  block.time = 1765700000;
  block.numChannels = 2;
  block.channels[0] = {6, {1, -2, 3}, {-4, 5, -6}};
  block.channels[1] = {64, {0, 0, 0}, {0, 0, 0}};
  const auto bytes = block.Encode();
  EXPECT_EQ(bytes[32], 2);
  EXPECT_EQ(bytes[36], 6);
  // The first channel's master offsets start at byte 40, so this is the -2, stored as 256 - 2 =
  // 254.
  EXPECT_EQ(bytes[41], 0xFE);
  ProdCalibrationBlock read;
  ASSERT_TRUE(ProdCalibrationBlock::Decode(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read.Encode(), bytes);
  EXPECT_EQ(read.channels[0].reference[2], -6);
  // A buffer of 135 bytes is refused, while the full encoded length is accepted.
  EXPECT_FALSE(ProdCalibrationBlock::Decode(bytes.data(), 135, read));

  ProdTestSettings settings;
  settings.numChannels = 2;
  EXPECT_TRUE(IsCalibrationValid(block, settings, block.masterMac, block.referenceMac));
  // Each check from here on breaks one condition: the master's address, a channel in the list,
  // then the number of channels. The channel is put back to 64 before the count changes, so that
  // the count alone causes the last refusal.
  EXPECT_FALSE(IsCalibrationValid(block, settings, block.referenceMac, block.referenceMac));
  settings.channels[1] = 100;
  EXPECT_FALSE(IsCalibrationValid(block, settings, block.masterMac, block.referenceMac));
  settings.channels[1] = 64;
  settings.numChannels = 3;
  EXPECT_FALSE(IsCalibrationValid(block, settings, block.masterMac, block.referenceMac));
}

}  // namespace
