// The production test's tuning options: the option store kept in "prod_test.xml" that every
// technician of a test station shares, and the settings a run takes from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Common/System/Options.h"

class CProdTestOptions : public COptions {
 public:
  CProdTestOptions();
  // Registers the options in their fixed order: the test dialog reads them by position.
  void SetDefaults();

  static constexpr size_t kOptionCount = 54;
};

constexpr const char* kProdTestOptionsFile = "prod_test.xml";
// The station-wide folder below the shared application data that holds the options file.
constexpr const char* kProdTestOptionsFolder = "Vardent";
constexpr size_t kMaxTestChannels = 8;  // the options carry eight channel slots

// The four DOBK chain offsets of one channel-list position, in the order a run applies them.
struct ProdDobkOffsets {
  int8_t umA = 0;
  int8_t umB = 0;
  int8_t muA = 0;
  int8_t muB = 0;
};

// The options as a run uses them, taken from the store by position.
struct ProdTestSettings {
  unsigned channelTime = 5000;
  unsigned reconnectDelay = 1000;
  unsigned noiseSettle = 5000;
  unsigned reconnectCheckMax = 10;
  unsigned numChannels = 6;  // 1..8
  std::array<unsigned, kMaxTestChannels> channels{6, 64, 100, 132, 149, 165, 40, 48};
  int rssiThreshold = 14;
  int refSignalThreshold = 6;
  int overPowerThreshold = 4;
  int noiseThreshold = -100;
  int adjRssiThreshold = 2;
  uint32_t throughputThreshold = 70000;
  unsigned replaceRadioThreshold = 15;
  unsigned queryUpdate = 1000;
  unsigned dobkNoiseFloor = 0;  // added to a DOBK unit's noise floor modulo 256
  std::array<ProdDobkOffsets, kMaxTestChannels> dobk{};
};

// Reads the settings from a store built by CProdTestOptions (and perhaps loaded from a file). An
// entry of another type than the one registered is left at its default.
ProdTestSettings ReadProdTestSettings(const COptions& options);

// Loads `folder`/prod_test.xml into the store when it can be read, then writes the store back
// there, so a station ends with a complete file. Each message goes to `log` as one line. A file that
// is there but cannot be opened, or is damaged, or holds a value of another type that does not read
// as its option's, is first kept beside it under the first free name of prod_test.xml.bad,
// prod_test.xml.bad.2, ... (an earlier copy is never overwritten) and `warn` is told why and where,
// before anything is written; one that cannot be kept is not written over. A file whose reading
// fails (a disk error) gives nothing to the store and is not written over. Without `warn` that text
// goes to `log` too.
// Returns true when the file was written.
bool LoadAndSaveProdTestOptions(const std::string& folder, COptions& options,
                                const std::function<void(const std::string&)>& log,
                                const std::function<void(const std::string&)>& warn = nullptr);

// The folder of the options file: the shared application data folder and the station folder,
// created when missing.
std::string ProdTestOptionsFolder();

// The settings report that opens each test session, one text per log line.
std::vector<std::string> ProdTestSettingsReport(const ProdTestSettings& settings);
