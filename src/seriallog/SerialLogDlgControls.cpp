// The serial logging dialog's controls and its unit list: the layout, the rows of the units with
// their check boxes and states, sorting, the SSID choice of auto inclusion and the output folder.
#include "seriallog/SerialLogDlg.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitText.h"
#include "seriallog/SerialLogDlgParts.h"
#include "views/RowCheckClick.h"

using namespace serial_log_dlg;

namespace {

constexpr int kMinSize = 700;  // the dialog is never smaller than this, either way

// Takes the MAC of the unit's first interface only; a unit without interfaces gives an empty cell
// text.
std::string MacOf(const CAccessPoint* unit) {
  const CHostIntf* intf = unit->GetFirstInterface();
  return intf != nullptr ? FormatMac(intf->GetMac().Bytes()) : std::string();
}

}  // namespace

// ---- the controls ---------------------------------------------------------------------------------

void CSerialLogDlg::BuildControls() {
  // Runs once, before anything touches the list, the log view or the choice list. The signals are
  // connected last because their handlers reach across several controls: a new SSID choice, for
  // instance, writes to the log view and changes both the unit list and the header check.
  setWindowTitle(kTitle);
  setMinimumSize(kMinSize, kMinSize);
  auto* top = new QVBoxLayout(this);
  auto* dirRow = new QHBoxLayout;
  m_pOutputDir = new QLineEdit(this);
  m_pOutputDir->setReadOnly(true);
  SetCtrlId(m_pOutputDir, kIdOutputDir);
  m_pSelectFolder = new QPushButton("Output Folder...", this);
  SetCtrlId(m_pSelectFolder, kIdSelectFolder);
  dirRow->addWidget(new QLabel("Output Directory:", this));
  dirRow->addWidget(m_pOutputDir, 1);
  dirRow->addWidget(m_pSelectFolder);
  top->addLayout(dirRow);

  auto* autoRow = new QHBoxLayout;
  m_pChoice = new QListWidget(this);
  m_pChoice->setMaximumHeight(70);
  SetCtrlId(m_pChoice, kIdChoiceList);
  m_pAutoInclusion = new QCheckBox("Auto Inclusion", this);
  m_pAutoInclusion->setEnabled(false);  // follows the choice
  SetCtrlId(m_pAutoInclusion, kIdAutoInclusion);
  m_pAutoLabel = new QLabel("Auto Inclusion : OFF", this);
  SetCtrlId(m_pAutoLabel, kIdAutoLabel);
  m_pStartTime = new QLineEdit(this);
  m_pStartTime->setReadOnly(true);
  SetCtrlId(m_pStartTime, kIdStartTime);
  m_pElapsed = new QLineEdit(this);
  m_pElapsed->setReadOnly(true);
  SetCtrlId(m_pElapsed, kIdElapsed);
  autoRow->addWidget(m_pChoice, 1);
  auto* autoCol = new QVBoxLayout;
  autoCol->addWidget(m_pAutoInclusion);
  autoCol->addWidget(m_pAutoLabel);
  autoRow->addLayout(autoCol);
  auto* timeCol = new QVBoxLayout;
  timeCol->addWidget(m_pStartTime);
  timeCol->addWidget(m_pElapsed);
  autoRow->addLayout(timeCol, 1);
  top->addLayout(autoRow);

  m_pHeaderCheck = new QCheckBox("All", this);
  top->addWidget(m_pHeaderCheck);
  // The column order is relied on by number elsewhere: column 0 carries the check box and the
  // unit's handle, column 3 is the text auto inclusion compares, column 4 the session state.
  // Moving a column means changing AddUnitRow, UpdateUnitRow, OnItemChanged and OnAutoSsidChange
  // too.
  m_pList = new QTableWidget(0, 5, this);
  SetCtrlId(m_pList, kIdUnitList);
  m_pList->setHorizontalHeaderLabels({"Name", "MAC", "IP", "SSID", "Status"});
  const int widths[] = {160, 130, 80, 200, 320};
  for (int c = 0; c < 5; ++c) m_pList->setColumnWidth(c, widths[c]);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Stops text editing only; the check boxes in column 0 still react, since they depend on the
  // item's own flag.
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->verticalHeader()->hide();
  top->addWidget(m_pList, 1);

  m_pLog = new QTextEdit(this);
  m_pLog->setReadOnly(true);
  // A run of days writes hundreds of thousands of lines; the view keeps the newest.
  m_pLog->document()->setMaximumBlockCount(kMaxLogViewLines);
  QFont font("Arial");
  font.setPixelSize(14);
  font.setWeight(QFont::Black);
  m_pLog->setFont(font);
  SetCtrlId(m_pLog, kIdLogView);
  top->addWidget(m_pLog, 1);

  auto* buttons = new QHBoxLayout;
  m_pStart = new QPushButton("Start", this);
  SetCtrlId(m_pStart, kIdStart);
  m_pStop = new QPushButton("Stop", this);
  SetCtrlId(m_pStop, kIdStop);
  m_pOk = new QPushButton("Close", this);
  SetCtrlId(m_pOk, 1);
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pStop);
  buttons->addStretch(1);
  buttons->addWidget(m_pOk);
  top->addLayout(buttons);

  connect(m_pStart, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pSelectFolder, &QPushButton::clicked, this, [this] { OnSelectFolder(); });
  connect(m_pChoice, &QListWidget::currentRowChanged, this, [this](int row) { OnAutoSsidChange(row); });
  connect(m_pList, &QTableWidget::cellChanged, this, [this](int row, int column) { OnItemChanged(row, column); });
  // Selecting a row toggles its check box, under the same rules as a click on the box.
  CRowCheckClick::Install(*m_pList);
  // Listens to clicked, which only the user's action emits, so OnItemChanged can set this box from
  // code without every row being changed in turn.
  connect(m_pHeaderCheck, &QCheckBox::clicked, this, [this](bool checked) { OnHeaderCheck(checked); });
  connect(m_pList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A second click on the same column turns the order round, another column starts ascending. As
    // m_SortColumn begins at -1, the first click on column 2 sorts ascending and the next one
    // descending.
    SortList(column, column == m_SortColumn ? !m_SortAscending : true);
  });
}

