// The failures of a file that is written again and again (a log, the settings): what did not reach
// it is counted, and its owner is told once as the writes start failing and once as they work again,
// with the count of what was lost meanwhile. A disk that stays full must not bring a notice per line,
// and the recovery must say what is missing. Each owner keeps its own texts, and writes the count
// into the file itself where the file's form has room for a line of its own.
#pragma once

#include <cstdint>

namespace platform {

class CFileFailure {
 public:
  // What an outcome asks the owner to tell.
  struct SNotice {
    enum EKind { kNone, kStartsFailing, kWorksAgain };
    EKind m_Kind = kNone;
    uint64_t m_Lost = 0;  // with kWorksAgain: what the failing writes lost, in the owner's units
    explicit operator bool() const { return m_Kind != kNone; }
  };

  // A write that lost `lost` units (lines, saves) did not reach the file: counted; kStartsFailing
  // for the first since the file opened or last took a write, else nothing to tell.
  SNotice Failed(uint64_t lost = 1);
  // A write reached the file: after failures kWorksAgain with their count, and the count starts
  // again; else nothing to tell.
  SNotice Written();
  // Whether the last write failed: the next that works is told, and where the file has room for
  // it, goes after a line saying how many were lost (Lost).
  bool IsFailing() const { return m_bFailing; }
  // What was lost since the writes began to fail.
  uint64_t Lost() const { return m_Lost; }
  // Another file (a new day's, another folder's): the old one's failure is no longer news.
  void Reset();

 private:
  bool m_bFailing = false;
  uint64_t m_Lost = 0;
};

}  // namespace platform
