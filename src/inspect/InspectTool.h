// The inspection tools: the four unit tables, packet sniffing, and the export and remote-scan
// settings that the main frame's commands open, registered with the application's tool registry.
#pragma once

class CToolRegistry;

void RegisterInspectTool(CToolRegistry& registry);
