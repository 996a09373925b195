// The steps of the export procedure.
#include "inspect/ExportProcedure.h"

#include <algorithm>

namespace {
constexpr int kHeaderSize = 16;
constexpr int kDoneSize = 14;
constexpr int kProgressBase = 1000;   // the archive's share of the bar
constexpr int kProgressReserve = 50;  // left for the writing once the units are done
}  // namespace

void CExportProcedure::Start() {
  if (IsRunning()) return;
  m_state = kStart;
  RunState();
}

void CExportProcedure::OnTimerEvent(int id) {
  if (id != kTimerBatch && id != kTimerRetry && id != kTimerVersions) return;
  m_host.KillTimer(id);
  RunState();
}

void CExportProcedure::RunState() {
  switch (m_state) {
    case kStart:
      m_state = kVersions;
      StartExport();
      return;
    case kVersions:
      m_state = kFirstBatch;
      QueryVersions();
      return;
    case kFirstBatch:
      m_state = kNextBatch;
      m_host.Log("\nStarting Querying AP Tables", kBlack, 0);
      m_batchStart = 0;
      m_batchEnd = 0;
      QueryTables();
      return;
    case kNextBatch:
      m_host.Log("\nContinuing Queries AP Tables", kBlack, 0);
      ContinueBatch();
      return;
    case kRetry:
      m_state = kReport;
      m_host.Log("\nRetry any failed APs", kBlack, 0);
      RetryFailed();
      return;
    case kReport:
      m_state = kWrite;
      m_host.Log("\nCheck Failed APs", kBlack, 0);
      ReportFailed();
      return;
    case kWrite:
      m_state = kIdle;
      Archive();
      return;
    default:
      m_state = kIdle;
      m_host.ShowDone();
      m_host.Log("Done!!", kBlack, kDoneSize);
      return;
  }
}

void CExportProcedure::StartExport() {
  m_host.Log("Starting Export Procedure", kBlack, kHeaderSize);
  if (!m_host.CheckOutputFile()) {
    m_host.Log("Error: Bad Output Filename! (" + m_host.OutputFile() + ")", kRed, kHeaderSize);
    m_state = kIdle;
    RunState();
    return;
  }
  m_failed.clear();
  m_query = RefsOf(m_host.RadioUnits());
  PrepareProgress();
  RunState();
}

void CExportProcedure::PrepareProgress() {
  const int n = static_cast<int>(m_query.size());
  m_progressMax = (n + 2) / 3 * kBatchMs + kProgressBase;
  m_host.ShowProgress(m_progressMax, kBatchMs);
}

void CExportProcedure::QueryVersions() {
  m_host.Log("\nStart Querying AP's for Extended Version Information", kBlack, 0);
  for (CAccessPoint* unit : LiveUnits(m_query)) m_host.RequestVersion(*unit);
  m_host.StepProgress();
  m_host.StartTimer(kTimerVersions, kVersionsMs);
}

std::string CExportProcedure::Describe(const CAccessPoint& unit) const {
  return m_host.UnitName(unit) + " (" + m_host.UnitAddress(unit) + ")";
}

void CExportProcedure::QueryTables() {
  m_batchEnd = std::min(m_batchEnd + kBatchSize, m_query.size());
  for (size_t i = m_batchStart; i < m_batchEnd; ++i) {
    CAccessPoint* unit = m_query[i].Get();
    if (unit == nullptr || !m_host.SupportsScanList(*unit)) continue;
    m_host.RequestTables(*unit);
    m_host.Log("  query AP - " + Describe(*unit), kBlack, 0);
  }
  m_host.StartTimer(kTimerBatch, kBatchMs);
}

void CExportProcedure::ContinueBatch() {
  m_host.StepProgress();
  for (size_t i = m_batchStart; i < m_batchEnd; ++i) {
    CAccessPoint* unit = m_query[i].Get();
    if (unit != nullptr && m_host.SupportsScanList(*unit) && m_host.TablesPending(*unit)) m_failed.push_back(m_query[i]);
  }
  if (m_batchEnd < m_query.size()) {
    m_batchStart = m_batchEnd;
    QueryTables();
    return;
  }
  m_host.Log("  Completed Querying/Checking AP List", kBlack, 0);
  m_state = kRetry;
  RunState();
}

void CExportProcedure::RetryFailed() {
  bool retried = false;
  for (auto it = m_failed.begin(); it != m_failed.end();) {
    CAccessPoint* unit = it->Get();
    if (unit == nullptr || !m_host.TablesPending(*unit)) {
      it = m_failed.erase(it);
      continue;
    }
    if (m_host.SupportsScanList(*unit)) {
      m_host.RequestTables(*unit);
      m_host.Log("  retry AP - " + Describe(*unit), kBlack, 0);
    }
    retried = true;
    ++it;
  }
  if (retried) {
    m_host.StartTimer(kTimerRetry, kRetryMs);
    return;
  }
  m_host.Log("  Nothing to Retry!", kBlack, 0);
  RunState();
}

void CExportProcedure::ReportFailed() {
  if (m_failed.empty()) {
    m_host.Log("  All AP's responded!", kBlack, 0);
  } else {
    for (const CAccessPoint* unit : LiveUnits(m_failed)) {
      if (m_host.TablesPending(*unit)) m_host.Log("AP - " + Describe(*unit) + " TABLES not available - No Response", kBlack, 0);
    }
  }
  m_host.SetProgress(m_progressMax - kProgressReserve);
  if (m_host.EventQueryChosen()) m_host.Log("Start Event Query Procedure", kBlack, 0);
  RunState();
}

void CExportProcedure::Archive() {
  m_host.KillTimer(kTimerBatch);
  m_host.KillTimer(kTimerRetry);
  m_host.Log("\nBuilding and Saving Export File\n", kBlack, 0);
  // A failure is told in red before the run ends as every run does, with "Done!!".
  if (!m_host.WriteArchive()) {
    m_host.Log("Error: The Export File could not be written! (" + m_host.OutputFile() + ")", kRed, kHeaderSize);
  }
  RunState();
}
