// The logging dialog's session text file: every line of the log view, in order. The window only
// collects the lines; the sessions' file thread writes, flushes and closes the file, so a disk that
// stalls holds up that thread and never the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "seriallog/SerialFileThread.h"
#include "seriallog/SerialLogFile.h"

class CSessionTextFile {
 public:
  // What waits for the disk at most, in bytes of text (collected and handed over, not yet written):
  // beyond it lines are dropped and counted until the file has caught up. Many hours of a busy log
  // view, while a disk that stopped answering holds no more than a few megabytes of the window's.
  static constexpr size_t kMaxWaitingBytes = 4 * 1024 * 1024;
  // Collected text is handed over at this size without waiting for the next flush: the file thread
  // gets work in pieces a disk takes in a few writes while the window logs a flood of texts.
  static constexpr size_t kHandOverBytes = 64 * 1024;

  // Told (on the thread that writes) that the file cannot be written, once as the trouble starts,
  // and that it is written again.
  using TellFn = std::function<void(const std::string& text)>;

  // `file`: open for writing, at `path` (the name the texts give). Its work goes to `thread`; once
  // that thread is ending, to the caller. A write that fails is told once to `tell` and to the
  // program log; the file goes on taking text, and when writing works again a line in the file
  // says how many lines were lost.
  explicit CSessionTextFile(std::unique_ptr<CSerialLogFile> file,
                            CSerialFileThread& thread = CSerialFileThread::Instance(), std::string path = {},
                            TellFn tell = {});
  // Hands the close over (see Close).
  ~CSessionTextFile();
  CSessionTextFile(const CSessionTextFile&) = delete;
  CSessionTextFile& operator=(const CSessionTextFile&) = delete;

  // The calls below belong to one thread (the window's).

  // A line of the log view, written with a line feed after it.
  void Append(std::string_view text);
  // Hands what was collected over to be written and flushed to the disk.
  void Flush();
  // Hands the rest, the count of what was dropped and the close over; the file takes no more text.
  // The file lives until the file thread is done with it.
  void Close();

  // Bytes of text collected or handed over and not yet written.
  size_t WaitingBytes() const;

 private:
  struct SState;
  // Carries out what was handed over until nothing is left (one thread at a time, no lock held
  // over the file).
  static void Deliver(const std::shared_ptr<SState>& state);
  // After a batch: a failed write is told as the trouble starts and its lines counted; a batch that
  // got through after one is told too.
  static void Checked(SState& state, bool written, uint64_t lines);
  void HandOver(bool flush, bool close);
  // The line that counts what was dropped, or nothing when nothing was.
  std::string DropCount() const;

  std::shared_ptr<SState> m_pState;  // shared with the work handed to the file thread
  CSerialFileThread& m_Thread;
  std::string m_Collected;     // text not yet handed over
  bool m_bUnflushed = false;   // text was handed over since the last flush
  bool m_bClosed = false;
  bool m_bDropping = false;    // the bound was reached: lines are dropped until half of it is free
  uint64_t m_DroppedLines = 0;
  uint64_t m_DroppedBytes = 0;
};
