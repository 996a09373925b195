// The event log dialog.
#include "inspect/EventTableDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include "Common/Base/TreeOut.h"
#include "inspect/FilterDlg.h"
#include "inspect/UnitTableRefresh.h"
#include "model/AccessPoint.h"
#include "model/EventEntry.h"
#include "views/DlgInfo.h"

namespace {
constexpr int kLineWriterKind = 2;  // the CSV and text writers
constexpr int kActiveLabelWidth = 80;

// The shown events' times, for the walk back to an event's place.
struct TimesOf {
  const std::vector<uint64_t>& times;
  size_t size() const { return times.size(); }
  uint64_t operator[](size_t i) const { return times[i]; }
};
}  // namespace

CEventTableDlg::CEventTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout) : CTableDlg(units) {
  m_pDlgInfo = DlgInfoTable[kOpEventLog];
  m_pTitlePrefix = kTitle;
  m_LastIndex.assign(m_Units.size(), -1);
  Logic().SetSortingAllowed(false);
  if (layout == nullptr) layout = UnitListLayout(kEventLogLayout);
  if (layout != nullptr) Bind(layout, GetList());
  m_pFilterActive = new QLabel(this);
  m_pFilterActive->setTextFormat(Qt::PlainText);
  SetCtrlId(m_pFilterActive, kIdFilterActive);
  connect(GetFilterDialogButton(), &QPushButton::clicked, this, &CEventTableDlg::OnFilter);
}

bool CEventTableDlg::OnInitDialog() {
  if (!CTableDlg::OnInitDialog()) return false;
  ShowEventLogButtons(true);
  for (CAccessPoint* unit : GetUnits()) OnNotify(unit);
  return true;
}

void CEventTableDlg::OnNotify(CAccessPoint* unit) {
  const auto found = std::find(m_Units.begin(), m_Units.end(), unit);
  if (unit == nullptr || found == m_Units.end()) return;
  int64_t& last = m_LastIndex[static_cast<size_t>(found - m_Units.begin())];
  // The rows stay where they are for the unit's life; a copy of the list is all a refill can change.
  const std::vector<CEventEntry*> rows = unit->m_eventTable.GetEntryList();
  if (last >= static_cast<int64_t>(rows.size())) last = -1;
  const bool several = GetUnitCount() > 1;
  std::vector<uint64_t> times;
  if (several) {
    times.reserve(m_Events.size());
    for (const Shown& shown : m_Events) times.push_back(shown.m_Time);
  }
  size_t first = m_Events.size();
  for (size_t i = static_cast<size_t>(last + 1); i < rows.size(); ++i) {
    const CEventEntry* entry = rows[i];
    if (entry == nullptr || !m_Filter.Shows(entry->GetType())) continue;
    Shown shown{entry, entry->GetHostTime(), {}};
    shown.m_Cells.push_back(several ? unit->GetName() : std::string());
    for (std::string& text : EventRowTexts(*entry)) shown.m_Cells.push_back(std::move(text));
    // With several units the list stays in time order; equal times keep their arrival order.
    const size_t at = several ? EventInsertPosition(TimesOf{times}, shown.m_Time) : m_Events.size();
    if (several) times.insert(times.begin() + static_cast<std::ptrdiff_t>(at), shown.m_Time);
    m_Events.insert(m_Events.begin() + static_cast<std::ptrdiff_t>(at), std::move(shown));
    first = std::min(first, at);
  }
  last = static_cast<int64_t>(rows.size()) - 1;
  ShowFrom(first);
  AutoSize();
  if (QTreeWidgetItem* bottom = GetList()->topLevelItem(GetList()->topLevelItemCount() - 1)) {
    GetList()->scrollToItem(bottom);
  }
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, kCountSuffix, static_cast<unsigned>(m_Events.size()));
  SetTitle(suffix);
}

void CEventTableDlg::OnUnitsRemoved() {
  ReleaseItems();
  m_Events.clear();
  std::fill(m_LastIndex.begin(), m_LastIndex.end(), -1);
  CTableDlg::OnUnitsRemoved();
}

void CEventTableDlg::ShowFrom(size_t first) {
  CTableLogic& logic = Logic();
  for (size_t row = first; row < m_Events.size(); ++row) {
    const int r = static_cast<int>(row);
    if (r >= logic.GetRowCount()) logic.SetRow(-1, CTableRowRef(), std::string());
    const std::vector<std::string>& cells = m_Events[row].m_Cells;
    for (size_t column = 0; column < cells.size() && static_cast<int>(column) < logic.GetColumnCount(); ++column) {
      logic.SetCell(r, static_cast<int>(column), cells[column]);
    }
    ShowRows(r);
  }
}

void CEventTableDlg::RequestUnit(size_t index) {
  if (index < m_Units.size() && m_Units[index] != nullptr) m_Units[index]->RequestEvents(-1);
}

void CEventTableDlg::WriteTable(ITreeOut& out) {
  if (out.GetKind() == kLineWriterKind) {
    for (const Shown& shown : m_Events) WriteEvent(out, *shown.m_pEntry);
    return;
  }
  const int units = out.BeginNode("AccessPoints", 1);
  for (const CAccessPoint* unit : GetUnits()) {
    if (unit != nullptr) unit->WriteSummary(out);
  }
  out.EndNode(units);
  const int log = out.BeginNode("EventLog", 1);
  for (const Shown& shown : m_Events) shown.m_pEntry->Write(out);
  out.EndNode(log);
}

void CEventTableDlg::WriteEvent(ITreeOut& out, const CEventEntry& entry) {
  // Each row names its own unit, whichever unit the dialog was opened on first.
  const CAccessPoint* owner = entry.GetOwner();
  const std::string device = owner != nullptr ? owner->GetName() : std::string();
  WriteEventElement(out, entry, GetUnitCount() > 1 ? &device : nullptr);
}

void CEventTableDlg::OnFilter() {
  CEventInfo<CEventTableDlg> info(*this);
  CFilterDlg dialog(info, m_Filter, this);
  if (dialog.Run()) ApplyFilter(dialog.GetFilter());
}

void CEventTableDlg::ApplyFilter(const CEventFilter& filter) {
  m_Filter = filter;
  ReleaseItems();
  m_Events.clear();
  std::fill(m_LastIndex.begin(), m_LastIndex.end(), -1);
  for (CAccessPoint* unit : GetUnits()) OnNotify(unit);
  m_pFilterActive->setText(m_Filter.IsActive() ? kFilterActive : "");
}

uint32_t CEventTableDlg::CountEvents(uint16_t id) const {
  uint32_t count = 0;
  for (const CAccessPoint* unit : GetUnits()) {
    if (unit != nullptr) count += unit->m_eventTable.GetTypeCount(id);
  }
  return count;
}

void CEventTableDlg::resizeEvent(QResizeEvent* event) {
  CTableDlg::resizeEvent(event);
  m_pFilterActive->setGeometry(width() - kActiveLabelWidth - 4, 6, kActiveLabelWidth, 24);
}
