// The debugger-output appender; on this system the debugger's output is standard error.
#pragma once

#include <cstdio>

#include "Common/Logging/LogStream.h"

class CLogDbg : public CLogStream {
 public:
  CLogDbg() : CLogStream(stderr) {}
};
