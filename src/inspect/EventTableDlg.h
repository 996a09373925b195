// The event log of one or more units: their events in time order (merged across units), with the
// local time to the microsecond and the text each event's type gives it, filtered by event type,
// and exported as text, CSV or XML. Each event of a unit's table is looked at once; a new filter
// looks at them all again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/EventRows.h"
#include "views/TableDlg.h"

class CEventEntry;
class CListCfg;
class QLabel;

class CEventTableDlg : public CTableDlg {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Event Log";
  static constexpr const char* kCountSuffix = " (displaying %u events)";
  static constexpr const char* kFilterActive = " < Active";
  static constexpr int kIdFilterActive = 1017;
  static constexpr int kEventLogLayout = 5;  // the program's list layout of the event log

  // `layout` null: the program's event log layout.
  explicit CEventTableDlg(const std::vector<CAccessPoint*>& units, CListCfg* layout = nullptr);

  bool OnInitDialog() override;
  // Appends the unit's events that have come since it was last looked at.
  void OnNotify(CAccessPoint* unit) override;
  // Asks the unit for its events from the next one the model expects.
  void RequestUnit(size_t index) override;
  // Rows come from the unit's event table only.
  int SetRow(int, CTableRowRef) override { return -1; }
  // CSV and text: one "Event" element per shown event; XML: the units' summaries and the shown
  // events as the archive keeps them.
  void WriteTable(ITreeOut& out) override;
  // The units' records are about to go: the rows and the events shown (which are the units'
  // table rows) are forgotten first.
  void OnUnitsRemoved() override;
  virtual void WriteEvent(ITreeOut& out, const CEventEntry& entry);

  // 1082: the filter dialog on a copy of the filter; OK applies it.
  void OnFilter();
  // Shows the units' events again through the filter.
  void ApplyFilter(const CEventFilter& filter);

  // Events of the type in the dialog's units' tables.
  uint32_t CountEvents(uint16_t id) const;
  const CEventFilter& GetFilter() const { return m_Filter; }
  size_t GetDisplayedCount() const { return m_Events.size(); }
  const CEventEntry* GetDisplayedEvent(size_t row) const { return m_Events[row].m_pEntry; }
  QLabel* GetFilterActiveLabel() const { return m_pFilterActive; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    const CEventEntry* m_pEntry;  // not owned: a unit's table keeps its rows for the unit's life
    uint64_t m_Time;
    std::vector<std::string> m_Cells;
  };
  // Rewrites the rows from `first` to the end from the shown events.
  void ShowFrom(size_t first);

  std::vector<int64_t> m_LastIndex;  // per unit: the last row of its table looked at, -1 none
  std::vector<Shown> m_Events;       // in the order of the list's rows
  CEventFilter m_Filter;
  QLabel* m_pFilterActive = nullptr;
};
