// The main list's selection and per-unit commands: the selected rows and their units, the commands
// handed to the operation dispatcher and their enabling, the production test, the unit menus and a
// double click on a unit.
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <unordered_set>

#include "Common/Logging/Logging.h"
#include "app/MainListView.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitText.h"
#include "ui/AppMessageBox.h"
#include "ui/OperationKinds.h"
#include "views/UnitMenu.h"

namespace {

constexpr int kProductionUnits = 3;  // master, reference repeater and repeater under test

// The commands whose enabling the list decides.
constexpr uint32_t kDeviceCommands[] = {kCmdWebPage, kCmdSetIp, kCmdFirmwareUpdate, kCmdConfigUpdate, kCmdPing,
                                        kCmdSniffing, kCmdEventLogging, kCmdClientTable, kCmdNodeTable, kCmdScanTable,
                                        kCmdPortTable, kCmdEventLog, kCmdSerialLogging, kCmdNoOperation18,
                                        kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                                        kCmdCommissioningProgress, kCmdDeviceManagement, kCmdAllTables,
                                        kCmdProperties, kCmdTelnetConsole};
// With nothing selected only these run (the tools that need no unit).
constexpr uint32_t kNoUnitCommands[] = {kCmdSerialLogging, kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                                        kCmdDeviceManagement};

bool Contains(const uint32_t* first, const uint32_t* last, uint32_t value) {
  return std::find(first, last, value) != last;
}

}  // namespace

// --- selection and commands --------------------------------------------------------------------

void CMainListView::HoldSelection(bool hold) {
  m_bHoldSelection = hold;
  m_HeldDevices.reset();
}

std::vector<const CMainListRow*> CMainListView::SelectedRows() const {
  if (m_SelectedRowsCache) return *m_SelectedRowsCache;
  std::vector<const CMainListRow*> rows;
  const QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr || !selection->hasSelection()) {
    m_SelectedRowsCache = rows;
    return rows;
  }
  // The selection is asked once for its rows, not once per row of a list of thousands.
  std::unordered_set<const CMainListRow*> chosen;
  for (const QModelIndex& index : selection->selectedRows()) {
    if (const CMainListRow* row = m_pModel->RowOf(index)) chosen.insert(row);
  }
  if (chosen.size() == 1) {
    // One row (the program's own, most of the time) needs no walk of every row for its order.
    rows.push_back(*chosen.begin());
  } else if (!chosen.empty()) {
    for (const CMainListRow* row : m_pModel->RowsInOrder()) {
      if (chosen.count(row) != 0) rows.push_back(row);
    }
  }
  m_SelectedRowsCache = rows;
  return rows;
}

const CMainListRow* CMainListView::FirstSelectedRow() const {
  const std::vector<const CMainListRow*> rows = SelectedRows();
  return rows.empty() ? nullptr : rows.front();
}

CAccessPoint* CMainListView::GetDeviceAt(const CMainListRow* row) const {
  if (row == nullptr) return nullptr;
  if (row->m_pNode == nullptr) {
    return m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  }
  return row->m_pNode->m_pIntf != nullptr ? row->m_pNode->m_pIntf->GetAccessPoint() : nullptr;
}

std::vector<CAccessPoint*> CMainListView::GetSelectedDevices() const {
  std::vector<CAccessPoint*> units;
  GetSelectedDevices(units);
  return units;
}

void CMainListView::SelectedDevices(std::vector<CAccessPoint*>& units) const {
  // While the commands' states are worked out, each device command asks: the units are found once.
  if (m_bHoldSelection && m_HeldDevices) {
    units = *m_HeldDevices;
    return;
  }
  units.clear();
  for (const CMainListRow* row : SelectedRows()) {
    if (CAccessPoint* unit = GetDeviceAt(row)) units.push_back(unit);
  }
  if (m_bHoldSelection) m_HeldDevices = units;
}

QPoint CMainListView::GetSelectedDevices(std::vector<CAccessPoint*>& units) const {
  SelectedDevices(units);
  const std::vector<const CMainListRow*> rows = SelectedRows();
  QPoint point(0, 0);
  if (!rows.empty()) point = viewport()->mapToGlobal(visualRect(m_pModel->IndexOf(rows.front())).topLeft());
  point.ry() += kDialogOffsetY;
  point.setX(mapToGlobal(QPoint(0, 0)).x() + width() / 4);
  return point;
}

void CMainListView::RunOperation(int kind) {
  std::vector<CAccessPoint*> units;
  const QPoint point = GetSelectedDevices(units);
  OperationDispatcher(kind, units, point);
}

void CMainListView::OnDeviceCommand(uint32_t command) {
  switch (command) {
    case kCmdAllTables:
      OnAllTables();
      return;
    case kCmdProductionTest:
      OnProductionTest();
      return;
    case kCmdProductionDevice:
      OnProductionDevice();
      return;
    case kCmdTelnetConsole:
      RunOperation(kOpTelnet);
      return;
    default:
      RunOperation(FindOperationKind(command));
  }
}

void CMainListView::OnAllTables() {
  std::vector<CAccessPoint*> units;
  const QPoint point = GetSelectedDevices(units);
  for (int kind : {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable}) OperationDispatcher(kind, units, point);
}

bool CMainListView::OnProductionTest() {
  std::vector<CAccessPoint*> selected;
  GetSelectedDevices(selected);
  return RunProductionTest(m_pDoc, selected, this);
}

