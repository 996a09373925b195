// The settings viewer's groups of units with equal settings.
#include "model/SettingsGroup.h"

#include <algorithm>

CSettingsGroup::CSettingsGroup(CAccessPoint* first) : m_units{first} {}

void CSettingsGroup::Add(CAccessPoint* unit) {
  // After every unit that orders equal: the order of a multiset.
  m_units.insert(std::upper_bound(m_units.begin(), m_units.end(), unit, UnitLessByNameMac), unit);
}

const CSettingsGroup& CSettingsGroupSet::AddGroup(CAccessPoint* first) {
  return **m_groups.insert(std::make_unique<CSettingsGroup>(first));
}

const CSettingsGroup& CSettingsGroupSet::Join(Groups::const_iterator group, CAccessPoint* unit) {
  auto node = m_groups.extract(group);
  node.value()->Add(unit);
  return **m_groups.insert(std::move(node));
}
