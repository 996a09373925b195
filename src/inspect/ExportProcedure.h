// The export procedure without its window: a timer-driven walk that asks every radio unit for its
// version and, three at a time, for its tables, retries the silent ones once, names those that
// never answered and then has the archive written. The dialog (or a test) is its host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/UnitRef.h"

class CAccessPoint;

// What the procedure asks of its surroundings. Units are only handed back to the host.
class IExportHost {
 public:
  virtual ~IExportHost() = default;

  // Whether the archive's file can be written (the host may let the user choose another).
  virtual bool CheckOutputFile() = 0;
  virtual std::string OutputFile() const = 0;
  // Every radio unit of the document, in the document's order.
  virtual std::vector<CAccessPoint*> RadioUnits() = 0;
  virtual bool SupportsScanList(const CAccessPoint& unit) const = 0;
  // The scan-list request; the unit's tables are pending until its reply clears the mark.
  virtual void RequestTables(CAccessPoint& unit) = 0;
  virtual bool TablesPending(const CAccessPoint& unit) const = 0;
  virtual void RequestVersion(CAccessPoint& unit) = 0;
  virtual std::string UnitName(const CAccessPoint& unit) const = 0;
  virtual std::string UnitAddress(const CAccessPoint& unit) const = 0;

  virtual void StartTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
  // A log line in a colour (0x00BBGGRR); size 0 keeps the control's own size.
  virtual void Log(const std::string& text, uint32_t colour, int size) = 0;
  virtual void ShowProgress(int maximum, int step) = 0;
  virtual void StepProgress() = 0;
  virtual void SetProgress(int position) = 0;
  // Whether the event-query box is checked.
  virtual bool EventQueryChosen() const = 0;
  // Writes the archive; false when it could not be written (the host has reported why).
  virtual bool WriteArchive() = 0;
  virtual void ShowDone() = 0;
};

class CExportProcedure {
 public:
  enum EState {
    kIdle = 0,
    kStart = 1,
    kVersions = 2,
    kFirstBatch = 3,
    kNextBatch = 4,
    kRetry = 5,
    kReport = 6,
    kWrite = 7,
  };
  static constexpr int kTimerBatch = 34;
  static constexpr int kTimerRetry = 35;
  static constexpr int kTimerVersions = 36;
  static constexpr int kBatchMs = 350;     // a unit's scan list, and the tables it brings, answer in that time
  static constexpr int kRetryMs = 3000;    // the last chance for a silent unit
  static constexpr int kVersionsMs = 500;
  static constexpr size_t kBatchSize = 3;  // units asked at once: each reply makes three requests more
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kRed = 0x0000FF;

  explicit CExportProcedure(IExportHost& host) : m_host(host) {}

  // Starts from the beginning with fresh lists; ignored while a run is under way (its timers
  // alone drive it).
  void Start();
  bool IsRunning() const { return m_state != kIdle; }
  // The dialog's timers: 34, 35 and 36 bring the next step; other ids are not the procedure's.
  void OnTimerEvent(int id);

  int GetState() const { return m_state; }
  int GetProgressMax() const { return m_progressMax; }
  // The units of the lists whose records are still there.
  std::vector<CAccessPoint*> GetFailed() const { return LiveUnits(m_failed); }
  std::vector<CAccessPoint*> GetQueryList() const { return LiveUnits(m_query); }

 private:
  void RunState();
  void StartExport();
  void PrepareProgress();
  void QueryVersions();
  void QueryTables();
  void ContinueBatch();
  void RetryFailed();
  void ReportFailed();
  void Archive();
  std::string Describe(const CAccessPoint& unit) const;

  IExportHost& m_host;
  size_t m_batchStart = 0;
  size_t m_batchEnd = 0;
  // Handles, not records: the procedure runs over several timer ticks, and a unit that goes
  // meanwhile is simply passed over.
  std::vector<CUnitRef> m_failed;
  std::vector<CUnitRef> m_query;
  int m_state = kIdle;
  int m_progressMax = 0;
};
