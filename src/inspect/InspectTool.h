// What the inspection tools bring to the running program: the export and the remote-scan
// settings that the main frame's commands open.
#pragma once

class CToolRegistry;

void RegisterInspectTool(CToolRegistry& registry);
