// The production test run: the state machine that moves the master through the channel list,
// reads what the three radios report of each other, measures throughput with iperf3 and gives the
// verdict. It owns no window and no unit: the dialog hands it the bench (requests, timers, unit
// readings, iperf3) and calls it on the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prodtest/Iperf3.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestRecord.h"
#include "prodtest/ProdTestResult.h"

enum class ProdTestState {
  Idle,
  Start,
  StartTest,
  ChangeChannel,
  Wait5secs,
  CheckReconnect,
  DelayRecheck,
  NoiseSettleDelay,
  RecordRSSI,
  EndChlTest,
  ThroughputTx,
  ThroughputRx,
  AnalyseThroughput,
  Passed,
  Failed,
  Error,
};

enum class EProdUnit { kMaster, kUut, kReference };

// Timers of the run.
constexpr int kQueryTimer = 25;
constexpr int kStepTimer = 26;
constexpr int kErrorTimer = 27;
constexpr int kPingTimer = 28;

// The channel a master returns to after a run that reached a verdict.
constexpr uint8_t kDefaultMasterChannel = 11;

// One address-table entry of a unit, as the run reads it.
struct ProdTableEntry {
  const CAccessPoint* seen = nullptr;
  int8_t unadjRssi = 0;
  int8_t noiseFloor = 0;
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t c = 0;
};

// What the run reads of a unit: a value copy the bench takes on the thread that owns the records.
struct ProdUnitView {
  const CAccessPoint* unit = nullptr;
  std::string name;
  int ownRssi = 0;       // dBm
  unsigned channel = 0;  // the channel the unit reports being on
  bool dobk = false;
  std::string dottedMac;
  std::string colonMac;
  std::vector<ProdTableEntry> table;
};

class IProdTestBench {
 public:
  virtual ~IProdTestBench() = default;
  virtual void ChangeChannel(uint8_t channel) = 0;  // to the master: channel, 0, 0, 1
  virtual void QueryUnits() = 0;                     // the flagged address request to all three
  virtual void SendPing(EProdUnit repeater, uint32_t sequence) = 0;
  virtual void ArmTimer(int id, unsigned ms) = 0;
  virtual void StopTimer(int id) = 0;
  virtual ProdUnitView ReadUnit(EProdUnit which) = 0;
  // Starts iperf3 with the argument vector and returns at once; when it has ended the bench calls
  // CProdTestRun::OnIperfEnded on the user-interface thread (unless the run was stopped meanwhile,
  // when it may kill the program and need not call).
  virtual void StartIperf(const std::vector<std::string>& arguments) = 0;
  virtual void Log(const ProdLogPiece& piece) = 0;
  // The run has ended in Passed, Failed or Error, or a calibration run has read its last channel
  // (Idle); the log is to be saved.
  virtual void RunEnded(ProdTestState state) = 0;
  // The test record could not be written where it should: a "Write Error" box with the text.
  virtual void ShowWriteError(const std::string& text) { (void)text; }
  // A calibration run's reports: a channel done (the index of the next one), all channels read,
  // or the run ended with a reason.
  virtual void CalibrationProgress(unsigned /*channelIndex*/) {}
  virtual void CalibrationFinished(const std::vector<ProdRssiRecord>& /*readings*/) {}
  virtual void CalibrationFailed() {}
};

struct ProdIperfSettings {
  std::string executable;
  std::string options = "-t15 -w250k";
  std::string server;
  std::string recordDir;
};

class CProdTestRun {
 public:
  CProdTestRun(IProdTestBench& bench, ProdTestSettings settings, ProdCalibrationBlock calibration,
               ProdIperfSettings iperf);

  // The unit under test's device record, which its test record repeats; set before Start.
  void SetDeviceRecord(const ProdDeviceRecord& device) { m_Device = device; }

  void Start(int testRun);
  // Reads every channel once for the bench calibration: no iperf3, no throughput, no verdict.
  void StartCalibration();
  bool IsCalibrationRun() const { return m_CalibrationRun; }
  void Stop();
  void StepTest();
  void OnTimer(int id);
  void OnChannelChanged(EProdUnit unit, uint16_t status);
  void OnUnitUpdate(EProdUnit unit);
  void OnPingResponse(EProdUnit unit, uint32_t sequence);
  // The iperf3 run the bench started has ended; one that no state waits for (the run was stopped)
  // is ignored.
  void OnIperfEnded(const IperfExit& exit);
  // An iperf3 run is under way.
  bool IsIperfRunning() const { return m_IperfKind != 0; }

  ProdTestState GetState() const { return m_State; }
  uint32_t GetReason() const { return m_Reason; }
  uint32_t GetTestFlags() const { return m_TestFlags; }
  const ProdThroughputResult& GetThroughput() const { return m_Throughput; }
  const std::vector<ProdRssiRecord>& GetRecords() const { return m_Records; }
  const ProdTestResults& GetResults() const { return m_Results; }
  unsigned GetChannelIndex() const { return m_ChannelIndex; }
  const std::string& GetPrimaryFailure() const { return m_PrimaryFailure; }
  // The result of the last run that reached a verdict.
  const CProdTestResult& GetTestResult() const { return m_TestResult; }

 private:
  void Log(const std::string& text, EProdLogColour colour = EProdLogColour::kBlack, int size = 0);
  void LogAll(const ProdLog& log);
  void QueryUnits();
  bool IsReconnected();
  bool RecordRssi();
  void StartPings();
  void ReportPings();
  void EndRun();
  // Stops the step, error and ping timers.
  void StopRunTimers();
  void ResetMasterChannel();
  ProdAnalysisInput Input();
  unsigned Channel() const { return m_Settings.channels[m_ChannelIndex]; }
  // iperf3: starts a run; its end comes through OnIperfEnded, which continues the state.
  void StartIperfRun(EIperfRun kind);
  // 0 or kReasonThroughput, for a run that has ended.
  uint32_t IperfOutcome(EIperfRun kind, const IperfExit& exit);
  void ServerChecked(uint32_t outcome);
  void ReadIperfResult(EIperfRun kind);
  uint32_t CheckThroughput();
  ProdRunValues RunValues();
  // Writes the test record of a run that reached a verdict, "Pass" or "Fail".
  void WriteResultCsv(const std::string& passFail);

  IProdTestBench& m_Bench;
  ProdTestSettings m_Settings;
  ProdCalibrationBlock m_Calibration;
  ProdIperfSettings m_Iperf;
  ProdTestState m_State = ProdTestState::Idle;
  unsigned m_ChannelIndex = 0;
  unsigned m_ReconnectAttempts = 0;
  unsigned m_QueryRetries = 0;
  unsigned m_Replies = 0;
  struct Pings {
    uint32_t counter = 1;
    uint32_t answered = 0;
    uint32_t misses = 0;
  };
  Pings m_PingUut;
  Pings m_PingRef;
  uint32_t m_Reason = 0;
  uint32_t m_TestFlags = 0;
  int m_TestRun = 0;
  bool m_CalibrationRun = false;
  std::vector<ProdRssiRecord> m_Records;
  ProdTestResults m_Results{};
  ProdThroughputResult m_Throughput;
  std::string m_ResultsFile;
  std::vector<std::string> m_IperfArgs;
  int m_IperfKind = 0;  // the EIperfRun under way, 0 when none
  std::string m_IperfStartError;  // why iperf3 could not be started, when it could not
  std::string m_PrimaryFailure;
  std::string m_UutColonMac;
  std::string m_UutDottedMac;
  std::string m_AnalysisTime;
  ProdDeviceRecord m_Device;
  CProdTestResult m_TestResult;
};
