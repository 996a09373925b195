// The unit launch operations the dispatcher runs at once: web pages, telnet consoles and firmware.
#pragma once

class CToolRegistry;

void RegisterLaunchOperations(CToolRegistry& registry);
