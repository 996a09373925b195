// The tool libraries the program is built with, each registering what it brings.
#include "main/RegisterTools.h"

#include <initializer_list>

#include "app/ToolRegistry.h"
#include "commissioning/CommissioningTool.h"
#include "commissioning/DeviceManagementTool.h"
#include "foreignap/ForeignApTool.h"
#include "imaging/ImagingTool.h"
#include "inspect/InspectTool.h"
#include "operations/OperationsTool.h"
#include "prodtest/ProdTestTool.h"
#include "seriallog/SerialLogTool.h"
#include "settingsview/SettingsViewTool.h"

namespace {
using ToolLibraryRegistration = void (*)(CToolRegistry& registry);
}  // namespace

// Hands the one registry to each library's registration function in turn, in list order, from
// imaging to production test. Each function adds to the same object, so nothing is returned or
// merged here. A further library joins by adding its function, which must have the same signature,
// to this list.
void RegisterTools(CToolRegistry& registry) {
  const std::initializer_list<ToolLibraryRegistration> toolLibraries = {
      &RegisterImagingTool, &RegisterInspectTool, &RegisterCommissioningTool, &RegisterOperationsTool,
      &RegisterSettingsViewTool, &RegisterForeignApTool, &RegisterSerialLogTool, &RegisterDeviceManagementTool,
      &RegisterProdTestTool};
  for (ToolLibraryRegistration registerTools : toolLibraries) registerTools(registry);
}
