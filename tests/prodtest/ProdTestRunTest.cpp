// The production test run driven through a bench of three simulated units and a stand-in iperf3.
#include "prodtest/ProdTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

// A real CProdTestRun is put through whole runs without hardware: the fixture hands it a fake
// bench that records what the run asks for and serves canned unit readings and iperf3 output.
// Control goes round in a loop. The run calls the bench, the bench notes a timer, a channel or a
// pending iperf3 end, and Pump turns that note into the next callback on the run. The tests set up
// the bench and settings first, then call Make, Start and Pump, and finally check the end state,
// the log, the readings and the record files. Tests that must stop halfway deliver the callbacks
// by hand instead.
const int kTokens[3] = {};
// The addresses of the three ints serve as unit identities: distinct, stable and comparable. They
// point at ints, so the resulting pointers may be compared but must not be dereferenced.
const CAccessPoint* Token(EProdUnit u) { return reinterpret_cast<const CAccessPoint*>(&kTokens[static_cast<int>(u)]); }

struct FakeBench : IProdTestBench {
  // Holds the last delay asked for per timer id, and an id is present only while its timer is
  // armed. Firing a timer from a test does not remove it, so an entry stays until the run stops
  // it.
  std::map<int, unsigned> timers;
  std::vector<uint8_t> channelChanges;
  int queries = 0;
  int pings = 0;
  bool masterAnswersChange = true;
  // When false, unitChannel keeps its 0 and ReadUnit goes on reporting channel 0 whatever the run
  // asked for.
  bool followChannel = true;
  unsigned unitChannel = 0;
  std::array<ProdUnitView, 3> views;
  std::vector<ProdLogPiece> log;
  std::vector<std::vector<std::string>> iperfRuns;
  // The summary line supplies the rate in front of Kbits/sec, here 84321. The canned reverse
  // output below has one more column between the rate and the last word.
  std::string iperfTx = "[  5]   0.00-15.04  sec   151 MBytes  84321 Kbits/sec                  receiver\n";
  std::string iperfRx = "[  5]   0.00-15.00  sec   152 MBytes  85123 Kbits/sec    3             sender\n";
  std::string iperfCheck = "Connecting to host 10.0.0.9, port 5201\n";
  // In order: whether the process started, its exit code, and the error text. The default is a run
  // that started and exited with 0.
  IperfExit iperfExit{true, 0, ""};
  bool ended = false;
  ProdTestState endState = ProdTestState::Idle;
  std::vector<std::string> writeErrors;
  // Called inside StartIperf once the results file is written but before the run hears of the end,
  // so a test can disturb the folder in between.
  std::function<void(const std::vector<std::string>&)> afterIperf;

  // The defaults describe a bench on which a full run passes, so each test changes just the value
  // it is about.
  FakeBench() {
    for (int u = 0; u < 3; ++u) {
      views[u].unit = Token(static_cast<EProdUnit>(u));
      views[u].name = u == 0 ? "master" : u == 1 ? "uut" : "reference";
      views[u].ownRssi = -40;
      views[u].dottedMac = "00.30.1a.01.02.03";
    }
    // The three chain readings are non-zero because a 0 counts as a missing reading: tests set b
    // to 0 to make a table entry incomplete.
    const auto entry = [](EProdUnit seen, int8_t ur, int8_t nf) {
      ProdTableEntry e;
      e.seen = Token(seen);
      e.unadjRssi = ur;
      e.noiseFloor = nf;
      e.a = e.b = e.c = 50;
      return e;
    };
    views[0].table = {entry(EProdUnit::kReference, -41, -95), entry(EProdUnit::kUut, -41, -95)};
    // The unit under test gets a lower noise floor than the other two. The recommendation test
    // shows -99 failing here, while the -95 of the others passes in a full run.
    views[1].table = {entry(EProdUnit::kMaster, -41, -101)};
    views[2].table = {entry(EProdUnit::kMaster, -41, -95)};
  }
  void ChangeChannel(uint8_t channel) override {
    channelChanges.push_back(channel);
    if (followChannel) unitChannel = channel;
  }
  void QueryUnits() override { ++queries; }
  void SendPing(EProdUnit, uint32_t) override { ++pings; }
  void ArmTimer(int id, unsigned ms) override { timers[id] = ms; }
  void StopTimer(int id) override { timers.erase(id); }
  ProdUnitView ReadUnit(EProdUnit which) override {
    // The view is copied and the current channel stamped on the copy, so tests edit views without
    // caring about the channel field.
    ProdUnitView v = views[static_cast<int>(which)];
    v.channel = unitChannel;
    return v;
  }
  // Like the real one, the stand-in has only started when this returns: the results file is there
  // and the end waits for the test to report it.
  void StartIperf(const std::vector<std::string>& args) override {
    // Recorded before the failure check, so an iperf3 that cannot start still counts as a run. It
    // stays pending too, which means a failed start reaches the run through OnIperfEnded like any
    // other end.
    iperfRuns.push_back(args);
    iperfPending = true;
    if (!iperfExit.started || iperfExit.exitCode != 0) return;
    // The results path is the argument after --logfile. The run must pass both whenever the fake
    // exit is a success.
    const auto file = std::find(args.begin(), args.end(), "--logfile");
    const bool reverse = std::find(args.begin(), args.end(), "-R") != args.end();
    const bool check = std::find(args.begin(), args.end(), "-t1") != args.end();
    // The server check is tested first, then the direction. The temporary stream closes at the end
    // of this statement, so the file is complete before the hook or the run looks at it.
    std::ofstream(*(file + 1)) << (check ? iperfCheck : reverse ? iperfRx : iperfTx);
    if (afterIperf) afterIperf(args);
  }
  // Set by StartIperf and cleared by whoever delivers the end. Pump handles it ahead of every
  // state, and a test that calls OnIperfEnded itself clears it by hand if it means to pump or
  // start again.
  bool iperfPending = false;
  void Log(const ProdLogPiece& piece) override { log.push_back(piece); }
  void ShowWriteError(const std::string& text) override { writeErrors.push_back(text); }
  void RunEnded(ProdTestState state) override {
    ended = true;
    endState = state;
  }
  std::vector<unsigned> calibrationProgress;
  std::vector<std::vector<ProdRssiRecord>> calibrationFinished;
  int calibrationFailed = 0;
  void CalibrationProgress(unsigned channelIndex) override { calibrationProgress.push_back(channelIndex); }
  void CalibrationFinished(const std::vector<ProdRssiRecord>& readings) override {
    calibrationFinished.push_back(readings);
  }
  void CalibrationFailed() override { ++calibrationFailed; }
  // Searches each piece on its own, so a text the run splits over two pieces is not found.
  bool Logged(const std::string& text) const {
    return std::any_of(log.begin(), log.end(), [&](const ProdLogPiece& p) { return p.text.find(text) != std::string::npos; });
  }
};

