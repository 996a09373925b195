// The production device record dialog's registration: the list's and the topology's command
// open it through the frame commands.
#pragma once

class CToolRegistry;

void RegisterProdDeviceTool(CToolRegistry& registry);
