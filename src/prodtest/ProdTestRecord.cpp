// A finished run's values as its result and as the columns of its test record.
#include "prodtest/ProdTestRecord.h"

#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"

namespace {

std::string Format(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string PassFail(uint8_t outcome) { return outcome == 1 ? "Pass" : "Fail"; }

// The columns of a filled result, in file order.
std::vector<CsvField> ResultColumns(const CProdTestResult& r, const std::string& passFail) {
  std::vector<CsvField> c;
  const size_t n = r.numChannels;
  const auto tested = [n](size_t i) { return i < n; };
  c.emplace_back("MAC Address", r.macText);
  c.emplace_back("Cpu Serial", r.cpuSerial);
  c.emplace_back("Radio Serial", r.radioSerial);
  c.emplace_back("TestResult", passFail);
  c.emplace_back("TestDate", r.testDate);
  c.emplace_back("TestVersion", r.testVersion);
  c.emplace_back("NumChannels", r.numChannels);
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    c.emplace_back(Format("Channel %d", static_cast<int>(i)), tested(i) ? std::to_string(r.channels[i]) : "");
  }
  c.emplace_back("Test 0.0", PassFail(r.outcomes[0][0]));
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    for (size_t t = 1; t <= 4; ++t) {
      c.emplace_back(Format("Test %d.%d", static_cast<int>(i), static_cast<int>(t)),
                     tested(i) ? PassFail(r.outcomes[i][t]) : "");
    }
  }
  c.emplace_back("UUT AdjRssi", r.Record(0, kUutMas).adjRssi);
  c.emplace_back("UUT Signal", r.Record(0, kUutMas).unadjRssi);
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
      const std::string prefix = Format("Results %d.%s.", static_cast<int>(i), GetRecordName(kind));
      const ProdRssiRecord& rec = r.Record(i, kind);
      const auto value = [&](int v) { return tested(i) ? std::to_string(v) : std::string(); };
      c.emplace_back(prefix + "SignalStrength", value(rec.unadjRssi));
      c.emplace_back(prefix + "NoiseFloor", value(rec.noiseFloor));
      c.emplace_back(prefix + "Rssi_a", value(rec.a));
      c.emplace_back(prefix + "Rssi_b", value(rec.b));
      c.emplace_back(prefix + "Rssi_c", value(rec.c));
    }
  }
  c.emplace_back("Master MAC", r.masterMac);
  c.emplace_back("Reference MAC", r.referenceMac);
  c.emplace_back("ChannelWaitTime", r.channelWaitTime);
  c.emplace_back("ReconnectDelay", r.reconnectDelay);
  c.emplace_back("NoiseSettleTime", r.noiseSettleTime);
  c.emplace_back("ReconnectCheckMax", r.reconnectCheckMax);
  c.emplace_back("QueryUpdateTime", r.queryUpdateTime);
  c.emplace_back("RssiChainThreshold", r.rssiChainThreshold);
  c.emplace_back("RefSignalThreshold", r.refSignalThreshold);
  c.emplace_back("NoiseFloorThreshold", r.noiseFloorThreshold);
  c.emplace_back("CalibrationDataDate", r.calibrationDate);
  c.emplace_back("AdjRssiThreshold", r.adjRssiThreshold);
  c.emplace_back("OverSignalThreshold", r.overSignalThreshold);
  c.emplace_back("ThroughputThreshold", r.throughputThreshold);
  c.emplace_back("TputTestChannel", r.tputChannel);
  c.emplace_back("TputTestRxRate", r.tputRxRate);
  c.emplace_back("TputTestTxRate", r.tputTxRate);
  c.emplace_back("TputTestPass", r.tputPass);
  c.emplace_back("QVVezazezVer", r.programVersion);
  c.emplace_back("TestRunNumber", r.testRunNumber);
  c.emplace_back("AssemblyRev", r.assemblyRev);
  c.emplace_back("ProductNum", r.productNum);
  c.emplace_back("ReworkFlags", r.reworkFlags);
  c.emplace_back("ReworkNotes", r.reworkNotes);
  c.emplace_back("ReplaceRadioThreshold", r.replaceRadioThreshold);
  return c;
}

}  // namespace

std::string ProdRecordTime(int64_t when) {
  char text[64];
  const std::time_t t = static_cast<std::time_t>(when);
  struct tm local {};
  if (!platform::LocalTimeOf(t, local)) return "";
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
  return text;
}

void FillResult(const ProdRunValues& v, CProdTestResult& r) {
  const ProdTestSettings& s = *v.settings;
  r.macText = v.uutMac;
  r.cpuSerial = v.device.cpuSerial;
  r.radioSerial = v.device.radioSerial;
  r.assemblyRev = v.device.assemblyRev;
  r.productNum = v.device.productNum;
  r.reworkFlags = v.device.reworkFlags;
  r.reworkNotes = v.device.reworkNotes;
  r.testDate = v.time;
  r.testVersion = kProdTestRecordVersion;
  r.numChannels = static_cast<uint16_t>(s.numChannels);
  for (size_t i = 0; i < kMaxTestChannels; ++i) r.channels[i] = static_cast<uint16_t>(s.channels[i]);
  r.outcomes = *v.results;
  r.records = *v.records;
  r.masterMac = v.masterMac;
  r.referenceMac = v.referenceMac;
  r.channelWaitTime = static_cast<uint16_t>(s.channelTime);
  r.reconnectDelay = static_cast<uint16_t>(s.reconnectDelay);
  r.noiseSettleTime = static_cast<uint16_t>(s.noiseSettle);
  r.reconnectCheckMax = static_cast<uint16_t>(s.reconnectCheckMax);
  r.queryUpdateTime = static_cast<uint16_t>(s.queryUpdate);
  r.rssiChainThreshold = static_cast<uint16_t>(s.rssiThreshold);
  r.refSignalThreshold = static_cast<uint16_t>(s.refSignalThreshold);
  r.noiseFloorThreshold = s.noiseThreshold;
  r.calibrationDate = ProdRecordTime(v.calibration->time);
  r.adjRssiThreshold = static_cast<uint16_t>(s.adjRssiThreshold);
  r.overSignalThreshold = static_cast<uint16_t>(s.overPowerThreshold);
  r.throughputThreshold = static_cast<int32_t>(s.throughputThreshold);
  r.replaceRadioThreshold = static_cast<uint16_t>(s.replaceRadioThreshold);
  r.tputChannel = static_cast<int32_t>(v.throughput.channel);
  r.tputTxRate = v.throughput.txRate;
  r.tputRxRate = v.throughput.rxRate;
  r.tputPass = v.throughput.verdict == 0 ? 1 : 0;
  r.programVersion = kProdTestProgramVersion;
  r.testRunNumber = static_cast<uint16_t>(v.testRun);
  r.testResult.clear();
  r.SetCalibration(*v.calibration);
}

std::vector<CsvField> TestRecordColumns(const ProdRunValues& values, const std::string& passFail) {
  CProdTestResult result;
  FillResult(values, result);
  return ResultColumns(result, passFail);
}