// A folder of its own for each instance, removed with its contents on destruction. mkdtemp fills
// in the X characters in place, hence the writable array rather than a string literal. The space
// in the name puts one into every path the run builds.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest run XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// The run is declared last so that it is destroyed first, while the bench and folder it was given
// still exist. Each test gets a fresh fixture, but inside a test's own loop changed settings carry
// over from one case to the next.
struct RunFixture : ::testing::Test {
  TempFolder folder;
  FakeBench bench;
  ProdTestSettings settings;
  std::unique_ptr<CProdTestRun> run;

  // Replaces any earlier run with a new one over the same bench and folder. Settings belong before
  // this call, except numChannels, which the argument overwrites.
  void Make(unsigned channels = 2) {
    settings.numChannels = channels;
    ProdIperfSettings iperf{"/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9", folder.path.string()};
    run = std::make_unique<CProdTestRun>(bench, settings, ProdCalibrationBlock{}, iperf);
  }
  // Plays the units' part: answers the channel change and the queries, fires the timers in turn.
  void Pump(int maxSteps = 200) {
    // Each pass delivers one event or group of events for the state read at its start. The step
    // limit keeps a run that never ends from hanging the test.
    for (int i = 0; i < maxSteps && !bench.ended; ++i) {
      const ProdTestState state = run->GetState();
      if (bench.iperfPending) {
        // Cleared before the callback: if the run starts another iperf3 from within it, StartIperf
        // sets the flag again, and clearing afterwards would lose that.
        bench.iperfPending = false;
        run->OnIperfEnded(bench.iperfExit);
      } else if (state == ProdTestState::ChangeChannel && bench.masterAnswersChange) {
        run->OnChannelChanged(EProdUnit::kMaster, 0);
      } else if (state == ProdTestState::CheckReconnect) {
        run->OnUnitUpdate(EProdUnit::kMaster);
      } else if (state == ProdTestState::RecordRSSI) {
        for (EProdUnit u : {EProdUnit::kMaster, EProdUnit::kUut, EProdUnit::kReference}) run->OnUnitUpdate(u);
      } else if (state == ProdTestState::NoiseSettleDelay && bench.timers.count(kPingTimer)) {
        run->OnTimer(kPingTimer);
        run->OnPingResponse(EProdUnit::kUut, 1);
        run->OnPingResponse(EProdUnit::kReference, 3);  // two lost
        run->OnTimer(kStepTimer);
      } else if (bench.timers.count(kStepTimer)) {
        run->OnTimer(kStepTimer);
      } else {
        // Nothing is pending and no step is armed, so the run is stuck. Returning leaves
        // bench.ended false and the end state at its default, which the calling test then sees.
        return;
      }
    }
  }
};