// ---- the unit list --------------------------------------------------------------------------------

int CSerialLogDlg::RowOf(const CUnitRef& unit) const {
  // Searches by handle on each call, because sorting moves the rows and a remembered row number
  // would soon denote another unit. Gives -1 for an unset reference, an unlisted unit or a list
  // not built yet.
  if (m_pList == nullptr || !unit.IsSet()) return -1;
  for (int row = 0; row < m_pList->rowCount(); ++row) {
    QTableWidgetItem* item = m_pList->item(row, 0);
    if (item != nullptr && item->data(Qt::UserRole).toUInt() == unit.Handle()) return row;
  }
  return -1;
}

CAccessPoint* CSerialLogDlg::UnitOfRow(int row) const {
  QTableWidgetItem* item = m_pList != nullptr ? m_pList->item(row, 0) : nullptr;
  // Resolves the handle anew each time, so a row that outlives its unit yields null and not a
  // dangling pointer. A row out of range has no item and also gives null.
  return item != nullptr ? CUnitRef::FromHandle(item->data(Qt::UserRole).toUInt()).Get() : nullptr;
}

// The text comes from the session the unit points to; a null unit and one without a session both
// read as not logging.
std::string CSerialLogDlg::GetUnitStatusText(CAccessPoint* unit) const {
  CAP_Log* session = unit != nullptr ? unit->GetLogSession() : nullptr;
  return session != nullptr ? session->GetStateName() : SerialLogStateName(kLogNotLogging);
}

// Adds a row for a master or radio unit and returns false for anything else. It does not look for
// an existing row, so a caller that may meet the same unit twice has to ask RowOf first.
bool CSerialLogDlg::AddUnitRow(CAccessPoint* unit, bool checked) {
  if (unit == nullptr || (!unit->IsMaster() && !CHost::IsRadio(unit))) return false;
  // Each setItem below makes the table emit cellChanged; without the flag, filling column 0 would
  // reach OnItemChanged as if the user had clicked, and be refused while logging.
  m_bOwnCheckChange = true;
  const int row = m_pList->rowCount();
  m_pList->insertRow(row);
  auto* name = new QTableWidgetItem(QString::fromStdString(unit->GetName()));
  name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
  name->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  // The row keeps the handle, not the pointer; RowOf and UnitOfRow read it back from this role.
  name->setData(Qt::UserRole, QVariant::fromValue(CUnitRef(unit).Handle()));
  m_pList->setItem(row, 0, name);
  m_pList->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(MacOf(unit))));
  m_pList->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(unit->GetIp().ToString())));
  m_pList->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(SsidOf(unit))));
  m_pList->setItem(row, 4, new QTableWidgetItem(QString::fromStdString(GetUnitStatusText(unit))));
  m_bOwnCheckChange = false;
  return true;
}

