// The production test run's states.
#include "prodtest/ProdTestRun.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr unsigned kErrorWaitMs = 500;    // longest wait for the three address replies
constexpr unsigned kPingIntervalMs = 10;  // a repeater is pinged until it answers
constexpr unsigned kIperfGapMs = 1000;    // between the Tx and Rx runs
constexpr unsigned kMaxQueryRetries = 3;

std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

CProdTestRun::CProdTestRun(IProdTestBench& bench, ProdTestSettings settings, ProdCalibrationBlock calibration,
                           ProdIperfSettings iperf)
    : m_Bench(bench), m_Settings(settings), m_Calibration(calibration), m_Iperf(std::move(iperf)) {}

void CProdTestRun::Log(const std::string& text, EProdLogColour colour, int size) {
  ProdLogPiece piece;
  piece.text = text;
  piece.colour = colour;
  piece.size = size;
  m_Bench.Log(piece);
}

void CProdTestRun::LogAll(const ProdLog& log) {
  for (const ProdLogPiece& piece : log) m_Bench.Log(piece);
}

void CProdTestRun::Start(int testRun) {
  m_TestRun = testRun;
  m_CalibrationRun = false;
  m_Records.clear();
  m_IperfStartError.clear();
  m_PrimaryFailure.clear();
  m_Throughput = ProdThroughputResult{};
  m_TestFlags = 0;
  m_IperfKind = 0;
  Log(Format("Production Test : Start Test Run #%d", testRun));
  m_Bench.StopTimer(kQueryTimer);
  StopRunTimers();
  m_ChannelIndex = 0;
  m_State = ProdTestState::Start;
  StepTest();
}

void CProdTestRun::StartCalibration() {
  m_Bench.StopTimer(kQueryTimer);
  StopRunTimers();
  m_CalibrationRun = true;
  m_Records.clear();
  m_Reason = 0;
  Log("Production Test : Start Calibration Run\n\n");
  m_ChannelIndex = 0;
  // Calibration measures no throughput, so the iperf3 server is not needed.
  m_State = ProdTestState::StartTest;
  StepTest();
}

void CProdTestRun::Stop() {
  m_CalibrationRun = false;
  m_ChannelIndex = 0;
  m_IperfKind = 0;  // a program still running is the bench's to kill; its end is ignored
  Log("Production Test : Stop Test ");
  m_State = ProdTestState::Idle;
  m_Bench.ArmTimer(kQueryTimer, m_Settings.queryUpdate);
  StopRunTimers();
}

void CProdTestRun::StopRunTimers() {
  // A tick left armed by an ended run would step (or log in) the next one.
  for (int id : {kStepTimer, kErrorTimer, kPingTimer}) m_Bench.StopTimer(id);
}

void CProdTestRun::QueryUnits() {
  m_Replies = 0;
  m_Bench.QueryUnits();
}

void CProdTestRun::OnTimer(int id) {
  if (id == kStepTimer) {
    m_Bench.StopTimer(kStepTimer);
    StepTest();
  } else if (id == kErrorTimer) {
    Log("Production Test : error timer expired");
    m_Bench.StopTimer(kErrorTimer);
    StepTest();
  } else if (id == kPingTimer) {
    m_Bench.StopTimer(kPingTimer);
    m_Bench.SendPing(EProdUnit::kUut, m_PingUut.counter);
    m_Bench.SendPing(EProdUnit::kReference, m_PingRef.counter);
    m_Bench.ArmTimer(kPingTimer, kPingIntervalMs);
  }
}

void CProdTestRun::OnChannelChanged(EProdUnit unit, uint16_t /*status*/) {
  if (unit == EProdUnit::kMaster && m_State == ProdTestState::ChangeChannel) StepTest();
}

void CProdTestRun::OnUnitUpdate(EProdUnit unit) {
  ++m_Replies;
  if (m_State == ProdTestState::CheckReconnect && unit == EProdUnit::kMaster) {
    StepTest();
  } else if (m_State == ProdTestState::RecordRSSI && m_Replies == 3) {
    m_Bench.StopTimer(kErrorTimer);
    StepTest();
  }
}

