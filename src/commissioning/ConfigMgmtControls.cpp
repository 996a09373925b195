// The device-management dialog's controls and their layout, and the list of units: its columns,
// its rows for the view chosen, their check boxes and sorting.
#include "commissioning/ConfigMgmt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>

#include "app/MainFrame.h"
#include "commissioning/ConfigMgmtParts.h"
#include "model/LumoraDoc.h"
#include "views/ListShares.h"
#include "views/RowCheckClick.h"

using namespace config_mgmt;

namespace {

// Scheduled mode keeps a date and time and nothing more: the technician must not expect an update
// to start when it comes.
constexpr const char* kScheduledTip =
    "Keeps a date and time for monitoring; a scheduled time starts no update by itself.";

// The index here is the logical column number that kWidthHalves, the cell texts and the sorting
// share, so a new column needs an entry at the same place in each of these tables.
const char* const kHeaders[CConfigMgmt::kColumnCount] = {
    "Name", "Channel", "Tx Pwr Limit", "IP",        "SSID",      "MAC",             "Mode",  "Firmware",
    "Config", "UserDflt", "Notes",    "DHCP", "Operation", "Commission SSID", "Device"};
// Widths in units of a 36th of the list's width, doubled (7u/2 is 7).
constexpr int kWidthParts = 36;
// Without columns 12 and 13 the shares add up to 105 halves, or 52.5 units, more than the 36 that
// fill the viewport. The columns therefore ask for more than its width.
constexpr int kWidthHalves[CConfigMgmt::kColumnCount] = {8, 4, 4, 7, 8, 10, 4, 10, 7, 7, 28, 4, 6, 8, 4};
// This index and kMacColumn must follow the places of "IP" and "MAC" in kHeaders; they pick the
// two shares handed to WidenForAddressColumns.
constexpr int kIpColumn = 3;
constexpr int kMacColumn = 5;
// Maps a visual position to a logical column: entry 1 is 3, so IP stands second, and Notes (10)
// comes last. Only the display changes; cell texts, widths and sorting keep the logical numbers.
constexpr int kDisplayOrder[CConfigMgmt::kColumnCount] = {0, 3, 12, 11, 5, 6, 14, 4, 1, 2, 7, 8, 9, 13, 10};

// A list item that sorts by the list's own comparison of its cell texts.
class CMgmtItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Qt calls this while sortItems runs, and the column comes from the list the item sits in; an
  // item outside a list compares by column 0. The other item's text goes in as the first argument,
  // and exchanging the two would turn the sort direction round.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    return CDeviceMgmt::CompareItems(other.text(column).toStdString(), text(column).toStdString(), column);
  }
};

}  // namespace

