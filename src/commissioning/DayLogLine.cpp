// A line into a day's log file, after the count of what the file missed.
#include "commissioning/DayLogLine.h"

#include <cerrno>

void WriteDayLogLine(platform::CFileFailure& failure, const SDayLogLine& how, const std::string& line) {
  if (failure.IsFailing()) {
    // An empty line first: the line cut short by the failure, if any, ends there.
    const std::string note = how.m_Stamp + "The log file is written again: " + std::to_string(failure.Lost()) +
                             " line(s) before this one are missing from it (" + how.m_ShownIn + " showed them).";
    if (!how.m_Append("\n" + note)) {
      failure.Failed();  // still failing: this line is missed too
      return;
    }
    failure.Written();
    if (how.m_WorksAgain) how.m_WorksAgain(note);
  }
  if (how.m_Append(line)) return;
  const int error = errno;
  if (failure.Failed() && how.m_StartsFailing) how.m_StartsFailing(error);
}
