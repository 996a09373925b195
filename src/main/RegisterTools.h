// Every tool library's registration with the application, run once at start-up before the
// application builds its document.
#pragma once

class CToolRegistry;

void RegisterTools(CToolRegistry& registry);