void CProdTestRun::OnPingResponse(EProdUnit unit, uint32_t sequence) {
  if (m_State != ProdTestState::NoiseSettleDelay) return;
  Pings* pings = unit == EProdUnit::kUut ? &m_PingUut : unit == EProdUnit::kReference ? &m_PingRef : nullptr;
  if (pings == nullptr) return;
  const uint32_t d = sequence - pings->answered;
  if (d > 1) pings->misses += d - 1;
  pings->answered = sequence;
  ++pings->counter;
}

void CProdTestRun::StartPings() {
  m_PingUut = Pings{};
  m_PingRef = Pings{};
  m_Bench.ArmTimer(kPingTimer, 0);
}

void CProdTestRun::ReportPings() {
  m_Bench.StopTimer(kPingTimer);
  Log(Format("Production Test : Ping Ref Repeater - Sent %d Misses %d", static_cast<int>(m_PingRef.counter),
             static_cast<int>(m_PingRef.misses)));
  Log(Format("Production Test : Ping UUT Repeater - Sent %d Misses %d\n", static_cast<int>(m_PingUut.counter),
             static_cast<int>(m_PingUut.misses)));
}

bool CProdTestRun::IsReconnected() {
  const ProdUnitView uut = m_Bench.ReadUnit(EProdUnit::kUut);
  const ProdUnitView ref = m_Bench.ReadUnit(EProdUnit::kReference);
  if (uut.channel == Channel() && ref.channel == Channel()) {
    Log("Production Test : both reconnected");
    return true;
  }
  Log(Format("Production Test : Not yet reconnected Delay %2.2f sec", m_Settings.reconnectDelay / 1000.0f));
  return false;
}

bool CProdTestRun::RecordRssi() {
  const ProdUnitView master = m_Bench.ReadUnit(EProdUnit::kMaster);
  const ProdUnitView uut = m_Bench.ReadUnit(EProdUnit::kUut);
  const ProdUnitView ref = m_Bench.ReadUnit(EProdUnit::kReference);
  const auto channel = static_cast<uint16_t>(Channel());
  Log("Production Test : Record RSSIs");
  Log("Master results:");
  // One record per kind: a unit listed twice in a table must not shift the later readings.
  const auto walk = [&](const ProdUnitView& reader, const ProdUnitView& seen, const char* format, bool ownRssi,
                        bool needChainC) {
    bool stored = false;
    for (const ProdTableEntry& e : reader.table) {
      if (e.seen != seen.unit || seen.unit == nullptr) continue;
      if (ownRssi) {
        Log(Format(format, seen.name.c_str(), reader.ownRssi, e.unadjRssi, e.noiseFloor, e.a, e.b, e.c));
      } else {
        Log(Format(format, seen.name.c_str(), e.unadjRssi, e.noiseFloor, e.a, e.b, e.c));
      }
      if (stored || e.noiseFloor == 0 || e.a == 0 || e.b == 0 || (needChainC && e.c == 0)) continue;
      ProdRssiRecord r;
      r.reader = reader.unit;
      r.seen = seen.unit;
      r.channel = channel;
      r.adjRssi = ownRssi ? static_cast<int8_t>(reader.ownRssi) : 0;
      r.unadjRssi = e.unadjRssi;
      r.noiseFloor = e.noiseFloor;
      r.a = e.a;
      r.b = e.b;
      r.c = e.c;
      m_Records.push_back(r);
      stored = true;
    }
    return stored;
  };
  if (!walk(master, ref, "   Ref Repeater %16s ar=    ur=%2d nf=%4d a=%2d b=%2d c=%2d", false, true)) return false;
  if (!walk(master, uut, "   UUT Repeater %16s ar=    ur=%2d nf=%4d a=%2d b=%2d c=%2d", false, true)) return false;
  Log(Format("Ref Repeater %s results:", ref.name.c_str()));
  if (!walk(ref, master, "   Master   %20s ar=%2d ur=%2d nf=%4d a=%2d b=%2d c=%2d", true, true)) return false;
  Log(Format("UUT Repeater %s results:", uut.name.c_str()));
  return walk(uut, master, "   Master   %20s ar=%2d ur=%2d nf=%4d a=%2d b=%2d c=%2d", true, false);
}