void CSerialLogDlg::UpdateUnitRow(const CUnitRef& ref) {
  const int row = RowOf(ref);
  if (row < 0) return;
  CAccessPoint* unit = ref.Get();
  if (unit == nullptr) return;  // gone: its row keeps what it last showed
  CLumoraDoc* doc = GetDocument();
  // A unit can still be alive and yet no longer belong to the document; its row then stays as it
  // was.
  if (doc != nullptr && !doc->ContainsAccessPoint(unit)) return;
  m_bOwnCheckChange = true;
  // With no interface left, the last known MAC and IP stay visible instead of being blanked.
  if (unit->GetInterfaceCount() > 0) {
    m_pList->item(row, 1)->setText(QString::fromStdString(MacOf(unit)));
    m_pList->item(row, 2)->setText(QString::fromStdString(unit->GetIp().ToString()));
  }
  m_pList->item(row, 3)->setText(QString::fromStdString(SsidOf(unit)));
  m_pList->item(row, 4)->setText(QString::fromStdString(GetUnitStatusText(unit)));
  m_bOwnCheckChange = false;
}

// Changes a check box without OnItemChanged taking it for the user's. The flag is a plain bool,
// not a counter: a call made inside another guarded stretch would end that guard early.
void CSerialLogDlg::SetRowCheck(int row, bool checked) {
  QTableWidgetItem* item = m_pList->item(row, 0);
  if (item == nullptr) return;
  m_bOwnCheckChange = true;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  m_bOwnCheckChange = false;
}

void CSerialLogDlg::OnItemChanged(int row, int column) {
  // State and address updates arrive here too, in the other columns; only a user's change of the
  // check box goes on.
  if (column != 0 || m_bOwnCheckChange) return;
  QTableWidgetItem* item = m_pList->item(row, 0);
  if (item == nullptr) return;
  const bool checked = item->checkState() == Qt::Checked;
  if (m_bLogging || m_bAutoInclusion) {
    // The box has already changed when the signal arrives, so refusing means setting it back: a
    // row just checked during logging becomes unchecked again. SetRowCheck's flag keeps this from
    // calling itself.
    SetRowCheck(row, !checked);  // refused
    return;
  }
  // The header box is on only while every row is checked; with two of three rows checked it goes
  // off.
  bool all = true;
  for (int r = 0; r < m_pList->rowCount(); ++r) {
    if (m_pList->item(r, 0)->checkState() != Qt::Checked) all = false;
  }
  m_pHeaderCheck->setChecked(all);
}

void CSerialLogDlg::OnHeaderCheck(bool checked) {
  for (int row = 0; row < m_pList->rowCount(); ++row) SetRowCheck(row, checked);
}

void CSerialLogDlg::SortList(int column, bool ascending) {
  m_SortColumn = column;
  m_SortAscending = ascending;
  m_bOwnCheckChange = true;
  m_pList->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_pList->horizontalHeader()->setSortIndicatorShown(true);
  m_pList->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_bOwnCheckChange = false;
}

void CSerialLogDlg::OnAutoSsidChange(int row) {
  // The row is -1 when the choice list has no current entry. m_ChoiceTexts must run parallel to
  // the list's entries, as the row indexes both.
  if (row < 0 || static_cast<size_t>(row) >= m_ChoiceTexts.size()) return;
  m_AutoChoice = row;
  const std::string& text = m_ChoiceTexts[static_cast<size_t>(row)];
  LogAllText("Auto SSID selected - " + text);
  // Row 0 turns auto inclusion off, row 1 takes every unit, and each later row takes the units
  // whose SSID equals its text.
  m_bAutoInclusion = row != 0;
  m_pAutoInclusion->setChecked(m_bAutoInclusion);
  m_pAutoLabel->setText(m_bAutoInclusion ? "Auto Inclusion : ON" : "Auto Inclusion : OFF");
  if (m_bAutoInclusion) {
    for (int r = 0; r < m_pList->rowCount(); ++r) {
      // Rows that do not match are unchecked as well, so the earlier selection is replaced. Going
      // back to row 0 skips this loop and leaves the checks as they stand.
      SetRowCheck(r, row == 1 || m_pList->item(r, 3)->text().toStdString() == text);
    }
  }
  m_pHeaderCheck->setVisible(!m_bAutoInclusion);
}

void CSerialLogDlg::SetOutputDir(const std::string& dir) {
  m_OutputDir = dir;
  // The folder can be set before the controls exist; only the member is changed then.
  if (m_pOutputDir != nullptr) m_pOutputDir->setText(QString::fromStdString(dir));
}

void CSerialLogDlg::OnSelectFolder() {
  const std::string chosen = BrowseForFolder(this, "Select Folder", m_OutputDir.c_str());
  CApp* app = CApp::Instance();
  // An empty result means no folder was chosen, and the current one stays.
  if (!chosen.empty()) {
    SetOutputDir(chosen);
    if (app != nullptr) app->Options().m_SerialLogDir = chosen;
  }
  if (app != nullptr) app->Options().SaveToRegistry();
}
