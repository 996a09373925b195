// The table of operation kinds.
#include "ui/OperationKinds.h"

#include "ui/CommandIds.h"

namespace {

struct SKind {
  uint32_t m_Command;
  uint8_t m_DataType;
  const char* m_Name;
};

constexpr SKind kKinds[kOperationKindCount] = {
    {kCmdWebPage, 1, "web page"},
    {kCmdSetIp, 1, "set IP address"},
    {kCmdFirmwareUpdate, 1, "firmware update"},
    {kCmdProperties, 1, "properties"},
    {0, 0, "telnet console"},
    {kCmdClientTable, 2, "client table"},
    {kCmdNodeTable, 2, "node table"},
    {kCmdScanTable, 4, "scan table"},
    {kCmdPortTable, 5, "port table"},
    {kCmdEventLog, 7, "event log"},
    {kCmdPing, 8, "ping"},
    {kCmdSniffing, 10, "packet sniffing"},
    {0, 9, "authentication"},
    {kCmdEventLogging, 7, "event logging"},
    {kCmdConfigUpdate, 1, "configuration update"},
    {0, 1, "(no operation)"},
    {kCmdSerialLogging, 1, "serial console logging"},
    {kCmdSettingsViewer, 1, "settings viewer"},
    {kCmdNoOperation18, 1, "(no operation)"},
    {kCmdForeignAp, 1, "foreign access-point detection"},
    {kCmdAutoCommissioning, 1, "auto-commissioning"},
    {kCmdCommissioningProgress, 0, "auto-commissioning progress"},
    {kCmdDeviceManagement, 0, "device management"},
};

constexpr uint32_t CommandOf(int kind) { return kKinds[kind].m_Command; }

}  // namespace

const uint32_t kOperationCommands[kOperationKindCount] = {
    CommandOf(0),  CommandOf(1),  CommandOf(2),  CommandOf(3),  CommandOf(4),  CommandOf(5),
    CommandOf(6),  CommandOf(7),  CommandOf(8),  CommandOf(9),  CommandOf(10), CommandOf(11),
    CommandOf(12), CommandOf(13), CommandOf(14), CommandOf(15), CommandOf(16), CommandOf(17),
    CommandOf(18), CommandOf(19), CommandOf(20), CommandOf(21), CommandOf(22)};

bool IsImportBlockedKind(int kind) {
  for (int blocked : kImportBlockedKinds) {
    if (blocked == kind) return true;
  }
  return false;
}

int FindOperationKind(uint32_t commandId) {
  for (int kind = 0; kind < kOperationKindCount; ++kind) {
    if (kKinds[kind].m_Command == commandId) return kind;
  }
  return kNoOperationKind;
}

uint8_t KindDataTypeOf(int kind) {
  return kind >= 0 && kind < kOperationKindCount ? kKinds[kind].m_DataType : 0;
}

int GetDataTypeStringId(uint32_t dataType) {
  switch (dataType & 0xFF) {
    case 2:
      return 172;
    case 4:
      return 176;
    case 5:
      return 178;
    case 7:
      return 181;
    case 8:
      return 184;
    case 9:
      return 187;
    case 10:
      return 186;
    case 11:
      return 188;
    default:
      return 0;
  }
}

const char* OperationKindName(int kind) {
  return kind >= 0 && kind < kOperationKindCount ? kKinds[kind].m_Name : "(unknown operation)";
}
