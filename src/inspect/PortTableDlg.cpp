// The port list.
#include "inspect/PortTableDlg.h"

#include <QTreeWidget>

#include "inspect/TableRows.h"
#include "inspect/UnitTableRefresh.h"
#include "model/PortEntry.h"
#include "model/UnitSender.h"
#include "protocol/DeviceMsgHeader.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

namespace {
constexpr const char* kTitle = "Port list";
}  // namespace

CPortTableDlg::CPortTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout) : CTableDlg(units) {
  m_pDlgInfo = DlgInfoTable[kOpPortTable];
  m_pTitlePrefix = kTitle;
  if (layout == nullptr) layout = UnitListLayout(kPortListLayout);
  if (layout != nullptr) Bind(layout, GetList());  // every column sorts as text
}

bool CPortTableDlg::OnInitDialog() {
  if (!CTableDlg::OnInitDialog()) return false;
  for (CAccessPoint* unit : GetUnits()) OnNotify(unit);
  return true;
}

void CPortTableDlg::OnNotify(CAccessPoint* unit) {
  if (unit == nullptr) return;
  RefreshUnitRows<CPortEntry>(*this, unit, unit->m_portTable);
  if (GetUnitCount() == 1) SetTitle(unit->m_portTable.IsRootBridge() ? kRootSuffix : nullptr);
}

void CPortTableDlg::RequestUnit(size_t index) {
  const IUiHost* host = UiHost();
  CNetwork* network = host != nullptr ? host->NetworkManager() : nullptr;
  if (network != nullptr && index < GetUnits().size() && GetUnits()[index] != nullptr) {
    CUnitSender(*network).SendCommand(*GetUnits()[index], kMsgTypePort);
  }
}

int CPortTableDlg::SetRow(int index, CTableRowRef entry) {
  const CPortEntry* row = entry.Get<CPortEntry>();
  const int at = CTableDlg::SetRow(index, std::move(entry));
  if (row != nullptr) SetRowTexts(*this, at, row->GetOwner(), PortRowTexts(*row));
  return at;
}

void CPortTableDlg::OnUnitsRemoved() {
  ReleaseItems();
  CTableDlg::OnUnitsRemoved();
}
