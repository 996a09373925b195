// The production test's verdict: the DOBK corrections, the five RF tests, the reason names and the
// primary failure, as functions of a run's readings with no window or unit behind them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "prodtest/ProdTestOptions.h"

class CAccessPoint;

// One reading of one radio by another, four per tested channel.
struct ProdRssiRecord {
  const CAccessPoint* reader = nullptr;
  const CAccessPoint* seen = nullptr;
  uint16_t channel = 0;
  int8_t adjRssi = 0;
  int8_t unadjRssi = 0;
  uint32_t reserved = 0;
  int8_t noiseFloor = 0;
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t c = 0;
};

// The kinds of the four readings of a channel, in their stored order.
enum EProdRecordKind { kMasRef = 0, kMasUut = 1, kRefMas = 2, kUutMas = 3, kRecordsPerChannel = 4 };
const char* GetRecordName(int kind);

// The reason bits of a run, its tests and its throughput verdict.
enum ProdFailReason : uint32_t {
  kReasonReconnect = 0x1,
  kReasonResults = 0x2,
  kReasonAdjRssi = 0x4,
  kReasonChainDiff = 0x8,
  kReasonNoise = 0x10,
  kReasonLowRssi = 0x20,
  kReasonLowTx = 0x40,
  kReasonHighTx = 0x80,
  kReasonThroughput = 0x100,
  kReasonUnspecified = 0x200,
};
std::string GetReasonName(uint32_t reasons);

bool WithinThreshold(int a, int b, int t);

// One channel record of the bench calibration: the master's and the reference's offsets per chain.
struct ProdCalibrationChannel {
  uint32_t channel = 0;
  std::array<int8_t, 3> master{};
  std::array<int8_t, 3> reference{};
};

// The 136-byte stored calibration block.
struct ProdCalibrationBlock {
  std::array<uint8_t, 6> masterMac{};
  std::array<uint8_t, 6> referenceMac{};
  std::array<uint8_t, 6> uutMac{};
  int64_t time = 0;
  int32_t numChannels = 0;
  std::array<ProdCalibrationChannel, kMaxTestChannels> channels{};

  static constexpr size_t kSize = 136;
  static bool Decode(const uint8_t* bytes, size_t size, ProdCalibrationBlock& block);
  std::array<uint8_t, kSize> Encode() const;
};

// A calibration this bench can use: made with the same master and reference, for the same channel
// count and the same channels in list order.
bool IsCalibrationValid(const ProdCalibrationBlock& block, const ProdTestSettings& settings,
                        const std::array<uint8_t, 6>& masterMac, const std::array<uint8_t, 6>& referenceMac);

// One piece of the session log: its colour, size (0 keeps the size before it), effects and whether
// a line break follows.
enum class EProdLogColour { kBlack, kRed, kGreen, kBlue };
struct ProdLogPiece {
  std::string text;
  EProdLogColour colour = EProdLogColour::kBlack;
  int size = 0;
  bool bold = false;
  bool underline = false;
  bool setEffects = false;  // bold and underline are set (else they carry over)
  bool lineBreak = true;
};
using ProdLog = std::vector<ProdLogPiece>;
// A piece with effects of its own and no line break after it.
ProdLogPiece StyledPiece(std::string text, EProdLogColour colour, int size, bool bold, bool underline);

// Per channel-list position, five result bytes: test 1 (position 0 only), tests 2 to 5. A byte not
// written by an analysis holds kResultNotRun.
constexpr uint8_t kResultNotRun = 0xFF;
using ProdTestResults = std::array<std::array<uint8_t, 5>, kMaxTestChannels>;

struct ProdAnalysisInput {
  const ProdTestSettings* settings = nullptr;
  const ProdCalibrationBlock* calibration = nullptr;
  std::vector<ProdRssiRecord>* records = nullptr;  // four per tested position
  int testRun = 0;
  std::string time;  // the analysis time text
};

// Corrects the records of a DOBK unit under test in place.
void ApplyDobkAdjustments(const ProdTestSettings& settings, std::vector<ProdRssiRecord>& records, ProdLog& log);
// The five tests; returns the test flags and writes every result byte of the run (those of tests
// that did not run read as fail, never an earlier run's).
uint32_t AnalyseResults(const ProdAnalysisInput& input, ProdTestResults& results, ProdLog& log);

// The derived tx(k) and rx(k) of one position, chains a, b, c.
struct ProdChainDeltas {
  std::array<int, 3> tx{};
  std::array<int, 3> rx{};
};
ProdChainDeltas ChainDeltas(const ProdAnalysisInput& input, size_t position);

struct ProdThroughputResult {
  int txRate = 0;
  int rxRate = 0;
  unsigned channel = 0;
  uint32_t verdict = 0;  // 0 or kReasonThroughput
};
// A measured rate passes when it is above the threshold; a rate of 0 or below measured nothing.
bool IsThroughputPassed(int rate, uint32_t threshold);

// The text naming the first failing category of a failed run ("" when none gives one).
std::string PrimaryFailureText(const ProdAnalysisInput& input, uint32_t flags, const ProdThroughputResult& throughput);

// The testing summary of a run that reached a verdict: title, thresholds, a row per channel with the
// noise floor and tx/rx per chain (green within limits, red outside), and the throughput rates.
// `reworkText` and `reworkNotes` are shown for the first run after a rework.
ProdLog TestingSummary(const ProdAnalysisInput& input, const std::string& colonMac,
                       const ProdThroughputResult& throughput, const std::string& reworkText,
                       const std::string& reworkNotes);

// How a summary printed later from a record differs from the run's own: records of older test
// versions lack some values, and a record may name another calibration than the one at hand.
struct ProdSummaryVariant {
  bool showRunNumber = true;         // the title names the test run
  bool reworkAllowed = true;         // the rework lines may show (besides the run number's condition)
  bool noiseThresholdOnly = false;   // the upper threshold line holds the noise floor threshold only
  bool showThroughput = true;        // the throughput section
  std::string calibrationMismatch;   // not empty: this line stands instead of the channel rows
};
ProdLog TestingSummary(const ProdAnalysisInput& input, const std::string& colonMac,
                       const ProdThroughputResult& throughput, const std::string& reworkText,
                       const std::string& reworkNotes, const ProdSummaryVariant& variant);
