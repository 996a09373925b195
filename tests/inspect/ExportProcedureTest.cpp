// The export procedure driven without a window: a fake model of units that answer (or not) at
// chosen steps, and a timer driver that fires the procedure's timers one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inspect/ExportProcedure.h"
#include "model/AccessPoint.h"

namespace {

// When a fake unit answers its scan-list request.
enum class EAnswer {
  kAtOnce,        // within its batch
  kAfterBatch,    // after its batch's time, before the retry step
  kAfterRetry,    // only to the retried request, after the retry step
  kNever,
};

struct CFakeUnit {
  std::string name;
  std::string address;
  bool scanList = true;
  EAnswer answer = EAnswer::kAtOnce;
  bool pending = false;
  int tableRequests = 0;
  int versionRequests = 0;
};

// Stands in for everything the procedure asks of its surroundings. Requests, log lines and timer
// starts are only recorded, so a test can compare them afterwards, and no time passes: a timer
// fires when Drive or a test calls OnTimerEvent.
class CFakeHost : public IExportHost {
 public:
  // The access point serves purely as an identity here; name, address and behaviour live in the
  // map entry under its pointer. Holding it by unique_ptr keeps that pointer valid while the
  // vector grows.
  CAccessPoint* Add(CFakeUnit unit) {
    handles.push_back(std::make_unique<CAccessPoint>());
    units[handles.back().get()] = std::move(unit);
    return handles.back().get();
  }
  // Uses at(), so asking about a unit whose entry has been erased throws and fails the test
  // instead of quietly creating a blank unit.
  CFakeUnit& Of(const CAccessPoint& unit) { return units.at(&unit); }
  const CFakeUnit& Of(const CAccessPoint& unit) const { return units.at(&unit); }

  bool CheckOutputFile() override { return fileOk; }
  std::string OutputFile() const override { return "net.xml"; }
  // Built from the handles and not from the map, whose pointer keys have no useful order. The
  // units therefore come in the order they were added, which the expected wire order relies on.
  std::vector<CAccessPoint*> RadioUnits() override {
    std::vector<CAccessPoint*> out;
    for (const auto& h : handles) out.push_back(h.get());
    return out;
  }
  bool SupportsScanList(const CAccessPoint& unit) const override { return Of(unit).scanList; }
  // A request leaves the unit pending until something clears the flag. A unit that answers at once
  // is cleared before the call returns, so the procedure never sees it waiting.
  void RequestTables(CAccessPoint& unit) override {
    CFakeUnit& u = Of(unit);
    u.pending = true;
    ++u.tableRequests;
    wire.push_back("4 " + u.name);
    if (u.answer == EAnswer::kAtOnce) u.pending = false;
  }
  bool TablesPending(const CAccessPoint& unit) const override { return Of(unit).pending; }
  void RequestVersion(CAccessPoint& unit) override {
    ++Of(unit).versionRequests;
    wire.push_back("11 " + Of(unit).name);
  }
  std::string UnitName(const CAccessPoint& unit) const override { return Of(unit).name; }
  std::string UnitAddress(const CAccessPoint& unit) const override { return Of(unit).address; }
  // One entry per id: starting a running timer again just replaces its interval. The list of
  // starts keeps every call, so repeated starts can still be counted there.
  void StartTimer(int id, int ms) override {
    timers[id] = ms;
    started.push_back(id);
  }
  void KillTimer(int id) override { timers.erase(id); }
  // Any colour but black counts as red, and a size is kept only when it isn't 0. Looking up a line
  // in the size map that was logged without a size thus yields 0.
  void Log(const std::string& text, uint32_t colour, int size) override {
    log.push_back(text);
    if (colour != CExportProcedure::kBlack) red.push_back(text);
    if (size != 0) sized[text] = size;
  }
  void ShowProgress(int maximum, int step) override {
    progressMax = maximum;
    progressStep = step;
    position = 0;
  }
  void StepProgress() override { position += progressStep; }
  void SetProgress(int p) override { position = p; }
  bool EventQueryChosen() const override { return events; }
  // Counts the attempt before reporting the result, so a failed write is counted too.
  bool WriteArchive() override {
    ++archives;
    return archiveOk;
  }
  void ShowDone() override { ++done; }

