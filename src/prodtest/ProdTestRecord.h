// What a finished production test run leaves behind: its values gathered into the run's result and
// into the named columns of its test record file.
#pragma once

#include <string>
#include <vector>

#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestResult.h"

// Everything of a run the result and the record are made from.
struct ProdRunValues {
  const ProdTestSettings* settings = nullptr;
  const std::vector<ProdRssiRecord>* records = nullptr;  // four per tested position
  const ProdTestResults* results = nullptr;
  const ProdCalibrationBlock* calibration = nullptr;
  ProdThroughputResult throughput;
  ProdDeviceRecord device;
  std::string uutMac;  // colon form
  std::string masterMac;
  std::string referenceMac;
  int testRun = 0;
  std::string time;  // the analysis time text
};

// Copies the run's values into its result; the pass/fail text stays empty.
void FillResult(const ProdRunValues& values, CProdTestResult& result);
// The test record's columns in file order, with "Pass" or "Fail" as the run ended.
std::vector<CsvField> TestRecordColumns(const ProdRunValues& values, const std::string& passFail);

// Local time as the records write it, "%m/%d/%y %H:%M:%S".
std::string ProdRecordTime(int64_t when);
