// The standard-output appender.
#pragma once

#include <cstdio>

#include "Common/Logging/LogStream.h"

class CLogStdout : public CLogStream {
 public:
  CLogStdout() : CLogStream(stdout) {}
};
