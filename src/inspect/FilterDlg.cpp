// The event-type filter dialog.
#include "inspect/FilterDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>

#include "protocol/EventTypeTable.h"
#include "views/BaseDlg.h"

namespace {
constexpr int kMarkColumnWidth = 30;
constexpr int kIdColumnWidth = 30;
constexpr const char* kTitle = "Event Filter";
FilterDlgRunner& Runner() {
  static FilterDlgRunner runner;
  return runner;
}
}  // namespace

void SetFilterDlgRunner(FilterDlgRunner runner) { Runner() = std::move(runner); }

CFilterDlg::CFilterDlg(IEventInfo& info, const CEventFilter& filter, QWidget* parent)
    : QDialog(parent), m_Info(info), m_Filter(filter) {
  setWindowTitle(kTitle);
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName("types");
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setAllColumnsShowFocus(true);
  m_pList->setHeaderLabels({"", "ID", "#", "Sample"});
  m_pChosen = new QListWidget(this);
  m_pShowAll = new QCheckBox("Show all event types", this);
  m_pInclude = new QRadioButton("Show only the chosen events", this);
  m_pExclude = new QRadioButton("Hide the chosen events", this);
  CBaseDlg::SetCtrlId(m_pList, kIdTypeList);
  CBaseDlg::SetCtrlId(m_pChosen, kIdChosen);
  CBaseDlg::SetCtrlId(m_pShowAll, kIdShowAll);
  CBaseDlg::SetCtrlId(m_pInclude, kIdInclude);
  CBaseDlg::SetCtrlId(m_pExclude, kIdExclude);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_pList, 0, 0, 4, 1);
  grid->addWidget(new QLabel("Chosen:", this), 0, 1);
  grid->addWidget(m_pChosen, 1, 1);
  grid->addWidget(m_pInclude, 2, 1);
  grid->addWidget(m_pExclude, 3, 1);
  grid->addWidget(m_pShowAll, 4, 0);
  grid->addWidget(buttons, 5, 0, 1, 2);
  resize(640, 420);

  connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnToggleRow(item); });
  connect(m_pShowAll, &QCheckBox::toggled, this, &CFilterDlg::OnShowAll);
  connect(m_pInclude, &QRadioButton::clicked, this, [this] { m_Filter.m_bInclude = true; });
  connect(m_pExclude, &QRadioButton::clicked, this, [this] { m_Filter.m_bInclude = false; });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CFilterDlg::OnInitDialog() {
  m_pShowAll->blockSignals(true);
  m_pShowAll->setChecked(m_bShowAll);
  m_pShowAll->blockSignals(false);
  m_pInclude->setChecked(m_Filter.m_bInclude);
  m_pExclude->setChecked(!m_Filter.m_bInclude);
  FillList();
  m_pList->setColumnWidth(0, kMarkColumnWidth);
  m_pList->setColumnWidth(1, kIdColumnWidth);
  m_pList->resizeColumnToContents(2);
  m_pList->resizeColumnToContents(3);
  FillChosen();
  return true;
}

void CFilterDlg::FillList() {
  m_pList->clear();
  for (uint16_t id = 1; id < kEventTypeCount; ++id) {
    const uint32_t count = m_Info.GetEventCount(id);
    if (!m_bShowAll && count == 0) continue;
    auto* item = new QTreeWidgetItem(m_pList);
    item->setData(0, Qt::UserRole, id);
    item->setText(0, m_Filter.Contains(id) ? kMarked : "");
    item->setText(1, QString::number(id));
    item->setText(2, QString::number(count));
    const EventTypeRow* row = GetEventTypeRow(id);
    item->setText(3, QString::fromStdString(FilterSampleText(row != nullptr ? row->m_pszText : nullptr)));
  }
}

void CFilterDlg::FillChosen() {
  m_pChosen->clear();
  for (auto id = m_Filter.m_Ids.rbegin(); id != m_Filter.m_Ids.rend(); ++id) {
    m_pChosen->addItem(QString::asprintf(" %d", static_cast<int>(*id)));
  }
}

void CFilterDlg::OnToggleRow(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const auto id = static_cast<uint16_t>(item->data(0, Qt::UserRole).toUInt());
  item->setText(0, m_Filter.Toggle(id) ? kMarked : "");
  FillChosen();
}

void CFilterDlg::OnShowAll(bool checked) {
  m_bShowAll = checked;
  FillList();
}

bool CFilterDlg::Run() {
  OnInitDialog();
  const int result = Runner() ? Runner()(*this) : exec();
  return result == QDialog::Accepted;
}
