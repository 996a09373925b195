// What the detection tree shows of its entries, without the tree: the texts of a row's ten
// columns, its colour, the sort order of two rows and the commands a selection allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foreignap/TreeEntry.h"

constexpr int kTreeColumnCount = 10;
constexpr int kSortableColumns = 7;  // "Is VarDent", "WMX2 Name" and "WL Added" do not sort

// Context-menu enable bits.
constexpr uint8_t kMenuAddToWhitelist = 0x01;
constexpr uint8_t kMenuRemoveFromWhitelist = 0x02;
constexpr uint8_t kMenuUpdateModified = 0x04;
constexpr uint8_t kMenuRemoveInactive = 0x08;

// The texts of a detected entry's row; `lastPass` is the time of the last detection pass. No cell
// holds a tab: the tree keeps a row's cells as one text cut at tabs.
std::vector<std::string> ApRowTexts(const CfAPentry& entry, int64_t lastPass, int64_t now);
COLORREF ApRowColour(const CfAPentry& entry, int64_t now);
std::vector<std::string> WhitelistRowTexts(const CWLentry& entry, int64_t lastPass, int64_t now);
COLORREF WhitelistRowColour(const CWLentry& entry, int64_t now);

// The sort callback: 1 when the first row goes after the second in the order the column and the
// ascending flag ask for, else 0 (never negative); 0 for a column that does not sort.
int CompareEntries(const CTreeEntry* first, const CTreeEntry* second, int column, bool ascending);

// The enable bits of the context menu for the entries of the selected rows (null: a row without
// an entry).
uint8_t MenuEnableBits(const std::vector<const CTreeEntry*>& selected, int64_t now);
