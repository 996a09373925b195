// The bench calibration's arithmetic and its text copy: two runs over the same channels, with the
// antenna connections of the unit under test and the reference swapped in between, give per channel
// and chain the offsets of the master's and the reference's receive paths.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "prodtest/ProdTestAnalysis.h"

// What a calibration is made for: the three units of the bench, the channel list of the test and
// the folder its text copy goes to.
struct ProdCalibrationSetup {
  std::array<uint8_t, 6> masterMac{}, referenceMac{}, uutMac{};
  std::vector<unsigned> channels;
  std::string recordDir;
};

// The block of two runs' readings (four per channel, in the stored kind order), made at `time`.
// False, with the reason in `error` and `block` left empty, when the channel list is not 1 to 8
// long, a run lacks readings, or an offset falls outside -128..127 (a wrapped offset would
// silently miscorrect every later test).
bool ComputeCalibration(const std::vector<ProdRssiRecord>& run1, const std::vector<ProdRssiRecord>& run2,
                        const ProdCalibrationSetup& setup, std::time_t time, ProdCalibrationBlock& block,
                        std::string& error);

// "Production_Test_Calibration_Data_<local time %m.%d.%Y.%H.%M.%S>.txt".
std::string CalibrationFileName(std::time_t time);
// The text copy's contents, byte for byte (the history reads it back by column).
std::string CalibrationFileText(const ProdCalibrationBlock& block);
// Writes the text copy into `folder` (the home folder when empty) through a temporary file and a
// rename, so a reader never meets half a file. True with the full path in `path`; false with the
// reason in `error`.
bool WriteCalibrationFile(const ProdCalibrationBlock& block, const std::string& folder, std::string& path,
                          std::string& error);

// Six upper-case hex pairs joined by ":".
std::string CalibrationMacText(const std::array<uint8_t, 6>& mac);
