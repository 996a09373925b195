// Operation kinds: commands to kinds, kinds to reply data types, data types to their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ui/CommandIds.h"
#include "ui/OperationKinds.h"

// Pins the operation kind tables with plain numbers: the command and reply data type of each kind,
// the way back from command to kind, the text id of a data type, and the kinds blocked for an
// import. The kind number is the index joining these tables, so renumbering a kind breaks several
// expectations at once.
TEST(OperationKinds, TableOfCommandsAndDataTypes) {
  struct Row {
    int kind;
    uint32_t command;
    uint8_t dataType;
  } rows[] = {{0, 32779, 1},  {1, 32840, 1},  {2, 32789, 1},  {3, 32783, 1},  {4, 0, 0},      {5, 32781, 2},
              {6, 32782, 2},  {7, 32803, 4},  {8, 32821, 5},  {9, 32824, 7},  {10, 32845, 8}, {11, 32851, 10},
              {12, 0, 9},     {13, 32865, 7}, {14, 32876, 1}, {15, 0, 1},     {16, 32887, 1}, {17, 32896, 1},
              {18, 32889, 1}, {19, 32909, 1}, {20, 32912, 1}, {21, 32917, 0}, {22, 32920, 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(kOperationCommands[row.kind], row.command) << row.kind;
    EXPECT_EQ(KindDataTypeOf(row.kind), row.dataType) << row.kind;
    // Kinds 4, 12 and 15 share command 0, so the way back cannot tell them apart.
    if (row.command != 0) {
      EXPECT_EQ(FindOperationKind(row.command), row.kind) << row.kind;
    }
  }
  EXPECT_EQ(FindOperationKind(0), 4);  // the first kind without a command
  EXPECT_EQ(FindOperationKind(kCmdAllTables), kNoOperationKind);  // "all tables" runs four kinds
  // An unknown command gives 23, one past the last kind, and that value has data type 0.
  EXPECT_EQ(FindOperationKind(12345), 23);
  EXPECT_EQ(KindDataTypeOf(23), 0);
  EXPECT_EQ(KindDataTypeOf(-1), 0);
}

TEST(OperationKinds, TextIdOfEachDataType) {
  // 0x102 gets the text id of its low byte, 2; types without a text give 0.
  struct Row {
    uint32_t dataType;
    int textId;
  } rows[] = {{2, 172}, {4, 176}, {5, 178}, {7, 181},   {8, 184},  {9, 187},
              {10, 186}, {11, 188}, {0, 0}, {1, 0}, {3, 0}, {0x102, 172}, {0xFF, 0}};
  for (const Row& row : rows) EXPECT_EQ(GetDataTypeStringId(row.dataType), row.textId) << row.dataType;
  EXPECT_EQ(GetDataTypeStringId(KindDataTypeOf(5)), GetDataTypeStringId(KindDataTypeOf(6)));
  EXPECT_EQ(KindDataTypeOf(9), KindDataTypeOf(13));
}

TEST(OperationKinds, ImportBlocksTheKindsThatActOnLiveUnits) {
  const int blocked[] = {0, 1, 2, 10, 11, 13, 14, 16, 18, 19, 20, 22};
  // Kinds not listed must come out unblocked, and so must both ends of the loop.
  for (int kind = -1; kind <= kNoOperationKind; ++kind) {
    const bool expected = std::find(std::begin(blocked), std::end(blocked), kind) != std::end(blocked);
    EXPECT_EQ(IsImportBlockedKind(kind), expected) << kind;
  }
}
