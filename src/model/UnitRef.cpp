#include "model/UnitRef.h"

#include "model/AccessPoint.h"

CUnitRef::CUnitRef(const CAccessPoint* unit)
    : m_handle(unit != nullptr ? unit->GetHandle() : CUnitHandleTable::kNoHandle) {}

bool CUnitRef::Names(const CAccessPoint* unit) const {
  return unit != nullptr && IsSet() && unit->GetHandle() == m_handle;
}

std::vector<CUnitRef> RefsOf(const std::vector<CAccessPoint*>& units) {
  std::vector<CUnitRef> refs;
  refs.reserve(units.size());
  for (const CAccessPoint* unit : units) refs.emplace_back(unit);
  return refs;
}

std::vector<CAccessPoint*> LiveUnits(const std::vector<CUnitRef>& refs) {
  std::vector<CAccessPoint*> units;
  units.reserve(refs.size());
  for (const CUnitRef& ref : refs) {
    if (CAccessPoint* unit = ref.Get()) units.push_back(unit);
  }
  return units;
}
