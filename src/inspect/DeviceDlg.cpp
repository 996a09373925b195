// The device picker.
#include "inspect/DeviceDlg.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

#include "app/App.h"
#include "app/MainFrame.h"
#include "inspect/UnitTableRefresh.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitText.h"
#include "ui/Images.h"
#include "ui/UiHost.h"

namespace {

constexpr int kListTop = 36;
constexpr int kListBottomGap = 38;
constexpr int kFitExtraWidth = 20;
constexpr int kFitExtraHeight = 90;
constexpr int kMacColumn = 0;
constexpr int kIpColumn = 1;
constexpr int kNameColumn = 2;
constexpr int kTypeColumn = 3;
constexpr int kColumnCount = 4;

// Icons of the device types in the application's image list.
enum EDeviceIcon {
  kIconUnknownHost = 0,
  kIconUtility = 7,
  kIconUnknownDevice = 8,
  kIconLocal = 9,
  kIconBridgingClient = 11,
  kIconMnatClient = 12,
  kIconMnatRepeater = 13,
  kIconUncommissioned = 14,
  kIconBridge = 15,
  kIconMnatBridge = 16,
};

CLumoraDoc* AppDocument() {
  CApp* app = CApp::Instance();
  return app != nullptr ? app->Document() : nullptr;
}

}  // namespace

DeviceRowKind DeviceRowKindOf(const CHostIntf& intf) {
  if (intf.IsLocalInterface()) return {"Local Interface", kIconLocal, intf.GetDescription()};
  const CAccessPoint* unit = intf.GetAccessPoint();
  if (unit == nullptr) {
    if (intf.GetDescription().empty()) return {"Unknown Device", kIconUnknownDevice, std::string()};
    return {"Unknown", kIconUnknownHost, intf.GetDescription()};
  }
  const std::string name = unit->GetName();
  if (!CHost::IsRadio(unit)) return {"Utility", kIconUtility, name};
  if (unit->m_uncommissioned != 0) return {"Uncommissioned", kIconUncommissioned, name};
  if (unit->IsClientMode()) {
    return unit->IsMnat() ? DeviceRowKind{"MNAT Client", kIconMnatClient, name}
                          : DeviceRowKind{"Bridging Client", kIconBridgingClient, name};
  }
  if (unit->IsMnat()) {
    return unit->IsBridgeClass() ? DeviceRowKind{"MNAT Bridge", kIconMnatBridge, name}
                                 : DeviceRowKind{"MNAT Repeater", kIconMnatRepeater, name};
  }
  if (unit->m_mode == kModeRepeater && unit->IsBridgeClass()) return {"Bridge", kIconBridge, name};
  const int icon = unit->GetKind() == kUnitTrain ? 0 : std::max(0, CImages::EntryForMode(unit->m_mode));
  return {unit->GetModeText(), icon, name};
}

CDeviceDlg::CDeviceDlg(QWidget* parent, CListCfg* layout, CLumoraDoc* doc)
    : QDialog(parent), m_pDoc(doc != nullptr ? doc : AppDocument()) {
  const IUiHost* host = UiHost();
  m_bAutoSize = host != nullptr && host->GetAutoSize();
  m_pPrompt = new QLabel(this);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pPrompt->setGeometry(8, 8, 400, 20);
  m_pList = new QTreeWidget(this);
  m_pList->setRootIsDecorated(false);
  m_pList->setUniformRowHeights(true);
  m_pList->setAllColumnsShowFocus(true);
  if (layout == nullptr) layout = UnitListLayout(kDeviceListLayout);
  if (layout != nullptr) {
    Bind(layout, m_pList);
    std::vector<int32_t>& types = SortTypes();
    if (types.size() > kIpColumn) {
      types[kMacColumn] = kSortTypeDottedDecimal;
      types[kIpColumn] = kSortTypeDottedDecimal;
    }
  }
  connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
  connect(m_pList->header(), &QHeaderView::sectionClicked, this, &CDeviceDlg::OnHeaderClick);
  resize(520, 360);
}

bool CDeviceDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_Title));
  m_pPrompt->setText(QString::fromStdString(m_Prompt));
  if (m_pList->header() == nullptr || GetCfg() == nullptr) return false;
  SetupColumns();
  m_pList->header()->setSectionsClickable(true);
  ShowSortMark();
  FillList();
  SortRows();
  FitToContents();
  return true;
}

int CDeviceDlg::DoModal() {
  if (!OnInitDialog()) return QDialog::Rejected;
  return exec();
}

