// The scan list.
#include "inspect/ScanTableDlg.h"

#include <QTreeWidget>

#include "inspect/TableRows.h"
#include "inspect/UnitTableRefresh.h"
#include "model/ScanEntry.h"
#include "model/UnitSender.h"
#include "protocol/DeviceMsgHeader.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"
#include "views/ListCfgHelp.h"

namespace {
constexpr const char* kTitle = "Scan list";
constexpr int kNumberColumns[] = {3, 4, 6, 7, 8};  // cost, channel, RSSI, hops, timer
constexpr int kBssidColumn = 1;
}  // namespace

CScanTableDlg::CScanTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout) : CTableDlg(units) {
  m_pDlgInfo = DlgInfoTable[kOpScanTable];
  m_pTitlePrefix = kTitle;
  if (layout == nullptr) layout = UnitListLayout(kScanListLayout);
  if (layout != nullptr) {
    Bind(layout, GetList());
    std::vector<int32_t>& types = SortTypes();
    if (types.size() > static_cast<size_t>(kNumberColumns[4])) {
      types[kBssidColumn] = kSortTypeDottedDecimal;
      for (int column : kNumberColumns) types[static_cast<size_t>(column)] = kSortTypeNumber;
    }
  }
}

bool CScanTableDlg::OnInitDialog() {
  if (!CTableDlg::OnInitDialog()) return false;
  SetTitle(kTitleSuffix);
  for (CAccessPoint* unit : GetUnits()) OnNotify(unit);
  return true;
}

void CScanTableDlg::OnNotify(CAccessPoint* unit) {
  if (unit != nullptr) RefreshUnitRows<CScanEntry>(*this, unit, unit->m_scanTable);
}

void CScanTableDlg::RequestUnit(size_t index) {
  const IUiHost* host = UiHost();
  CNetwork* network = host != nullptr ? host->NetworkManager() : nullptr;
  if (network != nullptr && index < GetUnits().size() && GetUnits()[index] != nullptr) {
    CUnitSender(*network).SendCommand(*GetUnits()[index], kMsgTypeScan);
  }
}

int CScanTableDlg::SetRow(int index, CTableRowRef entry) {
  const CScanEntry* row = entry.Get<CScanEntry>();
  const int at = CTableDlg::SetRow(index, std::move(entry));
  if (row != nullptr) SetRowTexts(*this, at, row->GetOwner(), ScanRowTexts(*row));
  return at;
}

void CScanTableDlg::OnUnitsRemoved() {
  ReleaseItems();
  CTableDlg::OnUnitsRemoved();
}
