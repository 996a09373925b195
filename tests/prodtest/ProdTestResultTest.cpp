// The recommendations a failed result gives, case by case, and the rework flags as text.
#include "prodtest/ProdTestResult.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint8_t kBase = 60;  // every chain reads this unless a case moves it

// A failed result with nothing wrong in its readings: every reading equal, quiet noise floors and
// throughput well above the threshold.
CProdTestResult Result(const std::vector<uint16_t>& channels) {
  // The baseline sits just inside some limits, so a case has to move one value to cause one
  // failure: the noise floor of -101 is one below the threshold of -100, and chain differences
  // start at 0.
  CProdTestResult r;
  r.testResult = "Fail";
  r.numChannels = static_cast<uint16_t>(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) r.channels[i] = channels[i];
  r.noiseFloorThreshold = -100;
  r.refSignalThreshold = 6;
  r.overSignalThreshold = 4;
  r.replaceRadioThreshold = 15;
  r.throughputThreshold = 70000;
  r.adjRssiThreshold = 2;
  r.tputTxRate = 80000;
  r.tputRxRate = 80000;
  for (size_t i = 0; i < channels.size(); ++i) {
    for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
      ProdRssiRecord rec;
      rec.a = rec.b = rec.c = kBase;
      rec.noiseFloor = -101;
      // Equal values keep the calibration check quiet, since it compares their difference with
      // adjRssiThreshold.
      rec.adjRssi = rec.unadjRssi = -45;
      // The order, channel first and then kind, is what Rec relies on to find a reading.
      r.records.push_back(rec);
    }
  }
  return r;
}

// Returns a reference so the setters can write through it. An index other than 0 or 1 selects c.
uint8_t& Chain(ProdRssiRecord& rec, int k) { return k == 0 ? rec.a : k == 1 ? rec.b : rec.c; }
ProdRssiRecord& Rec(CProdTestResult& r, size_t i, int kind) { return r.records[kRecordsPerChannel * i + kind]; }
// Moves the transmit value x (master hears the unit against the reference) of chain k at position i.
void SetX(CProdTestResult& r, size_t i, int k, int x) { Chain(Rec(r, i, kMasUut), k) = static_cast<uint8_t>(kBase + x); }
// Moves the receive value y (the unit hears the master against the reference).
void SetY(CProdTestResult& r, size_t i, int k, int y) { Chain(Rec(r, i, kUutMas), k) = static_cast<uint8_t>(kBase + y); }

constexpr int A = 0, B = 1, C = 2;
// The texts are compared character by character, including the newline that lets several
// recommendations follow one another in one string.
constexpr const char* kRerun = " - Rerun the test again 1 more time.\n";
constexpr const char* kAdjust = " - Adjust cable looping or RF absorber.\n";
constexpr const char* kIperf = " - Check iperf client and server.\n";
constexpr const char* kCalibration = " - Check calibration data.\n";
// Also serves as the marker for a false return in the loop at the end of the test.
constexpr const char* kNone = " - No Specific Reccomendation\n";
std::string Radio(const char* verdict) { return std::string(" - Replace radio module. ( ") + verdict + " )\n"; }
std::string Cable(const char* letters) {
  return std::string(" - Check cable ") + letters + " connection(s) or replace the cable(s).\n";
}

