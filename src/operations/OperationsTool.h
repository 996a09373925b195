// What the operations library brings to the running program: the transfer engine's host, which
// gives the transfers the network manager's internet session and the program's wait cursor, and
// the IP-assignment engine that the document makes for temporary addresses.
#pragma once

class CToolRegistry;

void RegisterOperationsTool(CToolRegistry& registry);
