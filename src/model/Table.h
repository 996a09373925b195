// The common shape of a unit's four tables: the rows in reply order, the owner unit, archive
// reading and writing. A table holds one reference to each of its rows. Like the unit that owns
// it, a table lives on the model's thread: it is refilled and read there without a lock.
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <string>
#include <vector>

#include "Common/Base/TreeOut.h"
#include "model/DeviceIn.h"
#include "model/RefCounter.h"

class CAccessPoint;

// Depth of a unit's table node in an archive (root, "AccessPoints", "AP" stay open around it).
constexpr int kUnitTableLevel = 3;

// Entry: a row class with a constructor from the owner unit, Read, Write, a static kNodeName, and
// the free functions TableRowAddRef and TableRowRelease.
template <class Entry>
class CTable {
 public:
  explicit CTable(CAccessPoint* owner) : m_owner(owner) {}
  virtual ~CTable() { ReleaseAll(); }
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // Adds a row for every child element of the table's archive element; the table is not emptied.
  virtual void Read(IDeviceIn& in) {
    std::string name;
    while (in.NextChild(name)) NewEntry(in);
  }
  // Nothing for an empty table; else the table's node at `level`, each row, and the node's end.
  virtual void Write(ITreeOut& out, int level = kUnitTableLevel) const {
    if (m_rows.empty()) return;
    const std::string name = GetElementName();
    const int at = out.BeginNode(name.c_str(), level);
    for (const Entry* row : m_rows) row->Write(out);
    out.EndNode(at);
  }
  virtual void Clear() {
    ReleaseAll();
  }
  // True when this very row object is in the table.
  virtual bool Contains(const Entry* row) const {
    return std::find(m_rows.begin(), m_rows.end(), row) != m_rows.end();
  }
  // Takes over one reference the caller added.
  virtual void Insert(Entry* row) {
    m_rows.push_back(row);
  }
  // A row of the table's kind from an archive element.
  virtual Entry* NewEntry(IDeviceIn& in) {
    Entry* row = new Entry(m_owner);
    row->Read(in);
    TableRowAddRef(row);
    Insert(row);
    return row;
  }
  virtual std::string GetElementName() const { return std::string(Entry::kNodeName) + "Table"; }
  // After a reply has refilled the table.
  virtual void OnChanged() {}

  CAccessPoint* GetOwner() const { return m_owner; }
  size_t GetCount() const {
    return m_rows.size();
  }
  bool IsEmpty() const { return GetCount() == 0; }
  // The rows as they are now, valid until the next refill; for ref-counted rows, as long as the
  // caller keeps references (GetEntryRefs).
  std::vector<Entry*> GetEntryList() const {
    return m_rows;
  }
  // The rows, each with a reference of the caller's: they outlive any refill.
  std::vector<CRefPtr<Entry>> GetEntryRefs() const
    requires std::derived_from<Entry, CRefCounter>
  {
    std::vector<CRefPtr<Entry>> refs;
    refs.reserve(m_rows.size());
    for (Entry* row : m_rows) refs.emplace_back(row);
    return refs;
  }
  // Walks the rows.
  void ForEach(const std::function<void(Entry&)>& visit) const {
    for (Entry* row : m_rows) visit(*row);
  }

 protected:
  void ReleaseAll() {
    for (Entry* row : m_rows) TableRowRelease(row);
    m_rows.clear();
  }

  CAccessPoint* m_owner;  // not owned
  std::vector<Entry*> m_rows;
};
