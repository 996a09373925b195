// The remote-scan settings dialog.
#include "inspect/ScanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>

#include "Common/Base/InFileStream.h"
#include "app/AppDocHost.h"
#include "model/LumoraDoc.h"
#include "network/Network.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "ui/ResCont.h"
#include "ui/UiHost.h"

namespace {

constexpr int kNameColumn = 0;
constexpr int kAddressColumn = 1;
constexpr int kMaxSortText = 255;  // the longest text of a column the sort compares
constexpr int kMsPerSecond = 1000;
const char* const kLogModes[] = {"Disabled", "All Devices", "AP Only", "Clients"};
constexpr int kLogModeCount = 4;
constexpr int kLookupTakeMs = 50;  // how often the window takes the look-ups that came back
constexpr int kAddressFieldCount = 4;  // the dotted fields of an IPv4 address

QString Q(const std::string& text) { return QString::fromStdString(text); }

template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Whole decimal numbers only, as the framework's exchange of a number reads them.
bool ParseNumber(const QString& text, long long& value) {
  bool ok = false;
  value = text.trimmed().toLongLong(&ok);
  return ok;
}

// Says so for each typed name that did not resolve, in a box owned by `owner`; a box turns the event
// loop, so nothing is held meanwhile.
void TellUnresolved(QWidget* owner, const std::vector<std::string>& names) {
  for (const std::string& name : names) AppMessageBox(owner, "This name (" + name + ") cannot be resolved!", "Info");
}

// The look-ups a closed dialog left out: taken as they come back, as the dialog takes them, into the
// application's name list, which outlives the dialog. It lives with the main window (the application
// without one) and goes once every look-up is taken.
class CLeftLookups : public QObject {
 public:
  CLeftLookups(QObject* owner, CScanNameLookups lookups, std::vector<CScanHost>& hosts)
      : QObject(owner), m_Lookups(std::move(lookups)), m_Hosts(hosts) {
    auto* timer = new QTimer(this);
    timer->setInterval(kLookupTakeMs);
    connect(timer, &QTimer::timeout, this, [this] { Take(); });
    timer->start();
  }

 private:
  void Take() {
    // A box of an earlier round is still open: its round takes the rest after it.
    if (m_Telling) return;
    const std::vector<CScanNameLookups::Result> results = m_Lookups.Take();
    std::vector<std::string> unresolved;
    {
      std::lock_guard<std::mutex> guard(ScanListLock());
      unresolved = CScanNameLookups::FillHosts(m_Hosts, results);
    }
    m_Telling = true;
    TellUnresolved(UiMainWindow(), unresolved);
    m_Telling = false;
    if (m_Lookups.Pending() == 0) deleteLater();
  }

  CScanNameLookups m_Lookups;
  std::vector<CScanHost>& m_Hosts;
  bool m_Telling = false;
};

}  // namespace

CAddressField ReadAddressField(const std::string& text) {
  CAddressField field;
  const size_t first = text.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  size_t start = 0;
  for (int index = 0; start <= trimmed.size(); ++index) {
    const size_t dot = std::min(trimmed.find('.', start), trimmed.size());
    const std::string part = trimmed.substr(start, dot - start);
    start = dot + 1;
    if (index >= kAddressFieldCount) {
      // A fifth field: the text is no address, whatever the four before it hold.
      field.valid = false;
      break;
    }
    if (part.empty()) continue;  // a field not filled in yet
    ++field.filled;
    // Every character a digit, at most three of them, at most 255: anything else is refused,
    // never read as some other address.
    const bool digits = part.size() <= 3 && part.find_first_not_of("0123456789") == std::string::npos;
    const int value = digits ? std::stoi(part) : 0;
    if (!digits || value > 255) {
      field.valid = false;
      continue;
    }
    field.address |= static_cast<uint32_t>(value) << (8 * (kAddressFieldCount - 1 - index));
  }
  return field;
}

