// The table dialogs' shared logic.
#include "views/TableLogic.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Base/TreeOut.h"
#include "Common/Base/CrtFile.h"

const std::array<CRefreshChoice, 7> RefreshIntervalChoices = {{
    {"manually", 0},
    {" 1 sec", 1},
    {"10 sec", 10},
    {"30 sec", 30},
    {" 1 min", 60},
    {" 5 min", 300},
    {"10 min", 600},
}};

namespace {
constexpr int kMsPerSecond = 1000;
constexpr int kWriterXml = 1;
constexpr int kWriterCsv = 2;
constexpr int kWriterText = 3;
constexpr size_t kVersionTextSize = 128;  // "ZI_Zuderiz_Version(" and a dotted version fit easily

// The window around the list: borders and the button row.
constexpr int kFrameExtraWidth = 20;
constexpr int kFrameExtraHeight = 90;
// When the screen cuts the window: room given back for the scroll bar that then appears.
constexpr int kCutBottomShrink = 40;
constexpr int kCutBottomMinHeight = 100;
constexpr int kVerticalBarRoom = 24;
constexpr int kCutRightShrink = 10;
constexpr int kCutRightMinWidth = 40;
constexpr int kHorizontalBarRoom = 20;

int CaseInsensitiveCompare(const std::string& a, const std::string& b, int) {
  return strcasecmp(a.c_str(), b.c_str());
}

// Edges as left, top, right, bottom with right and bottom just outside, as window rectangles go.
struct Edges {
  int left, top, right, bottom;
};

// Lowers right and bottom to the screen's; returns which were cut (1 right, 2 bottom).
int ClampSizeToScreen(Edges& edges, const QRect& screen) {
  if (screen.isEmpty()) {
    return 0;
  }
  const int screenRight = screen.x() + screen.width();
  const int screenBottom = screen.y() + screen.height();
  int cut = 0;
  if (edges.right > screenRight) {
    edges.right = screenRight;
    cut |= 1;
  }
  if (edges.bottom > screenBottom) {
    edges.bottom = screenBottom;
    cut |= 2;
  }
  return cut;
}
}  // namespace

CTableLogic::CTableLogic(int columnCount)
    : m_ColumnCount(std::max(1, columnCount)),
      m_OwnSortColumns(static_cast<size_t>(m_ColumnCount), -1),
      m_OwnSortDirections(static_cast<size_t>(m_ColumnCount), kAscendingDirection),
      m_OwnSortTypes(static_cast<size_t>(m_ColumnCount), 0),
      m_pSortColumns(m_OwnSortColumns.data()),
      m_pSortDirections(m_OwnSortDirections.data()),
      m_pSortTypes(m_OwnSortTypes.data()),
      m_SortKeyCount(m_ColumnCount),
      m_Compare(CaseInsensitiveCompare) {
  m_OwnSortColumns[0] = kUnitColumn;
}

CTableLogic::~CTableLogic() { ReleaseItems(); }

void CTableLogic::SetColumnCount(int columnCount) {
  m_ColumnCount = std::max(1, columnCount);
  const auto count = static_cast<size_t>(m_ColumnCount);
  m_OwnSortColumns.assign(count, -1);
  m_OwnSortColumns[0] = kUnitColumn;
  m_OwnSortDirections.assign(count, kAscendingDirection);
  m_OwnSortTypes.assign(count, 0);
  SetSortKeys(nullptr, nullptr, nullptr, 0);
  for (Row& row : m_Rows) {
    row.m_Cells.resize(count);
  }
}

int CTableLogic::SetRow(int index, CTableRowRef data, const std::string& unitText) {
  if (index == -1) {
    Row row;
    row.m_Cells.resize(static_cast<size_t>(m_ColumnCount));
    row.m_Cells[kUnitColumn] = unitText;
    row.m_Data = std::move(data);
    m_Rows.push_back(std::move(row));
    return GetRowCount() - 1;
  }
  if (index < 0 || index >= GetRowCount()) {
    return -1;
  }
  Row& row = m_Rows[static_cast<size_t>(index)];
  row.m_Cells[kUnitColumn] = unitText;
  row.m_Data = std::move(data);
  return index;
}

void CTableLogic::SetCell(int row, int column, const std::string& text) {
  if (row >= 0 && row < GetRowCount() && column >= 0 && column < m_ColumnCount) {
    m_Rows[static_cast<size_t>(row)].m_Cells[static_cast<size_t>(column)] = text;
  }
}

const std::string& CTableLogic::GetCell(int row, int column) const {
  static const std::string kEmpty;
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= m_ColumnCount) {
    return kEmpty;
  }
  return m_Rows[static_cast<size_t>(row)].m_Cells[static_cast<size_t>(column)];
}

void CTableLogic::ReleaseItems() {
  for (auto row = m_Rows.rbegin(); row != m_Rows.rend(); ++row) {
    row->m_Data.Reset();
  }
  m_Rows.clear();
}

bool CTableLogic::DeleteRow(int row) {
  if (row < 0 || row >= GetRowCount()) return false;
  m_Rows.erase(m_Rows.begin() + row);
  return true;
}

int CTableLogic::FindRow(int column, const std::string& text) const {
  if (column < 0 || column >= m_ColumnCount) {
    return -1;
  }
  const std::string wanted = text.substr(0, kMaxFilterText);
  // Every row, from the top, in the column whose filter was used.
  for (int row = 0; row < GetRowCount(); ++row) {
    const std::string& cell = GetCell(row, column);
    if (cell.size() >= wanted.size() && strncasecmp(cell.c_str(), wanted.c_str(), wanted.size()) == 0) {
      return row;
    }
  }
  return -1;
}

