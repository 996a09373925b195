// A list control bound to its layout.
#include "views/ListCfgHelp.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Assert.h"
#include "views/ListCfg.h"

namespace {

constexpr const char* kFieldSeparators = ".;:,";

int Sign(long long a, long long b) { return a == b ? 0 : (a > b ? 1 : -1); }

int CompareNumbers(const std::string& s, const std::string& t) {
  auto value = [](const std::string& text) {
    std::string digits;
    for (char c : text) {
      if (c != ' ' && c != ',') digits += c;
    }
    return std::strtoll(digits.c_str(), nullptr, 10);
  };
  return Sign(value(s), value(t));
}

// The next field at or after `pos`; false when there is none left.
bool NextField(const std::string& text, size_t& pos, std::string& field) {
  const size_t start = text.find_first_not_of(kFieldSeparators, pos);
  if (start == std::string::npos) {
    pos = text.size();
    return false;
  }
  const size_t end = text.find_first_of(kFieldSeparators, start);
  field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  pos = end == std::string::npos ? text.size() : end;
  return true;
}

int CompareDotted(const std::string& s, const std::string& t, int base) {
  size_t ps = 0;
  size_t pt = 0;
  std::string fs;
  std::string ft;
  for (;;) {
    const bool hasS = NextField(s, ps, fs);
    const bool hasT = NextField(t, pt, ft);
    if (!hasS || !hasT) {
      // Decimal fields that ran out compare equal; hexadecimal ones put the shorter text first.
      if (base != 16 || hasS == hasT) return 0;
      return hasS ? 1 : -1;
    }
    const unsigned long long a = std::strtoull(fs.c_str(), nullptr, base);
    const unsigned long long b = std::strtoull(ft.c_str(), nullptr, base);
    if (a != b) return a > b ? 1 : -1;
  }
}

int CompareText(const std::string& s, const std::string& t) {
  const int result = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))
                         .compare(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())), Qt::CaseInsensitive);
  return result == 0 ? 0 : (result > 0 ? 1 : -1);
}

}  // namespace

Qt::Alignment ToQtAlignment(int32_t format) {
  switch (format) {
    case kColumnRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case kColumnCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

int CompareBySortType(const std::string& s, const std::string& t, int32_t type) {
  switch (type) {
    case kSortTypeNumber:
      return CompareNumbers(s, t);
    case kSortTypeDottedDecimal:
      return CompareDotted(s, t, 10);
    case kSortTypeDottedHex:
      return CompareDotted(s, t, 16);
    default:
      return CompareText(s, t);
  }
}

void CListCfgHelp::Bind(CListCfg* cfg, QTreeView* list) {
  m_pCfg = cfg;
  m_pList = list;
  m_SortTypes.assign(cfg != nullptr ? static_cast<size_t>(cfg->GetColumnCount()) : 0, kSortTypeText);
}

void CListCfgHelp::DeleteAllRows() {
  if (auto* widget = qobject_cast<QTreeWidget*>(m_pList)) widget->clear();
}

int32_t CListCfgHelp::WidthFor(int32_t column) const {
  const int32_t width = m_pCfg->UserWidths()[static_cast<size_t>(column)];
  return width < 0 ? kDefaultColumnWidth : width;
}

void CListCfgHelp::SetupColumns() {
  WMX_ASSERT(m_pList != nullptr);
  WMX_ASSERT(m_pCfg != nullptr);
  DeleteAllRows();
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setAllColumnsShowFocus(true);
  m_pList->setRootIsDecorated(false);
  QHeaderView* header = m_pList->header();
  header->setSectionsMovable(true);
  header->setStretchLastSection(false);
  if (HasImages()) m_pList->setIconSize(QSize(kImageSize, kImageSize));

  const int32_t count = m_pCfg->GetColumnCount();
  if (header->count() == count && GetColumnCount() == count) {
    ApplyOrder();
    return;
  }
  m_Columns.clear();
  if (auto* widget = qobject_cast<QTreeWidget*>(m_pList)) {
    widget->setColumnCount(count);
    QTreeWidgetItem* headings = widget->headerItem();
    for (int32_t c = 0; c < count; ++c) {
      headings->setText(c, QString::fromStdString(m_pCfg->GetHeading(c)));
      headings->setTextAlignment(c, ToQtAlignment(m_pCfg->GetAlignment(c)));
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    const bool shown = m_pCfg->UserShown()[static_cast<size_t>(c)] != 0;
    InsertColumnState(c, shown, WidthFor(c), m_pCfg->UserOrder()[static_cast<size_t>(c)]);
    if (c >= header->count()) continue;
    header->setSectionHidden(c, !shown);
    if (shown) header->resizeSection(c, WidthFor(c));
  }
  ApplyOrder();
}

void CListCfgHelp::ApplyOrder() {
  QHeaderView* header = m_pList->header();
  const std::vector<int32_t>& order = m_pCfg->UserOrder();
  for (size_t p = 0; p < order.size(); ++p) {
    const int column = order[p];
    if (column < 0 || column >= header->count() || static_cast<int>(p) >= header->count()) continue;
    const int from = header->visualIndex(column);
    if (from != static_cast<int>(p)) header->moveSection(from, static_cast<int>(p));
  }
}

void CListCfgHelp::ApplyColumns() {
  WMX_ASSERT(m_pList != nullptr && m_pCfg != nullptr);
  QHeaderView* header = m_pList->header();
  for (int32_t c = 0; c < GetColumnCount() && c < m_pCfg->GetColumnCount(); ++c) {
    const size_t i = static_cast<size_t>(c);
    const bool shown = m_pCfg->IsShownByDefault(c);
    m_pCfg->UserShown()[i] = shown ? 1 : 0;
    m_Columns[i].m_Shown = shown ? 1 : 0;
    m_Columns[i].m_StoredWidth = WidthFor(c);
    if (c < header->count()) {
      header->resizeSection(c, WidthFor(c));
      header->setSectionHidden(c, !shown);
    }
  }
  ApplyOrder();
  m_pList->viewport()->update();
}

void CListCfgHelp::ReadColumns() {
  WMX_ASSERT(m_pList != nullptr && m_pCfg != nullptr);
  QHeaderView* header = m_pList->header();
  std::vector<int32_t>& order = m_pCfg->UserOrder();
  for (size_t p = 0; p < order.size() && static_cast<int>(p) < header->count(); ++p) {
    order[p] = header->logicalIndex(static_cast<int>(p));
  }
  for (int32_t c = 0; c < GetColumnCount() && c < m_pCfg->GetColumnCount(); ++c) {
    const size_t i = static_cast<size_t>(c);
    const bool shown = m_Columns[i].m_Shown != 0 && c < header->count() && !header->isSectionHidden(c);
    m_pCfg->UserWidths()[i] = shown ? header->sectionSize(c) : m_Columns[i].m_StoredWidth;
    m_pCfg->UserShown()[i] = shown ? 1 : 0;
  }
  m_pCfg->SetModified();
}

void CListCfgHelp::FitColumnsToContents() {
  if (m_pList == nullptr) return;
  const QHeaderView* header = m_pList->header();
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
    m_pList->resizeColumnToContents(c);
  }
}

std::vector<int32_t>& CListCfgHelp::GetSortColumns() { return m_pCfg->UserSortColumns(); }

std::vector<int32_t>& CListCfgHelp::GetSortDirections() { return m_pCfg->UserSortDirections(); }

bool CListCfgHelp::IsSorted() const { return m_pCfg != nullptr && m_pCfg->GetSortColumnCount() > 0; }

void CListCfgHelp::SetModified() {
  if (m_pCfg != nullptr) m_pCfg->SetModified();
}

bool CListCfgHelp::HasImages() const { return m_pCfg != nullptr && m_pCfg->HasImages(); }

bool CListCfgHelp::IsColumnShown(int32_t column) const {
  return column >= 0 && column < GetColumnCount() && m_Columns[static_cast<size_t>(column)].m_Shown != 0;
}

ColumnState& CListCfgHelp::GetColumnState(int32_t column) {
  WMX_ASSERT(column >= 0 && column < GetColumnCount());
  return m_Columns[static_cast<size_t>(column)];
}

void CListCfgHelp::InsertColumnState(int32_t index, bool shown, int32_t width, int32_t position) {
  ColumnState state;
  state.m_Shown = shown ? 1 : 0;
  state.m_StoredWidth = width;
  state.m_Position = position;
  const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), m_Columns.size());
  m_Columns.insert(m_Columns.begin() + static_cast<std::ptrdiff_t>(at), state);
}