// A finished run leaves the master on the bench's default channel, whatever the list held, so
// the next run and the calibration start from the same place.
void CProdTestRun::ResetMasterChannel() {
  Log("Reset to Default channel " + std::to_string(kDefaultMasterChannel));
  m_Bench.ChangeChannel(kDefaultMasterChannel);
}

void CProdTestRun::StepTest() {
  // While iperf3 runs the state waits for its end alone.
  if (m_IperfKind != 0) return;
  switch (m_State) {
    case ProdTestState::Idle:
      break;
    case ProdTestState::Start:
      m_State = ProdTestState::StartTest;
      if (m_Iperf.server.empty() || m_Iperf.executable.empty()) {
        Log("Please check/update Iperf Settings before starting the Test", EProdLogColour::kRed);
        ServerChecked(kReasonThroughput);
      } else {
        StartIperfRun(EIperfRun::kServerCheck);  // continues in ServerChecked
      }
      break;
    case ProdTestState::StartTest:
      m_State = ProdTestState::ChangeChannel;
      m_PingUut.misses = m_PingRef.misses = 0;
      m_Bench.ChangeChannel(static_cast<uint8_t>(Channel()));
      Log(Format("Production Test : new channel %d", static_cast<int>(Channel())), EProdLogColour::kBlue);
      break;
    case ProdTestState::ChangeChannel:
      m_State = ProdTestState::Wait5secs;
      m_Bench.ArmTimer(kStepTimer, m_Settings.channelTime);
      Log(Format("Production Test : Wait %2.2f seconds for reconnect", m_Settings.channelTime / 1000.0f));
      break;
    case ProdTestState::Wait5secs:
      m_State = ProdTestState::CheckReconnect;
      m_ReconnectAttempts = 0;
      QueryUnits();
      break;
    case ProdTestState::CheckReconnect:
      if (IsReconnected()) {
        Log(Format("Production Test : Wait %2.2f seconds for noise floor settling", m_Settings.noiseSettle / 1000.0f));
        m_Bench.ArmTimer(kStepTimer, m_Settings.noiseSettle);
        m_State = ProdTestState::NoiseSettleDelay;
        m_QueryRetries = 0;
        StartPings();
      } else if (m_ReconnectAttempts++ < m_Settings.reconnectCheckMax) {
        m_Bench.ArmTimer(kStepTimer, m_Settings.reconnectDelay);
        m_State = ProdTestState::DelayRecheck;
      } else {
        Log(Format("Production Test : Unable to reconnect sucessfully. Have tried %d times, abort test!!\n",
                   static_cast<int>(m_Settings.reconnectCheckMax)),
            EProdLogColour::kRed);
        m_Reason = kReasonReconnect;
        m_State = ProdTestState::Error;
        StepTest();
      }
      break;
    case ProdTestState::DelayRecheck:
      m_State = ProdTestState::CheckReconnect;
      QueryUnits();
      break;
    case ProdTestState::NoiseSettleDelay:
      m_State = ProdTestState::RecordRSSI;
      m_Bench.ArmTimer(kErrorTimer, kErrorWaitMs);
      QueryUnits();
      break;
    case ProdTestState::RecordRSSI: {
      const size_t kept = kRecordsPerChannel * m_ChannelIndex;
      if (m_Replies >= 3 && RecordRssi()) {
        ReportPings();
        ++m_ChannelIndex;
        if (m_ChannelIndex < m_Settings.numChannels) {
          if (m_CalibrationRun) m_Bench.CalibrationProgress(m_ChannelIndex);
          m_State = ProdTestState::StartTest;
        } else if (m_CalibrationRun) {
          m_CalibrationRun = false;
          m_State = ProdTestState::Idle;
          EndRun();
          m_Bench.CalibrationFinished(m_Records);
          Log("Production Test : End Calibration Run\n\n");
        } else {
          m_State = ProdTestState::EndChlTest;
        }
      } else {
        // A partial channel's records never stay to shift the next attempt's.
        if (m_Records.size() > kept) m_Records.resize(kept);
        if (++m_QueryRetries < kMaxQueryRetries) {
          Log("Production Test : Not all queries returned sucessfully will retry queries on this channel",
              EProdLogColour::kRed);
          m_State = ProdTestState::NoiseSettleDelay;
        } else {
          Log("Production Test : Not all queries returned sucessfully. Have tried 3 times, abort test!!",
              EProdLogColour::kRed);
          m_Reason = kReasonResults;
          m_State = ProdTestState::Error;
        }
      }
      StepTest();
      break;
    }
    case ProdTestState::EndChlTest:
      m_PingUut.misses = m_PingRef.misses = 0;
      Log("Completed RSSI Channel Testing\n");
      m_State = ProdTestState::ThroughputTx;
      StepTest();
      break;
    case ProdTestState::ThroughputTx:
      m_Throughput.channel = m_Settings.channels[m_Settings.numChannels - 1];
      Log(Format("\nStart Throughput Testing on Channel - %d", static_cast<int>(m_Throughput.channel)));
      StartIperfRun(EIperfRun::kTx);  // continues in OnIperfEnded
      break;
    case ProdTestState::ThroughputRx:
      ReadIperfResult(EIperfRun::kTx);
      StartIperfRun(EIperfRun::kRx);
      break;
    case ProdTestState::AnalyseThroughput: {
      ReadIperfResult(EIperfRun::kRx);
      ProdLog log;
      const ProdUnitView uut = m_Bench.ReadUnit(EProdUnit::kUut);
      m_UutColonMac = uut.colonMac;
      m_UutDottedMac = uut.dottedMac;
      if (uut.dobk) {
        Log("--Detected UUT is DOBK, Apply adjustments!");
        ApplyDobkAdjustments(m_Settings, m_Records, log);
      }
      ProdAnalysisInput input = Input();
      m_AnalysisTime = ProdRecordTime(std::time(nullptr));
      input.time = m_AnalysisTime;
      m_TestFlags = AnalyseResults(input, m_Results, log);
      LogAll(log);
      m_Throughput.verdict = CheckThroughput();
      m_State = m_TestFlags == 0 && m_Throughput.verdict == 0 ? ProdTestState::Passed : ProdTestState::Failed;
      if (m_State == ProdTestState::Failed) m_PrimaryFailure = PrimaryFailureText(input, m_TestFlags, m_Throughput);
      StepTest();
      break;
    }
    case ProdTestState::Passed:
      ResetMasterChannel();
      m_TestResult = CProdTestResult{};
      FillResult(RunValues(), m_TestResult);
      LogAll(TestingSummary(Input(), m_UutColonMac, m_Throughput,
                            CProdTestResult::ReworkFlagsText(m_Device.reworkFlags), m_Device.reworkNotes));
      Log("\n*** Testing Passed\n", EProdLogColour::kGreen, 14);
      WriteResultCsv("Pass");
      EndRun();
      break;
    case ProdTestState::Failed: {
      ResetMasterChannel();
      m_TestResult = CProdTestResult{};
      FillResult(RunValues(), m_TestResult);
      LogAll(TestingSummary(Input(), m_UutColonMac, m_Throughput,
                            CProdTestResult::ReworkFlagsText(m_Device.reworkFlags), m_Device.reworkNotes));
      Log("\n*** Testing Failed !!\n", EProdLogColour::kRed, 14);
      Log("Primary Failure: ", EProdLogColour::kBlack, 14);
      Log(" - " + m_PrimaryFailure, EProdLogColour::kBlack, 12);
      m_TestResult.SetCalibration(m_Calibration);
      std::string recommendation;
      m_TestResult.Recommendation(recommendation);
      Log("Recommendation:", EProdLogColour::kBlack, 14);
      Log(recommendation, EProdLogColour::kBlack, 12);
      WriteResultCsv("Fail");
      EndRun();
      break;
    }
    case ProdTestState::Error: {
      // A program that never ran measured nothing: say so rather than blame the throughput.
      const std::string reason = m_IperfStartError.empty() ? GetReasonName(m_Reason)
                                                           : "iperf3 could not be started: " + m_IperfStartError;
      Log(Format("\n\n*** Error in Testing (reason - %s)\n", reason.c_str()), EProdLogColour::kRed, 16);
      EndRun();
      break;
    }
  }
}