  // Fires the timers until none runs; units answer when their moment comes.
  void Drive(CExportProcedure& procedure) {
    // Ends only when the procedure has killed its timers; firing one does not remove it from the
    // map. The interval is ignored, and with several timers running the lowest id goes first.
    while (!timers.empty()) {
      // Copied out of the map because the tick may kill this timer and erase its entry.
      const int id = timers.begin()->first;
      // The late answers must be in before the tick, since it is in the tick that the procedure
      // looks at who is still pending.
      if (id == CExportProcedure::kTimerBatch) Answer(EAnswer::kAfterBatch, procedure);
      procedure.OnTimerEvent(id);
    }
  }
  // After the retry's request went out, the late units answer.
  void Answer(EAnswer when, CExportProcedure&) {
    for (auto& [handle, u] : units) {
      // The request count keeps a unit from answering something it was never asked.
      if (u.answer == when && u.tableRequests > 0) u.pending = false;
      // Applies whatever moment is passed in: with one request the unit stays pending, with two it
      // has received the retry and answers.
      if (u.answer == EAnswer::kAfterRetry && u.tableRequests > 1) u.pending = false;
    }
  }

  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  std::vector<std::unique_ptr<CAccessPoint>> handles;
  std::map<const CAccessPoint*, CFakeUnit> units;
  std::map<int, int> timers;
  std::vector<int> started;
  std::vector<std::string> wire;
  std::vector<std::string> log;
  std::vector<std::string> red;
  std::map<std::string, int> sized;
  bool fileOk = true;
  bool archiveOk = true;
  bool events = false;
  int progressMax = 0;
  int progressStep = 0;
  int position = 0;
  int archives = 0;
  int done = 0;
};

TEST(ExportProcedure, NoUnitsStillWritesTheArchive) {
  CFakeHost host;
  CExportProcedure procedure(host);
  procedure.Start();
  host.Drive(procedure);
  EXPECT_EQ(host.progressMax, 1000);
  EXPECT_TRUE(host.wire.empty());
  EXPECT_TRUE(host.Logged("  Nothing to Retry!"));
  EXPECT_TRUE(host.Logged("  All AP's responded!"));
  EXPECT_EQ(host.archives, 1);
  EXPECT_EQ(host.done, 1);
  EXPECT_EQ(host.log.front(), "Starting Export Procedure");
  EXPECT_EQ(host.sized["Starting Export Procedure"], 16);
  EXPECT_EQ(host.log.back(), "Done!!");
  EXPECT_EQ(host.sized["Done!!"], 14);
  EXPECT_EQ(procedure.GetState(), CExportProcedure::kIdle);
  EXPECT_EQ(host.position, 1000 - 50);
}

TEST(ExportProcedure, FourUnitsInBatchesOfThreeAndOne) {
  CFakeHost host;
  for (const char* name : {"a", "b", "c", "d"}) host.Add({name, std::string("10.0.0.") + name});
  CExportProcedure procedure(host);
  procedure.Start();
  host.Drive(procedure);
  EXPECT_EQ(host.progressMax, 1700);
  // Versions of all first, then the tables three at a time.
  EXPECT_EQ(host.wire, (std::vector<std::string>{"11 a", "11 b", "11 c", "11 d", "4 a", "4 b", "4 c", "4 d"}));
  // One start before the first batch, then one for each batch: four units at three a batch make
  // two.
  EXPECT_EQ(host.started, (std::vector<int>{36, 34, 34}));  // no retry timer: nothing to retry
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "\nContinuing Queries AP Tables"), 2);
  EXPECT_TRUE(host.Logged("  query AP - d (10.0.0.d)"));
  EXPECT_TRUE(host.Logged("  Nothing to Retry!"));
  EXPECT_TRUE(host.Logged("  All AP's responded!"));
  // Searches for part of a line, as Logged matches whole lines only and would need each unit's
  // name and address.
  EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                          [](const std::string& l) { return l.find("retry AP") != std::string::npos; }),
            0);
  EXPECT_EQ(host.archives, 1);
}

