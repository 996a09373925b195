// What the commissioning library brings to the running program: the two plan tables the document
// keeps ("Config.csv" and "MgmtConfig.csv").
#pragma once

class CToolRegistry;

void RegisterCommissioningTool(CToolRegistry& registry);