// Creates the widgets, then gives them ids, lays them out and connects their signals. Apart from
// the view buttons, the connections come last, so the starting values set here reach no handler.
void CConfigMgmt::BuildControls() {
  m_pList = new QTreeWidget(this);
  m_pList->setColumnCount(kColumnCount);
  QStringList headers;
  for (const char* h : kHeaders) headers << h;
  m_pList->setHeaderLabels(headers);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With Qt's automatic sorting on, an item could move as soon as its text is set, in the middle
  // of a loop over the list. SortList sorts explicitly instead, once the rows are filled.
  m_pList->setSortingEnabled(false);
  QHeaderView* header = m_pList->header();
  // With automatic sorting off, the header must be made clickable by hand, or sectionClicked would
  // not be emitted and a click on a heading would sort nothing.
  header->setSectionsClickable(true);
  // Works from left to right, so the positions already filled stay put. For position 1, column 3
  // moves from 3 to 1 and columns 1 and 2 shift to 2 and 3; that shifting is why visualIndex is
  // asked again on each pass.
  for (int visual = 0; visual < kColumnCount; ++visual) {
    header->moveSection(header->visualIndex(kDisplayOrder[visual]), visual);
  }
  m_pLog = new QPlainTextEdit(this);
  m_pLog->setReadOnly(true);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pCommPassword = new QLineEdit(this);
  m_pCommPassword->setEchoMode(QLineEdit::Password);
  m_pPlanPath = new QLineEdit(this);
  m_pOutDir = new QLineEdit(this);
  // The folder changes through SelectOutDir, which also stores the option and moves the log file;
  // text typed here would reach neither.
  m_pOutDir->setReadOnly(true);
  m_pPlanName = new QLabel(this);
  m_pCounters = new QLabel(this);
  // Serves as a red message rather than a button: disabled, it takes no click. UpdateIndicator
  // shows it while m_PlanErrors is set and hides it otherwise.
  m_pPlanError = new QPushButton("Error: CSV File row validation, please Reload!", this);
  m_pPlanError->setStyleSheet("color: red");
  m_pPlanError->setEnabled(false);
  m_pPlanError->hide();
  m_pBrowse = new QPushButton("...", this);
  m_pLoad = new QPushButton("Load CSV", this);
  m_pClear = new QPushButton("Clear CSV", this);
  m_pSaveUnits = new QPushButton("Save Devices to CSV", this);
  m_pUpdate = new QPushButton("Update", this);
  m_pCancel = new QPushButton("Cancel Updates", this);
  m_pCancel->hide();
  m_pSetSchedule = new QPushButton("Set", this);
  m_pOutDirButton = new QPushButton("Log Folder...", this);
  m_pCloseHide = new QPushButton("Close", this);
  m_pReadBack = new QPushButton("Apply", this);
  m_pMonManual = new QRadioButton("Manual", this);
  m_pMonAuto = new QRadioButton("Next Restart", this);
  m_pMonScheduled = new QRadioButton("Scheduled", this);
  m_pMonScheduled->setToolTip(kScheduledTip);
  m_pCommManual = new QRadioButton("Manual", this);
  m_pCommAuto = new QRadioButton("Immediate", this);
  // All radio buttons have the dialog as their parent, and Qt would treat them as one exclusive
  // set. Separate groups for monitoring, commissioning and the views keep a choice in one from
  // unchecking another.
  m_pMonGroup = new QButtonGroup(this);
  m_pMonGroup->addButton(m_pMonManual);
  m_pMonGroup->addButton(m_pMonAuto);
  m_pMonGroup->addButton(m_pMonScheduled);
  m_pCommGroup = new QButtonGroup(this);
  m_pCommGroup->addButton(m_pCommManual);
  m_pCommGroup->addButton(m_pCommAuto);
  const char* viewNames[4] = {"Differences", "Unmatched", "Commissioning", "CSV File"};
  // The array index, not the id, is the view number passed to SetView and used by ShowViewRadio.
  // The order must therefore match CDeviceMgmt's view constants, even though the ids are not in
  // sequence.
  const int viewIds[4] = {1269, 1270, 1274, 1272};
  auto* viewGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    m_pViews[i] = new QRadioButton(viewNames[i], this);
    viewGroup->addButton(m_pViews[i]);
    SetCtrlId(m_pViews[i], viewIds[i]);
    connect(m_pViews[i], &QRadioButton::clicked, this, [this, i] { SetView(i); });
  }
  m_pDate = new QDateEdit(this);
  m_pDate->setCalendarPopup(true);
  m_pDate->setDisplayFormat("dd-MM-yyyy");
  m_pTime = new QTimeEdit(this);
  m_pTime->setDisplayFormat("HH:mm:ss");
  // The pickers hold calendar fields only; the program turns them into a time itself, under its
  // own time-zone lock. On UTC the pickers' own values never make Qt read the zone.
  m_pDate->setTimeSpec(Qt::UTC);
  m_pTime->setTimeSpec(Qt::UTC);
  // A typed date or time is read once it is complete (focus leaves the field), not at every digit.
  m_pDate->setKeyboardTracking(false);
  m_pTime->setKeyboardTracking(false);
  m_pTxPower = new QComboBox(this);
  // The handler reads the item's data, not its index: "None" at index 0 carries kNoTxPower and
  // turns the limit option off, "No Limit" at index 1 carries 0 with the option on, and index 6
  // carries 5.
  m_pTxPower->addItem("None", kNoTxPower);
  m_pTxPower->addItem("No Limit", 0);
  for (int dbm = 1; dbm <= 30; ++dbm) m_pTxPower->addItem(QString::number(dbm), dbm);
  m_pLed = new QCheckBox("LED Notifications", this);
  m_pCheckAll = new QCheckBox("Check all", this);
  m_pDate->setToolTip(kScheduledTip);
  m_pTime->setToolTip(kScheduledTip);
  m_pSetSchedule->setToolTip(kScheduledTip);

  const std::pair<QWidget*, int> ids[] = {
      {m_pList, kIdList},           {m_pLog, kIdLog},          {m_pPassword, kIdPassword},
      {m_pCommPassword, kIdCommPassword}, {m_pPlanPath, kIdPlanPath}, {m_pBrowse, kIdBrowse},
      {m_pLoad, kIdLoad},           {m_pClear, kIdClear},      {m_pSaveUnits, kIdSaveUnits},
      {m_pUpdate, kIdUpdate},       {m_pCancel, kIdCancel},    {m_pMonManual, kIdMonManual},
      {m_pMonAuto, kIdMonAuto},     {m_pMonScheduled, kIdMonScheduled}, {m_pCommManual, kIdCommManual},
      {m_pCommAuto, kIdCommAuto},   {m_pDate, kIdDate},        {m_pTime, kIdTime},
      {m_pSetSchedule, kIdSetSchedule}, {m_pTxPower, kIdTxPower}, {m_pLed, kIdLed},
      {m_pOutDirButton, kIdOutDirButton}, {m_pOutDir, kIdOutDir}, {m_pPlanName, kIdPlanName},
      {m_pCounters, kIdCounters},   {m_pPlanError, kIdPlanError}, {m_pCloseHide, kIdCloseHide},
      {m_pReadBack, kIdReadBack},   {m_pCheckAll, kIdCheckAll}};
  // GetButton finds a button by the id given here, so a button left out of the table could not be
  // found by its id.
  for (const auto& [widget, id] : ids) SetCtrlId(widget, id);

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Admin Password:", this), row, 0);
  grid->addWidget(m_pPassword, row, 1);
  grid->addWidget(new QLabel("Commissioning Password:", this), row, 2);
  // The last widget of a grid row carries the row++: it still lands on the current row, and what
  // follows goes to the next. A widget added after it would slip down a row.
  grid->addWidget(m_pCommPassword, row++, 3);
  grid->addWidget(new QLabel("CSV File:", this), row, 0);
  grid->addWidget(m_pPlanPath, row, 1, 1, 2);
  auto* planButtons = new QHBoxLayout();
  for (QPushButton* b : {m_pBrowse, m_pLoad, m_pClear, m_pSaveUnits}) planButtons->addWidget(b);
  grid->addLayout(planButtons, row++, 3);
  grid->addWidget(m_pPlanName, row, 0, 1, 2);
  grid->addWidget(m_pPlanError, row++, 2, 1, 2);
  auto* modes = new QHBoxLayout();
  modes->addWidget(new QLabel("Monitoring:", this));
  // The list's type is spelled out because the pointers are of different classes, from which no
  // common element type can be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pMonManual, m_pMonAuto, m_pMonScheduled, m_pDate, m_pTime,
                                                    m_pSetSchedule}) {
    modes->addWidget(w);
  }
  modes->addSpacing(20);
  modes->addWidget(new QLabel("Commissioning:", this));
  modes->addWidget(m_pCommManual);
  modes->addWidget(m_pCommAuto);
  grid->addLayout(modes, row++, 0, 1, 4);
  auto* views = new QHBoxLayout();
  views->addWidget(new QLabel("View:", this));
  for (QRadioButton* v : m_pViews) views->addWidget(v);
  views->addStretch();
  views->addWidget(new QLabel("Tx Power Limit:", this));
  views->addWidget(m_pTxPower);
  views->addWidget(m_pLed);
  grid->addLayout(views, row++, 0, 1, 4);
  grid->addWidget(m_pCheckAll, row++, 0, 1, 4);
  grid->addWidget(m_pList, row++, 0, 1, 4);
  grid->addWidget(m_pCounters, row++, 0, 1, 4);
  grid->addWidget(m_pLog, row++, 0, 1, 4);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new QLabel("Log Folder:", this));
  bottom->addWidget(m_pOutDir);
  bottom->addWidget(m_pOutDirButton);
  bottom->addStretch();
  for (QPushButton* b : {m_pReadBack, m_pUpdate, m_pCancel, m_pCloseHide}) bottom->addWidget(b);
  grid->addLayout(bottom, row, 0, 1, 4);
  resize(1100, 700);
  // The shares are halves: a part's width is halved.
  WidenForAddressColumns(*this, *m_pList, kWidthHalves[kMacColumn], kWidthHalves[kIpColumn], kWidthParts, 2);

  connect(m_pLoad, &QPushButton::clicked, this, [this] { LoadPlan(); });
  connect(m_pClear, &QPushButton::clicked, this, [this] { ClearPlan(); });
  connect(m_pUpdate, &QPushButton::clicked, this, [this] { OnUpdateSelected(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancelUpdates(); });
  connect(m_pCloseHide, &QPushButton::clicked, this, [this] { OnCloseOrHide(); });
  connect(m_pReadBack, &QPushButton::clicked, this, [this] { ReadControls(); });
  // The mode buttons use clicked, which setChecked does not emit. UpdateModeControls can thus
  // check the right button without calling OnMonitorMode again. The numbers are the mode values
  // that also index its table of radio buttons.
  connect(m_pMonManual, &QRadioButton::clicked, this, [this] { OnMonitorMode(1); });
  connect(m_pMonAuto, &QRadioButton::clicked, this, [this] { OnMonitorMode(2); });
  connect(m_pMonScheduled, &QRadioButton::clicked, this, [this] { OnMonitorMode(3); });
  connect(m_pCommManual, &QRadioButton::clicked, this, [this] { OnCommissionMode(1); });
  connect(m_pCommAuto, &QRadioButton::clicked, this, [this] { OnCommissionMode(2); });
  connect(m_pSetSchedule, &QPushButton::clicked, this, [this] { ReadScheduleControls(); });
  // Unlike clicked, dateChanged and timeChanged also follow a value set by the program, which is
  // why ShowSchedule blocks both pickers' signals while it fills them.
  connect(m_pDate, &QDateEdit::dateChanged, this, [this] { ReadScheduleControls(); });
  connect(m_pTime, &QTimeEdit::timeChanged, this, [this] { ReadScheduleControls(); });
  connect(m_pLed, &QCheckBox::clicked, this, [this](bool on) { OnLedNotifications(on); });
  // activated reports the user's choice only. An index set by the program does not run
  // OnTxPowerChanged, which would empty and refill the list.
  connect(m_pTxPower, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { OnTxPowerChanged(m_pTxPower->itemData(index).toInt()); });
  connect(m_pBrowse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Commissioning CSV File", QString(),
                                                      "CSV Files (*.csv);;AllFiles(*.*) (*)");
    if (!path.isEmpty()) SetPlanPath(path.toStdString());
  });
  connect(m_pSaveUnits, &QPushButton::clicked, this, [this] {
    QString path = QFileDialog::getSaveFileName(this, "Save current Devices' CSV File", QString(),
                                                "CSV Files (*.csv);;AllFiles(*.*) (*)");
    if (path.isEmpty()) return;
    if (!path.contains('.')) path += ".csv";
    SaveUnitsAsPlan(path.toStdString());
  });
  connect(m_pOutDirButton, &QPushButton::clicked, this, [this] { SelectOutDir(); });
  connect(m_pCheckAll, &QCheckBox::clicked, this, [this](bool checked) { CheckAll(checked); });
  // itemChanged comes for a change in any cell, but the check boxes sit in column 0, so the other
  // columns cannot alter the "Check all" state.
  connect(m_pList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0) ShowCheckAllState();
  });
  // A second click on the sorted column turns the direction round; another column starts
  // ascending. Sorted by column 3 ascending, a click on 3 gives descending, and a click on 5 then
  // gives column 5 ascending.
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    SortList(column, column == m_SortColumn ? !m_SortAscending : true);
  });
  // Selecting a unit toggles its check box.
  CRowCheckClick::Install(*m_pList);
}

