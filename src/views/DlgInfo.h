// The record that describes each tool dialog: its operation kind, whether it works on several units,
// whether it runs modally, its template in the resource library, its command and its text. One
// constant record per dialog kind, indexed by operation kind in DlgInfoTable.
#pragma once

#include <cstdint>

#include "ui/OperationKinds.h"

struct CDlgInfo {
  int32_t m_Kind;          // operation kind 0 to 22
  int32_t m_SeveralUnits;  // 1: the tool works on several units at once
  int32_t m_Modal;         // 1: the dialog runs modally
  int32_t m_Template;      // dialog template id in the resource library
  int32_t m_Command;       // the operation's command id (0: none)
  int32_t m_TextId;        // a string resource of the resource library (0: none)
  int32_t m_Reserved;      // always 0

  // The notification kind that the dialog's tool accepts.
  uint8_t GetDataType() const { return KindDataTypeOf(m_Kind); }
  bool IsModal() const { return m_Modal != 0; }
};
static_assert(sizeof(CDlgInfo) == 7 * sizeof(int32_t), "seven 32-bit fields, nothing between them");

// The descriptor of each operation kind; null for the kinds without a dialog (0, 1, 2, 4, 14, 15).
extern const CDlgInfo* const DlgInfoTable[kOperationKindCount];