// Each case pairs the scripted unit with one that always answers, so a silent unit is seen to be
// singled out. A unit that answers only the retry gets neither message: it isn't named as silent,
// yet the line that all responded is withheld. One without a scan list is never asked and so
// doesn't count as silent.
TEST(ExportProcedure, SilentLateAndUnsupportedUnits) {
  struct Case {
    const char* what;
    EAnswer answer;
    bool scanList;
    bool retried;       // "  retry AP - u (ip)" is logged and a second request sent
    bool reported;      // named as not answering
    bool allResponded;  // "  All AP's responded!"
  };
  const Case cases[] = {
      {"answers in its batch", EAnswer::kAtOnce, true, false, false, true},
      {"answers after its batch", EAnswer::kAfterBatch, true, false, false, true},
      {"answers only the retry", EAnswer::kAfterRetry, true, true, false, false},
      {"never answers", EAnswer::kNever, true, true, true, false},
      {"no scan list", EAnswer::kNever, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeHost host;
    CFakeUnit unit{"u", "10.1.1.1"};
    unit.answer = c.answer;
    unit.scanList = c.scanList;
    host.Add(unit);
    host.Add({"ok", "10.1.1.2"});
    CExportProcedure procedure(host);
    procedure.Start();
    // The retry's answer arrives while its timer runs.
    while (!host.timers.empty()) {
      // Same loop as Drive, with the retry's answers added before the retry timer's tick.
      const int id = host.timers.begin()->first;
      if (id == CExportProcedure::kTimerBatch) host.Answer(EAnswer::kAfterBatch, procedure);
      if (id == CExportProcedure::kTimerRetry) host.Answer(EAnswer::kAfterRetry, procedure);
      procedure.OnTimerEvent(id);
    }
    EXPECT_EQ(host.Logged("  retry AP - u (10.1.1.1)"), c.retried);
    // The map is ordered by address, so which entry is "u" is unknown and the two counts are
    // added. The final 1 is the request to "ok": a unit that never answers gives 1 + 1 + 1 = 3,
    // one without a scan list 0 + 0 + 1 = 1.
    EXPECT_EQ(host.units.begin()->second.tableRequests + host.units.rbegin()->second.tableRequests,
              (c.scanList ? 1 : 0) + (c.retried ? 1 : 0) + 1);
    EXPECT_EQ(host.Logged("AP - u (10.1.1.1) TABLES not available - No Response"), c.reported);
    EXPECT_EQ(host.Logged("  All AP's responded!"), c.allResponded);
    EXPECT_EQ(host.Logged("  Nothing to Retry!"), !c.retried);
    EXPECT_EQ(std::count(host.started.begin(), host.started.end(), CExportProcedure::kTimerRetry), c.retried ? 1 : 0);
    EXPECT_EQ(host.archives, 1);
  }
}

TEST(ExportProcedure, BadFileNameEndsAtOnceWithoutArchive) {
  CFakeHost host;
  host.Add({"a", "10.0.0.1"});
  host.fileOk = false;
  CExportProcedure procedure(host);
  procedure.Start();
  // The run is over when Start returns, so there is nothing to drive.
  EXPECT_TRUE(host.timers.empty());
  // Comparing the whole list also shows that no other line was logged in colour.
  EXPECT_EQ(host.red, std::vector<std::string>{"Error: Bad Output Filename! (net.xml)"});
  EXPECT_EQ(host.sized["Error: Bad Output Filename! (net.xml)"], 16);
  EXPECT_TRUE(host.wire.empty());
  EXPECT_EQ(host.archives, 0);
  EXPECT_EQ(host.done, 1);
  EXPECT_EQ(host.log.back(), "Done!!");
}

// An archive that could not be written is told in red, and the run's log still ends with "Done!!",
// as it does after a refused name.
TEST(ExportProcedure, AnArchiveThatCannotBeWrittenIsToldAndTheLogEndsWithDone) {
  CFakeHost host;
  host.Add({"a", "10.0.0.1"});
  host.archiveOk = false;
  CExportProcedure procedure(host);
  procedure.Start();
  host.Drive(procedure);
  EXPECT_EQ(host.archives, 1);
  EXPECT_EQ(host.done, 1);
  const std::string failure = "Error: The Export File could not be written! (net.xml)";
  EXPECT_EQ(host.red, std::vector<std::string>{failure});
  EXPECT_EQ(host.sized[failure], 16);
  // Stops here on a shorter log, where size() - 2 would wrap round and index out of bounds.
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[host.log.size() - 2], failure);
  EXPECT_EQ(host.log.back(), "Done!!");
  EXPECT_EQ(host.sized["Done!!"], 14);
  EXPECT_EQ(procedure.GetState(), CExportProcedure::kIdle);
  EXPECT_FALSE(procedure.IsRunning());
}

