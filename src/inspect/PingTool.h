// The ping, event log and event-logging tools, registered by the inspection tools' registration.
#pragma once

class CToolRegistry;

void RegisterPingTools(CToolRegistry& registry);
