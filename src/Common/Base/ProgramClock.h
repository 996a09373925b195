// The program clock's global readings, used for every time stamp and interval in the program.
// They read the one global CHighTime (100-ns units since 1601) built before anything else runs.
//
// Two scales: the current time follows the wall clock and moves when the PC's time is set
// (ResyncHighTime), so it is the one to show and to stamp; the steady time starts equal to it and
// never moves, so it is the one to measure on. Both go on counting while the PC sleeps, so the
// shift between them is only the sum of the wall clock's steps. Every interval, and every time that is compared with
// a receive time (a message's receive time is an elapsed count, HighTimeToAbsolute puts it on the
// steady scale), is taken on the steady scale; HighTimeSteadyToCurrent shows a steady time as the
// wall clock now reads.
#pragma once

#include <cstdint>

int64_t GetHighTimeNow();      // current time, 100-ns units since 1601
uint64_t GetTimeMs();          // GetHighTimeNow / 10,000: milliseconds since 1601
int64_t GetHighTimeElapsed();  // 100-ns units since the clock was built (re-calibration leaves it alone)
// GetHighTimeElapsed split into whole seconds and microseconds.
void GetTimeOfDay(uint32_t& seconds, uint32_t& microseconds);
int64_t GetHighTimeBase();                     // the clock's base: the time when it was built
int64_t HighTimeToAbsolute(int64_t elapsed);   // a GetHighTimeElapsed value on the steady scale
// The steady time now: HighTimeToAbsolute(GetHighTimeElapsed()).
int64_t GetHighTimeSteady();
// A steady time as the wall clock, set as it is now, reads that moment; and the other way.
int64_t HighTimeSteadyToCurrent(int64_t steady);
int64_t HighTimeCurrentToSteady(int64_t current);
// Calibrates the clock against the wall clock again; call it when the system time was set.
void ResyncHighTime();
// The wall clock as the program clock reads it at its next calibration (100-ns units since 1601):
// unlike GetHighTimeNow, a step of the PC's time shows here at once.
int64_t ReadWallClock();

// Tests only: the wall clock as the program clock reads it from now on is moved by `units` (as if
// someone had set the PC's time); the clock follows at the next ResyncHighTime. Steps add up; the
// opposite step undoes one.
void StepWallClockForTest(int64_t units);
// Tests only: as if the PC had slept (been suspended) for `units` just now: the wall clock and the
// clock's counter read later by what each of them counts of a sleep; the clock follows at the next
// ResyncHighTime, as it does when the PC wakes. Sleeps add up and cannot be undone.
void SleepForTest(int64_t units);
