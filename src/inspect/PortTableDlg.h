// The spanning-tree port list of one or more units.
#pragma once

#include "views/TableDlg.h"

class CListCfg;

class CPortTableDlg : public CTableDlg {
  Q_OBJECT
 public:
  static constexpr const char* kRootSuffix = "  -  ROOT";

  // `layout` null: the program's port list layout.
  explicit CPortTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout = nullptr);

  bool OnInitDialog() override;
  // The unit's rows again; for one unit the title says whether it is the root bridge.
  void OnNotify(CAccessPoint* unit) override;
  // The port table request (type 5).
  void RequestUnit(size_t index) override;
  int SetRow(int index, CTableRowRef entry) override;
  // The units' records are about to go: the rows, which keep their table entries, go first.
  void OnUnitsRemoved() override;
};
