// The table dialog base: the widgets around CTableLogic.
#include "views/TableDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>

#include "protocol/MsgCatalogue.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReport.h"
#include "ui/ResCont.h"
#include "ui/UiHost.h"

namespace {
constexpr int kButtonTop = 6;
constexpr int kControlHeight = 24;
constexpr int kFilterBarHeight = 24;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

namespace {
bool FrameAutoSize() {
  const IUiHost* host = UiHost();
  return host != nullptr && host->GetAutoSize();
}
}  // namespace

CTableDlg::CTableDlg(const std::vector<CAccessPoint*>& units) : CTableDlg(units, FrameAutoSize()) {}

CTableDlg::CTableDlg(const std::vector<CAccessPoint*>& units, bool autoSize, QWidget* parent)
    : CBaseDlg(units, parent), m_Logic(1), m_bAutoSize(autoSize) {
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName("list");
  m_pList->setRootIsDecorated(false);
  m_pList->setUniformRowHeights(true);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setAllColumnsShowFocus(true);
  m_pHeader = m_pList->header();

  m_pPeriod = new QComboBox(this);
  // Laid out before its entries are filled in: its width follows them, or "manually" is cut.
  m_pPeriod->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pRefresh = new QPushButton("Refresh", this);
  m_pFilter = new QPushButton("Filter", this);
  m_pExport = new QPushButton("Export", this);
  m_pFilterDialog = new QPushButton("Event Filter", this);
  SetCtrlId(m_pPeriod, kIdRefreshPeriod);
  SetCtrlId(m_pRefresh, kIdRefresh);
  SetCtrlId(m_pFilter, kIdFilterBar);
  SetCtrlId(m_pFilterDialog, kIdFilterDialog);
  SetCtrlId(m_pExport, kIdExport);
  m_pExport->hide();
  m_pFilterDialog->hide();
  m_pFilterBar = new QWidget(this);
  m_pFilterBar->hide();

  m_RefreshTimer.setTimerType(Qt::CoarseTimer);
  connect(&m_RefreshTimer, &QTimer::timeout, this, [this] { OnTimerEvent(CTableLogic::kRefreshTimerId); });
  connect(m_pRefresh, &QPushButton::clicked, this, &CTableDlg::OnRefreshNow);
  connect(m_pFilter, &QPushButton::clicked, this, &CTableDlg::OnToggleFilterBar);
  connect(m_pExport, &QPushButton::clicked, this, &CTableDlg::OnExportTable);
  connect(m_pPeriod, &QComboBox::activated, this, &CTableDlg::OnRefreshPeriod);
  connect(m_pHeader, &QHeaderView::sectionClicked, this, &CTableDlg::OnHeaderItemClick);
  // The filter fields follow the columns.
  connect(m_pHeader, &QHeaderView::sectionResized, this, [this] { LayoutChildren(); });
  connect(m_pHeader, &QHeaderView::sectionMoved, this, [this] { LayoutChildren(); });
  connect(m_pList->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { LayoutChildren(); });
}

CTableDlg::~CTableDlg() {
  WindowGone();
  ReleaseItems();
}

bool CTableDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog() || !m_pHeader || !GetCfg() || GetList() != m_pList) {
    return false;
  }
  m_Logic.ReleaseItems();
  SetupColumns();
  const int columns = m_pHeader->count();
  m_Logic.SetColumnCount(columns);
  std::vector<int32_t>& sortColumns = GetSortColumns();
  std::vector<int32_t>& sortDirections = GetSortDirections();
  std::vector<int32_t>& sortTypes = SortTypes();
  const int keys = static_cast<int>(std::min({sortColumns.size(), sortDirections.size(), sortTypes.size()}));
  m_Logic.SetSortKeys(sortColumns.data(), sortDirections.data(), sortTypes.data(), std::min(keys, columns));
  m_Logic.SetCompare(CompareBySortType);
  m_pHeader->setSectionsClickable(true);
  m_pHeader->setStretchLastSection(false);

  for (QLineEdit* edit : m_FilterEdits) {
    delete edit;
  }
  m_FilterEdits.clear();
  for (int column = 0; column < columns; ++column) {
    auto* edit = new QLineEdit(m_pFilterBar);
    edit->setPlaceholderText(kFilterPrompt);
    edit->setMaxLength(static_cast<int>(CTableLogic::kMaxFilterText));
    connect(edit, &QLineEdit::returnPressed, this, [this, column] { OnFilterButton(column); });
    m_FilterEdits.push_back(edit);
  }
  m_pFilterBar->setVisible(m_bFilterBar);

  if (GetUnitCount() == 1) {
    // One unit: its name in every row says nothing.
    m_SavedColumn0Width = m_pHeader->sectionSize(CTableLogic::kUnitColumn);
    m_pHeader->resizeSection(CTableLogic::kUnitColumn, 0);
  }
  if (m_Logic.IsSortingAllowed()) {
    ShowSortArrow();
  }

  m_pPeriod->clear();
  for (const CRefreshChoice& choice : RefreshIntervalChoices) {
    m_pPeriod->addItem(choice.m_Text, choice.m_Seconds);
  }
  m_pPeriod->setCurrentIndex(0);
  ShowRows();
  AutoSize();
  SetTitle(nullptr);
  LayoutChildren();
  return true;
}