TEST(ProdTestResult, RecommendationsForFailedResults) {
  // Channel 6 lies in the 2.4 GHz band and 149 in the 5 GHz band, so the first list covers one
  // band and the second covers both.
  const std::vector<uint16_t> one{6};
  const std::vector<uint16_t> two{6, 149};
  // Each change is applied to a fresh baseline, so a case names just what differs. Expected text
  // lists the recommendations in the order they are written, which matters where two are joined.
  const struct {
    const char* what;
    std::vector<uint16_t> channels;
    std::function<void(CProdTestResult&)> change;
    std::string text;
  } cases[] = {
      {"nothing found", one, [](CProdTestResult&) {}, kNone},
      {"5 GHz only, nothing found", {36, 40}, [](CProdTestResult&) {}, kNone},
      // One failure that only just missed is worth a second run.
      {"noise floor N+1", one, [](CProdTestResult& r) { Rec(r, 0, kUutMas).noiseFloor = -99; },
       std::string(kRerun) + kAdjust},
      {"noise floor N+2", one, [](CProdTestResult& r) { Rec(r, 0, kUutMas).noiseFloor = -98; }, kAdjust},
      {"noise floor at N passes", one, [](CProdTestResult& r) { Rec(r, 0, kUutMas).noiseFloor = -100; }, kNone},
      {"transmit one below the reference threshold", one, [](CProdTestResult& r) { SetX(r, 0, B, -7); }, kRerun},
      {"transmit at the reference threshold", one, [](CProdTestResult& r) { SetX(r, 0, B, -6); }, kNone},
      {"transmit one over the over-signal threshold", one, [](CProdTestResult& r) { SetX(r, 0, A, 5); },
       std::string(kRerun) + Radio("Failed due to High TX Power")},
      {"transmit at the over-signal threshold", one, [](CProdTestResult& r) { SetX(r, 0, A, 4); }, kNone},
      {"two marginal failures", two,
       [](CProdTestResult& r) {
         // Each value misses the threshold of 6 by one, as in the single-failure case, but two
         // failures together no longer earn a rerun.
         SetX(r, 0, B, -7);
         SetY(r, 1, C, -7);
       },
       kNone},
      // Throughput counts once per channel: two channels make two failures.
      {"low throughput over one channel", one, [](CProdTestResult& r) { r.tputTxRate = 60000; }, kIperf},
      {"low throughput over two channels", two, [](CProdTestResult& r) { r.tputRxRate = 60000; }, kIperf},
      // The rates weigh against the threshold unsigned: at it, or negative, is not below it.
      {"throughput at the threshold", one, [](CProdTestResult& r) { r.tputTxRate = 70000; }, kNone},
      {"throughput one below the threshold", one, [](CProdTestResult& r) { r.tputTxRate = 69999; }, kIperf},
      {"a negative rate", one, [](CProdTestResult& r) { r.tputRxRate = -1; }, kNone},
      {"no throughput measured", one, [](CProdTestResult& r) { r.tputRxRate = 0; }, kIperf},
      {"noise floor N+1 and throughput at the threshold", one,
       [](CProdTestResult& r) {
         // The noise floor is the one failure here. A rate of 70000 is not below the threshold,
         // and -1 taken as unsigned is a very large number, so the rerun line stays.
         Rec(r, 0, kUutMas).noiseFloor = -99;
         r.tputTxRate = 70000;
         r.tputRxRate = -1;
       },
       std::string(kRerun) + kAdjust},
      {"noise floor N+1 and throughput below the threshold", one,
       [](CProdTestResult& r) {
         Rec(r, 0, kUutMas).noiseFloor = -99;
         // One below the threshold makes a second failure next to the noise floor, so the rerun
         // line drops out and both specific texts remain.
         r.tputRxRate = 69999;
       },
       std::string(kAdjust) + kIperf},
      {"receive weak where the unit's noise rose", one,
       [](CProdTestResult& r) {
         // The unit's own floor stays at -101, which makes the rise 4 dB. A receive drop of 8 is
         // put down to that noise, while the drop of 10 in the next case is not, though both
         // exceed the threshold of 6.
         Rec(r, 0, kRefMas).noiseFloor = -105;  // the unit hears 4 dB more noise than the reference
         SetY(r, 0, A, -8);
       },
       kAdjust},
      {"receive weak beyond the noise rise", one,
       [](CProdTestResult& r) {
         Rec(r, 0, kRefMas).noiseFloor = -105;
         SetY(r, 0, A, -10);
       },
       kNone},
      {"cables A and C weak both ways on every channel", two,
       [](CProdTestResult& r) {
         // A drop of 10 exceeds the reference threshold of 6 but not the radio threshold of 15, so
         // the cables are named and the radio isn't. Chain b is missing from the letters because
         // it is weak on one of the two channels.
         for (size_t i = 0; i < 2; ++i) {
           for (int k : {A, C}) {
             SetX(r, i, k, -10);
             SetY(r, i, k, -10);
           }
         }
         SetX(r, 0, B, -10);  // chain b weak on one channel only
         SetY(r, 0, B, -10);
       },
       Cable("AC")},
      {"receive weak on band 0, transmit good", one, [](CProdTestResult& r) { SetY(r, 0, B, -20); },
       Radio("Failed RX but TX good on that band")},
      {"transmit weak on band 0, receive good", one, [](CProdTestResult& r) { SetX(r, 0, C, -20); },
       Radio("Failed TX but RX good on that band")},
      {"both weak on band 1 only", two,
       [](CProdTestResult& r) {
         // Position 1 is channel 149. Channel 6 stays good on the same chain, which rules out the
         // cable and leaves the radio.
         SetX(r, 1, A, -20);
         SetY(r, 1, A, -20);
       },
       Radio("Failed RX and TX on a single band")},
      {"both weak on both bands", two,
       [](CProdTestResult& r) {
         for (size_t i = 0; i < 2; ++i) {
           SetX(r, i, A, -20);
           SetY(r, i, A, -20);
         }
       },
       Cable("A")},
      {"5 GHz only, both weak is a single band", {36, 40},
       [](CProdTestResult& r) {
         // Both channels share one band, so the chain is weak on each channel, which names the
         // cable, and also on a single band, which names the radio. Both lines appear, cable
         // first.
         for (size_t i = 0; i < 2; ++i) {
           SetX(r, i, A, -20);
           SetY(r, i, A, -20);
         }
       },
       Cable("A") + Radio("Failed RX and TX on a single band")},
      {"5 GHz only, receive weak", {36, 40},
       [](CProdTestResult& r) {
         SetY(r, 0, B, -20);
         SetY(r, 1, B, -20);
       },
       Radio("Failed RX but TX good on that band")},
      {"high transmit power outranks the weak receive", one,
       [](CProdTestResult& r) {
         // The weak receive alone would give the "Failed RX but TX good" verdict, as in the band 0
         // case above. With a transmit value 10 over the reference, just the high power verdict is
         // written.
         SetX(r, 0, A, 10);
         SetY(r, 0, B, -20);
       },
       Radio("Failed due to High TX Power")},
      {"adjusted RSSI above the unadjusted by more than the threshold", one,
       [](CProdTestResult& r) { Rec(r, 0, kUutMas).adjRssi = -42; }, kCalibration},
      {"adjusted RSSI above the unadjusted by the threshold", one,
       [](CProdTestResult& r) { Rec(r, 0, kUutMas).adjRssi = -43; }, kNone},
      {"the calibration offsets are taken off", one,
       [](CProdTestResult& r) {
         // Both readings would fail as they stand. The master offset takes the transmit value from
         // 10 to 0 and the reference offset takes the receive value from -20 to 0, so nothing is
         // left to recommend.
         SetX(r, 0, A, 10);
         SetY(r, 0, C, -20);
         ProdCalibrationBlock block;
         block.channels[0].master = {10, 0, 0};
         block.channels[0].reference = {0, 0, -20};
         r.SetCalibration(block);
       },
       kNone},
  };
  for (const auto& c : cases) {
    CProdTestResult r = Result(c.channels);
    c.change(r);
    std::string text;
    // The return value says whether there is a specific recommendation, so it is expected to be
    // false exactly where the text is kNone.
    EXPECT_EQ(r.Recommendation(text), c.text != kNone) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(ProdTestResult, ReworkFlagsAsText) {
  // The bit 0x8000 gives no text by itself. In 0x9100 the names therefore come from the two
  // remaining bits, 0x1000 and 0x0100, and the separator stands between names but not at the ends.
  const struct {
    uint16_t flags;
    const char* text;
  } cases[] = {
      {0x9100, "RplcCableA | Reloop"},
      {0x0000, ""},
      {0x8000, ""},
      {0x8400, "RplcRadio"},
      {0xF700, "RplcCableA | RplcCableB | RplcCableC | Reloop | RFAbsorber | RplcRadio"},
      {0x6200, "RplcCableB | RplcCableC | RFAbsorber"},
  };
  // Hex output makes a failure message show the flags as the table writes them.
  for (const auto& c : cases) EXPECT_EQ(CProdTestResult::ReworkFlagsText(c.flags), c.text) << std::hex << c.flags;
}

}  // namespace