CScanDlg::CScanDlg(QWidget* parent, CAppOptions& options, CLumoraDoc* doc, std::function<void()> save)
    : QDialog(parent),
      m_Options(options),
      m_pDoc(doc),
      m_Save(std::move(save)),
      m_Resolve(&CNetwork::ResolveHostName),
      m_pStart(Named(new QLineEdit(this), kIdStart)),
      m_pEnd(Named(new QLineEdit(this), kIdEnd)),
      m_pAddAddress(Named(new QPushButton("Add", this), kIdAddAddress)),
      m_pAddName(Named(new QPushButton("Add Name(s)", this), kIdAddName)),
      m_pRemoveAddress(Named(new QPushButton("Remove", this), kIdRemoveAddress)),
      m_pRemoveNames(Named(new QPushButton("Remove Names", this), kIdRemoveNames)),
      m_pAddressList(Named(new QListWidget(this), kIdAddressList)),
      m_Ranges(options.m_ScanRanges),
      m_Hosts(options.m_ScanHosts),
      m_pPeriod(Named(new QLineEdit(this), kIdPeriod)),
      m_pNameEdit(Named(new QLineEdit(this), kIdNameEdit)),
      m_pImportFile(Named(new QLineEdit(this), kIdImportFile)),
      m_pNames(Named(new QTreeWidget(this), kIdNames)),
      m_pFastScan(Named(new QCheckBox("Fast scan", this), kIdFastScan)),
      m_pLogPeriod(Named(new QLineEdit(this), kIdLogPeriod)),
      m_pLogMode(Named(new QComboBox(this), kIdLogMode)),
      m_pLookupTimer(new QTimer(this)) {
  m_pLookupTimer->setInterval(kLookupTakeMs);
  connect(m_pLookupTimer, &QTimer::timeout, this, [this] { TakeLookups(); });
  setWindowTitle("Remote Scan");
  setModal(true);
  m_FastScan = options.m_IsFastScan != 0;
  auto* browse = Named(new QPushButton("...", this), kIdBrowseImport);
  auto* refresh = Named(new QPushButton("Refresh DNS", this), kIdRefreshDns);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setObjectName("IDOK");
  cancel->setObjectName("IDCANCEL");

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Start address", this), 0, 0);
  grid->addWidget(m_pStart, 0, 1);
  grid->addWidget(new QLabel("End address", this), 1, 0);
  grid->addWidget(m_pEnd, 1, 1);
  grid->addWidget(m_pAddAddress, 0, 2);
  grid->addWidget(m_pRemoveAddress, 1, 2);
  grid->addWidget(m_pAddressList, 2, 0, 1, 3);
  grid->addWidget(new QLabel("Name", this), 3, 0);
  grid->addWidget(m_pNameEdit, 3, 1);
  grid->addWidget(m_pAddName, 3, 2);
  grid->addWidget(new QLabel("Import file", this), 4, 0);
  grid->addWidget(m_pImportFile, 4, 1);
  grid->addWidget(browse, 4, 2);
  grid->addWidget(m_pNames, 5, 0, 1, 3);
  grid->addWidget(m_pRemoveNames, 6, 1);
  grid->addWidget(refresh, 6, 2);
  grid->addWidget(new QLabel("Poll period (s)", this), 7, 0);
  grid->addWidget(m_pPeriod, 7, 1);
  grid->addWidget(m_pFastScan, 7, 2);
  grid->addWidget(new QLabel("Status log (min)", this), 8, 0);
  grid->addWidget(m_pLogPeriod, 8, 1);
  grid->addWidget(m_pLogMode, 8, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 9, 0, 1, 3);

  m_pAddAddress->setEnabled(false);
  m_pRemoveAddress->setEnabled(false);
  m_pAddName->setEnabled(false);
  m_pNames->setColumnCount(2);
  m_pNames->setHeaderLabels({"Name", "IP"});
  m_pNames->setRootIsDecorated(false);
  m_pNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pNames->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pNames->header()->setSectionsClickable(true);

  connect(m_pStart, &QLineEdit::textChanged, this, [this] { OnAddressChanged(); });
  connect(m_pEnd, &QLineEdit::textChanged, this, [this] { OnAddressChanged(); });
  connect(m_pAddAddress, &QPushButton::clicked, this, [this] { OnAddAddress(); });
  connect(m_pAddressList, &QListWidget::currentRowChanged, this, [this] { OnAddressSelChange(); });
  connect(m_pRemoveAddress, &QPushButton::clicked, this, [this] { OnRemoveAddress(); });
  connect(m_pNameEdit, &QLineEdit::textChanged, this, [this] { OnNameEditChange(); });
  connect(m_pImportFile, &QLineEdit::textChanged, this, [this] { OnNameEditChange(); });
  connect(m_pAddName, &QPushButton::clicked, this, [this] { OnAddName(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseImport(); });
  connect(m_pRemoveNames, &QPushButton::clicked, this, [this] { OnRemoveNames(); });
  connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshDns(); });
  connect(m_pFastScan, &QCheckBox::clicked, this, [this] { OnFastScan(); });
  connect(m_pNames->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClick(column); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(480, 560);
}