void CDeviceDlg::FillList() {
  m_pList->clear();
  m_RowMacs.clear();
  if (m_pDoc == nullptr) return;
  const IUiHost* host = UiHost();
  const CImages* images = host != nullptr ? host->Images(0) : nullptr;
  m_pDoc->ForEachHostIntf([&](CHostIntf& intf) {
    if (m_Filter && !m_Filter(intf)) return;
    const DeviceRowKind kind = DeviceRowKindOf(intf);
    auto* item = new QTreeWidgetItem(m_pList);
    item->setText(kMacColumn, QString::fromStdString(FormatMac(intf.GetMac().Bytes())));
    item->setText(kIpColumn, QString::fromStdString(intf.GetIp().ToString()));
    item->setText(kNameColumn, QString::fromStdString(kind.m_Name));
    item->setText(kTypeColumn, QString::fromStdString(kind.m_Type));
    item->setData(kMacColumn, Qt::UserRole, static_cast<int>(m_RowMacs.size()));
    if (images != nullptr && kind.m_Icon >= 0 && kind.m_Icon < CImages::kEntryCount) {
      item->setIcon(kMacColumn, images->GetIconHandle(kind.m_Icon));
    }
    m_RowMacs.push_back(intf.GetMac());
  });
}

void CDeviceDlg::OnOK() {
  m_Chosen.reset();
  const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
  if (!selected.isEmpty()) {
    const int at = selected.front()->data(kMacColumn, Qt::UserRole).toInt();
    if (at >= 0 && at < static_cast<int>(m_RowMacs.size())) m_Chosen = m_RowMacs[static_cast<size_t>(at)];
  }
  done(QDialog::Accepted);
}

void CDeviceDlg::OnHeaderClick(int column) {
  std::vector<int32_t>& columns = GetSortColumns();
  std::vector<int32_t>& directions = GetSortDirections();
  if (columns.empty() || directions.empty()) return;
  if (columns[0] == column) {
    directions[0] = directions[0] == 2 ? 1 : 2;
  } else {
    columns[0] = column;
    directions[0] = 1;
  }
  ShowSortMark();
  SortRows();
  SetModified();
}

void CDeviceDlg::ShowSortMark() {
  const std::vector<int32_t>& columns = GetSortColumns();
  const std::vector<int32_t>& directions = GetSortDirections();
  QHeaderView* header = m_pList->header();
  const bool sorted = !columns.empty() && columns[0] >= 0 && !directions.empty();
  header->setSortIndicatorShown(sorted);
  if (sorted) header->setSortIndicator(columns[0], directions[0] == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CDeviceDlg::SortRows() {
  std::vector<QTreeWidgetItem*> items;
  while (m_pList->topLevelItemCount() > 0) items.push_back(m_pList->takeTopLevelItem(0));
  const auto texts = [](const QTreeWidgetItem* item) {
    std::vector<std::string> cells;
    for (int column = 0; column < kColumnCount; ++column) cells.push_back(item->text(column).toStdString());
    return cells;
  };
  std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return CompareTexts(texts(a), texts(b)) < 0;
  });
  for (QTreeWidgetItem* item : items) m_pList->addTopLevelItem(item);
}

void CDeviceDlg::FitToContents() {
  if (!m_bAutoSize || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
  int width = 2 * m_pList->frameWidth();
  for (int column = 0; column < m_pList->header()->count(); ++column) width += m_pList->header()->sectionSize(column);
  const int rows = m_pList->topLevelItemCount();
  int height = rows > kTallRowCount ? kTallListHeight
                                    : m_pList->header()->sizeHint().height() + 2 * m_pList->frameWidth() +
                                          (rows > 0 ? m_pList->sizeHintForRow(0) * rows : 0);
  QRect rect = geometry();
  rect.setRight(rect.left() + width + kFitExtraWidth);
  rect.setBottom(rect.top() + height + kFitExtraHeight);
  const QRect wanted = rect;
  const CMainFrame* frame = CMainFrame::Instance();
  const auto limit = [frame](QRect& r) {
    if (frame != nullptr) frame->ClampSizeToScreen(r);
  };
  limit(rect);
  if (rect.bottom() != wanted.bottom()) {
    if (rect.height() > 100) rect.setBottom(rect.bottom() - 40);
    if (rect.right() == wanted.right()) {
      rect.setRight(rect.right() + 24);
      limit(rect);
    }
  }
  if (rect.right() != wanted.right()) {
    if (rect.width() > 40) rect.setRight(rect.right() - 10);
    if (rect.bottom() == wanted.bottom()) {
      rect.setBottom(rect.bottom() + 20);
      limit(rect);
    }
  }
  setGeometry(rect);
}

void CDeviceDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  m_pList->setGeometry(0, kListTop, width(), std::max(0, height() - kListBottomGap));
}
