// The device-management dialog's updates: the checked units' updates started and cancelled, and
// the transfers device management queues on the pool for them, with their results taken back.
#include "commissioning/ConfigMgmt.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "commissioning/TempIpSettle.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "ui/AppMessageBox.h"

void CConfigMgmt::SetUpdateControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_pUpdate, m_pReadBack, m_pCloseHide, m_pLoad, m_pClear,
                                                    m_pPassword, m_pMonManual, m_pMonAuto, m_pMonScheduled}) {
    w->setEnabled(enabled);
  }
}

void CConfigMgmt::OnUpdateSelected() {
  ReadControls();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m_View == CDeviceMgmt::kViewDifferences) {
    if (m.operatingMode != 1) return;
    if (m.password.empty()) {
      AppMessageBox(" The Admin Password must be filled in to complete request", kTitle);
      return;
    }
  } else if (m_View == CDeviceMgmt::kViewCommissioning) {
    if (m.commOperatingMode != 1) return;
    if (m.commPassword.empty()) {
      AppMessageBox(" The Commissioning Password must be filled in to complete request", kTitle);
      return;
    }
  } else {
    return;
  }
  if (m_Mgmt.IsUpdateRunning()) return;  // the running batch keeps its queue until it ends
  // The checked units, by their handles: the question's event loop may take rows or units away.
  std::vector<CUnitRef> checked;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    // Items are made for rows only while those rows exist (the list empties with them).
    auto* row = reinterpret_cast<DeviceMgmtRow*>(item->data(0, Qt::UserRole).value<quintptr>());
    if (row != nullptr && row->unit.Get() != nullptr) checked.push_back(row->unit);
  }
  if (checked.empty()) {
    AppMessageBox("Please select at least 1 Unit to update!", kTitle);
  } else {
    // Nothing is queued before the answer: while the question is open, updates that end must not
    // start units the technician may still refuse.
    QPointer<CConfigMgmt> self(this);
    const bool yes = AppAskYesNo("Confirm - Update settings on selected units?", "Warning");
    if (self.isNull() || IsWindowGone()) return;
    if (yes && !m_Mgmt.IsUpdateRunning()) {
      std::vector<DeviceMgmtRow*> rows;
      for (const CUnitRef& unit : checked) {
        if (DeviceMgmtRow* row = m_Mgmt.FindRow(unit.Get())) rows.push_back(row);
      }
      if (m_Mgmt.QueueRows(rows) > 0) {
        SetUpdateControlsEnabled(false);
        m_pCancel->show();
        m_Mgmt.StartManualUpdates();
      }
    }
  }
  CopyToOptions();
  WriteControls();
}

void CConfigMgmt::OnCancelUpdates() {
  ReadControls();
  if (!AppAskYesNo("Confirm - Cancel Pending Updates?", "Warning")) return;
  // The units already started finish; the controls come back when the last of them has.
  m_Mgmt.CancelPending();
  m_pCancel->hide();
}

void CConfigMgmt::UpdatesEnded() {
  SetUpdateControlsEnabled(true);
  m_pCancel->hide();
  // Those of them the monitoring mode holds follow the mode again.
  EnableMonitorControls();
}

bool CConfigMgmt::TransfersPending() { return PendingTransfers(this) != 0; }

void CConfigMgmt::RowFinished(DeviceMgmtRow& row) { RemoveRowItem(&row); }

void CConfigMgmt::NoteQueued(const CAccessPoint& unit) {
  InFlight& entry = m_InFlight[&unit];
  entry.handle = unit.GetHandle();
  ++entry.count;
}

CAccessPoint* CConfigMgmt::TakeResultUnit(const CAccessPoint* unit) {
  // The pool names the unit by its record: one it was not given since the list was cleared, or a
  // record made anew at the same address, is not the unit of the result.
  const auto it = m_InFlight.find(unit);
  if (it == m_InFlight.end()) return nullptr;
  CAccessPoint* live = CUnitRef::FromHandle(it->second.handle).Get();
  if (--it->second.count <= 0) m_InFlight.erase(it);
  return live == unit ? live : nullptr;
}

bool CConfigMgmt::QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) {
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(unit, kTitle, refusal);
  if (!claim) {
    WriteLog(refusal, true);
    return false;
  }
  if (QueueFirmwareUpdate(&unit, path, password, QPointer<QObject>(this), claim) == 0) return false;
  NoteQueued(unit);
  return true;
}

bool CConfigMgmt::QueueConfig(const ConfigTransferRequest& request, std::string& error) {
  ConfigTransferRequest owned = request;
  owned.m_Owner = this;
  if (owned.m_Unit != nullptr && !(owned.m_Claim = ClaimUnitTransfer(*owned.m_Unit, kTitle, error))) return false;
  if (owned.m_Unit == nullptr || QueueConfigTransfer(owned, 1) == 0) {
    error = "the transfer pool is not running";
    return false;
  }
  NoteQueued(*owned.m_Unit);
  return true;
}

bool CConfigMgmt::QueueOverrides(const ConfigTransferRequest& request, std::string& error) {
  ConfigTransferRequest owned = request;
  owned.m_Owner = this;
  if (owned.m_Unit != nullptr && !(owned.m_Claim = ClaimUnitTransfer(*owned.m_Unit, kTitle, error))) return false;
  if (owned.m_Unit == nullptr || QueueOverrideTransfer(owned) == 0) {
    error = "the transfer pool is not running";
    return false;
  }
  NoteQueued(*owned.m_Unit);
  return true;
}

int CConfigMgmt::AllocTempIp(CAccessPoint& unit) {
  // The engine and its host number are taken now (what cannot start fails now); the request goes out
  // once the unit has settled after its restart, on a timer, while this window and the unit live.
  int host = 0;
  std::shared_ptr<IIpAssigner> assigner = m_pDoc->PrepareTempIp(unit, host);
  if (!assigner) return 0;
  // A unit gone meanwhile is not asked for; the engine that names it goes unused.
  AssignTempIpAfterSettle(
      [this](uint32_t ms, std::function<void()> run) { QTimer::singleShot(static_cast<int>(ms), this, std::move(run)); },
      [assigner, ref = CUnitRef(&unit)] { return ref.Get() != nullptr ? assigner.get() : nullptr; }, host,
      m_pDoc->TempHostDraw(unit));
  return 1;
}

int CConfigMgmt::UnitIndex(const CAccessPoint& unit) { return m_pDoc->IndexOfAccessPoint(&unit); }

CAccessPoint* CConfigMgmt::UnitAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_pDoc->GetAccessPointCount()) return nullptr;
  return m_pDoc->GetAccessPoint(static_cast<size_t>(index));
}

void CConfigMgmt::SendControlByte(CAccessPoint& unit, uint8_t control) { unit.SendControlByte(control); }
