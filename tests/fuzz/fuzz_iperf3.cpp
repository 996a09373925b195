// Fuzz target: iperf3's results files as the production test's throughput stage reads them. A whole
// test run (one channel, three units that always answer) is driven with a stand-in for iperf3 that
// writes the input as its results: the server check's, the transmit run's and the receive run's,
// separated by form feeds. The verdict must follow the rates read, and the test record the run
// writes must read back with them.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "prodtest/Iperf3.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestRun.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

namespace fs = std::filesystem;

const int kTokens[3] = {};
const CAccessPoint* Token(EProdUnit u) { return reinterpret_cast<const CAccessPoint*>(&kTokens[static_cast<int>(u)]); }

// Three units that follow every channel change and read each other well; iperf3 exits 0 and its
// results file holds what the input gives.
struct CBench : IProdTestBench {
  std::map<int, unsigned> timers;
  unsigned unitChannel = 0;
  std::array<ProdUnitView, 3> views;
  std::string check, tx, rx;
  bool iperfPending = false;
  bool ended = false;
  ProdTestState endState = ProdTestState::Idle;

  CBench() {
    const char* colon[3] = {"02:5A:00:00:00:01", "02:5A:00:01:02:03", "02:5A:00:00:00:02"};
    const char* dotted[3] = {"02.5a.00.00.00.01", "02.5a.00.01.02.03", "02.5a.00.00.00.02"};
    for (int u = 0; u < 3; ++u) {
      views[u].unit = Token(static_cast<EProdUnit>(u));
      views[u].name = u == 0 ? "master" : u == 1 ? "uut" : "reference";
      views[u].ownRssi = -40;
      views[u].colonMac = colon[u];
      views[u].dottedMac = dotted[u];
    }
    const auto entry = [](EProdUnit seen, int8_t ur, int8_t nf) {
      ProdTableEntry e;
      e.seen = Token(seen);
      e.unadjRssi = ur;
      e.noiseFloor = nf;
      e.a = e.b = e.c = 50;
      return e;
    };
    views[0].table = {entry(EProdUnit::kReference, -41, -95), entry(EProdUnit::kUut, -41, -95)};
    views[1].table = {entry(EProdUnit::kMaster, -41, -101)};
    views[2].table = {entry(EProdUnit::kMaster, -41, -95)};
  }
  void ChangeChannel(uint8_t channel) override { unitChannel = channel; }
  void QueryUnits() override {}
  void SendPing(EProdUnit, uint32_t) override {}
  void ArmTimer(int id, unsigned ms) override { timers[id] = ms; }
  void StopTimer(int id) override { timers.erase(id); }
  ProdUnitView ReadUnit(EProdUnit which) override {
    ProdUnitView v = views[static_cast<int>(which)];
    v.channel = unitChannel;
    return v;
  }
  void StartIperf(const std::vector<std::string>& args) override {
    iperfPending = true;
    const auto file = std::find(args.begin(), args.end(), "--logfile");
    Check(file != args.end() && file + 1 != args.end());
    const bool reverse = std::find(args.begin(), args.end(), "-R") != args.end();
    const bool serverCheck = std::find(args.begin(), args.end(), "-t1") != args.end();
    std::ofstream(*(file + 1), std::ios::binary) << (serverCheck ? check : reverse ? rx : tx);
  }
  void Log(const ProdLogPiece&) override {}
  void RunEnded(ProdTestState state) override {
    ended = true;
    endState = state;
  }
};

const std::string& Folder() {
  static const std::string folder = [] {
    return fuzz_scratch::MakeFolder("iperf3");
  }();
  return folder;
}

// Plays the units' part until the run ends.
void Pump(CProdTestRun& run, CBench& bench) {
  for (int i = 0; i < 200 && !bench.ended; ++i) {
    const ProdTestState state = run.GetState();
    if (bench.iperfPending) {
      bench.iperfPending = false;
      run.OnIperfEnded(IperfExit{true, 0, ""});
    } else if (state == ProdTestState::ChangeChannel) {
      run.OnChannelChanged(EProdUnit::kMaster, 0);
    } else if (state == ProdTestState::CheckReconnect) {
      run.OnUnitUpdate(EProdUnit::kMaster);
    } else if (state == ProdTestState::RecordRSSI) {
      for (EProdUnit u : {EProdUnit::kMaster, EProdUnit::kUut, EProdUnit::kReference}) run.OnUnitUpdate(u);
    } else if (state == ProdTestState::NoiseSettleDelay && bench.timers.count(kPingTimer)) {
      run.OnTimer(kPingTimer);
      run.OnPingResponse(EProdUnit::kUut, 1);
      run.OnPingResponse(EProdUnit::kReference, 1);
      run.OnTimer(kStepTimer);
    } else if (bench.timers.count(kStepTimer)) {
      run.OnTimer(kStepTimer);
    } else {
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);

  const std::string input(reinterpret_cast<const char*>(data), size);
  CBench bench;
  const size_t first = input.find('\f');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\f', first + 1);
  bench.check = input.substr(0, first);
  bench.tx = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
  bench.rx = second == std::string::npos ? std::string() : input.substr(second + 1);

  ProdTestSettings settings;
  settings.numChannels = 1;
  settings.throughputThreshold = 70000;
  ProdIperfSettings iperf{"/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9", folder};
  CProdTestRun run(bench, settings, ProdCalibrationBlock{}, iperf);
  run.Start(101);
  Pump(run, bench);
  Check(bench.ended);

  if (!IperfServerAnswered(bench.check)) {
    Check(bench.endState == ProdTestState::Error);
    return 0;
  }
  const ProdThroughputResult& throughput = run.GetThroughput();
  Check(throughput.txRate == ParseIperfRate(bench.tx, EIperfRun::kTx));
  Check(throughput.rxRate == ParseIperfRate(bench.rx, EIperfRun::kRx));
  const bool passed = throughput.txRate > 70000 && throughput.rxRate > 70000;
  Check(bench.endState == (passed ? ProdTestState::Passed : ProdTestState::Failed));

  // Every results file was read and removed; the test record holds the rates.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder, ec)) left.push_back(entry.path().filename().string());
  Check(left.size() == 1);
  CProdRecord record;
  Check(record.LoadTestRecord(folder, left[0]));
  Check(record.GetResult().tputTxRate == throughput.txRate);
  Check(record.GetResult().tputRxRate == throughput.rxRate);
  std::string text;
  (void)record.GetResult().Recommendation(text);
  return 0;
}
