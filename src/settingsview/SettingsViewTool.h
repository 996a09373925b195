// What the settings viewer brings to the running program: operation kind 17, its place among the
// frame's single tools, and the restart of an open viewer when a unit's settings arrive.
#pragma once

class CToolRegistry;

void RegisterSettingsViewTool(CToolRegistry& registry);
