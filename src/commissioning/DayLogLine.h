// One line into a day's log file (commissioning, device management) whose writes may fail for a
// while: the lines go on in the log view meanwhile, and the file learns how many it missed, in a
// stamped line of its own, before the first line it takes again.
#pragma once

#include <functional>
#include <string>

#include "platform/FileFailure.h"

struct SDayLogLine {
  // Appends one line to the file; false when it did not reach it (errno says why).
  std::function<bool(const std::string& line)> m_Append;
  // The stamp of the line that tells the file how many lines it missed, and where they were shown
  // meanwhile ("the log view").
  std::string m_Stamp;
  const char* m_ShownIn = "";
  // The note went into the file: the file takes lines again.
  std::function<void(const std::string& note)> m_WorksAgain;
  // The first line the file did not take since it opened or last took one (`error`: why).
  std::function<void(int error)> m_StartsFailing;
};

// Writes `line` through `how`, with `failure` counting what the file missed.
void WriteDayLogLine(platform::CFileFailure& failure, const SDayLogLine& how, const std::string& line);
