// Device management's updates: automatic requests, the manual update queue with its cancel, the
// start and continuation of each unit's engine, and the transfer results with the wait after them.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "commissioning/DeviceMgmt.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"

namespace {

const char* KindText(int kind) {
  switch (kind) {
    case 0:
      return "Config Download";
    case 1:
      return "Firmware Download";
    case 2:
      return "UserDefaults Download";
    default:
      return "Download";
  }
}

std::string MacText(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return first != nullptr ? FormatMac(first->GetMac().Bytes()) : FormatMac(CMacAddr().Bytes());
}

}  // namespace

void CDeviceMgmt::LogUnit(const CAccessPoint& unit, const std::string& text) {
  m_Host.WriteLog(" " + MacText(unit) + " (" + unit.GetName() + ") - " + text, true);
}

size_t CDeviceMgmt::QueueLength() const { return m_Queue.size(); }

int CDeviceMgmt::RunningUpdates() const {
  const auto running = [](const std::unique_ptr<DeviceMgmtRow>& r) { return r->Engine != nullptr; };
  return static_cast<int>(std::count_if(m_Rows.begin(), m_Rows.end(), running));
}

bool CDeviceMgmt::IsBusy() const { return m_UpdateRunning || RunningUpdates() > 0 || m_Host.TransfersPending(); }

bool CDeviceMgmt::IsIdle() const {
  return m_Options.operatingMode != 2 && m_Options.commOperatingMode != 2 && !IsBusy();
}

uint32_t CDeviceMgmt::RequestStamp(const CAccessPoint& unit) const {
  const DeviceMgmtRow* row = FindRow(&unit);
  return row != nullptr ? row->EndedUpdates : 0;
}

void CDeviceMgmt::RequestUnitUpdate(CAccessPoint& unit, uint32_t raisedAt) {
  DeviceMgmtRow* row = FindRow(&unit);
  if (row == nullptr) return;
  // The limit keeps a failing unit from being started again; an update already under way (the
  // last attempt among them) is still carried on to its end.
  if (!row->Engine) {
    if (unit.m_mgmtFailures > CUnitUpdate::kFailureLimit) {
      row->Notes = kMaxFailures;
      return;
    }
    // The document asks at every announcement while an update runs, and such a request can be
    // taken after the update ended (a failed transfer ends it at once): it belonged to that
    // update. Nor is there an update to start when the unit's mask holds no work. Started, either
    // would "complete" with nothing done and forget the unit's failures, the limit with them. (A
    // row without a plan record starts no engine; its start says so.)
    if (raisedAt != row->EndedUpdates) return;
    if (unit.m_deviceMgmtMatch == 0 && row->Record) {
      unit.m_mgmtPending = 0;
      return;
    }
    if (unit.m_mgmtFailures == CUnitUpdate::kFailureLimit) ++unit.m_mgmtFailures;  // the last attempt
  }
  StartDeviceUpdate(unit);
}

void CDeviceMgmt::StartDeviceUpdate(CAccessPoint& unit) {
  DeviceMgmtRow* found = FindRow(&unit);
  if (found == nullptr) return;
  DeviceMgmtRow& row = *found;
  if (row.Engine) {
    if (unit.m_mgmtPending == 0 || row.Engine->GetPendingTransfer()) return;
    LogUnit(unit, "Continue update(s) on Device");
    std::string text;
    const int result = row.Engine->Continue(text);
    FinishRowUpdate(row, result, text);
    return;
  }
  LogUnit(unit, "Starting Updates on device");
  if (!row.Record) {
    LogUnit(unit, "Unable to Update device : no matching valid row in CSV!");
    // A unit of the batch leaves its queue like a finished unit, so the units behind it still get
    // their turn. An automatic request touches no batch.
    if (IsQueued(row)) {
      row.QueueState = 3;
      if (StartNextDevice(row) == 2) EndBatch();
    }
    return;
  }
  row.Engine = std::make_unique<CUnitUpdate>();
  row.Engine->Init(&unit);
  const std::string& password =
      (row.Mask & kMgmtMatchCommission) != 0 ? m_Options.commPassword : m_Options.password;
  std::string text;
  const int result = row.Engine->Start(password, row.Record, this, text);
  if (result != CUnitUpdate::kSucceeded && result != CUnitUpdate::kFailed) {
    unit.m_mgmtPending = 1;
    row.QueueState = 2;
  }
  FinishRowUpdate(row, result, text);
}