CScanDlg::~CScanDlg() {
  // Closing waits for no look-up: the ones still out are taken after the dialog, and their names
  // are probed as soon as they resolve.
  if (m_Lookups.Pending() == 0) return;
  QWidget* main = UiMainWindow();
  QObject* owner = main != nullptr ? static_cast<QObject*>(main) : QCoreApplication::instance();
  if (owner != nullptr) new CLeftLookups(owner, std::move(m_Lookups), m_Hosts);
}

bool CScanDlg::UpdateData(bool save) {
  if (!save) {
    m_pPeriod->setText(QString::number(m_Period));
    m_pImportFile->setText(Q(m_ImportFile));
    m_pFastScan->setChecked(m_FastScan);
    m_pLogPeriod->setText(QString::number(m_LogPeriod));
    return true;
  }
  long long value = 0;
  if (!ParseNumber(m_pPeriod->text(), value) || value < 0) {
    AppMessageBox("Please enter a positive integer.", kProgramTitle);
    return false;
  }
  if (!IsValidScanPeriod(value > kMaxScanPeriod ? kMaxScanPeriod + 1 : static_cast<unsigned>(value))) {
    char text[128];
    std::snprintf(text, sizeof text, "Invalid scan time %lld. Enter an integer between %u and %u", value, kMinScanPeriod,
                  kMaxScanPeriod);
    AppMessageBox(text, kProgramTitle, EBoxIcon::kError);
    m_Period = kDefaultScanPeriod;
    m_pPeriod->setText(QString::number(m_Period));
    return false;
  }
  m_Period = static_cast<unsigned>(value);
  m_ImportFile = m_pImportFile->text().toStdString();
  m_FastScan = m_pFastScan->isChecked();
  if (!ParseNumber(m_pLogPeriod->text(), value) || value < kMinLogPeriod || value > kMaxLogPeriod) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", kMinLogPeriod, kMaxLogPeriod);
    AppMessageBox(text, kProgramTitle);
    return false;
  }
  m_LogPeriod = static_cast<int>(value);
  return true;
}

void CScanDlg::Recount() {
  std::lock_guard<std::mutex> guard(ScanListLock());
  m_AddressCount = CountScanAddresses(m_Ranges);
  m_ResolvedCount = CountResolvedNames(m_Hosts);
}

