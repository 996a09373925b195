// The program clock's global readings, used for every time stamp and interval in the program.
// They read the one global CHighTime (100-ns units since 1601) built before anything else runs.
#pragma once

#include <cstdint>

int64_t GetHighTimeNow();      // current time, 100-ns units since 1601
uint64_t GetTimeMs();          // GetHighTimeNow / 10,000: milliseconds since 1601
int64_t GetHighTimeElapsed();  // 100-ns units since the clock was built (re-calibration leaves it alone)
// GetHighTimeElapsed split into whole seconds and microseconds.
void GetTimeOfDay(uint32_t& seconds, uint32_t& microseconds);
int64_t GetHighTimeBase();                     // the clock's base: the time when it was built
int64_t HighTimeToAbsolute(int64_t elapsed);   // a GetHighTimeElapsed value as an absolute time
// Calibrates the clock against the wall clock again; call it when the system time was set.
void ResyncHighTime();
