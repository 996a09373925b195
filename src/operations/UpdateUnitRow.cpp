#include "operations/UpdateUnitRow.h"

#include <algorithm>
#include <utility>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"

namespace {


}  // namespace

std::vector<UpdateUnitRow> BuildUpdateRows(const std::vector<CAccessPoint*>& units) {
  std::vector<UpdateUnitRow> rows;
  for (CAccessPoint* unit : units) {
    if (unit == nullptr) continue;
    UpdateUnitRow row;
    row.m_Unit = CUnitRef(unit);
    row.m_Name = unit->GetName();
    row.m_IpAddress = unit->GetIp().ToString();
    row.m_UseDhcp = unit->HasFeatureBit9();
    row.m_Hops = unit->GetHopCount();
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const UpdateUnitRow& a, const UpdateUnitRow& b) { return a.m_Hops > b.m_Hops; });
  return rows;
}

std::vector<std::string> UpdateRowTexts(const UpdateUnitRow& row) {
  const CAccessPoint* live = row.m_Unit.Get();
  if (live == nullptr) return {row.m_Name, row.m_IpAddress, row.m_UseDhcp ? "Yes" : "No", "", "", "", "", "", ""};
  const CAccessPoint& unit = *live;
  const CHostIntf* first = unit.GetFirstInterface();
  std::string parent;
  if (unit.IsLinked() && !unit.IsFirstHop()) parent = FormatMac(unit.m_masterMac.Bytes());
  std::string hops;
  if (unit.m_mode != kModeClient || unit.GetHopDisplayFlag()) hops = std::to_string(row.m_Hops);
  return {row.m_Name,
          row.m_IpAddress,
          row.m_UseDhcp ? "Yes" : "No",
          first != nullptr ? FormatMac(first->GetMac().Bytes()) : std::string(),
          unit.GetModeText(),
          parent,
          hops,
          unit.m_product,
          unit.GetSoftwareText()};
}

int MoveUpdateRowUp(std::vector<UpdateUnitRow>& rows, int selected) {
  if (selected <= 0 || selected >= static_cast<int>(rows.size())) return -1;
  std::swap(rows[selected], rows[selected - 1]);
  return selected - 1;
}

int MoveUpdateRowDown(std::vector<UpdateUnitRow>& rows, int selected) {
  if (selected < 0 || selected + 1 >= static_cast<int>(rows.size())) return -1;
  std::swap(rows[selected], rows[selected + 1]);
  return selected + 1;
}

bool RemoveUpdateRow(std::vector<UpdateUnitRow>& rows, int selected) {
  if (selected < 0 || selected >= static_cast<int>(rows.size())) return false;
  rows.erase(rows.begin() + selected);
  return true;
}