TEST_F(RunFixture, AFullRunVisitsEveryChannelMeasuresBothDirectionsAndPasses) {
  Make();
  run->Start(7);
  Pump();
  ASSERT_TRUE(bench.ended);
  EXPECT_EQ(bench.endState, ProdTestState::Passed);
  // And back to the bench's default channel at the end, whatever the list held.
  EXPECT_EQ(bench.channelChanges, (std::vector<uint8_t>{6, 64, 11}));
  EXPECT_TRUE(bench.Logged("Reset to Default channel 11"));
  // Four records per channel, one for each reader and heard unit pair, times two channels. A
  // record sits at channel index * 4 + kind, so 4 + kMasUut below is the second channel's.
  EXPECT_EQ(run->GetRecords().size(), 8u);
  EXPECT_EQ(run->GetRecords()[kUutMas].adjRssi, -40);
  EXPECT_EQ(run->GetRecords()[4 + kMasUut].channel, 64);
  EXPECT_EQ(run->GetThroughput().txRate, 84321);
  EXPECT_EQ(run->GetThroughput().rxRate, 85123);
  // The throughput is measured on the last channel of the list, before the return to channel 11.
  EXPECT_EQ(run->GetThroughput().channel, 64u);
  // One server check, then one run for each direction.
  ASSERT_EQ(bench.iperfRuns.size(), 3u);
  EXPECT_EQ(bench.iperfRuns[0][1], "-t1");
  EXPECT_TRUE(bench.Logged("Production Test : Ping Ref Repeater - Sent 2 Misses 2"));
  EXPECT_TRUE(bench.Logged("*** Testing Passed"));
  // Every results file was read and removed: what stays is the run's test record.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path)) left.push_back(entry.path().filename().string());
  // The run number is padded to three digits, so 7 becomes 007. All units share one MAC here, so
  // this name does not tell whose MAC it is; the tests that call NameUnits settle that.
  EXPECT_EQ(left, (std::vector<std::string>{"00.30.1a.01.02.03_Pass_Production_Test_Record_007.csv"}));
}

TEST_F(RunFixture, DuplicateTableEntriesDoNotShiftTheReadings) {
  // The master's table becomes reference, reference, unit under test. Reading it by position would
  // take the second entry for the unit under test and shift what follows.
  bench.views[0].table.insert(bench.views[0].table.begin() + 1, bench.views[0].table[0]);
  bench.views[1].table.push_back(bench.views[1].table[0]);
  Make();
  run->Start(1);
  Pump();
  ASSERT_EQ(run->GetRecords().size(), 8u);
  for (size_t i = 0; i < run->GetRecords().size(); ++i) {
    const ProdRssiRecord& r = run->GetRecords()[i];
    // The kinds repeat every four records: the first two are read by the master, and the other two
    // by the reference and the unit under test.
    const int kind = static_cast<int>(i % 4);
    const EProdUnit reader = kind < 2 ? EProdUnit::kMaster : kind == kRefMas ? EProdUnit::kReference : EProdUnit::kUut;
    EXPECT_EQ(r.reader, Token(reader)) << i;
  }
  EXPECT_EQ(bench.endState, ProdTestState::Passed);
}

TEST_F(RunFixture, IncompleteReadingsAreRetriedThenTheRunEndsInError) {
  bench.views[2].table[0].b = 0;  // the reference never gives a full reading
  Make();
  run->Start(1);
  Pump();
  EXPECT_EQ(bench.endState, ProdTestState::Error);
  EXPECT_EQ(run->GetReason(), kReasonResults);
  // The complete readings of the other units are not kept either: a channel's records are stored
  // as a full set or not at all.
  EXPECT_TRUE(run->GetRecords().empty());
  EXPECT_TRUE(bench.Logged("Have tried 3 times, abort test!!"));
}

TEST_F(RunFixture, UnitsThatDoNotFollowTheChannelEndTheRunAfterTheRechecks) {
  // The units stay on channel 0, which never matches the requested one, so every recheck fails
  // until the limit set below is used up.
  bench.followChannel = false;
  settings.reconnectCheckMax = 2;
  Make();
  run->Start(1);
  Pump();
  EXPECT_EQ(bench.endState, ProdTestState::Error);
  EXPECT_EQ(run->GetReason(), kReasonReconnect);
  EXPECT_TRUE(bench.Logged("Unable to Reconnect Repeaters"));
}

TEST_F(RunFixture, AnIperfThatCannotStartSaysSoAndNoChannelIsChanged) {
  // No results file is written in this case, so the text given here is the one source for the
  // reason the run logs.
  bench.iperfExit = IperfExit{false, -1, "No such file or directory"};
  Make();
  run->Start(1);
  Pump();
  EXPECT_EQ(bench.endState, ProdTestState::Error);
  EXPECT_TRUE(bench.channelChanges.empty());
  EXPECT_TRUE(bench.Logged("iperf3 could not be started (/usr/bin/iperf3): No such file or directory"));
  EXPECT_TRUE(bench.Logged("(reason - iperf3 could not be started: No such file or directory)"));
  // A failed start must be reported as such and not as a slow link, although both are found
  // through iperf3.
  EXPECT_FALSE(bench.Logged("Throughput too Low"));
}

