// Start-up of the logging service from the machine-wide logging configuration: one subkey per
// appender, "log0", "log1" and so on.
#pragma once

#include <vector>

#include "Common/Logging/LogApndr.h"

class ISettingArchive;

// The appender configurations of `archive`: subkeys log0, log1 ... are read in turn until one
// cannot be entered. Values of the wrong type are ignored; an unknown level name keeps "info".
std::vector<CApndrCfg> ReadAppenderConfigs(ISettingArchive& archive);

// Creates the logging service when there is none (the caller deletes CLogging::Instance() at
// exit), makes the calling thread its creating thread and adds one appender per configuration,
// in order. Returns true.
bool InitLoggingFromArchive(ISettingArchive& archive);