ProdAnalysisInput CProdTestRun::Input() {
  ProdAnalysisInput input;
  input.settings = &m_Settings;
  input.calibration = &m_Calibration;
  input.records = &m_Records;
  input.testRun = m_TestRun;
  return input;
}

ProdRunValues CProdTestRun::RunValues() {
  ProdRunValues v;
  v.settings = &m_Settings;
  v.records = &m_Records;
  v.results = &m_Results;
  v.calibration = &m_Calibration;
  v.throughput = m_Throughput;
  v.device = m_Device;
  v.uutMac = m_UutColonMac;
  v.masterMac = m_Bench.ReadUnit(EProdUnit::kMaster).colonMac;
  v.referenceMac = m_Bench.ReadUnit(EProdUnit::kReference).colonMac;
  v.testRun = m_TestRun;
  v.time = m_AnalysisTime;
  return v;
}

void CProdTestRun::WriteResultCsv(const std::string& passFail) {
  if (m_Records.size() != kRecordsPerChannel * m_Settings.numChannels) {
    Log("Unable to create CSV not all channel test results were found\n\n", EProdLogColour::kRed);
    return;
  }
  CProdRecord record;
  record.SetWriteErrorBox([this](const std::string& text) { m_Bench.ShowWriteError(text); });
  std::string message;
  record.WriteTestRecordCsv(m_Iperf.recordDir, TestRecordColumns(RunValues(), passFail), m_TestRun, passFail,
                            m_UutDottedMac, message);
  Log(message);
}

