// What the production test brings to the running program: the list's Production Test command, the
// device record command of the list and the topology, and the polling thread's reply hooks that
// reach an open test.
#pragma once

class CToolRegistry;

void RegisterProdTestTool(CToolRegistry& registry);