bool CScanDlg::OnInitDialog() {
  m_Period = static_cast<unsigned>(std::max(0, m_Options.m_ScanTimeout) / kMsPerSecond);
  m_LogPeriod = m_Options.m_LogFileTime;
  m_LogMode = m_Options.m_LogFileMode;
  if (!IsValidScanPeriod(m_Period)) m_Period = kDefaultScanPeriod;
  UpdateData(false);
  m_pLogMode->clear();
  for (const char* mode : kLogModes) m_pLogMode->addItem(mode);
  m_pLogMode->setCurrentIndex(m_LogMode >= 0 && m_LogMode < kLogModeCount ? m_LogMode : 0);

  Recount();
  bool tooMany = false;
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    // Counted as additions count: unresolved names too, since a later look-up makes them probed.
    tooMany = CountScanTargets(m_Ranges, m_Hosts) > kMaxScanTargets;
    if (tooMany) {
      m_Ranges.clear();
      m_Hosts.clear();
    }
  }
  if (tooMany) {
    Recount();
    AppMessageBox(
        "The previous Remote Scan settings contained too large a list of addresses (>512). These settings have been "
        "deleted please reenter your remote scan addresses/names.",
        kProgramTitle);
  }
  m_pAddressList->clear();
  for (size_t i = 0; i + 1 < m_Ranges.size(); i += 2) m_pAddressList->addItem(Q(FormatScanEntry(m_Ranges[i], m_Ranges[i + 1])));
  const int half = m_pNames->viewport()->width() / 6 * 3;
  m_pNames->setColumnWidth(kNameColumn, half);
  m_pNames->setColumnWidth(kAddressColumn, half);
  FillNames();
  return true;
}

void CScanDlg::AddNameRow(const CScanHost& host) {
  auto* row = new QTreeWidgetItem(m_pNames);
  row->setText(kNameColumn, Q(host.m_Name));
  row->setText(kAddressColumn, host.m_Address != 0 ? Q(FormatScanAddress(host.m_Address)) : "unresolved");
  // The row knows its entry by name, so that removal after a sort takes the right entries.
  row->setData(kNameColumn, Qt::UserRole, Q(host.m_Name));
}

void CScanDlg::FillNames() {
  m_pNames->clear();
  for (const CScanHost& host : m_Hosts) AddNameRow(host);
}

void CScanDlg::OnAddressChanged() {
  const CAddressField start = ReadAddressField(m_pStart->text().toStdString());
  const CAddressField end = ReadAddressField(m_pEnd->text().toStdString());
  m_pAddAddress->setEnabled(start.filled == 4 && (end.filled == 0 || end.filled == 4));
}

void CScanDlg::OnAddAddress() {
  const CAddressField first = ReadAddressField(m_pStart->text().toStdString());
  const CAddressField last = ReadAddressField(m_pEnd->text().toStdString());
  // An address with letters or a field over 255 is named with its reason, not read as another.
  const auto refuse = [this](const char* which, const QLineEdit* control) {
    const std::string text = std::string("The ") + which + " address (" + control->text().trimmed().toStdString() +
                             ") is not an IPv4 address: it has four fields, each a number from 0 to 255.";
    ReportAppError({kErrorBadAddress, text.c_str(), 0, this});
  };
  if (!first.valid || !last.valid) {
    refuse(first.valid ? "end" : "start", first.valid ? m_pEnd : m_pStart);
    return;
  }
  uint32_t start = 0;
  uint32_t end = 0;
  EScanAddCheck check;
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    check = CheckScanAddition(first, last, m_Ranges, m_Hosts, start, end);
  }
  switch (check) {
    case EScanAddCheck::kInvalid:
      ReportAppError({kErrorBadAddress, nullptr, 0, this});
      return;
    case EScanAddCheck::kTooMany:
      ReportAppError({kErrorTooManyAddresses, nullptr, 0, this});
      return;
    case EScanAddCheck::kLargeRange:
      if (!AppAskYesNo(LoadResString(kStringLargeRange), kProgramTitle)) return;
      break;
    case EScanAddCheck::kAccepted:
      break;
  }
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    m_Ranges.push_back(start);
    m_Ranges.push_back(end);
  }
  Recount();
  m_pAddressList->addItem(Q(FormatScanEntry(start, end)));
  m_pStart->clear();
  m_pEnd->clear();
}

