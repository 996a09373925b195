// What device management brings to the running program: the dialog of operation kind 22, the
// frame's view of it, and the document's hooks that reach it as units' announcements are applied.
#pragma once

class CToolRegistry;

void RegisterDeviceManagementTool(CToolRegistry& registry);
