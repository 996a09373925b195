// Foreign-AP detection, registered with the application's tool registry: operation kind 19 and
// the frame's foreign-AP tool.
#pragma once

class CToolRegistry;

void RegisterForeignApTool(CToolRegistry& registry);