TEST_F(RunFixture, ARefusingServerEndsTheRunBeforeAnyChannelChange) {
  // The process still starts and exits with 0. The refusal shows in the results text alone, so the
  // run has to read that text and cannot go by the exit code.
  bench.iperfCheck = "iperf3: error - unable to connect to server: Connection refused\n";
  Make();
  run->Start(1);
  Pump();
  EXPECT_EQ(bench.endState, ProdTestState::Error);
  EXPECT_EQ(run->GetReason(), kReasonThroughput);
  EXPECT_TRUE(bench.channelChanges.empty());
}

TEST_F(RunFixture, MissingOrNegativeRatesFailTheThroughput) {
  // The last two rows pin the comparison: with a threshold of 70000, a rate of 70000 fails and
  // 70001 passes.
  const struct {
    std::string tx;
    uint32_t threshold;
    ProdTestState state;
  } cases[] = {
      {"", 70000, ProdTestState::Failed},  // no summary line: rate 0
      {"[  5]   0.00-15.04  sec   151 MBytes  -5 Kbits/sec   receiver\n", 70000, ProdTestState::Failed},
      {"[  5]   0.00-15.04  sec   151 MBytes  70000 Kbits/sec   receiver\n", 70000, ProdTestState::Failed},
      {"[  5]   0.00-15.04  sec   151 MBytes  70001 Kbits/sec   receiver\n", 70000, ProdTestState::Passed},
  };
  for (const auto& c : cases) {
    // Assigning over the bench empties its log, timers and counters but keeps its address, so the
    // run from the case before still has a live bench until Make replaces it.
    bench = FakeBench{};
    bench.iperfTx = c.tx;
    settings.throughputThreshold = c.threshold;
    Make();
    run->Start(1);
    Pump();
    EXPECT_EQ(bench.endState, c.state) << c.tx;
    if (c.state == ProdTestState::Failed) {
      EXPECT_EQ(run->GetThroughput().verdict, kReasonThroughput);
      // The primary failure must name the transmit direction, since the receive rate of 85123 is
      // good in every case.
      EXPECT_NE(run->GetPrimaryFailure().find("Tx Throughput"), std::string::npos) << run->GetPrimaryFailure();
    }
  }
}

TEST_F(RunFixture, StopReturnsToIdleAndALateTimerDoesNothing) {
  Make();
  run->Start(1);
  // Pump is not used here, so the pending flag is cleared by hand as Pump would do it.
  bench.iperfPending = false;
  run->OnIperfEnded(bench.iperfExit);  // the server answered
  run->OnChannelChanged(EProdUnit::kMaster, 0);
  EXPECT_EQ(run->GetState(), ProdTestState::Wait5secs);
  run->Stop();
  // Stopping hands the bench back to its regular polling by arming the query timer with the
  // configured interval.
  EXPECT_EQ(bench.timers[kQueryTimer], settings.queryUpdate);
  run->OnTimer(kStepTimer);
  EXPECT_EQ(run->GetState(), ProdTestState::Idle);
  // Neither the stop nor the late step asked the units for anything; had the step been taken, the
  // run would have gone on to the reconnect check.
  EXPECT_EQ(bench.queries, 0);
}

// Stop, and the start of the next run, leave no timer of the last run armed: a stale step or error
// tick would move the next run on (or log into it).
TEST_F(RunFixture, StopAndTheNextRunClearEveryTimerOfTheLastOne) {
  // Each row names a state to stop in and the timers that are armed there. A state can have more
  // than one, and the error timer is armed while reading.
  const struct {
    const char* where;
    ProdTestState state;  // the run is stopped here
    std::vector<int> armed;
  } cases[] = {
      {"waiting for the units", ProdTestState::Wait5secs, {kStepTimer}},
      {"settling", ProdTestState::NoiseSettleDelay, {kStepTimer, kPingTimer}},
      {"reading", ProdTestState::RecordRSSI, {kErrorTimer, kPingTimer}},
  };
  for (const auto& c : cases) {
    for (bool restart : {false, true}) {
      SCOPED_TRACE(std::string(c.where) + (restart ? ", then a new run" : ", stopped"));
      bench = FakeBench{};
      Make();
      run->Start(1);
      bench.iperfPending = false;
      run->OnIperfEnded(bench.iperfExit);  // the server answered
      run->OnChannelChanged(EProdUnit::kMaster, 0);
      // From Wait5secs a step and a master update lead to NoiseSettleDelay, and one more step
      // leads to RecordRSSI.
      if (c.state != ProdTestState::Wait5secs) {
        run->OnTimer(kStepTimer);                       // to CheckReconnect
        run->OnUnitUpdate(EProdUnit::kMaster);          // reconnected: NoiseSettleDelay
        if (c.state == ProdTestState::RecordRSSI) run->OnTimer(kStepTimer);
      }
      ASSERT_EQ(run->GetState(), c.state);
      // Checked first because the zero counts at the end would prove nothing about timers that
      // were never armed.
      for (int id : c.armed) ASSERT_EQ(bench.timers.count(id), 1u) << id;
      if (restart) {
        // The window makes a new run on the same bench, as Start after an ended run does.
        run = std::make_unique<CProdTestRun>(bench, settings, ProdCalibrationBlock{},
                                             ProdIperfSettings{"/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9",
                                                               folder.path.string()});
        bench.iperfRuns.clear();
        // The old run was never stopped, so its timers are still armed on the bench at this point
        // and Start itself has to clear them.
        run->Start(2);
        EXPECT_EQ(run->GetState(), ProdTestState::StartTest);  // waiting for the server check
      } else {
        run->Stop();
        EXPECT_EQ(bench.timers[kQueryTimer], settings.queryUpdate);
      }
      // The query timer is left out on purpose: Stop arms it again, as checked above.
      for (int id : {kStepTimer, kErrorTimer, kPingTimer}) EXPECT_EQ(bench.timers.count(id), 0u) << id;
    }
  }
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to be compared with an
  // exact list.
  std::sort(names.begin(), names.end());
  return names;
}

