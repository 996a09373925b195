// The Ethernet node list and, derived from it, the client list of one or more units: the entries of
// the units' address tables of one node type each.
#pragma once

#include "views/TableDlg.h"

class CAddrEntry;
class CListCfg;

class CNodeDlg : public CTableDlg {
  Q_OBJECT
 public:
  // `layout` null: the program's node list layout.
  explicit CNodeDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout = nullptr);

  bool OnInitDialog() override;
  // The unit's rows again, from its address table.
  void OnNotify(CAccessPoint* unit) override;
  // The address request with GetListKind as its flags.
  void RequestUnit(size_t index) override;
  int SetRow(int index, CTableRowRef entry) override;
  // The units' records are about to go: the rows, which keep their table entries, go first.
  void OnUnitsRemoved() override;
  // The node type shown, which is also the address request's flags: 1 Ethernet nodes.
  virtual int GetListKind() const { return 1; }

 protected:
  CNodeDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout, const char* title);
  virtual std::vector<std::string> RowTexts(const CAddrEntry& entry) const;
};

// Opened by the client operation; it keeps the node list's descriptor, so it checks, shows and is
// registered as the node list is.
class CClientDlg : public CNodeDlg {
  Q_OBJECT
 public:
  explicit CClientDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout = nullptr);
  // 2 clients: the request then asks for the signal too.
  int GetListKind() const override { return 2; }

 protected:
  std::vector<std::string> RowTexts(const CAddrEntry& entry) const override;
};