// ---- the list ------------------------------------------------------------------------------------

void CConfigMgmt::SetColumnWidths() {
  // A viewport narrower than 720 pixels counts as 720, so a unit is at least 20 pixels and the
  // smallest share, 4 halves, still gives 40. The list then scrolls instead of squeezing its
  // texts.
  const int unit = std::max(m_pList->viewport()->width(), kWidthParts * 20) / kWidthParts;
  for (int c = 0; c < kColumnCount; ++c) {
    // Multiplying before halving keeps the odd shares exact: with a unit of 30, a share of 7 gives
    // 105, where 7 / 2 taken first would give 90.
    int width = kWidthHalves[c] * unit / 2;
    // Operation and Commission SSID appear with the plan records only. As the widths depend on
    // m_View, SetView must set it before calling here.
    if ((c == 12 || c == 13) && m_View != CDeviceMgmt::kViewPlan) width = 0;
    m_pList->setColumnWidth(c, width);
    m_pList->setColumnHidden(c, width == 0);
  }
}

// Returns null for a row that has no item in the list. Plan records are not entered in the map, so
// they cannot be found this way.
QTreeWidgetItem* CConfigMgmt::FindItem(const DeviceMgmtRow* row) const {
  const auto it = m_ItemOfRow.find(row);
  return it != m_ItemOfRow.end() ? it->second : nullptr;
}