// The bench's units with MACs of their own.
void NameUnits(FakeBench& bench) {
  // The same three addresses in two spellings, in the order master, unit under test, reference.
  // The dotted form goes into file names and the colon form into the record's contents.
  const char* colon[3] = {"02:5A:00:00:00:01", "02:5A:00:01:02:03", "02:5A:00:00:00:02"};
  const char* dotted[3] = {"02.5a.00.00.00.01", "02.5a.00.01.02.03", "02.5a.00.00.00.02"};
  for (int u = 0; u < 3; ++u) {
    bench.views[u].colonMac = colon[u];
    bench.views[u].dottedMac = dotted[u];
  }
}

TEST_F(RunFixture, APassingRunWritesItsRecordInPlaceOfTheReworkDeviceRecord) {
  NameUnits(bench);
  // An older record for the same MAC under another number. The listing below holds just the new
  // file, so the run must have removed this one.
  std::ofstream(folder.path / "02.5a.00.01.02.03_Production_Test_Record_100.csv") << "device record\n";
  Make();
  // The log spells the flags out as names, while the record keeps the number, which is why 0x9100
  // is compared again after loading.
  run->SetDeviceRecord(ProdDeviceRecord{"CPU-7", "RAD-8", "C", "WMX2-QVKB-A", 0x9100, "cable A swapped"});
  run->Start(101);
  Pump();
  ASSERT_EQ(bench.endState, ProdTestState::Passed);
  const std::string name = "02.5a.00.01.02.03_Pass_Production_Test_Record_101.csv";
  EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{name}));
  EXPECT_TRUE(bench.Logged("Wrote Test Results CSV (" + folder.path.string() + "/" + name + ")"));
  EXPECT_TRUE(bench.Logged("Rework Flags: RplcCableA | Reloop"));
  EXPECT_TRUE(bench.Logged("Rework Notes: cable A swapped"));
  EXPECT_TRUE(bench.writeErrors.empty());

  // The file is loaded back through CProdRecord, so the checks cover writing and reading together
  // rather than the exact text of the CSV.
  CProdRecord record;
  ASSERT_TRUE(record.LoadTestRecord(folder.path.string(), name));
  const CProdTestResult& r = record.GetResult();
  EXPECT_EQ(r.testResult, "Pass");
  EXPECT_EQ(r.testVersion, 4);
  EXPECT_EQ(r.testRunNumber, 101);
  EXPECT_EQ(r.macText, "02:5A:00:01:02:03");
  EXPECT_EQ(r.masterMac, "02:5A:00:00:00:01");
  EXPECT_EQ(r.referenceMac, "02:5A:00:00:00:02");
  EXPECT_EQ(r.cpuSerial, "CPU-7");
  EXPECT_EQ(r.productNum, "WMX2-QVKB-A");
  EXPECT_EQ(r.reworkFlags, 0x9100);
  EXPECT_EQ(r.reworkNotes, "cable A swapped");
  EXPECT_EQ(r.numChannels, 2);
  EXPECT_EQ(r.channels[1], 64);
  EXPECT_EQ(r.tputTxRate, 84321);
  EXPECT_EQ(r.tputRxRate, 85123);
  EXPECT_EQ(r.tputPass, 1);
  EXPECT_EQ(r.Record(0, kUutMas).adjRssi, -40);
  EXPECT_EQ(r.Record(1, kUutMas).noiseFloor, -101);
  // The date comes from the clock, so it is compared with the run's own result and otherwise just
  // required not to be empty.
  EXPECT_EQ(r.testDate, run->GetTestResult().testDate);
  EXPECT_FALSE(r.testDate.empty());
}

