// The remote-scan settings: the addresses and names probed by unicast in every poll round, the poll
// period, the fast-scan flag and the status log's period and selection.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "inspect/RemoteScanLists.h"

class CAppOptions;
class CLumoraDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;

class CScanDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 109;
  static constexpr int kIdStart = 1032;
  static constexpr int kIdEnd = 1033;
  static constexpr int kIdAddAddress = 1031;
  static constexpr int kIdAddName = 1036;
  static constexpr int kIdRemoveAddress = 1037;
  static constexpr int kIdRemoveNames = 1035;
  static constexpr int kIdAddressList = 1034;
  static constexpr int kIdPeriod = 1044;
  static constexpr int kIdNameEdit = 1046;
  static constexpr int kIdImportFile = 1047;
  static constexpr int kIdNames = 1194;
  static constexpr int kIdFastScan = 1012;
  static constexpr int kIdLogPeriod = 1017;
  static constexpr int kIdLogMode = 1139;
  static constexpr int kIdBrowseImport = 1221;
  static constexpr int kIdRefreshDns = 1254;
  static constexpr int kErrorBadAddress = 140;
  static constexpr int kErrorTooManyAddresses = 189;
  static constexpr int kStringLargeRange = 177;
  static constexpr int kMinLogPeriod = 1;
  static constexpr int kMaxLogPeriod = 120;

  using Resolver = std::function<uint32_t(const std::string& name)>;

  // `options` holds the lists the dialog edits in place; `save` writes all options to the profile;
  // `doc` (may be null) has its status-log countdown reset when the log settings change.
  CScanDlg(QWidget* parent, CAppOptions& options, CLumoraDoc* doc, std::function<void()> save);
  // Look-ups still out are taken after the dialog, into `options`' name list.
  ~CScanDlg() override;

  void SetResolver(Resolver resolve) { m_Resolve = std::move(resolve); }
  // Picks the import file; false when the user cancels.
  void SetImportChooser(std::function<bool(QWidget*, std::string&)> choose) { m_ChooseImport = std::move(choose); }

  bool OnInitDialog();
  void OnAddressChanged();
  void OnAddAddress();
  void OnAddressSelChange();
  void OnRemoveAddress();
  void OnNameEditChange();
  void OnAddName();
  void OnBrowseImport();
  void OnRemoveNames();
  void OnRefreshDns();
  void OnFastScan();
  void OnHeaderClick(int column);
  virtual bool SortByColumn(int column, bool ascending);
  void OnOK();

  uint64_t GetAddressCount() const { return m_AddressCount; }
  uint64_t GetResolvedCount() const { return m_ResolvedCount; }
  // Names whose look-up has not come back yet (their rows read kResolvingText).
  size_t PendingLookups() const { return m_Lookups.Pending(); }
  // Takes the look-ups that came back and fills their rows (the dialog's timer runs it).
  void TakeLookups();

  static constexpr const char* kResolvingText = "resolving...";

 private:
  // Moves the controls' values into the fields (true) or the fields into the controls (false);
  // false when a value is refused.
  bool UpdateData(bool save);
  void Recount();
  void FillNames();
  void AddNameRow(const CScanHost& host);
  // Lists the names at once (as being resolved) and resolves them behind the window.
  void AddNames(const std::vector<std::string>& names, bool tellUnresolved);
  void ImportNames();
  void SetRowAddress(const std::string& name, const QString& text);

  CAppOptions& m_Options;
  CLumoraDoc* m_pDoc;
  std::function<void()> m_Save;
  Resolver m_Resolve;
  std::function<bool(QWidget*, std::string&)> m_ChooseImport;

  QLineEdit* m_pStart;
  QLineEdit* m_pEnd;
  QPushButton* m_pAddAddress;
  QPushButton* m_pAddName;
  QPushButton* m_pRemoveAddress;
  QPushButton* m_pRemoveNames;
  QListWidget* m_pAddressList;
  std::vector<uint32_t>& m_Ranges;
  std::vector<CScanHost>& m_Hosts;
  unsigned m_Period = 0;  // seconds
  uint64_t m_AddressCount = 0;
  uint64_t m_ResolvedCount = 0;
  QLineEdit* m_pPeriod;
  QLineEdit* m_pNameEdit;
  std::string m_ImportFile;
  QLineEdit* m_pImportFile;
  QTreeWidget* m_pNames;
  QCheckBox* m_pFastScan;
  bool m_FastScan = false;
  int m_SortColumn = -1;
  bool m_Ascending = true;
  int m_LogPeriod = 0;
  int m_LogMode = 0;
  QLineEdit* m_pLogPeriod;
  QComboBox* m_pLogMode;
  CScanNameLookups m_Lookups;
  QTimer* m_pLookupTimer;
};

// The fields of an address control's text ("10.0.0.", "10.0.0.20"): the filled ones and the address.
CAddressField ReadAddressField(const std::string& text);
