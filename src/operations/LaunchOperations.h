// The unit launch operations the dispatcher runs at once: web pages and telnet consoles.
#pragma once

class CToolRegistry;

void RegisterLaunchOperations(CToolRegistry& registry);