TEST_F(RunFixture, ADobkUnitsRecordHoldsItsAdjustedReadings) {
  NameUnits(bench);
  bench.views[1].dobk = true;
  // The corrections are set for the first channel only. There the master's reading of chain b
  // becomes 50 + 5 = 55, and the unit's own reading of chain a becomes 50 - 3 = 47.
  settings.dobk[0].muB = 5;  // the master hears the unit's chain b 5 dB low
  settings.dobk[0].umA = -3;
  Make();
  run->Start(1);
  Pump();
  // 5 dB more on chain b is over the over-power threshold: the unit fails, and its record says why.
  ASSERT_EQ(bench.endState, ProdTestState::Failed);
  CProdRecord record;
  ASSERT_TRUE(record.LoadTestRecord(folder.path.string(), ProdTestRecordName("02.5a.00.01.02.03", "Fail", 1)));
  const CProdTestResult& r = record.GetResult();
  EXPECT_EQ(r.Record(0, kMasUut).b, 55);
  EXPECT_EQ(r.Record(0, kMasUut).c, 55);  // chain c takes the corrected chain b
  EXPECT_EQ(r.Record(0, kUutMas).a, 47);
  EXPECT_EQ(r.Record(0, kUutMas).c, 50);
  // The second channel has no corrections, so its reading stays at the bench's 50.
  EXPECT_EQ(r.Record(1, kMasUut).b, 50);
}

TEST_F(RunFixture, AFailingRunRecommendsAndWritesAFailRecord) {
  NameUnits(bench);
  bench.iperfTx = "[  5]   0.00-15.04  sec   151 MBytes  60000 Kbits/sec                  receiver\n";
  Make();
  run->Start(2);
  Pump();
  ASSERT_EQ(bench.endState, ProdTestState::Failed);
  EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{"02.5a.00.01.02.03_Fail_Production_Test_Record_002.csv"}));
  EXPECT_TRUE(bench.Logged("Recommendation:"));
  EXPECT_TRUE(bench.Logged(" - Check iperf client and server.\n"));
}

// The recommendations of a failed run weigh the rates against the threshold unsigned: a rate at the
// threshold, or a negative one, fails the run but is no reason to check iperf, and on a run of one
// channel it leaves a noise floor just over the threshold as its one failure, worth a rerun.
TEST_F(RunFixture, RecommendationsWeighTheRatesAgainstTheThresholdUnsigned) {
  const auto tx = [](const char* rate) {
    return std::string("[  5]   0.00-15.04  sec   151 MBytes  ") + rate + " Kbits/sec                  receiver\n";
  };
  const std::string rerun = " - Rerun the test again 1 more time.\n";
  const std::string adjust = " - Adjust cable looping or RF absorber.\n";
  const std::string iperf = " - Check iperf client and server.\n";
  // The settings are untouched, so the rows rest on a default threshold of 70000. Taken as
  // unsigned 32-bit, -5 is 4294967291, far above it, so iperf is not blamed. With noise at -99 and
  // a rate of 69999 there are two failures, and the rerun advice disappears.
  const struct {
    const char* what;
    unsigned channels;
    std::string tx;
    int8_t uutNoise;
    std::string recommendation;
  } cases[] = {
      {"transmit at the threshold", 2, tx("70000"), -101, " - No Specific Reccomendation\n"},
      {"transmit negative", 2, tx("-5"), -101, " - No Specific Reccomendation\n"},
      {"transmit one below the threshold", 2, tx("69999"), -101, iperf},
      {"no transmit measured", 2, "", -101, iperf},
      {"noise one over, transmit at the threshold", 1, tx("70000"), -99, rerun + adjust},
      {"noise one over, transmit negative", 1, tx("-5"), -99, rerun + adjust},
      {"noise one over, transmit one below", 1, tx("69999"), -99, adjust + iperf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bench = FakeBench{};
    bench.iperfTx = c.tx;
    bench.views[1].table[0].noiseFloor = c.uutNoise;
    Make(c.channels);
    run->Start(1);
    Pump();
    ASSERT_EQ(bench.endState, ProdTestState::Failed);
    // The heading is matched as a whole piece, and the advice is expected in the single piece
    // after it. Comparing that piece exactly also shows that no further advice was added to it.
    const auto heading = std::find_if(bench.log.begin(), bench.log.end(),
                                      [](const ProdLogPiece& p) { return p.text == "Recommendation:"; });
    ASSERT_NE(heading, bench.log.end());
    ASSERT_NE(heading + 1, bench.log.end());
    EXPECT_EQ((heading + 1)->text, c.recommendation);
  }
}

TEST_F(RunFixture, ARecordFolderGoneByTheEndSendsTheRecordHomeWithABox) {
  NameUnits(bench);
  TempFolder home;
  // The environment belongs to the whole process, so the old value is kept to be put back after
  // the run.
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path.c_str(), 1);
  settings.numChannels = 2;
  const fs::path gone = folder.path / "bench";
  fs::create_directory(gone);
  // The folder goes away during the last iperf3 run (and its results with it: the throughput fails).
  bench.afterIperf = [&](const std::vector<std::string>& args) {
    const bool check = std::find(args.begin(), args.end(), "-t1") != args.end();
    // Only the reverse run matches, as the server check is ruled out by -t1. By then the transmit
    // results have been read, so it is the receive rate that goes missing.
    if (!check && std::find(args.begin(), args.end(), "-R") != args.end()) fs::remove_all(gone);
  };
  run = std::make_unique<CProdTestRun>(bench, settings, ProdCalibrationBlock{},
                                       ProdIperfSettings{"/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9", gone.string()});
  run->Start(3);
  Pump();
  ::setenv("HOME", saved.c_str(), 1);
  // HOME is already restored here, because a failing ASSERT leaves the test at once and would skip
  // a later restore.
  ASSERT_EQ(bench.endState, ProdTestState::Failed);
  ASSERT_EQ(bench.writeErrors.size(), 1u);
  EXPECT_EQ(bench.writeErrors[0], "Not able to switch to output directory " + gone.string() +
                                      ". Check Directory!\n The output file will be written to the " +
                                      home.path.string() + " folder!");
  EXPECT_EQ(Listing(home.path), (std::vector<std::string>{"02.5a.00.01.02.03_Fail_Production_Test_Record_003.csv"}));
}

