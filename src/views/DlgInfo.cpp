// The descriptors of the tool dialogs.
#include "views/DlgInfo.h"

#include "ui/CommandIds.h"

namespace {
// kind, several units, modal, template, command, text id, reserved
constexpr CDlgInfo kProperties{3, 1, 0, 103, kCmdProperties, 0, 0};
constexpr CDlgInfo kClientTable{5, 1, 0, 103, kCmdClientTable, 172, 0};
constexpr CDlgInfo kNodeTable{6, 1, 0, 103, kCmdNodeTable, 172, 0};
constexpr CDlgInfo kScanTable{7, 1, 0, 103, kCmdScanTable, 176, 0};
constexpr CDlgInfo kPortTable{8, 1, 0, 103, kCmdPortTable, 178, 0};
constexpr CDlgInfo kEventTable{9, 1, 0, 103, kCmdEventLog, 181, 0};
constexpr CDlgInfo kPing{10, 0, 0, 183, kCmdPing, 184, 0};
constexpr CDlgInfo kSniffing{11, 0, 0, 190, kCmdSniffing, 186, 0};
constexpr CDlgInfo kAuthentication{12, 0, 1, 196, 0, 187, 0};
constexpr CDlgInfo kEventLogging{13, 1, 0, 199, kCmdEventLogging, 181, 0};
constexpr CDlgInfo kSerialLogging{16, 1, 0, 214, kCmdSerialLogging, 219, 0};
constexpr CDlgInfo kSettingsViewer{17, 1, 0, 219, kCmdSettingsViewer, 221, 0};
constexpr CDlgInfo kKind18{18, 1, 0, 218, kCmdNoOperation18, 220, 0};
constexpr CDlgInfo kForeignAp{19, 1, 0, 223, kCmdForeignAp, 222, 0};
constexpr CDlgInfo kAutoCommissioning{20, 1, 0, 246, kCmdAutoCommissioning, 224, 0};
constexpr CDlgInfo kCommissioningProgress{21, 1, 0, 247, kCmdCommissioningProgress, 225, 0};
constexpr CDlgInfo kDeviceManagement{22, 1, 0, 249, kCmdDeviceManagement, 226, 0};
}  // namespace

const CDlgInfo* const DlgInfoTable[kOperationKindCount] = {
    nullptr,          nullptr,         nullptr,          &kProperties,     nullptr,
    &kClientTable,    &kNodeTable,     &kScanTable,      &kPortTable,      &kEventTable,
    &kPing,           &kSniffing,      &kAuthentication, &kEventLogging,   nullptr,
    nullptr,          &kSerialLogging, &kSettingsViewer, &kKind18,         &kForeignAp,
    &kAutoCommissioning, &kCommissioningProgress, &kDeviceManagement,
};
