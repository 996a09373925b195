// The production test analysis: pure arithmetic on the readings, with the log it writes.
#include "prodtest/ProdTestAnalysis.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Indexed by the chain number 0 to 2 that LargestChain returns, so the order has to match the a,
// b, c order in which Chains fills its array.
constexpr const char* kChainPortNames[3] = {"A", "B", "C"};

// Output beyond 511 characters is cut off, still terminated, so text of free length such as the
// rework notes is joined to the log with + instead. The arguments go straight to snprintf: a
// std::string has to be passed as c_str(), and each type has to fit its conversion.
std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Appends one piece and leaves bold, underline, setEffects and lineBreak at the defaults of
// ProdLogPiece; StyledPiece is the one that sets them.
void Line(ProdLog& log, std::string text, EProdLogColour colour = EProdLogColour::kBlack, int size = 0) {
  ProdLogPiece piece;
  piece.text = std::move(text);
  piece.colour = colour;
  piece.size = size;
  log.push_back(std::move(piece));
}

// The records lie in one flat vector, kRecordsPerChannel in a row for each channel position, with
// the kind as the offset inside the group. The position is an index into settings.channels, not a
// channel number. The index is used unchecked, so the vector must hold kRecordsPerChannel *
// numChannels records before any analysis function runs.
const ProdRssiRecord& Rec(const ProdAnalysisInput& in, size_t position, int kind) {
  return (*in.records)[kRecordsPerChannel * position + static_cast<size_t>(kind)];
}

std::array<int, 3> Chains(const ProdRssiRecord& r) { return {r.a, r.b, r.c}; }

// The value and chain of the largest of three, ties going to the later chain.
std::pair<int, int> LargestChain(const std::array<int, 3>& v) {
  // Strict comparisons decide the ties: {5, 3, 5} fails the first test, passes the second and
  // returns chain 2, while {4, 4, 1} fails the first two and returns chain 1.
  if (v[0] > v[1] && v[0] > v[2]) return {v[0], 0};
  if (v[0] > v[1]) return {v[2], 2};
  if (v[1] > v[2]) return {v[1], 1};
  return {v[2], 2};
}

