// Where the reading of a plan file stopped short of its end: a line the CSV reader could not split
// (an apostrophe that is no escape, such as "St. Mary's") or a record too wide ends the load with
// the rows before it, and the user must learn which line it was and how much was left unread.
#pragma once

#include <string>

struct PlanLoadStop {
  int line = 0;    // the file line (from 1) that stopped the load; 0 when the whole file was read
  int unread = 0;  // lines with text from that line to the end, none of them read as rows

  bool Stopped() const { return line != 0; }
  // "Line 4 of the CSV file could not be read: it and the 7 lines after it were not loaded." (an
  // empty text when nothing stopped the load).
  std::string Describe() const;
};