void CDeviceMgmt::EndEngine(DeviceMgmtRow& row) {
  row.Engine.reset();
  ++row.EndedUpdates;
}

void CDeviceMgmt::EndBatch() {
  if (!m_UpdateRunning) return;
  m_UpdateRunning = false;
  m_Host.UpdatesEnded();
}

void CDeviceMgmt::FinishRowUpdate(DeviceMgmtRow& row, int result, const std::string& text) {
  CAccessPoint* unit = row.unit.Get();
  if (unit == nullptr) return;
  if (result == CUnitUpdate::kWaiting) {
    unit->m_mgmtAwaitingTransfer = 1;
    return;
  }
  if (result != CUnitUpdate::kSucceeded && result != CUnitUpdate::kFailed) return;
  LogUnit(*unit, result == CUnitUpdate::kSucceeded ? "Completed update(s) on Device"
                                                   : "Unable to perform update(s) on Device");
  unit->m_mgmtPending = 0;
  unit->m_deviceMgmtMatch = 0;
  unit->m_mgmtRefresh = 1;
  unit->m_mgmtAwaitingTransfer = 0;
  if (result == CUnitUpdate::kSucceeded) {
    unit->m_mgmtFailures = 0;
    row.Mask = 0;
  }
  row.Notes = text;
  EndEngine(row);
  row.QueueState = 3;
  // Only a unit of the manual batch frees a place in it; the batch lasts while any of its units
  // is still being updated.
  const bool batch = IsQueued(row);
  const int next = batch ? StartNextDevice(row) : 0;
  m_Host.RowFinished(row);
  if (batch && next == 2) EndBatch();
}

void CDeviceMgmt::RemoveFromQueue(DeviceMgmtRow& row) {
  m_Queue.erase(std::remove(m_Queue.begin(), m_Queue.end(), &row), m_Queue.end());
}

bool CDeviceMgmt::IsQueued(const DeviceMgmtRow& row) const {
  return std::find(m_Queue.begin(), m_Queue.end(), &row) != m_Queue.end();
}

int CDeviceMgmt::StartNextDevice(DeviceMgmtRow& row) {
  RemoveFromQueue(row);
  // A queued unit that left the list has nothing to wait for: it must not hold the batch open.
  m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [](const DeviceMgmtRow* r) {
                  return r->unit.Get() == nullptr && !r->Engine;
                }),
                m_Queue.end());
  if (m_Queue.empty()) return 2;
  const auto waiting =
      std::count_if(m_Queue.begin(), m_Queue.end(), [](const DeviceMgmtRow* r) { return r->QueueState == 1; });
  if (waiting > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "Devices (%d) still left to update. Start Next.", static_cast<int>(waiting));
    m_Host.WriteLog(line, true);
  } else {
    m_Host.WriteLog("No more devices to update.", true);
  }
  for (DeviceMgmtRow* next : m_Queue) {
    if (next->Engine || next->QueueState != 1) continue;
    CAccessPoint* unit = next->unit.Get();
    if (unit == nullptr) continue;  // leaves the queue with the next finished unit
    next->Notes.clear();
    unit->m_deviceMgmtMatch = next->Mask;
    unit->m_mgmtFailures = 0;
    StartDeviceUpdate(*unit);
    return 0;
  }
  return 1;
}

size_t CDeviceMgmt::QueueRows(const std::vector<DeviceMgmtRow*>& rows) {
  // A running batch keeps its queue: replacing it would drop its running units from the count and
  // start more than max_ftp at once.
  if (m_UpdateRunning) return 0;
  m_Queue.clear();
  for (DeviceMgmtRow* row : rows) {
    if (row == nullptr) continue;
    m_Queue.push_back(row);
    row->QueueState = 1;
  }
  return m_Queue.size();
}

