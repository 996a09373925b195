// The operation kinds: the numbers 0 to 22 of everything a user can do to units. Menu and toolbar
// commands map to kinds; each kind names the reply data type its tool is told about.
#pragma once

#include <cstdint>

constexpr int kOperationKindCount = 23;
constexpr int kNoOperationKind = kOperationKindCount;  // what a command without a kind maps to

enum EOperationKind : int {
  kOpWebPage = 0,
  kOpSetIp = 1,
  kOpFirmwareUpdate = 2,
  kOpProperties = 3,
  kOpTelnet = 4,
  kOpClientTable = 5,
  kOpNodeTable = 6,
  kOpScanTable = 7,
  kOpPortTable = 8,
  kOpEventLog = 9,
  kOpPing = 10,
  kOpSniffing = 11,
  kOpAuthentication = 12,
  kOpEventLogging = 13,
  kOpConfigUpdate = 14,
  kOpNone15 = 15,
  kOpSerialLogging = 16,
  kOpSettingsViewer = 17,
  kOpNone18 = 18,
  kOpForeignAp = 19,
  kOpAutoCommissioning = 20,
  kOpCommissioningProgress = 21,
  kOpDeviceManagement = 22,
};

// The command id of each kind (0: none), indexed by kind.
extern const uint32_t kOperationCommands[kOperationKindCount];

// The first kind whose command id equals the argument; kNoOperationKind when none does.
int FindOperationKind(uint32_t commandId);
// The reply data type that the kind's tool accepts (0 a miss or interface change, 1 an info
// message, else a reply's message type); 0 for a kind outside 0 to 22.
uint8_t KindDataTypeOf(int kind);
// The string id of the text used when a unit cannot do an operation of the data type; 0 for none.
int GetDataTypeStringId(uint32_t dataType);
// A short name of the kind, for logs and notices.
const char* OperationKindName(int kind);

// The kinds that change units or start tools working on live units. While an imported archive is
// shown its units are not on the network, so every menu, button and context menu disables these
// (the list and the topology alike).
constexpr int kImportBlockedKinds[] = {0, 1, 2, 10, 11, 13, 14, 16, 18, 19, 20, 22};
bool IsImportBlockedKind(int kind);