TEST_F(RunFixture, ARunEndingInErrorWritesNoRecord) {
  NameUnits(bench);
  bench.followChannel = false;
  settings.reconnectCheckMax = 1;
  Make();
  run->Start(4);
  Pump();
  ASSERT_EQ(bench.endState, ProdTestState::Error);
  // An empty folder also shows that the results file of the server check was cleaned up on the way
  // to the error.
  EXPECT_TRUE(Listing(folder.path).empty());
  EXPECT_FALSE(bench.Logged("Wrote Test Results CSV"));
}

TEST_F(RunFixture, TheThroughputStatesWaitForIperfAndAStoppedRunIgnoresItsEnd) {
  Make();
  run->Start(1);
  // The server check is under way: nothing moves until it ends.
  ASSERT_TRUE(bench.iperfPending);
  EXPECT_TRUE(run->IsIperfRunning());
  EXPECT_TRUE(bench.channelChanges.empty());
  // Pump the channels, but leave the Tx run unfinished.
  for (int i = 0; i < 200 && bench.iperfRuns.size() < 2; ++i) {
    if (bench.iperfPending) {
      bench.iperfPending = false;
      run->OnIperfEnded(bench.iperfExit);
    } else {
      Pump(1);
    }
  }
  ASSERT_EQ(bench.iperfRuns.size(), 2u);
  EXPECT_EQ(run->GetState(), ProdTestState::ThroughputTx);
  EXPECT_EQ(bench.timers.count(kStepTimer), 0u);  // no step is due while iperf3 runs
  run->OnTimer(kStepTimer);                       // a stray expiry does not skip the wait either
  EXPECT_EQ(run->GetState(), ProdTestState::ThroughputTx);
  EXPECT_EQ(bench.iperfRuns.size(), 2u);
  // Its end moves the run on to the Rx direction after the gap.
  run->OnIperfEnded(bench.iperfExit);
  EXPECT_EQ(bench.timers[kStepTimer], 1000u);
  run->OnTimer(kStepTimer);
  EXPECT_EQ(run->GetState(), ProdTestState::ThroughputRx);
  ASSERT_EQ(bench.iperfRuns.size(), 3u);
  // The transmit rate was taken when its own run ended, before the receive run started.
  EXPECT_EQ(run->GetThroughput().txRate, 84321);
  // Stopped while Rx runs: the late end changes nothing and starts nothing.
  run->Stop();
  EXPECT_FALSE(run->IsIperfRunning());
  run->OnIperfEnded(bench.iperfExit);
  run->OnIperfEnded(IperfExit{false, -1, "killed"});
  EXPECT_EQ(run->GetState(), ProdTestState::Idle);
  EXPECT_EQ(bench.iperfRuns.size(), 3u);
  // A stop by the operator is not reported as an end of the run: RunEnded is kept for runs that
  // finish by themselves.
  EXPECT_FALSE(bench.ended);
  EXPECT_EQ(bench.timers.count(kStepTimer), 0u);
}