void CScanDlg::OnAddressSelChange() { m_pRemoveAddress->setEnabled(m_pAddressList->currentRow() >= 0); }

void CScanDlg::OnRemoveAddress() {
  const int row = m_pAddressList->currentRow();
  if (row >= 0 && static_cast<size_t>(row) * 2 + 1 < m_Ranges.size()) {
    {
      std::lock_guard<std::mutex> guard(ScanListLock());
      m_Ranges.erase(m_Ranges.begin() + row * 2, m_Ranges.begin() + row * 2 + 2);
    }
    delete m_pAddressList->takeItem(row);
  }
  Recount();
  OnAddressSelChange();
}

void CScanDlg::OnNameEditChange() { m_pAddName->setEnabled(true); }

void CScanDlg::AddNames(const std::vector<std::string>& names, bool tellUnresolved) {
  for (const std::string& name : names) {
    CScanHost host{name, 0};
    {
      std::lock_guard<std::mutex> guard(ScanListLock());
      m_Hosts.push_back(host);
    }
    AddNameRow(host);
    SetRowAddress(name, kResolvingText);
  }
  Recount();
  // The name service may take its whole time-out: the window goes on working meanwhile.
  m_Lookups.Start(names, m_Resolve, tellUnresolved);
  m_pLookupTimer->start();
}

void CScanDlg::SetRowAddress(const std::string& name, const QString& text) {
  const QString key = Q(name);
  for (int i = 0; i < m_pNames->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_pNames->topLevelItem(i);
    if (row->data(kNameColumn, Qt::UserRole).toString() == key) row->setText(kAddressColumn, text);
  }
}

void CScanDlg::TakeLookups() {
  const std::vector<CScanNameLookups::Result> results = m_Lookups.Take();
  if (m_Lookups.Pending() == 0) m_pLookupTimer->stop();
  if (results.empty()) return;
  std::vector<std::string> unresolved;
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    unresolved = CScanNameLookups::FillHosts(m_Hosts, results);
  }
  for (const CScanNameLookups::Result& result : results) {
    SetRowAddress(result.name, result.address != 0 ? Q(FormatScanAddress(result.address)) : QString("unresolved"));
  }
  Recount();
  // The boxes come after the lock and the rows.
  TellUnresolved(this, unresolved);
}

void CScanDlg::OnAddName() {
  m_ImportFile = m_pImportFile->text().toStdString();
  if (!m_ImportFile.empty()) {
    ImportNames();
    return;
  }
  const std::string name = m_pNameEdit->text().toStdString();
  if (name.empty()) return;
  const bool listed = std::any_of(m_Hosts.begin(), m_Hosts.end(), [&](const CScanHost& h) { return h.m_Name == name; });
  if (listed) {
    AppMessageBox("The entered name (" + name + ") is already in the list!", "Info");
    m_pNameEdit->clear();
    return;
  }
  // A name counts whether or not it resolves now: the periodic look-up may resolve it later.
  if (ScanNamesRoom(m_Ranges, m_Hosts) == 0) {
    ReportAppError({kErrorTooManyAddresses, nullptr, 0, this});
    return;
  }
  AddNames({name}, true);
  m_pNameEdit->clear();
  m_pAddName->setEnabled(false);
  UpdateData(false);
}

void CScanDlg::ImportNames() {
  if (AppAskYesNo("Confirm - Replace current list of Names from imported file : " + m_ImportFile, "Warning")) {
    CInFileStream in(m_ImportFile);
    if (!in) {
      AppMessageBox("Unable to open file (" + m_ImportFile + ") !!", "Warning");
    } else {
      std::stringstream text;
      text << in.rdbuf();
      {
        std::lock_guard<std::mutex> guard(ScanListLock());
        m_Hosts.clear();
      }
      m_pNames->clear();
      std::vector<std::string> names = ParseScanNameImport(text.str());
      const size_t room = ScanNamesRoom(m_Ranges, m_Hosts);
      std::string refused;
      if (names.size() > room) {
        refused = "The remote scan list is full: it holds at most " + std::to_string(kMaxScanTargets) +
                  " addresses and names. " + std::to_string(room) + " of the " + std::to_string(names.size()) +
                  " names in the file were added; the others, from \"" + names[room] + "\" on, were not.";
        names.resize(room);
      }
      AddNames(names, false);
      if (!refused.empty()) ReportAppError({kErrorTooManyAddresses, refused.c_str(), 0, this});
    }
    m_ImportFile.clear();
  }
  m_pAddName->setEnabled(false);
  UpdateData(false);
  m_pAddName->setEnabled(false);  // the import field's change above enabled it again
}

