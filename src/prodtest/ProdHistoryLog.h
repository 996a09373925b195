// What the test history does without a window: the calibration text files it reloads for an older
// record, and the log it prints for a selected record file.
#pragma once

#include <istream>
#include <string>

#include "prodtest/ProdTestAnalysis.h"

class CProdRecord;
class CProdTestResult;

// The calibration text file's name for a record's calibration date ("%m/%d/%y %H:%M:%S"): the date
// rewritten as month.day.20yy.hour.minute.second. False for a date too short to hold one.
bool RecordCalibrationFileName(const std::string& calibrationDate, std::string& name);

// The calibration text file of the date in the folder (its full path in `path`) when it is there
// as a file.
bool FindCalibrationFile(const std::string& folder, const std::string& calibrationDate, std::string& path);

// Reads a calibration text file by the fixed positions its writer puts the values at. The block is
// replaced only by a complete read (time 0: the text holds no time of its own); false for a file
// with a channel count outside 1..8, an unreadable MAC or an offset outside -128..127.
bool ParseCalibrationFile(std::istream& in, ProdCalibrationBlock& block);
bool LoadCalibrationFile(const std::string& path, ProdCalibrationBlock& block);

// The block's time as the records name it (local "%m/%d/%y %H:%M:%S").
std::string CalibrationDateText(const ProdCalibrationBlock& block);

// Whether a calibration matching the record's date is in `block`: the block itself when its date
// is the record's, else the date's text file from the folder is loaded into it.
bool CheckCalibration(ProdCalibrationBlock& block, const std::string& folder, const std::string& calibrationDate);

// The testing summary of a loaded record with the block's offsets: what the record's test version
// holds of it, and its verdict at the end.
ProdLog HistorySummary(const CProdTestResult& result, const ProdCalibrationBlock& block);

// Loads the record file `name` into `record` and gives what the history shows of it: the file's
// version, the summary with the calibration that matches the record (reloaded into `block` from
// its text file when needed) and, for a failed run, the recommendations; or why it stopped.
ProdLog SelectRecordLog(CProdRecord& record, const std::string& folder, const std::string& name,
                        ProdCalibrationBlock& block);