void CTableDlg::WriteTable(ITreeOut&) {}

int CTableDlg::SetRow(int index, CTableRowRef entry) {
  const std::string unit = GetUnitCount() > 1 ? GetFirstUnitDisplayName() : std::string();
  const int row = m_Logic.SetRow(index, std::move(entry), unit);
  if (row >= 0) {
    ShowRows(row);
  }
  return row;
}

void CTableDlg::SetCell(int row, int column, const std::string& text) {
  m_Logic.SetCell(row, column, text);
  if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
    item->setText(column, ToQt(text));
  }
}

void CTableDlg::SetTitle(const char* suffix) {
  std::string title = m_pTitlePrefix ? m_pTitlePrefix : "";
  title += " for ";
  title += GetUnitCount() == 1 ? GetFirstUnitName() : std::string("multiple AP's");
  if (suffix) {
    title += suffix;
  }
  setWindowTitle(ToQt(title));
}

void CTableDlg::DeleteRow(int row) {
  if (!m_Logic.DeleteRow(row)) return;
  delete m_pList->takeTopLevelItem(row);
}

void CTableDlg::SortRows() {
  if (m_Logic.IsSortingAllowed()) m_Logic.Sort();
  ShowRows();
}

void CTableDlg::ShowEventLogButtons(bool shown) {
  m_pExport->setVisible(shown);
  m_pFilterDialog->setVisible(shown);
  LayoutChildren();
}

void CTableDlg::ReleaseItems() {
  m_Logic.ReleaseItems();
  if (m_pList) {
    m_pList->clear();
  }
}

void CTableDlg::ShowRows(int row) {
  const int rows = m_Logic.GetRowCount();
  const int columns = m_Logic.GetColumnCount();
  while (m_pList->topLevelItemCount() < rows) {
    m_pList->addTopLevelItem(new QTreeWidgetItem());
  }
  while (m_pList->topLevelItemCount() > rows) {
    delete m_pList->takeTopLevelItem(m_pList->topLevelItemCount() - 1);
  }
  const int first = row < 0 ? 0 : row;
  const int last = row < 0 ? rows : std::min(row + 1, rows);
  for (int r = first; r < last; ++r) {
    QTreeWidgetItem* item = m_pList->topLevelItem(r);
    for (int column = 0; column < columns; ++column) {
      item->setText(column, ToQt(m_Logic.GetCell(r, column)));
    }
  }
}

void CTableDlg::ShowSortArrow() {
  const int* columns = m_Logic.GetSortColumns();
  const int* directions = m_Logic.GetSortDirections();
  // The list shows one arrow: on the clicked key, else on the unit column while it is shown.
  int column = -1;
  int direction = CTableLogic::kAscendingDirection;
  if (m_Logic.GetColumnCount() > CTableLogic::kClickedSortKey && columns[CTableLogic::kClickedSortKey] != -1) {
    column = columns[CTableLogic::kClickedSortKey];
    direction = directions[CTableLogic::kClickedSortKey];
  } else if (GetUnitCount() > 1) {
    column = columns[0];
    direction = directions[0];
  }
  m_pHeader->setSortIndicatorShown(column >= 0);
  if (column >= 0) {
    m_pHeader->setSortIndicator(column, direction == CTableLogic::kDescendingDirection ? Qt::DescendingOrder
                                                                                     : Qt::AscendingOrder);
  }
}

void CTableDlg::AutoSize() {
  if (!m_bAutoSize || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
    return;
  }
  FitColumnsToContents();
  int listWidth = 2 * m_pList->frameWidth();
  for (int column = 0; column < m_pHeader->count(); ++column) {
    listWidth += m_pHeader->sectionSize(column);
  }
  const int rowHeight = m_Logic.GetRowCount() > 0 ? m_pList->sizeHintForRow(0) : 0;
  const int listHeight = 2 * m_pList->frameWidth() + m_pHeader->sizeHint().height() + rowHeight * m_Logic.GetRowCount();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect();
  const QRect rect = CTableLogic::AutoSizeRect(geometry(), QSize(listWidth, listHeight), m_Logic.GetRowCount(),
                                               virtualScreen);
  setGeometry(rect);
}

void CTableDlg::StartRefreshTimer() {
  if (m_Logic.GetRefreshPeriod() != 0) {
    m_RefreshTimer.start(m_Logic.GetRefreshPeriod() * 1000);
  }
}

void CTableDlg::OnRefreshNow() {
  RequestPending();
  StartRefreshTimer();
}