void CScanDlg::OnBrowseImport() {
  std::string chosen = m_pImportFile->text().toStdString();
  bool ok = false;
  if (m_ChooseImport) {
    ok = m_ChooseImport(this, chosen);
  } else {
    const QString name = QFileDialog::getOpenFileName(this, "Names Import File", Q(chosen), "AllFiles(*.*)");
    ok = !name.isEmpty();
    if (ok) chosen = name.toStdString();
  }
  if (ok) {
    m_ImportFile = chosen;
    m_pImportFile->setText(Q(chosen));
  }
  m_pAddName->setEnabled(true);
}

void CScanDlg::OnRemoveNames() {
  std::set<std::string> names;
  for (QTreeWidgetItem* row : m_pNames->selectedItems()) {
    names.insert(row->data(kNameColumn, Qt::UserRole).toString().toStdString());
    delete row;
  }
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    RemoveScanHosts(m_Hosts, names);
  }
  Recount();
}

void CScanDlg::OnRefreshDns() {
  if (!AppAskYesNo("Refresh DNS operation can take some time, continue? ", "Warning")) return;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> guard(ScanListLock());
    for (const CScanHost& host : m_Hosts) names.push_back(host.m_Name);
  }
  // Resolved behind the window; each row is filled when its name comes back.
  FillNames();
  for (const std::string& name : names) SetRowAddress(name, kResolvingText);
  m_Lookups.Start(std::move(names), m_Resolve, false);
  m_pLookupTimer->start();
  m_ImportFile = m_pImportFile->text().toStdString();
}

void CScanDlg::OnFastScan() {
  m_FastScan = m_pFastScan->isChecked();
  m_Options.m_IsFastScan = m_FastScan ? 1 : 0;
}

void CScanDlg::OnHeaderClick(int column) {
  m_Ascending = column == m_SortColumn ? !m_Ascending : true;
  m_SortColumn = column;
  SortByColumn(column, m_Ascending);
  m_pNames->header()->setSortIndicatorShown(true);
  m_pNames->header()->setSortIndicator(column, m_Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool CScanDlg::SortByColumn(int column, bool ascending) {
  std::vector<QTreeWidgetItem*> rows;
  while (m_pNames->topLevelItemCount() > 0) rows.push_back(m_pNames->takeTopLevelItem(0));
  std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    const std::string x = a->text(column).left(kMaxSortText).toStdString();
    const std::string y = b->text(column).left(kMaxSortText).toStdString();
    return ascending ? x < y : y < x;
  });
  for (QTreeWidgetItem* row : rows) m_pNames->addTopLevelItem(row);
  return true;
}

void CScanDlg::OnOK() {
  // A refused value keeps the dialog open and stores nothing.
  if (!UpdateData(true)) return;
  const int mode = m_pLogMode->currentIndex();
  if (mode != m_Options.m_LogFileMode || m_LogPeriod != m_Options.m_LogFileTime) {
    m_Options.m_LogFileMode = mode;
    m_Options.m_LogFileTime = m_LogPeriod;
    if (m_pDoc != nullptr) m_pDoc->ResetStatusLogCountdown();
  }
  m_Options.m_ScanTimeout = static_cast<int>(m_Period) * kMsPerSecond;
  if (m_Save) m_Save();
  accept();
}