// The row serves only as a key and is not read. Item and map entry must go together: an entry left
// behind would point to a deleted item, and a new row at the same address would find it.
void CConfigMgmt::RemoveRowItem(const DeviceMgmtRow* row) {
  const auto it = m_ItemOfRow.find(row);
  if (it == m_ItemOfRow.end()) return;
  // A tree item's destructor takes it out of its list, so no separate removal is needed.
  delete it->second;
  m_ItemOfRow.erase(it);
}

// The map is emptied along with the list because clear() deletes the items its entries point to.
// The rows in m_Mgmt stay as they are.
void CConfigMgmt::ClearList() {
  m_ItemOfRow.clear();
  m_pList->clear();
  ShowCheckAllState();
}

void CConfigMgmt::CheckAll(bool checked) {
  {
    // One state for the box afterwards, not one per item.
    const QSignalBlocker quiet(m_pList);
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = m_pList->topLevelItem(i);
      if (item->flags() & Qt::ItemIsUserCheckable) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
  }
  m_pList->viewport()->update();
  ShowCheckAllState();
}

void CConfigMgmt::ShowCheckAllState() {
  int checkable = 0;
  int checked = 0;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
    ++checkable;
    if (item->checkState(0) == Qt::Checked) ++checked;
  }
  m_pCheckAll->setEnabled(checkable > 0);
  // With 5 checkable items and 4 checked the box is clear, with all 5 it is checked. The test for
  // zero matters because an empty list would otherwise count as fully checked. setChecked emits no
  // clicked, so CheckAll does not run and clear the user's remaining choices.
  m_pCheckAll->setChecked(checkable > 0 && checked == checkable);
}

