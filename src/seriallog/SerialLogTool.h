// What the serial logging tool brings to the running program: the dialog of its operation kind, its
// place among the main frame's single tools, and whether logging runs for the status log.
#pragma once

class CToolRegistry;

void RegisterSerialLogTool(CToolRegistry& registry);