void CProdTestRun::EndRun() {
  const ProdTestState ended = m_State;
  if (m_CalibrationRun) {
    m_CalibrationRun = false;
    if (m_Reason != 0) m_Bench.CalibrationFailed();
  }
  StopRunTimers();
  m_Bench.ArmTimer(kQueryTimer, m_Settings.queryUpdate);
  m_Bench.RunEnded(ended);
}

void CProdTestRun::StartIperfRun(EIperfRun kind) {
  const ProdUnitView uut = m_Bench.ReadUnit(EProdUnit::kUut);
  m_ResultsFile = IperfResultsFile(m_Iperf.recordDir, uut.dottedMac, std::time(nullptr));
  m_IperfArgs = IperfArguments(kind, m_Iperf.executable, m_Iperf.options, m_Iperf.server, m_ResultsFile);
  if (kind == EIperfRun::kServerCheck) {
    Log("Checking Iperf3 Server Connection (Approx 2 secs)");
  } else {
    Log(kind == EIperfRun::kTx ? "Starting Throughput Test - Tx Direction" : "Starting Throughput Test - Rx Direction");
    Log("Iperf command line -  " + IperfCommandLine(m_IperfArgs) + " \n");
  }
  m_IperfKind = static_cast<int>(kind);
  m_Bench.StartIperf(m_IperfArgs);
}