// Only texts that differ are written, and the check state is left alone, so a user's selection
// survives a refresh. The item keeps its place even if its sort text changes; the caller sorts
// afterwards.
void CConfigMgmt::UpdateRowItem(QTreeWidgetItem* item, const DeviceMgmtRow& row) {
  const QSignalBlocker quiet(m_pList);
  for (int c = 0; c < kColumnCount; ++c) {
    const QString text = Q(m_Mgmt.CellText(row, c));
    if (item->text(c) != text) item->setText(c, text);
  }
}

void CConfigMgmt::InsertRowItem(DeviceMgmtRow& row) {
  // Filling a new item is no check-box change of the user's.
  const QSignalBlocker quiet(m_pList);
  // Given the list as its parent, the item is appended and owned by it.
  auto* item = new CMgmtItem(m_pList);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  // Links the item back to its row, as m_ItemOfRow links the row to its item. Both hold the bare
  // address, so the item must be removed before its row is destroyed or moved.
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&row)));
  UpdateRowItem(item, row);
  m_ItemOfRow[&row] = item;
}

void CConfigMgmt::SetCountersText(int accessPoints, int clients) {
  m_pCounters->setText(Q(Printf("Access Points : %d , Clients/Repeaters : %d ", accessPoints, clients)));
}

// Brings the rows up to date, then the main frame's indicator, then the list. The indicator comes
// before the early return, so it stays current even while the plan records are chosen or the
// dialog is hidden.
void CConfigMgmt::RefreshList(bool clearNotes, bool rebuild) {
  m_Mgmt.RefreshRows(DocumentUnits(), clearNotes);
  m_Mgmt.RescanCommissionRows();
  const bool changed = m_Mgmt.RescanMonitorRows();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  // With plan errors the indicator keeps the error state UpdateIndicator gave it, and with
  // monitoring off it is not touched here either.
  if (!m_PlanErrors && m.operatingMode != 0) {
    const bool differ = m_Mgmt.MonitorRowsDiffer() || m_Mgmt.CommissionRowsDiffer();
    m_Indicator = differ ? kIndicatorDiffers : kIndicatorInLine;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
  }
  // A caller that has just emptied the list must pass rebuild; otherwise an unchanged scan would
  // return here and leave it empty.
  if (m_View == CDeviceMgmt::kViewPlan || (!changed && !rebuild)) return;
  int accessPoints = 0;
  int clients = 0;
  // Each row is brought into line with the view: shown with an item, it is updated; shown without
  // one, inserted unchecked; no longer shown, removed. Only shown rows are counted.
  for (const auto& row : m_Mgmt.Rows()) {
    QTreeWidgetItem* item = FindItem(row.get());
    if (CDeviceMgmt::ShownInView(*row, m_View)) {
      if (item != nullptr) {
        UpdateRowItem(item, *row);
      } else {
        InsertRowItem(*row);
      }
      // Every unit counts: a unit in a child mode as a client, any other as an access point.
      if (row->ChildMode) {
        ++clients;
      } else {
        ++accessPoints;
      }
    } else if (item != nullptr) {
      RemoveRowItem(row.get());
    }
  }
  SetCountersText(accessPoints, clients);
  // New items stand at the end and updated ones have not moved, so the last chosen order is
  // applied again.
  SortList(m_SortColumn, m_SortAscending);
  ShowCheckAllState();
}

