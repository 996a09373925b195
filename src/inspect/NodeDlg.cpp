// The node and client lists.
#include "inspect/NodeDlg.h"

#include <QTreeWidget>

#include "inspect/TableRows.h"
#include "inspect/UnitTableRefresh.h"
#include "model/AddrEntry.h"
#include "model/UnitSender.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"
#include "views/ListCfgHelp.h"

namespace {
constexpr const char* kNodeTitle = "Ethernet node list";
constexpr const char* kClientTitle = "Client list";
constexpr int kAddressColumn = 1;
constexpr int kSignalColumn = 3;
constexpr int kAgeColumnNodes = 3;
constexpr int kAgeColumnClients = 4;
}  // namespace

CNodeDlg::CNodeDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout)
    : CNodeDlg(units, layout != nullptr ? layout : UnitListLayout(kNodeListLayout), kNodeTitle) {}

CNodeDlg::CNodeDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout, const char* title)
    : CTableDlg(units) {
  m_pDlgInfo = DlgInfoTable[kOpNodeTable];
  m_pTitlePrefix = title;
  if (layout != nullptr) {
    Bind(layout, GetList());
    std::vector<int32_t>& types = SortTypes();
    if (types.size() > kAgeColumnNodes) {
      types[kAddressColumn] = kSortTypeDottedDecimal;
      types[kAgeColumnNodes] = kSortTypeNumber;
    }
  }
}

bool CNodeDlg::OnInitDialog() {
  if (!CTableDlg::OnInitDialog()) return false;
  for (CAccessPoint* unit : GetUnits()) OnNotify(unit);
  return true;
}

void CNodeDlg::OnNotify(CAccessPoint* unit) {
  if (unit == nullptr) return;
  const int kind = GetListKind();
  RefreshUnitRows<CAddrEntry>(*this, unit, unit->m_addrTable,
                              [kind](const CAddrEntry& entry) { return entry.m_nodeType == kind; });
}

void CNodeDlg::RequestUnit(size_t index) {
  const IUiHost* host = UiHost();
  CNetwork* network = host != nullptr ? host->NetworkManager() : nullptr;
  if (network != nullptr && index < GetUnits().size() && GetUnits()[index] != nullptr) {
    CUnitSender(*network).SendAddrRequest(*GetUnits()[index], static_cast<uint8_t>(GetListKind()));
  }
}

int CNodeDlg::SetRow(int index, CTableRowRef entry) {
  const CAddrEntry* row = entry.Get<CAddrEntry>();
  const int at = CTableDlg::SetRow(index, std::move(entry));
  if (row != nullptr) SetRowTexts(*this, at, row->GetOwner(), RowTexts(*row));
  return at;
}

std::vector<std::string> CNodeDlg::RowTexts(const CAddrEntry& entry) const { return NodeRowTexts(entry); }

CClientDlg::CClientDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout)
    : CNodeDlg(units, layout != nullptr ? layout : UnitListLayout(kClientListLayout), kClientTitle) {
  std::vector<int32_t>& types = SortTypes();
  if (types.size() > kAgeColumnClients) {
    types[kSignalColumn] = kSortTypeNumber;
    types[kAgeColumnClients] = kSortTypeNumber;
  }
}

std::vector<std::string> CClientDlg::RowTexts(const CAddrEntry& entry) const { return ClientRowTexts(entry); }

void CNodeDlg::OnUnitsRemoved() {
  ReleaseItems();
  CTableDlg::OnUnitsRemoved();
}