void CProdTestRun::OnIperfEnded(const IperfExit& exit) {
  if (m_IperfKind == 0) return;  // stopped while it ran
  const auto kind = static_cast<EIperfRun>(m_IperfKind);
  m_IperfKind = 0;
  const uint32_t outcome = IperfOutcome(kind, exit);
  if (kind == EIperfRun::kServerCheck) {
    ServerChecked(outcome);
    return;
  }
  m_Reason = outcome;
  if (m_Reason == 0) {
    m_Bench.ArmTimer(kStepTimer, kIperfGapMs);
    m_State = kind == EIperfRun::kTx ? ProdTestState::ThroughputRx : ProdTestState::AnalyseThroughput;
  } else {
    m_State = ProdTestState::Error;
    StepTest();
  }
}

void CProdTestRun::ServerChecked(uint32_t outcome) {
  bool ready = outcome == 0;
  if (ready) {
    std::string text;
    if (!ReadIperfResultsFile(m_ResultsFile, text)) {
      Log("Not able to open iperf results file !!");
      ready = false;
    } else {
      ::unlink(m_ResultsFile.c_str());
      ready = IperfServerAnswered(text);
    }
  }
  if (ready) {
    m_Reason = 0;
    Log("Start RSSI Channel Testing");
  } else {
    Log("Production Test : Throughput Iperf test server not availble!!\n", EProdLogColour::kRed);
    m_Reason = kReasonThroughput;
    m_State = ProdTestState::Error;
  }
  StepTest();
}

uint32_t CProdTestRun::IperfOutcome(EIperfRun kind, const IperfExit& exit) {
  const std::vector<std::string>& args = m_IperfArgs;
  if (!exit.started) {
    m_IperfStartError = exit.error;
    Log(Format("iperf3 could not be started (%s): %s", m_Iperf.executable.c_str(), exit.error.c_str()),
        EProdLogColour::kRed);
    return kReasonThroughput;
  }
  if (exit.exitCode != 0) {
    if (kind == EIperfRun::kServerCheck) {
      Log("Throughput Server Connect Check - Failed!!\n");
      Log("** Iperf file - " + m_Iperf.executable + " \n");
      Log("** Iperf options - " + IperfCommandLine(args) + " \n");
      Log(Format("** Iperf exit code - %d \n", exit.exitCode));
    } else {
      Log("Throughput Test - Failed!!");
    }
    Log("   Please Check Server and Retry. IP address - " + m_Iperf.server + " \n");
    ::unlink(m_ResultsFile.c_str());
    return kReasonThroughput;
  }
  if (kind == EIperfRun::kServerCheck) Log("Throughput Server Connect Check - Succeeded!!\n");
  return 0;
}

void CProdTestRun::ReadIperfResult(EIperfRun kind) {
  std::string text;
  int rate = 0;  // a file that is missing or unreadable measured nothing
  if (ReadIperfResultsFile(m_ResultsFile, text)) {
    Log("\nIperf3 test output : ");
    Log(text);
    ::unlink(m_ResultsFile.c_str());
    rate = ParseIperfRate(text, kind);
  } else {
    Log("Not able to open iperf results file !!", EProdLogColour::kRed);
  }
  if (kind == EIperfRun::kTx) {
    Log("Throughput TX Test - Completed\n");
    m_Throughput.txRate = rate;
  } else {
    Log("Throughput RX Test - Completed\n");
    m_Throughput.rxRate = rate;
  }
}

uint32_t CProdTestRun::CheckThroughput() {
  Log("Throughput Test Results:");
  Log(Format(" Transmit Direction results - %d (kbits/sec)", m_Throughput.txRate));
  Log(Format(" Receive Direction results - %d (kbits/sec)", m_Throughput.rxRate));
  const uint32_t threshold = m_Settings.throughputThreshold;
  // A negative rate is no measurement: compared unsigned it would pass any threshold.
  if (IsThroughputPassed(m_Throughput.txRate, threshold) && IsThroughputPassed(m_Throughput.rxRate, threshold)) {
    Log(Format(" Throughput Test - PASSED (Threshold %d)", static_cast<int>(threshold)), EProdLogColour::kGreen);
    return 0;
  }
  Log(Format(" Throughput Test - FAILED (Threshold %d)", static_cast<int>(threshold)), EProdLogColour::kRed);
  return kReasonThroughput;
}