// While a run is under way, Start adds no second chain of steps: the one run goes on alone.
TEST(ExportProcedure, StartDuringARunIsIgnored) {
  CFakeHost host;
  host.Add({"a", "10.0.0.1"});
  CExportProcedure procedure(host);
  procedure.Start();
  ASSERT_TRUE(procedure.IsRunning());
  const std::vector<std::string> before = host.log;
  // The list of starts is compared and not the running timers, where a second start of the same id
  // would leave no trace.
  const std::vector<int> started = host.started;
  procedure.Start();
  EXPECT_EQ(host.log, before);
  EXPECT_EQ(host.started, started);
  host.Drive(procedure);
  EXPECT_EQ(host.archives, 1);
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "Starting Export Procedure"), 1);
}

TEST(ExportProcedure, EventBoxAddsOneLineAndOtherTimersAreNotItsOwn) {
  CFakeHost host;
  host.events = true;
  CExportProcedure procedure(host);
  procedure.Start();
  ASSERT_EQ(host.timers.count(CExportProcedure::kTimerVersions), 1u);
  procedure.OnTimerEvent(5);  // not the procedure's: nothing happens
  // The state names the step that the next tick will run, so it already reads first batch while
  // the versions timer is still running.
  EXPECT_EQ(procedure.GetState(), CExportProcedure::kFirstBatch);
  host.Drive(procedure);
  EXPECT_TRUE(host.Logged("Start Event Query Procedure"));
  // A second run starts again with fresh lists.
  host.log.clear();
  procedure.Start();
  host.Drive(procedure);
  // The host's counter runs on across both runs: one archive each.
  EXPECT_EQ(host.archives, 2);
  EXPECT_TRUE(procedure.GetFailed().empty());
}

TEST(ExportProcedure, AUnitWhoseRecordGoesBetweenTicksIsPassedOver) {
  CFakeHost host;
  CFakeUnit silent{"gone", "10.2.2.1"};
  // Still pending after the batch, so it would be retried and named if its record stayed.
  silent.answer = EAnswer::kNever;
  CAccessPoint* gone = host.Add(silent);
  host.Add({"stays", "10.2.2.2"});
  CExportProcedure procedure(host);
  procedure.Start();
  // The batch asked both; then the silent unit's record goes (Clear All, an import).
  procedure.OnTimerEvent(CExportProcedure::kTimerVersions);
  ASSERT_EQ(procedure.GetQueryList().size(), 2u);
  // A copy, because the entry is erased on the next line and Of would throw afterwards.
  const CFakeUnit record = host.Of(*gone);
  host.units.erase(gone);
  // This destroys the access point. From here on the pointer is only a stale address, and any
  // question the procedure still asked about it would throw in Of.
  host.handles.erase(std::find_if(host.handles.begin(), host.handles.end(),
                                  [gone](const auto& h) { return h.get() == gone; }));
  host.Drive(procedure);
  // Neither retried nor named, and the archive is written.
  EXPECT_EQ(record.tableRequests, 1);
  EXPECT_FALSE(host.Logged("  retry AP - gone (10.2.2.1)"));
  EXPECT_FALSE(host.Logged("AP - gone (10.2.2.1) TABLES not available - No Response"));
  // Both were asked, and the one that went has been dropped from the list, leaving "stays".
  EXPECT_EQ(procedure.GetQueryList().size(), 1u);
  EXPECT_TRUE(procedure.GetFailed().empty());
  EXPECT_EQ(host.archives, 1);
}

}  // namespace