void CDeviceMgmt::StartManualUpdates() {
  // A copy of the first entries: an engine that finishes at once starts the next queued unit and
  // changes the queue under this walk.
  if (m_Queue.empty()) return;
  m_UpdateRunning = true;
  const size_t total = m_Queue.size();
  const size_t count = std::min(total, static_cast<size_t>(std::max(m_Options.maxFtp, 0)));
  const std::vector<DeviceMgmtRow*> first(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(count));
  char line[96];
  std::snprintf(line, sizeof line, "Start Manual Updates on selected Devices. (%d of %d)",
                static_cast<int>(first.size()), static_cast<int>(total));
  m_Host.WriteLog(line, true);
  for (DeviceMgmtRow* row : first) {
    // Already started or finished by the queue's own progress meanwhile.
    if (row->Engine || row->QueueState != 1) continue;
    CAccessPoint* unit = row->unit.Get();
    if (unit == nullptr) {
      RemoveFromQueue(*row);
      row->QueueState = 0;
      continue;
    }
    row->Notes.clear();
    unit->m_deviceMgmtMatch = row->Mask;
    unit->m_mgmtFailures = 0;
    StartDeviceUpdate(*unit);
  }
  if (m_Queue.empty()) EndBatch();
}

int CDeviceMgmt::CancelPending() {
  int removed = 0;
  for (auto it = m_Queue.begin(); it != m_Queue.end();) {
    DeviceMgmtRow* row = *it;
    if (row->QueueState == 1 && !row->Engine) {
      if (const CAccessPoint* unit = row->unit.Get()) LogUnit(*unit, "Cancelled Update");
      row->QueueState = 0;
      it = m_Queue.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "Cancelled Updates on (%d) Units.", removed);
  m_Host.WriteLog(line, true);
  // The units already started finish; the batch ends with the last of them.
  if (m_Queue.empty()) EndBatch();
  return removed;
}

int CDeviceMgmt::EndAllUpdates() {
  int ended = 0;
  for (auto& row : m_Rows) {
    if (!row->Engine) continue;
    ++ended;
    if (CAccessPoint* unit = row->unit.Get()) {
      unit->m_mgmtPending = 0;
      unit->m_mgmtAwaitingTransfer = 0;
      const int index = m_Host.UnitIndex(*unit);
      if (index >= 0 && kWaitTimerBase + index <= kWaitTimerLast) m_Host.StopTimer(kWaitTimerBase + index);
    }
    EndEngine(*row);
    row->QueueState = 3;
  }
  for (DeviceMgmtRow* row : m_Queue) {
    if (row->QueueState == 1) row->QueueState = 0;
  }
  m_Queue.clear();
  if (m_UpdateRunning || ended > 0) {
    m_UpdateRunning = false;
    m_Host.UpdatesEnded();
  }
  return ended;
}

int CDeviceMgmt::UnitsRemoved() {
  const int ended = EndAllUpdates();
  if (ended > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "The device list is cleared: (%d) running update(s) ended.", ended);
    m_Host.WriteLog(line, true);
  }
  m_RowOfUnit.clear();
  m_Rows.clear();
  m_MonitorRowsDiffer = false;
  m_CommissionRowsDiffer = false;
  return ended;
}

void CDeviceMgmt::OnTransferDone(CAccessPoint* unit, int kind) {
  if (unit == nullptr) return;
  if (FindRow(unit) == nullptr) return;
  LogUnit(*unit, std::string(KindText(kind)) + " completed for device");
  if (unit->m_mgmtAwaitingTransfer != 0) {
    unit->m_mgmtAwaitingTransfer = 0;
    const int index = m_Host.UnitIndex(*unit);
    if (index >= 0 && kWaitTimerBase + index <= kWaitTimerLast) m_Host.StartTimer(kWaitTimerBase + index, kWaitMs);
  }
}

void CDeviceMgmt::OnTransferFailed(CAccessPoint* unit, int kind) {
  if (unit == nullptr) return;
  DeviceMgmtRow* row = FindRow(unit);
  if (row == nullptr) return;
  LogUnit(*unit, std::string(KindText(kind)) + " failed for device");
  // A late failure for an update that already ended has nothing left to end.
  if (!row->Engine) return;
  row->Engine->OnDownloadFailed();
  FinishRowUpdate(*row, CUnitUpdate::kFailed, "FTP Download Failed!!");
}

bool CDeviceMgmt::OnWaitTimer(int id) {
  if (id < kWaitTimerBase || id > kWaitTimerLast) return false;
  m_Host.StopTimer(id);
  CAccessPoint* unit = m_Host.UnitAt(id - kWaitTimerBase);
  if (unit == nullptr) return true;
  DeviceMgmtRow* row = FindRow(unit);
  if (row != nullptr && row->Engine) row->Engine->ClearPendingTransfer();
  return true;
}