void CTableLogic::SetSortKeys(int* columns, int* directions, const int* types, int count) {
  if (columns && directions && types && count > 0) {
    m_pSortColumns = columns;
    m_pSortDirections = directions;
    m_pSortTypes = types;
    m_SortKeyCount = count;
  } else {
    m_pSortColumns = m_OwnSortColumns.data();
    m_pSortDirections = m_OwnSortDirections.data();
    m_pSortTypes = m_OwnSortTypes.data();
    m_SortKeyCount = m_ColumnCount;
  }
}

int CTableLogic::CompareRows(int a, int b) const {
  for (int key = 0; key < m_SortKeyCount; ++key) {
    const int column = m_pSortColumns[key];
    if (column < 0 || column >= m_ColumnCount || column >= m_SortKeyCount) {
      return 0;
    }
    int result = m_Compare(GetCell(a, column), GetCell(b, column), m_pSortTypes[column]);
    if (m_pSortDirections[key] == kDescendingDirection) {
      result = -result;
    }
    if (result > 0) {
      return 1;
    }
    if (result < 0) {
      return -1;
    }
  }
  return 0;
}

void CTableLogic::Sort() {
  std::vector<int> order(m_Rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
  std::vector<Row> sorted;
  sorted.reserve(m_Rows.size());
  for (int index : order) {
    sorted.push_back(std::move(m_Rows[static_cast<size_t>(index)]));
  }
  m_Rows = std::move(sorted);
}

CTableLogic::Click CTableLogic::OnHeaderItemClick(int column, int* previous) {
  if (!m_bSortingAllowed || column < 0 || column >= m_ColumnCount || m_SortKeyCount <= kClickedSortKey) {
    return Click::kIgnored;
  }
  if (column == kUnitColumn) {
    return Click::kRefused;
  }
  int& key = m_pSortColumns[kClickedSortKey];
  int& direction = m_pSortDirections[kClickedSortKey];
  if (previous) {
    *previous = key;
  }
  if (key == column) {
    direction = direction == kDescendingDirection ? kAscendingDirection : kDescendingDirection;
  } else {
    direction = kAscendingDirection;
  }
  key = column;
  Sort();
  return Click::kSorted;
}

int CTableLogic::SetRefreshPeriod(int seconds) {
  m_RefreshSeconds = std::max(0, seconds);
  return m_RefreshSeconds * kMsPerSecond;
}

int CTableLogic::ExportWriterKind(int type) {
  switch (type) {
    case kExportCsv:
      return kWriterCsv;
    case kExportXml:
      return kWriterXml;
    default:
      return kWriterText;
  }
}

std::string CTableLogic::ExportFileName(const std::string& chosen, int type) {
  static const char* const kExtensions[] = {"txt", "csv", "xml"};
  const char* extension = kExtensions[type >= kExportText && type <= kExportXml ? type : kExportText];
  const size_t slash = chosen.find_last_of('/');
  const size_t dot = chosen.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (hasDot && dot + 1 < chosen.size()) {
    return chosen;  // the name's own extension stands, whatever the type
  }
  std::string name = chosen;
  if (!hasDot) {
    name += '.';
  }
  return name + extension;
}

bool CTableLogic::Export(const std::string& path, int type, const std::function<void(ITreeOut&)>& writeAppInfo,
                         const std::string& versionText, const std::function<void(ITreeOut&)>& writeTable) {
  // Written beside the old file and put in its place only when complete: a failed export leaves
  // the earlier one as it was.
  CCrtFile file;
  if (!file.OpenReplace(path)) {
    return false;
  }
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, ExportWriterKind(type));
    if (!out) {
      file.Discard();
      return false;
    }
    const int root = out->BeginNode("Archive", 0);
    if (type == kExportXml) {
      const int system = out->BeginNode("System", 1);
      if (writeAppInfo) {
        writeAppInfo(*out);
      }
      out->EndNode(system);
    } else {
      char version[kVersionTextSize];
      std::snprintf(version, sizeof version, "ZI_Zuderiz_Version(%s)", versionText.c_str());
      out->Value("AppVersion", version);
    }
    if (writeTable) {
      writeTable(*out);
    }
    out->EndNode(root);
  }
  return file.Close() == 0;
}

QRect CTableLogic::AutoSizeRect(const QRect& window, const QSize& list, int rowCount, const QRect& screen) {
  const int listHeight = rowCount > kTallRowCount ? kTallListHeight : list.height();
  Edges edges{window.x(), window.y(), window.x() + list.width() + kFrameExtraWidth,
              window.y() + listHeight + kFrameExtraHeight};
  int cut = ClampSizeToScreen(edges, screen);
  if (cut & 2) {
    if (edges.bottom - edges.top > kCutBottomMinHeight) {
      edges.bottom -= kCutBottomShrink;
    }
    if (!(cut & 1)) {
      edges.right += kVerticalBarRoom;
      cut = ClampSizeToScreen(edges, screen);
    }
  }
  if (cut & 1) {
    if (edges.right - edges.left > kCutRightMinWidth) {
      edges.right -= kCutRightShrink;
    }
    if (!(cut & 2)) {
      edges.bottom += kHorizontalBarRoom;
      ClampSizeToScreen(edges, screen);
    }
  }
  return QRect(edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top);
}
