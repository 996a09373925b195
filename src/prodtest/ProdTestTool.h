// What the production test brings to the running program: the list's Production Test command, the
// device record command of the list and the topology, the document's reply hooks that reach an
// open test, and the end of that test before Clear All or an import frees its units.
#pragma once

class CToolRegistry;

void RegisterProdTestTool(CToolRegistry& registry);