TEST_F(RunFixture, ACalibrationRunReadsEveryChannelAndEndsWithoutThroughputOrVerdict) {
  settings.numChannels = 3;
  settings.channels = {6, 64, 100};
  bench.views[1].table[0].c = 0;  // the unit under test's chain c may be missing
  ProdIperfSettings iperf{"/usr/bin/iperf3", "-t15 -w250k", "10.0.0.9", folder.path.string()};
  run = std::make_unique<CProdTestRun>(bench, settings, ProdCalibrationBlock{}, iperf);
  run->StartCalibration();
  EXPECT_TRUE(run->IsCalibrationRun());
  Pump();
  ASSERT_TRUE(bench.ended);
  EXPECT_EQ(bench.endState, ProdTestState::Idle);
  EXPECT_EQ(run->GetState(), ProdTestState::Idle);
  EXPECT_FALSE(run->IsCalibrationRun());
  EXPECT_TRUE(bench.iperfRuns.empty());
  EXPECT_EQ(bench.channelChanges, (std::vector<uint8_t>{6, 64, 100}));  // no return to a default channel
  // Progress gives the index of the channel about to be read. With three channels that is 1 and 2;
  // the first is not announced, and the last is followed by CalibrationFinished instead.
  EXPECT_EQ(bench.calibrationProgress, (std::vector<unsigned>{1, 2}));
  ASSERT_EQ(bench.calibrationFinished.size(), 1u);
  // Three channels with four records each, so 8 + kind addresses the third channel.
  ASSERT_EQ(bench.calibrationFinished[0].size(), 12u);
  EXPECT_EQ(bench.calibrationFinished[0][8 + kMasRef].channel, 100);
  EXPECT_EQ(bench.calibrationFinished[0][8 + kUutMas].reader, Token(EProdUnit::kUut));
  EXPECT_EQ(bench.calibrationFailed, 0);
  EXPECT_EQ(bench.timers.count(kQueryTimer), 1u);
  EXPECT_EQ(bench.timers.count(kPingTimer), 0u);
  EXPECT_TRUE(bench.Logged("Production Test : Start Calibration Run"));
  EXPECT_TRUE(bench.Logged("Production Test : End Calibration Run"));
  EXPECT_FALSE(bench.Logged("Throughput"));
  EXPECT_FALSE(bench.Logged("*** Testing"));
  EXPECT_FALSE(bench.Logged("RSSI Channel Testing"));

  // The next run is a test again, with its iperf3 check and its verdict.
  bench.ended = false;
  bench.views[1].table[0].c = 50;
  // The ended flag had to be cleared first, since Pump takes no step while it is set.
  run->Start(2);
  Pump();
  EXPECT_EQ(bench.endState, ProdTestState::Passed);
  // All three belong to the test run, as the calibration started none. The calibration counts
  // below likewise stay where the calibration left them.
  EXPECT_EQ(bench.iperfRuns.size(), 3u);
  EXPECT_EQ(bench.calibrationFinished.size(), 1u);
  EXPECT_EQ(bench.calibrationProgress.size(), 2u);
}

TEST_F(RunFixture, ACalibrationRunThatEndsWithAReasonReportsAFailureOnce) {
  const struct {
    const char* name;
    std::function<void(FakeBench&)> fault;
    uint32_t reason;
  } cases[] = {
      {"no reconnect", [](FakeBench& b) { b.followChannel = false; }, kReasonReconnect},
      {"incomplete", [](FakeBench& b) { b.views[2].table[0].b = 0; }, kReasonResults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bench = FakeBench{};
    // Applied after the bench is renewed, otherwise the reset would wipe the fault out.
    c.fault(bench);
    settings.reconnectCheckMax = 2;
    Make();
    run->StartCalibration();
    Pump();
    EXPECT_EQ(bench.endState, ProdTestState::Error);
    EXPECT_EQ(run->GetReason(), c.reason);
    EXPECT_EQ(bench.calibrationFailed, 1);
    EXPECT_TRUE(bench.calibrationFinished.empty());
    EXPECT_FALSE(run->IsCalibrationRun());
    EXPECT_TRUE(bench.iperfRuns.empty());
  }
}

TEST_F(RunFixture, AStoppedCalibrationRunReportsNothingMore) {
  Make();
  run->StartCalibration();
  // A calibration has no server check, so the channel change can be answered straight after the
  // start.
  run->OnChannelChanged(EProdUnit::kMaster, 0);
  run->Stop();
  EXPECT_FALSE(run->IsCalibrationRun());
  run->OnTimer(kStepTimer);
  EXPECT_EQ(run->GetState(), ProdTestState::Idle);
  EXPECT_TRUE(bench.calibrationProgress.empty());
  EXPECT_TRUE(bench.calibrationFinished.empty());
  // Stopping is neither a failure nor a finish, so none of the calibration callbacks is made.
  EXPECT_EQ(bench.calibrationFailed, 0);
  // A test started afterwards checks the iperf3 server first, as any test does.
  run->Start(1);
  ASSERT_FALSE(bench.iperfRuns.empty());
  EXPECT_EQ(bench.iperfRuns[0][1], "-t1");
}

}  // namespace
