// The refresh that the four unit tables share: one unit's rows are replaced by what its table
// holds now, then the list is sorted and sized.
#pragma once

#include <functional>

#include "model/AccessPoint.h"
#include "model/Table.h"
#include "views/TableDlg.h"
#include "views/TableRowRef.h"

// The layouts of the unit lists, by their number among the program's list layouts.
enum EUnitListLayout { kClientListLayout = 1, kNodeListLayout = 2, kScanListLayout = 3, kPortListLayout = 4,
                       kDeviceListLayout = 6 };
// The program's list layout of that number; null without an application (tests bind their own).
CListCfg* UnitListLayout(int layout);

template <class Entry>
void RefreshUnitRows(CTableDlg& dlg, CAccessPoint* unit, const CTable<Entry>& table,
                     const std::function<bool(const Entry&)>& wanted = {}) {
  if (dlg.GetUnitCount() == 1) {
    dlg.ReleaseItems();
  } else {
    for (int row = dlg.Logic().GetRowCount() - 1; row >= 0; --row) {
      const Entry* entry = dlg.Logic().GetRow(row).m_Data.template Get<Entry>();
      if (entry != nullptr && entry->GetOwner() == unit) dlg.DeleteRow(row);
    }
  }
  // Each row holds a reference of its own to its entry: the table may be refilled by the unit's
  // next reply while the row still shows the entry.
  for (const CRefPtr<Entry>& entry : table.GetEntryRefs()) {
    if (wanted && !wanted(*entry)) continue;
    dlg.SetRow(-1, CTableRowRef::Make(entry.get()));
  }
  dlg.SortRows();
  dlg.AutoSize();
}

// Column 0 of a dialog of several units names the row's unit; then the row's texts.
void SetRowTexts(CTableDlg& dlg, int row, const CAccessPoint* owner, const std::vector<std::string>& texts);
