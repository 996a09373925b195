// The result of one production test run: what the run measured and judged, the settings it ran
// with and the unit's device fields, as the summary, the record file and the history read it; and
// the recommendations it gives for a unit that failed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestOptions.h"

// The version of the record files this program writes, and the program version they name.
constexpr uint16_t kProdTestRecordVersion = 4;
constexpr const char* kProdTestProgramVersion = "3.4.6.0";

class CProdTestResult {
 public:
  std::string cpuSerial;
  std::string macText;  // the unit under test, upper-case pairs joined by ":"
  std::string radioSerial;
  std::string assemblyRev;
  std::string productNum;
  std::string reworkNotes;
  uint16_t reworkFlags = 0;
  std::string testResult;  // "Pass" or "Fail"
  std::string testDate;    // local "%m/%d/%y %H:%M:%S"
  uint16_t testVersion = 0;
  uint16_t numChannels = 0;  // 1..8
  std::array<uint16_t, kMaxTestChannels> channels{};
  // Per position: test 1 (position 0 only), tests 2 to 5; 1 is a pass.
  std::array<std::array<uint8_t, 5>, kMaxTestChannels> outcomes{};
  // Four per position: mas_ref, mas_uut, ref_mas, uut_mas.
  std::vector<ProdRssiRecord> records;
  std::string masterMac;
  std::string referenceMac;
  uint16_t channelWaitTime = 0;
  uint16_t reconnectDelay = 0;
  uint16_t noiseSettleTime = 0;
  uint16_t reconnectCheckMax = 0;
  uint16_t queryUpdateTime = 0;
  uint16_t rssiChainThreshold = 0;
  uint16_t refSignalThreshold = 0;
  int32_t noiseFloorThreshold = 0;
  std::string calibrationDate;  // local "%m/%d/%y %H:%M:%S" of the calibration block used
  uint16_t adjRssiThreshold = 0;
  uint16_t overSignalThreshold = 0;
  int32_t throughputThreshold = 0;  // kbit/s
  uint16_t replaceRadioThreshold = 0;
  int32_t tputChannel = 0;
  int32_t tputTxRate = 0;  // kbit/s
  int32_t tputRxRate = 0;  // kbit/s
  int32_t tputPass = 0;
  std::string programVersion;
  uint16_t testRunNumber = 0;
  ProdCalibrationBlock calibration;

  bool IsPass() const { return testResult == "Pass"; }
  // The calibration block that applied when the run was made; the recommendations read its offsets.
  void SetCalibration(const ProdCalibrationBlock& block) { calibration = block; }
  // Appends the recommendations for a failed unit to `text` (" - No Specific Reccomendation\n" when
  // none applies); true when at least one applies.
  bool Recommendation(std::string& text) const;

  // The six checks, in the order they are given.
  bool RecommendRerun() const;
  bool RecommendAdjustCable() const;
  bool RecommendCheckCable(std::string& text) const;
  bool RecommendReplaceRadio(std::string& text) const;
  bool RecommendCheckIperf() const;
  bool RecommendCheckCalibration() const;

  // The names of the set rework bits, "RplcCableA | Reloop" for 0x9100.
  static std::string ReworkFlagsText(uint16_t flags);

  // The settings the run was made with, as far as the result holds them (for printing its summary).
  ProdTestSettings Settings() const;
  // The record of `kind` at list position `position`; a zero record when the result holds none.
  const ProdRssiRecord& Record(size_t position, int kind) const;
};