void CListCfgHelp::RemoveColumnState(int32_t column) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_Columns.erase(m_Columns.begin() + column);
}

int CListCfgHelp::CompareByKeys(const std::function<int(int32_t, int32_t)>& compareColumn) const {
  const std::vector<int32_t>& keys = m_pCfg->UserSortColumns();
  const std::vector<int32_t>& directions = m_pCfg->UserSortDirections();
  const int32_t columns = m_pCfg->GetColumnCount();
  for (size_t k = 0; k < keys.size() && k < directions.size(); ++k) {
    const int32_t column = keys[k];
    // A key the lists changed in place to a column the layout does not have ends the keys too.
    if (column < 0 || column >= columns) return 0;
    const int32_t type =
        static_cast<size_t>(column) < m_SortTypes.size() ? m_SortTypes[static_cast<size_t>(column)] : kSortTypeText;
    int result = compareColumn(column, type);
    if (directions[k] == kSortDescending) result = -result;
    if (result > 0) return 1;
    if (result < 0) return -1;
  }
  return 0;
}

int CListCfgHelp::CompareItems(const QModelIndex& first, const QModelIndex& second) const {
  WMX_ASSERT(first.isValid());
  WMX_ASSERT(second.isValid());
  const QAbstractItemModel* model = first.model();
  return CompareByKeys([&](int32_t column, int32_t type) {
    const std::string a =
        model->index(first.row(), column, first.parent()).data(Qt::DisplayRole).toString().toStdString();
    const std::string b =
        model->index(second.row(), column, second.parent()).data(Qt::DisplayRole).toString().toStdString();
    return CompareBySortType(a, b, type);
  });
}

int CListCfgHelp::CompareTexts(const std::vector<std::string>& first, const std::vector<std::string>& second) const {
  static const std::string kEmpty;
  return CompareByKeys([&](int32_t column, int32_t type) {
    const size_t c = static_cast<size_t>(column);
    return CompareBySortType(c < first.size() ? first[c] : kEmpty, c < second.size() ? second[c] : kEmpty, type);
  });
}