// Only appends, so callers run ClearList first or the records would appear twice. No sort follows:
// the records stand in the plan's own order until a heading is clicked.
void CConfigMgmt::ShowPlanRecords() {
  m_Mgmt.RescanCommissionRows();
  m_Mgmt.RescanMonitorRows();
  int accessPoints = 0;
  int others = 0;
  IMgmtPlan& plan = m_pDoc->GetMgmtPlan();
  for (const MgmtPlanRecordPtr& record : plan.Records()) {
    auto* item = new CMgmtItem(m_pList);
    for (int c = 0; c < kColumnCount; ++c) item->setText(c, Q(CDeviceMgmt::PlanCellText(*record, c)));
    if (record->mode == kMgmtModeAccessPoint) {
      ++accessPoints;
    } else {
      ++others;
    }
  }
  SetCountersText(accessPoints, others);
  ShowCheckAllState();
}

// Remembers the choice for the next heading click and for RefreshList. The column is the logical
// one: a click on IP, shown second, passes 3. The arrow is set by hand because automatic sorting
// is off.
void CConfigMgmt::SortList(int column, bool ascending) {
  m_SortColumn = column;
  m_SortAscending = ascending;
  m_pList->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_pList->header()->setSortIndicatorShown(true);
  m_pList->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Update needs the manual mode that belongs to the view: monitoring for Differences, commissioning
// for Commissioning. With monitoring at 1 and commissioning at 2, it is enabled in Differences but
// not in Commissioning.
void CConfigMgmt::EnableUpdateButton() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const bool enable = (m_View == CDeviceMgmt::kViewDifferences && m.operatingMode == 1) ||
                      (m_View == CDeviceMgmt::kViewCommissioning && m.commOperatingMode == 1);
  // While a batch runs, its queue is its own: a second Update waits for it to end.
  m_pUpdate->setEnabled(enable && !m_Mgmt.IsUpdateRunning());
}

