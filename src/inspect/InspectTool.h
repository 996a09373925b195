// The unit-inspection tools: the four unit tables and packet sniffing, registered with the
// application's tool registry.
#pragma once

class CToolRegistry;

void RegisterInspectTool(CToolRegistry& registry);
