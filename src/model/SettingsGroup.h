// Units whose settings are equal, as the settings viewer's auto compare groups them, and the ordered
// set of such groups that the document keeps for it.
#pragma once

#include <cstddef>
#include <memory>
#include <set>

#include "model/AccessPoint.h"

class CSettingsGroup {
 public:
  explicit CSettingsGroup(CAccessPoint* first);

  // The units by name (case-sensitive), then by the first interface's MAC.
  const UnitGroup& GetUnits() const { return m_units; }
  CAccessPoint* First() const { return m_units.front(); }
  size_t Count() const { return m_units.size(); }

 private:
  friend class CSettingsGroupSet;
  void Add(CAccessPoint* unit);

  UnitGroup m_units;  // never empty
};

// Larger groups first; groups of one size by their first units.
struct SettingsGroupOrder {
  bool operator()(const std::unique_ptr<CSettingsGroup>& a, const std::unique_ptr<CSettingsGroup>& b) const {
    return UnitGroupLess(a->GetUnits(), b->GetUnits());
  }
};

class CSettingsGroupSet {
 public:
  using Groups = std::multiset<std::unique_ptr<CSettingsGroup>, SettingsGroupOrder>;

  Groups::const_iterator begin() const { return m_groups.begin(); }
  Groups::const_iterator end() const { return m_groups.end(); }
  size_t Size() const { return m_groups.size(); }
  bool Empty() const { return m_groups.empty(); }
  void Clear() { m_groups.clear(); }

  // A new group of one unit, placed by its order.
  const CSettingsGroup& AddGroup(CAccessPoint* first);
  // The unit joins the group, which is taken out and put back so that the order holds.
  const CSettingsGroup& Join(Groups::const_iterator group, CAccessPoint* unit);

 private:
  Groups m_groups;
};