// The range check protects the index into the four buttons.
void CConfigMgmt::ShowViewRadio() {
  if (m_View >= 0 && m_View < 4 && !m_pViews[m_View]->isChecked()) m_pViews[m_View]->setChecked(true);
}

// m_View is set first because the column widths and the refill read it. The list is emptied before
// refilling since RefreshList removes only items known to the map, and plan records would
// otherwise remain among the units.
void CConfigMgmt::SetView(int view) {
  m_View = view;
  ShowViewRadio();
  ClearList();
  SetColumnWidths();
  if (view == CDeviceMgmt::kViewPlan) {
    ShowPlanRecords();
  } else {
    // Entering the Commissioning view asks for the notes to be cleared; the other unit views keep
    // them.
    RefreshList(view == CDeviceMgmt::kViewCommissioning, true);
  }
  EnableUpdateButton();
}

void CConfigMgmt::hideEvent(QHideEvent* event) {
  CBaseDlg::hideEvent(event);
  // A spontaneous event comes from the window system, for instance when the window is minimised;
  // the chosen view then stays in force.
  if (event->spontaneous()) return;
  // Hidden, the dialog shows the plan records, which the periodic refresh leaves alone; the view
  // chosen (the plan records too) comes back when it is shown.
  m_SavedView = m_View;
  // Set directly, not through SetView, so nothing is refilled for a window no one sees. The radio
  // button and the items stay until showEvent calls SetView, which rebuilds both.
  m_View = CDeviceMgmt::kViewPlan;
}

void CConfigMgmt::showEvent(QShowEvent* event) {
  CBaseDlg::showEvent(event);
  // Until IsCreated() holds, the list is left alone here.
  if (event->spontaneous() || !IsCreated()) return;
  if (m_View == CDeviceMgmt::kViewPlan) {
    SetView(m_SavedView);
  } else {
    // Made hidden at start-up, the list had no width of its own to share out until now.
    SetColumnWidths();
  }
}

// Looks among the push buttons only; the id of a radio button, a check box or an unknown control
// gives null, which the caller must expect.
QPushButton* CConfigMgmt::GetButton(int id) const {
  for (QPushButton* b : {m_pBrowse, m_pLoad, m_pClear, m_pSaveUnits, m_pUpdate, m_pCancel, m_pSetSchedule,
                         m_pOutDirButton, m_pCloseHide, m_pReadBack, m_pPlanError}) {
    if (GetCtrlId(b) == id) return b;
  }
  return nullptr;
}
