// What the operations library brings to the running program: the transfer engine's host, which
// gives the transfers the network manager's internet session and the program's wait cursor.
#pragma once

class CToolRegistry;

void RegisterOperationsTool(CToolRegistry& registry);