void CTableDlg::OnRefreshPeriod(int choice) {
  const int seconds = m_pPeriod->itemData(choice).toInt();
  if (m_Logic.SetRefreshPeriod(seconds) != 0) {
    StartRefreshTimer();
  } else {
    m_RefreshTimer.stop();
  }
}

QLineEdit* CTableDlg::GetFilterEdit(int column) const {
  return column >= 0 && column < static_cast<int>(m_FilterEdits.size()) ? m_FilterEdits[static_cast<size_t>(column)]
                                                                        : nullptr;
}

void CTableDlg::OnToggleFilterBar() {
  m_bFilterBar = !m_bFilterBar;
  m_pFilterBar->setVisible(m_bFilterBar);
  LayoutChildren();
  update();
}

void CTableDlg::OnFilterButton(int column) {
  QLineEdit* edit = GetFilterEdit(column);
  if (!edit) {
    return;
  }
  const int row = m_Logic.FindRow(column, edit->text().toStdString());
  if (row >= 0) {
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    m_pList->setCurrentItem(item);
    m_pList->scrollToItem(item);
  }
}

void CTableDlg::OnHeaderItemClick(int column) {
  int previous = -1;
  switch (m_Logic.OnHeaderItemClick(column, &previous)) {
    case CTableLogic::Click::kIgnored:
      return;
    case CTableLogic::Click::kRefused:
      AppMessageBox(LoadResString(kSortRefusedText), kSortCaption);
      ShowSortArrow();
      return;
    case CTableLogic::Click::kSorted:
      ShowSortArrow();
      ShowRows();
      SetModified();
      return;
  }
}

void CTableDlg::OnExportTable() {
  const QString proposed = QString::fromLatin1(MsgTypeName(static_cast<uint32_t>(GetDataType()))) + "Table";
  const QStringList filters = {"Text File (*.txt)", "Comma-seperated values (*.csv)", "XML File (*.xml)"};
  QFileDialog dialog(this, kExportTitle, proposed);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  // The type's extension is added below, only when the name has none.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  // The name as chosen, whatever its length: one the system cannot take is refused when it is
  // written, with the system's reason, and never written to another, shorter name.
  const std::string chosen = dialog.selectedFiles().front().toStdString();
  const int type = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  ExportTo(CTableLogic::ExportFileName(chosen, type), type);
}

bool CTableDlg::ExportTo(const std::string& path, int type) {
  const IUiHost* host = UiHost();
  const bool hasApp = host != nullptr && host->HasAppInfo();
  errno = 0;
  const bool written = CTableLogic::Export(
      path, type,
      [host, hasApp](ITreeOut& out) {
        if (hasApp) {
          host->WriteAppInfo(out);
        }
      },
      hasApp ? host->VersionText() : std::string(), [this](ITreeOut& out) { WriteTable(out); });
  if (!written) {
    ReportFileError(kErrorExportFile, path, errno, this);
  }
  return written;
}

void CTableDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutChildren();
}

void CTableDlg::closeEvent(QCloseEvent* event) {
  m_RefreshTimer.stop();
  QDialog::closeEvent(event);
}

void CTableDlg::OnDestroy() {
  m_RefreshTimer.stop();
  // The hidden unit column gets its width back first, so the layout never learns width 0.
  if (GetCfg() && GetList() == m_pList) {
    if (m_SavedColumn0Width >= 0) {
      m_pHeader->resizeSection(CTableLogic::kUnitColumn, m_SavedColumn0Width);
    }
    ReadColumns();
  }
  CBaseDlg::OnDestroy();
}

void CTableDlg::LayoutChildren() {
  const int w = width();
  const int h = height();
  int x = 4;
  for (QWidget* control : {static_cast<QWidget*>(m_pPeriod), static_cast<QWidget*>(m_pRefresh),
                           static_cast<QWidget*>(m_pFilter), static_cast<QWidget*>(m_pFilterDialog),
                           static_cast<QWidget*>(m_pExport)}) {
    if (control->isHidden()) continue;
    const int controlWidth = std::max(control->sizeHint().width(), 60);
    control->setGeometry(x, kButtonTop, controlWidth, kControlHeight);
    x += controlWidth + 6;
  }
  int listTop = kTopBarHeight;
  if (m_bFilterBar) {
    m_pFilterBar->setGeometry(0, kTopBarHeight, w, kFilterBarHeight);
    const int offset = m_pList->frameWidth();
    for (int column = 0; column < static_cast<int>(m_FilterEdits.size()); ++column) {
      QLineEdit* edit = m_FilterEdits[static_cast<size_t>(column)];
      const int size = m_pHeader->sectionSize(column);
      edit->setVisible(size > 0 && !m_pHeader->isSectionHidden(column));
      edit->setGeometry(offset + m_pHeader->sectionViewportPosition(column), 0, size, kFilterBarHeight);
    }
    listTop += kFilterBarHeight;
  }
  m_pList->setGeometry(0, listTop, w, std::max(0, h - listTop - kBottomGap));
}