// Writes the low byte first by shifting, so the block has the same layout whatever the byte order
// of the host.
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* at) {
  // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
  // more would be shifted into the sign bit.
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

// A kind outside the four gives "error" instead of a null pointer, so the result can be printed
// without a check.
const char* GetRecordName(int kind) {
  switch (kind) {
    case kMasRef: return "mas_ref";
    case kMasUut: return "mas_uut";
    case kRefMas: return "ref_mas";
    case kUutMas: return "uut_mas";
    default: return "error";
  }
}

// Bit n of the mask selects kNames[n], so the order of the names has to follow the bit order of
// the reasons. A mask of 0x5 has bits 0 and 2 set and gives "Unable to Reconnect Repeaters, Adj
// Rssi Check Failed". Bits from 10 up have no name and are skipped; a mask with nothing else set
// reads "None".
std::string GetReasonName(uint32_t reasons) {
  static constexpr const char* kNames[] = {"Unable to Reconnect Repeaters",
                                           "ResultsFailed",
                                           "Adj Rssi Check Failed",
                                           "High RSSI difference in RF chains",
                                           "Noise Floor too high",
                                           "Low RSSI received",
                                           "Low Tx Power",
                                           "High Tx Power",
                                           "Throughput too Low",
                                           "Unspecified"};
  std::string text;
  for (size_t bit = 0; bit < std::size(kNames); ++bit) {
    if ((reasons & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += kNames[bit];
  }
  return text.empty() ? "None" : text;
}

// Checking the difference both ways replaces an absolute value. The limit itself still passes:
// with t = 5, 40 and 45 are within it, 40 and 46 are not.
bool WithinThreshold(int a, int b, int t) { return a - b <= t && b - a <= t; }

// The sign is checked before the cast, because -1 as uint32_t would be 4294967295 and beat any
// threshold. A rate equal to the threshold does not pass.
bool IsThroughputPassed(int rate, uint32_t threshold) { return rate > 0 && threshold < static_cast<uint32_t>(rate); }

// Reads the fixed little-endian layout that Encode writes: three MACs from offset 0, the time at
// 24, the channel count at 32 and 12-byte channel entries from 36. Bytes 18 to 23 and the last two
// of each entry are ignored. A wrong size returns false and leaves the block as it was. The values
// are not judged here; IsCalibrationValid compares them with the settings.
bool ProdCalibrationBlock::Decode(const uint8_t* bytes, size_t size, ProdCalibrationBlock& block) {
  if (size != kSize) return false;
  block = ProdCalibrationBlock{};
  std::memcpy(block.masterMac.data(), bytes, 6);
  std::memcpy(block.referenceMac.data(), bytes + 6, 6);
  std::memcpy(block.uutMac.data(), bytes + 12, 6);
  // The low half comes first. Get32 returns an unsigned value, so a low half with its top bit set
  // does not spill ones into the high half.
  block.time = static_cast<int64_t>(Get32(bytes + 24) | (static_cast<uint64_t>(Get32(bytes + 28)) << 32));
  block.numChannels = static_cast<int32_t>(Get32(bytes + 32));
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    const uint8_t* at = bytes + 36 + 12 * i;
    ProdCalibrationChannel& ch = block.channels[i];
    ch.channel = Get32(at);
    for (int k = 0; k < 3; ++k) {
      // The offsets are signed bytes: 0xFD is read as -3.
      ch.master[k] = static_cast<int8_t>(at[4 + k]);
      ch.reference[k] = static_cast<int8_t>(at[7 + k]);
    }
  }
  return true;
}

// Mirror of Decode, so a change to an offset has to be made in both. The buffer starts zeroed,
// which gives the unused bytes a fixed value, and the entries beyond numChannels are written too.
std::array<uint8_t, ProdCalibrationBlock::kSize> ProdCalibrationBlock::Encode() const {
  std::array<uint8_t, kSize> bytes{};
  std::memcpy(bytes.data(), masterMac.data(), 6);
  std::memcpy(bytes.data() + 6, referenceMac.data(), 6);
  std::memcpy(bytes.data() + 12, uutMac.data(), 6);
  Put32(bytes.data() + 24, static_cast<uint32_t>(time));
  Put32(bytes.data() + 28, static_cast<uint32_t>(static_cast<uint64_t>(time) >> 32));
  Put32(bytes.data() + 32, static_cast<uint32_t>(numChannels));
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    uint8_t* at = bytes.data() + 36 + 12 * i;
    Put32(at, channels[i].channel);
    for (int k = 0; k < 3; ++k) {
      at[4 + k] = static_cast<uint8_t>(channels[i].master[k]);
      at[7 + k] = static_cast<uint8_t>(channels[i].reference[k]);
    }
  }
  return bytes;
}

// A calibration fits when it was made for the same channels in the same order and with the same
// master and reference units. The order matters because ChainDeltas picks the calibration entry by
// position, not by channel number. The unit's own MAC and the time take no part in the decision.
bool IsCalibrationValid(const ProdCalibrationBlock& block, const ProdTestSettings& settings,
                        const std::array<uint8_t, 6>& masterMac, const std::array<uint8_t, 6>& referenceMac) {
  if (block.numChannels != static_cast<int32_t>(settings.numChannels)) return false;
  if (block.masterMac != masterMac || block.referenceMac != referenceMac) return false;
  for (size_t i = 0; i < settings.numChannels; ++i) {
    if (block.channels[i].channel != settings.channels[i]) return false;
  }
  return true;
}

// Changes the readings in place, so it may run just once on a set of records: a second call would
// add the offsets again. It has to come before AnalyseResults, PrimaryFailureText and
// TestingSummary for them to see the adjusted values. The records of the reference unit stay
// untouched.
void ApplyDobkAdjustments(const ProdTestSettings& s, std::vector<ProdRssiRecord>& records, ProdLog& log) {
  // Counts the positions that have a full group of records; a partial group at the end is dropped
  // by the division.
  const size_t positions = records.size() / kRecordsPerChannel;
  for (size_t i = 0; i < positions && i < kMaxTestChannels; ++i) {
    ProdRssiRecord& mu = records[kRecordsPerChannel * i + kMasUut];
    ProdRssiRecord& um = records[kRecordsPerChannel * i + kUutMas];
    Line(log, Format("  Pre  adjust results Ch(%3d): MUa:%3i  MUb:%3i  MUc:%3i UMa:%3i  UMb:%3i  UMc:%3i",
                     static_cast<int>(s.channels[i]), mu.a, mu.b, mu.c, um.a, um.b, um.c));
    const ProdDobkOffsets& o = s.dobk[i];
    // The sum is kept modulo 256, so a negative offset works in either form: 60 with -5, or with
    // the byte 251, gives 55.
    mu.a = static_cast<uint8_t>(mu.a + o.muA);
    mu.b = static_cast<uint8_t>(mu.b + o.muB);
    um.a = static_cast<uint8_t>(um.a + o.umA);
    um.b = static_cast<uint8_t>(um.b + o.umB);
    // Chain c takes over the adjusted value of b and its own reading is dropped, so these two
    // lines must follow the adjustments of b. In the chain check of AnalyseResults b and c then
    // never differ.
    mu.c = mu.b;
    um.c = um.b;
    Line(log, Format("  Post adjust results        : MUa:%3i  MUb:%3i  MUc:%3i UMa:%3i  UMb:%3i  UMc:%3i", mu.a,
                     mu.b, mu.c, um.a, um.b, um.c));
    // Narrowing to a byte and then to a signed byte brings the sum back to a negative level: -95
    // with an offset of 3 becomes -92.
    um.noiseFloor = static_cast<int8_t>(static_cast<uint8_t>(um.noiseFloor + s.dobkNoiseFloor));
    Line(log, Format("Adjusted Noice Floor reading - %d", um.noiseFloor));
  }
}

// Compares the unit with the reference unit, chain by chain: the unit's reading less the
// calibration offset, less the reference reading. A master reading of 50 with offset 2 against a
// reference of 45 gives tx = 3, so a positive delta means the unit is stronger. tx comes from what
// the master received, rx from the readings of the unit and the reference. The tests, the failure
// text and the summary share this calculation, which keeps their figures in agreement.
ProdChainDeltas ChainDeltas(const ProdAnalysisInput& in, size_t i) {
  ProdChainDeltas d;
  const auto mr = Chains(Rec(in, i, kMasRef));
  const auto mu = Chains(Rec(in, i, kMasUut));
  const auto rm = Chains(Rec(in, i, kRefMas));
  const auto um = Chains(Rec(in, i, kUutMas));
  const ProdCalibrationChannel& cal = in.calibration->channels[i];
  for (int k = 0; k < 3; ++k) {
    d.tx[k] = (mu[k] - cal.master[k]) - mr[k];
    d.rx[k] = (um[k] - cal.reference[k]) - rm[k];
  }
  return d;
}

// Runs five tests and returns the reasons of those that failed, 0 when none did. Test 1 looks at
// the first position and gates the others; tests 2 to 5 run for each channel, and a failure there
// does not stop the rest. Byte n of a position holds the result of test n + 1. The flags are
// merged over the channels, so the position of a failure is found in the results, not in the
// return value.
uint32_t AnalyseResults(const ProdAnalysisInput& in, ProdTestResults& results, ProdLog& log) {
  const ProdTestSettings& s = *in.settings;
  // Every byte starts as fail for this run: a test that does not run never shows an earlier pass.
  for (auto& position : results) position.fill(0);
  // These marks have to follow the zero fill, which would wipe them. With three channels,
  // positions from 3 up are marked whole, while positions 1 and 2 are marked just in byte 0,
  // because test 1 is made on position 0 alone.
  for (size_t i = s.numChannels; i < kMaxTestChannels; ++i) results[i].fill(kResultNotRun);
  for (size_t i = 1; i < kMaxTestChannels; ++i) results[i][0] = kResultNotRun;

  uint32_t flags = 0;
  Line(log, Format("\nAnalyse Results (%s)  Test Run #%d\n----------------\n", in.time.c_str(), in.testRun),
       EProdLogColour::kBlack, 14);
  const ProdRssiRecord& um0 = Rec(in, 0, kUutMas);
  if (WithinThreshold(um0.adjRssi, um0.unadjRssi, s.adjRssiThreshold)) {
    Line(log, Format("Test 1: Pass - Adjusted RSSI %d == %d ", um0.adjRssi, um0.unadjRssi), EProdLogColour::kGreen);
    results[0][0] = 1;
  } else {
    Line(log, Format("Test 1: Fail - Adjusted RSSI %d != %d ", um0.adjRssi, um0.unadjRssi), EProdLogColour::kRed);
    // Leaves the bytes of tests 2 to 5 at 0, so the untested channels in use count as failed.
    return kReasonAdjRssi;
  }
  const int refsig = s.refSignalThreshold;
  const int overpower = s.overPowerThreshold;
  const EProdLogColour red = EProdLogColour::kRed;
  const EProdLogColour green = EProdLogColour::kGreen;
  for (size_t i = 0; i < s.numChannels; ++i) {
    const int ch = static_cast<int>(s.channels[i]);
    Line(log, Format("Testing Channel %d ", ch));
    const ProdRssiRecord& mrR = Rec(in, i, kMasRef);
    const ProdRssiRecord& muR = Rec(in, i, kMasUut);
    const ProdRssiRecord& rmR = Rec(in, i, kRefMas);
    const ProdRssiRecord& umR = Rec(in, i, kUutMas);
    // Needs all three pairs, since closeness does not carry over: with a threshold of 5, the
    // readings 50, 55 and 60 pass for a-b and c-b but fail for a-c.
    const auto balanced = [&](const ProdRssiRecord& r) {
      return WithinThreshold(r.a, r.b, s.rssiThreshold) && WithinThreshold(r.c, r.b, s.rssiThreshold) &&
             WithinThreshold(r.a, r.c, s.rssiThreshold);
    };
    // When both directions are unbalanced just the master side is logged; the flag is the same for
    // either.
    if (!balanced(muR)) {
      Line(log, Format("Test 2: Fail - RSSI Chain check (Master <- UUT) a-%d b-%d c-%d  thresh(%d)", muR.a, muR.b,
                       muR.c, s.rssiThreshold), red);
      flags |= kReasonChainDiff;
    } else if (!balanced(umR)) {
      Line(log, Format("Test 2: Fail - RSSI Chain check (UUT <- Master) a-%d b-%d c-%d  thresh(%d)", umR.a, umR.b,
                       umR.c, s.rssiThreshold), red);
      flags |= kReasonChainDiff;
    } else {
      Line(log, Format("Test 2: Pass - RSSI Chain check (Mas<-UUT) %d,%d,%d (UUT<-Mas) %d,%d,%d  thresh(%d)", muR.a,
                       muR.b, muR.c, umR.a, umR.b, umR.c, s.rssiThreshold), green);
      results[i][1] = 1;
    }
    // Noise levels are negative, so lower is better: -95 passes a threshold of -90, and so does
    // -90 itself.
    if (umR.noiseFloor <= s.noiseThreshold) {
      Line(log, Format("Test 3: Pass - noise floor check %d <= %d ", umR.noiseFloor, s.noiseThreshold), green);
      results[i][2] = 1;
    } else {
      Line(log, Format("Test 3: Fail - noise floor check %d > %d ", umR.noiseFloor, s.noiseThreshold), red);
      flags |= kReasonNoise;
    }
    const ProdChainDeltas d = ChainDeltas(in, i);
    const ProdCalibrationChannel& cal = in.calibration->channels[i];
    bool rxOk = true;
    bool lowTx = false;
    bool highTx = false;
    // One weak chain is enough to fail. Receive has a lower limit only, transmit has both, and the
    // limits themselves pass: with refsig 6 a delta of -6 is accepted and -7 is not. Different
    // chains can set lowTx and highTx on the same channel.
    for (int k = 0; k < 3; ++k) {
      rxOk = rxOk && d.rx[k] >= -refsig;
      lowTx = lowTx || d.tx[k] < -refsig;
      highTx = highTx || d.tx[k] > overpower;
    }
    // The calibration offset is already taken off the logged values, so subtracting the reference
    // line printed below them gives the delta that was judged: 50 against 53 is -3.
    const int ua = umR.a - cal.reference[0], ub = umR.b - cal.reference[1], uc = umR.c - cal.reference[2];
    Line(log, Format(rxOk ? "Test 4: Pass - RSSI UUT <- master : a-%d b-%d c-%d  thresh(%d)"
                          : "Test 4: Fail - RSSI UUT <- master : a-%d b-%d c-%d  thresh(%d)",
                     ua, ub, uc, refsig), rxOk ? green : red);
    Line(log, Format("                    Ref <- master : a-%d b-%d c-%d", rmR.a, rmR.b, rmR.c), rxOk ? green : red);
    if (rxOk) {
      results[i][3] = 1;
    } else {
      flags |= kReasonLowRssi;
    }
    const int ma = muR.a - cal.master[0], mb = muR.b - cal.master[1], mc = muR.c - cal.master[2];
    if (!lowTx && !highTx) {
      Line(log, Format("Test 5: Pass - RSSI master <- UUT : a-%d b-%d c-%d  thresh(%d)", ma, mb, mc, refsig), green);
      Line(log, Format("                    master <- Ref : a-%d b-%d c-%d", mrR.a, mrR.b, mrR.c), green);
      results[i][4] = 1;
    }
    // Tested apart from highTx, not as an else, so a channel with one weak and one strong chain
    // logs both 5a and 5b and sets both flags.
    if (lowTx) {
      Line(log, Format("Test 5a: Fail - RSSI master <- UUT : a-%d b-%d c-%d  thresh(%d)", ma, mb, mc, refsig), red);
      Line(log, Format("                     master <- Ref : a-%d b-%d c-%d", mrR.a, mrR.b, mrR.c), red);
      flags |= kReasonLowTx;
    }
    if (highTx) {
      Line(log, Format("Test 5b: Fail - Over Power master <- UUT : a-%d b-%d c-%d  thresh(%d)", ma, mb, mc, overpower),
           red);
      Line(log, Format("                           master <- Ref : a-%d b-%d c-%d", mrR.a, mrR.b, mrR.c), red);
      flags |= kReasonHighTx;
    }
  }
  return flags;
}

// Words a single failure, chosen by the order of the checks below and not by the bit order of the
// flags. It works the values out again from the readings, so the flags must come from
// AnalyseResults on the same input. The first flag that matches ends the search, even if no
// reading bears it out and the text is empty. Throughput comes last and is taken from tp.verdict,
// not from flags.
std::string PrimaryFailureText(const ProdAnalysisInput& in, uint32_t flags, const ProdThroughputResult& tp) {
  const ProdTestSettings& s = *in.settings;
  const int refsig = s.refSignalThreshold;
  // The position with the largest value wins, the earliest on a tie; `floor` is the least value taken.
  struct Best {
    int value;
    int chain = 0;
    size_t position = 0;
    bool found = false;
  };
  // perChain must return values where larger means worse, and counts drops the positions with no
  // chain over the limit. Inside a position LargestChain gives a tie to the later chain; between
  // positions the strict comparison keeps the earlier one, so largest values of 7, 9 and 9 report
  // the second position.
  const auto chainCategory = [&](auto perChain, auto counts) {
    Best best{0};
    for (size_t i = 0; i < s.numChannels; ++i) {
      const std::array<int, 3> v = perChain(i);
      if (!counts(v)) continue;
      const auto [value, chain] = LargestChain(v);
      if (value > best.value) best = Best{value, chain, i, true};
    }
    return best;
  };
  const auto chainText = [&](const char* format, const Best& b) {
    return Format(format, b.value, kChainPortNames[b.chain], static_cast<int>(s.channels[b.position]));
  };
  // The limit is captured by value because the returned check outlives this call's parameter.
  const auto anyAbove = [](int limit) {
    return [limit](const std::array<int, 3>& v) { return v[0] > limit || v[1] > limit || v[2] > limit; };
  };
  if (flags & kReasonHighTx) {
    const Best b = chainCategory([&](size_t i) { return ChainDeltas(in, i).tx; }, anyAbove(s.overPowerThreshold));
    return b.found ? chainText("High Tx Power (%d dB) on Port %s, channel %d", b) : "";
  }
  if (flags & kReasonNoise) {
    // Starts below -128, the least a signed byte can hold; starting from 0 as the other categories
    // do would reject a noise floor of -85.
    Best best{-200};
    for (size_t i = 0; i < s.numChannels; ++i) {
      const int nf = Rec(in, i, kUutMas).noiseFloor;
      if (nf > s.noiseThreshold && nf > best.value) best = Best{nf, 0, i, true};
    }
    return best.found ? Format("Noise Floor (%d dB) too high on channel %d", best.value,
                               static_cast<int>(s.channels[best.position]))
                      : "";
  }
  if (flags & kReasonLowTx) {
    // The sign is flipped so that the weakest chain becomes the largest value: a delta of -9 turns
    // into 9, exceeds a refsig of 6 and is reported as 9 dB. This is the same condition as lowTx
    // in AnalyseResults.
    const auto d = [&](size_t i) {
      const auto tx = ChainDeltas(in, i).tx;
      return std::array<int, 3>{-tx[0], -tx[1], -tx[2]};
    };
    const Best b = chainCategory(d, anyAbove(refsig));
    return b.found ? chainText("Low Tx Power (%d dB) on Port %s, channel %d", b) : "";
  }
  if (flags & kReasonLowRssi) {
    const auto e = [&](size_t i) {
      const auto rx = ChainDeltas(in, i).rx;
      return std::array<int, 3>{-rx[0], -rx[1], -rx[2]};
    };
    const Best b = chainCategory(e, anyAbove(refsig));
    return b.found ? chainText("Low RSSI recieved (%d dB) on Port %s, channel %d", b) : "";
  }
  if (flags & kReasonChainDiff) {
    Best best{0};
    for (size_t i = 0; i < s.numChannels; ++i) {
      const ProdRssiRecord& mu = Rec(in, i, kMasUut);
      const ProdRssiRecord& um = Rec(in, i, kUutMas);
      // The three pairs of each direction, as in the balance check of AnalyseResults; the largest
      // exceeds the threshold exactly when one of those pairs fails. A difference belongs to two
      // chains, so the text names no port.
      const int diffs[6] = {std::abs(mu.a - mu.b), std::abs(mu.a - mu.c), std::abs(mu.c - mu.b),
                            std::abs(um.a - um.b), std::abs(um.a - um.c), std::abs(um.c - um.b)};
      int largest = 0;
      for (int v : diffs) largest = std::max(largest, v);
      if (largest > s.rssiThreshold && largest > best.value) best = Best{largest, 0, i, true};
    }
    return best.found ? Format("High RSSI difference (%d dB) in RF chains on channel %d", best.value,
                               static_cast<int>(s.channels[best.position]))
                      : "";
  }
  if (tp.verdict & kReasonThroughput) {
    // Names the slower direction: with Tx at 900 and Rx at 400 the text reports Rx. Equal rates
    // are reported as Tx.
    if (tp.txRate > tp.rxRate) {
      return Format("Rx Throughput (%d kbits/s) Low on channel %d", tp.rxRate, static_cast<int>(tp.channel));
    }
    return Format("Tx Throughput (%d kbits/s) Low on channel %d", tp.txRate, static_cast<int>(tp.channel));
  }
  return "";
}

// The piece does not end its line, so several pieces in different colours can form one row; the
// caller puts "\n" in the text where the row ends.
ProdLogPiece StyledPiece(std::string text, EProdLogColour colour, int size, bool bold, bool underline) {
  ProdLogPiece piece;
  piece.text = std::move(text);
  piece.colour = colour;
  piece.size = size;
  piece.bold = bold;
  piece.underline = underline;
  piece.setEffects = true;
  piece.lineBreak = false;
  return piece;
}

// Passing a default ProdSummaryVariant selects the longer overload, which does the work.
ProdLog TestingSummary(const ProdAnalysisInput& in, const std::string& colonMac, const ProdThroughputResult& tp,
                       const std::string& reworkText, const std::string& reworkNotes) {
  return TestingSummary(in, colonMac, tp, reworkText, reworkNotes, ProdSummaryVariant{});
}

// Builds a new log and takes its colours from the readings and thresholds, not from the results
// AnalyseResults stored. The readings therefore have to be the same adjusted ones that were
// analysed. The variant decides which parts appear.
ProdLog TestingSummary(const ProdAnalysisInput& in, const std::string& colonMac, const ProdThroughputResult& tp,
                       const std::string& reworkText, const std::string& reworkNotes,
                       const ProdSummaryVariant& variant) {
  const ProdTestSettings& s = *in.settings;
  ProdLog log;
  const auto piece = [&log](std::string text, EProdLogColour colour, int size, bool bold, bool underline) {
    log.push_back(StyledPiece(std::move(text), colour, size, bold, underline));
  };
  const EProdLogColour black = EProdLogColour::kBlack;
  const EProdLogColour blue = EProdLogColour::kBlue;
  const auto verdict = [](bool good) { return good ? EProdLogColour::kGreen : EProdLogColour::kRed; };
  const int refsig = s.refSignalThreshold;
  const int overpower = s.overPowerThreshold;
  piece("\nTesting Summary  ", black, 18, true, true);
  piece(variant.showRunNumber ? Format("(MAC - %s : Test Run - %d)\n\n", colonMac.c_str(), in.testRun)
                              : Format("(MAC - %s)\n\n", colonMac.c_str()),
        black, 14, false, true);
  // True for the first test run of a later hundred, such as 101 or 201, which follows the device
  // record of run 100 or 200. Runs 1, 102 and 200 print no rework lines.
  if (variant.reworkAllowed && in.testRun > 100 && in.testRun % 100 == 1) {
    Line(log, "Rework Flags: " + reworkText);
    Line(log, "Rework Notes: " + reworkNotes + "\n");
  }
  piece("Noise and Signal Strength Results\n", black, 16, true, true);
  piece("   Thres Lo", black, 14, true, false);
  // One lower limit for each of the six signal columns. Noise has none, so the first field is 14
  // wide and skips that column, matching the "%7d %6d" of the upper row. The upper row in turn
  // stops after TxC, as receive has no upper limit.
  piece(Format("%14d %6d %6d %6d %6d %6d\n", -refsig, -refsig, -refsig, -refsig, -refsig, -refsig), blue, 14, false,
        false);
  piece("   Thres Hi", black, 14, true, false);
  piece(variant.noiseThresholdOnly ? Format("%7d \n", s.noiseThreshold)
                                   : Format("%7d %6d %6d %6d\n", s.noiseThreshold, overpower, overpower, overpower),
        blue, 14, false, false);
  piece(Format("  %7s %7s %6s %5s %5s %6s %5s %5s\n", "Channel", "Noise", "TxA", "TxB", "TxC", "RxA", "RxB", "RxC"),
        black, 14, true, false);
  if (!variant.calibrationMismatch.empty()) piece(variant.calibrationMismatch + "\n", black, 14, false, false);
  // A mismatch text takes the place of the channel rows: the condition is false from the start, so
  // no deltas are worked out with a calibration that does not fit.
  for (size_t i = 0; i < s.numChannels && variant.calibrationMismatch.empty(); ++i) {
    piece(Format("  %6d", static_cast<int>(s.channels[i])), black, 14, true, false);
    const int nf = Rec(in, i, kUutMas).noiseFloor;
    piece(Format(" %9d", nf), verdict(nf <= s.noiseThreshold), 14, false, false);
    const ProdChainDeltas d = ChainDeltas(in, i);
    for (int k = 0; k < 3; ++k) {
      piece(Format(" %6d", d.tx[k]), verdict(-refsig <= d.tx[k] && d.tx[k] <= overpower), 14, false, false);
    }
    for (int k = 0; k < 3; ++k) {
      // The last receive value carries the line break that ends the channel's row.
      piece(Format(k == 2 ? " %6d\n" : " %6d", d.rx[k]), verdict(d.rx[k] >= -refsig), 14, false, false);
    }
  }
  if (!variant.showThroughput) return log;
  piece("\nThroughput Results\n", black, 16, true, true);
  piece("Threshold", black, 14, true, false);
  piece(Format("%9d\n", static_cast<int>(s.throughputThreshold)), blue, 14, false, false);
  const auto rate = [&](const char* label, int value) {
    piece(label, black, 14, true, false);
    piece(Format("%10d\n", value), verdict(value >= 0 && static_cast<uint32_t>(value) >= s.throughputThreshold), 14,
          false, false);
  };
  rate("    Tx  ", tp.txRate);
  rate("    Rx  ", tp.rxRate);
  return log;
}