bool CMainListView::RunProductionTest(CLumoraDoc* doc, const std::vector<CAccessPoint*>& selected, QWidget* parent) {
  std::vector<CAccessPoint*> units;
  std::string without;  // selected units that do not report the extended information the test reads
  size_t radios = 0;  // the selected units that are not this computer, each once
  std::vector<const CAccessPoint*> seen;
  for (CAccessPoint* unit : selected) {
    // A unit seen on two adapters, or by its access point as well as by an adapter, has a row under
    // each: selecting both is still one unit. This computer's own rows are no radio to test.
    if (unit->IsLocalInterface() || std::find(seen.begin(), seen.end(), unit) != seen.end()) continue;
    seen.push_back(unit);
    ++radios;
    if (unit->HasExtendedInfo()) {
      units.push_back(unit);
    } else {
      // Named with its MAC, which a unit without a name still has.
      const CHostIntf* intf = unit->GetFirstInterface();
      const std::string mac = intf != nullptr ? FormatMac(intf->GetMac().Bytes()) : std::string();
      const std::string name = unit->GetDisplayName();
      without += (without.empty() ? "" : ", ") + (name.empty() || mac.empty() ? name + mac : name + " (" + mac + ")");
    }
  }
  // Three selected, but not all of them usable: the box below asks for three units, so the log
  // says which of them the test cannot take.
  if (radios == static_cast<size_t>(kProductionUnits) && !without.empty()) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "Production test: selected units without extended information: %s.\n",
               without.c_str());
  }
  if (selected.empty() && doc != nullptr) {
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit != nullptr && unit->HasExtendedInfo()) units.push_back(unit);
    }
  }
  if (units.size() != static_cast<size_t>(kProductionUnits)) {
    AppMessageBox("3 units must be selected. A Master, Reference Repeater, and Repeater Under Test", "Error",
                  EBoxIcon::kError);
    return false;
  }
  if (const auto& open = ToolRegistry().FrameCommands().m_ProductionTest) open(parent, units);
  return true;
}

void CMainListView::OnProductionDevice() {
  std::vector<CAccessPoint*> units;
  GetSelectedDevices(units);
  CAccessPoint* unit = units.size() == 1 ? units.front() : nullptr;
  const auto& open = ToolRegistry().FrameCommands().m_ProductionDevice;
  if (!open) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Production device record: no tool registered.\n");
    return;
  }
  open(this, unit);
}

bool CMainListView::OnUpdateDeviceCommand(uint32_t command) const {
  if (!Contains(std::begin(kDeviceCommands), std::end(kDeviceCommands), command)) return true;
  const int kind = FindOperationKind(command);
  const bool imported = m_pDoc != nullptr && m_pDoc->IsImported();
  if (imported && IsImportBlockedKind(kind)) return false;
  // The console is a unit on the network, as its web page is: not while an archive is shown.
  if (imported && command == kCmdTelnetConsole) return false;
  std::vector<CAccessPoint*> units;
  // Asked for every command several times a second: the dialog's place is not worked out.
  SelectedDevices(units);
  if (units.size() == 1) {
    const CAccessPoint& unit = *units.front();
    switch (command) {
      case kCmdAllTables: {
        int tables = 0;
        for (int k : {kOpScanTable, kOpPortTable, kOpNodeTable, kOpClientTable}) tables += unit.CanSend(k) ? 1 : 0;
        return tables >= 2;
      }
      case kCmdPing:
        return !unit.IsLocalInterface();
      case kCmdEventLogging:
        return unit.CanSend(kOpEventLog);
      case kCmdConfigUpdate:
        return unit.CanSend(kOpConfigUpdate);
      case kCmdSettingsViewer:
        return true;
      case kCmdCommissioningProgress:
        return false;
      default:
        return kind == kNoOperationKind || unit.CanSend(static_cast<uint32_t>(kind));
    }
  }
  if (units.empty()) return Contains(std::begin(kNoUnitCommands), std::end(kNoUnitCommands), command);
  return command != kCmdCommissioningProgress;
}

QMenu* CMainListView::CreateUnitMenu(int menuId) {
  // Commissioning progress belongs to the auto-commissioning dialog and the topology's Train units.
  return BuildUnitMenu(
      this, menuId, {kCmdCommissioningProgress}, [this](uint32_t command) { return OnUpdateDeviceCommand(command); },
      [this](uint32_t command) { OnDeviceCommand(command); });
}

void CMainListView::contextMenuEvent(QContextMenuEvent* event) {
  if (QWidget* frame = window()) frame->activateWindow();
  if (event->reason() == QContextMenuEvent::Keyboard) return;
  const CMainListRow* row = FirstSelectedRow();
  if (row == nullptr || row == m_pModel->OwnRow()) return;
  const CAccessPoint* unit = GetDeviceAt(row);
  std::unique_ptr<QMenu> menu(CreateUnitMenu(unit != nullptr && unit->IsTrain() ? kTrainUnitMenu : kUnitMenu));
  if (menu) menu->exec(event->globalPos());
}

void CMainListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  CAccessPoint* unit = GetDeviceAt(m_pModel->RowOf(index));
  if (index.isValid() && CHost::IsRadio(unit)) {
    std::vector<CAccessPoint*> one{unit};
    const QPoint point = viewport()->mapToGlobal(visualRect(index).topLeft()) + QPoint(0, kDialogOffsetY);
    OperationDispatcher(unit->HasZeroIp() ? kOpSetIp : kOpWebPage, one, point);
  }
  QTreeView::mouseDoubleClickEvent(event);
}
