// The unit list of the multi-unit update dialogs: one row per unit in update order, the units
// furthest from the wired network first, and the moves the technician makes on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/UnitRef.h"

class CAccessPoint;

struct UpdateUnitRow {
  CUnitRef m_Unit;                 // the unit while it lives (looked up on the user-interface thread)
  std::string m_Name;              // starts as the unit's name
  std::string m_IpAddress;         // starts as the first interface's address
  bool m_UseDhcp = false;          // starts as the unit's DHCP flag
  uint8_t m_Hops = 0;              // at construction; orders the rows
};

// One row per unit, sorted by hop count, largest first (equal counts keep the given order).
std::vector<UpdateUnitRow> BuildUpdateRows(const std::vector<CAccessPoint*>& units);

// The list texts of a row: name, IP, "Yes"/"No", MAC, mode, parent, hops, product, version (the
// unit's own columns empty once it is gone).
constexpr int kUpdateRowColumns = 9;
constexpr int kUpdateRowIpColumn = 1;
constexpr int kUpdateRowMacColumn = 3;
std::vector<std::string> UpdateRowTexts(const UpdateUnitRow& row);

// The moves; each gives the row selected afterwards, or -1 when nothing changed.
int MoveUpdateRowUp(std::vector<UpdateUnitRow>& rows, int selected);
int MoveUpdateRowDown(std::vector<UpdateUnitRow>& rows, int selected);
// Removes the selected row; false when none is selected.
bool RemoveUpdateRow(std::vector<UpdateUnitRow>& rows, int selected);
