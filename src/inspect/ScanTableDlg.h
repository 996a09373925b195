// The scan list of one or more units: the access points each unit hears.
#pragma once

#include "views/TableDlg.h"

class CListCfg;

class CScanTableDlg : public CTableDlg {
  Q_OBJECT
 public:
  static constexpr const char* kTitleSuffix = " (a star indicates an alternate path)";

  // `layout` null: the program's scan list layout.
  explicit CScanTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout = nullptr);

  bool OnInitDialog() override;
  void OnNotify(CAccessPoint* unit) override;
  // The scan list request (type 4).
  void RequestUnit(size_t index) override;
  int SetRow(int index, CTableRowRef entry) override;
  // The units' records are about to go: the rows, which keep their table entries, go first.
  void OnUnitsRemoved() override;
};
