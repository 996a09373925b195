// The session text file: lines collected on the window's thread, written on the file thread.
#include "seriallog/SessionTextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "Common/Logging/Logging.h"
#include "platform/FileFailure.h"
#include "seriallog/SerialFormat.h"

// What the window handed over, and the file, which belongs to the thread carrying out the work.
struct CSessionTextFile::SState {
  std::mutex lock;             // the fields below but the file; never held over the file
  std::deque<std::string> text;  // handed over in pieces, not yet taken to be written
  bool flush = false;          // a flush follows the text
  bool close = false;          // the close follows the text (and the flush)
  size_t waiting = 0;          // bytes handed over and not yet written, those being written too
  bool delivering = false;     // the work is being carried out, or handed to the file thread
  // The delivering thread's: the file, and its writes that failed.
  std::unique_ptr<CSerialLogFile> file;
  std::string path;
  TellFn tell;
  platform::CFileFailure failure;  // lines of the batches that failed since writing last worked
};

namespace {

uint64_t LinesIn(const std::deque<std::string>& pieces) {
  uint64_t lines = 0;
  for (const std::string& piece : pieces) lines += static_cast<uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
  return lines;
}

}  // namespace

CSessionTextFile::CSessionTextFile(std::unique_ptr<CSerialLogFile> file, CSerialFileThread& thread, std::string path,
                                   TellFn tell)
    : m_pState(std::make_shared<SState>()), m_Thread(thread) {
  m_pState->file = std::move(file);
  m_pState->path = std::move(path);
  m_pState->tell = std::move(tell);
}

CSessionTextFile::~CSessionTextFile() { Close(); }

void CSessionTextFile::Append(std::string_view text) {
  if (m_bClosed) return;
  // The file has always been written the lines as C strings: a NUL byte ends the line there, line
  // feed and all.
  const size_t end = text.find('\0');
  const std::string_view kept = text.substr(0, end);
  const bool lineFeed = end == std::string_view::npos;
  const size_t size = kept.size() + (lineFeed ? 1 : 0);
  // Once full, lines are taken again only when half is written: a disk that barely keeps up does
  // not get a count between every two lines.
  const size_t room = m_bDropping ? kMaxWaitingBytes / 2 : kMaxWaitingBytes;
  const size_t waiting = WaitingBytes() + size;
  std::string count;
  if (waiting <= room) count = DropCount();  // the count goes first, so it must fit too
  if (waiting + count.size() > room) {
    m_bDropping = true;
    ++m_DroppedLines;
    m_DroppedBytes += size;
    return;
  }
  m_bDropping = false;
  m_DroppedLines = 0;
  m_DroppedBytes = 0;
  m_Collected += count;
  m_Collected += kept;
  if (lineFeed) m_Collected += '\n';
  if (m_Collected.size() >= kHandOverBytes) HandOver(false, false);
}

void CSessionTextFile::Flush() {
  if (m_bClosed) return;
  // An idle log hands nothing over: no work for the file thread every tick.
  if (m_Collected.empty() && !m_bUnflushed) return;
  HandOver(true, false);
}

void CSessionTextFile::Close() {
  if (m_bClosed) return;
  // Lines dropped up to the end are counted all the same (the count is small; the bound may take it).
  m_Collected += DropCount();
  m_DroppedLines = 0;
  m_DroppedBytes = 0;
  HandOver(true, true);
  m_bClosed = true;
}

size_t CSessionTextFile::WaitingBytes() const {
  std::lock_guard<std::mutex> guard(m_pState->lock);
  return m_pState->waiting + m_Collected.size();
}

std::string CSessionTextFile::DropCount() const {
  if (m_DroppedLines == 0) return {};
  return serial_text::Format("The session text file did not keep up: %llu lines (%llu bytes) dropped\n",
                             static_cast<unsigned long long>(m_DroppedLines),
                             static_cast<unsigned long long>(m_DroppedBytes));
}

void CSessionTextFile::HandOver(bool flush, bool close) {
  bool start = false;
  m_bUnflushed = !flush && (m_bUnflushed || !m_Collected.empty());
  {
    std::lock_guard<std::mutex> guard(m_pState->lock);
    if (!m_Collected.empty()) {
      m_pState->waiting += m_Collected.size();
      // Small pieces (a tick's few lines) join the last one while the disk is behind, so the
      // pieces that wait stay few whatever their bytes.
      std::deque<std::string>& pieces = m_pState->text;
      if (!pieces.empty() && pieces.back().size() < kHandOverBytes) {
        pieces.back() += m_Collected;
      } else {
        pieces.push_back(std::move(m_Collected));
      }
    }
    m_pState->flush = m_pState->flush || flush;
    m_pState->close = m_pState->close || close;
    if (!m_pState->delivering) {
      m_pState->delivering = true;
      start = true;
    }
  }
  m_Collected.clear();
  if (!start) return;  // the thread carrying out the work takes this too
  // The work holds the state, so the file outlives this object while the disk keeps it waiting.
  std::shared_ptr<SState> state = m_pState;
  if (m_Thread.Post([state] { Deliver(state); })) return;
  // The file thread is ending: the work is done here, as the sessions' file work is.
  Deliver(m_pState);
}

void CSessionTextFile::Deliver(const std::shared_ptr<SState>& state) {
  size_t written = 0;  // text of the batch just carried out
  for (;;) {
    std::deque<std::string> text;
    bool close = false;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      // A batch counts against the bound until it is written: one that a stalled disk holds is
      // still waiting for the file.
      state->waiting -= written;
      if (state->text.empty() && !state->flush && !state->close) {
        state->delivering = false;
        break;
      }
      text.swap(state->text);
      state->flush = false;  // every batch is flushed
      std::swap(close, state->close);
      written = 0;
      for (const std::string& piece : text) written += piece.size();
    }
    CSerialLogFile* file = state->file.get();
    if (file == nullptr) continue;  // closed: nothing more is written
    // While writing fails, each batch says first what was lost: it stands in its place once a batch
    // gets through.
    if (state->failure.IsFailing()) {
      const std::string lost = serial_text::Format("The session text file could not be written: %llu lines lost\n",
                                                   static_cast<unsigned long long>(state->failure.Lost()));
      file->Write(lost.data(), lost.size());
    }
    for (const std::string& piece : text) file->Write(piece.data(), piece.size());
    // Each batch is checked as it is written: a disk that fills up later is found then, not at the
    // end.
    const bool ok = file->Flush();
    Checked(*state, ok, LinesIn(text));
    if (close) {
      file->Close();
      state->file.reset();
    }
  }
}

void CSessionTextFile::Checked(SState& state, bool written, uint64_t lines) {
  std::string told;
  if (!written) {
    const int error = errno;
    state.file->ClearError();
    if (!state.failure.Failed(lines)) return;
    told = serial_text::Format("Unable to write the session text file %s (%s) - its lines are lost until it can be "
                               "written again",
                               state.path.c_str(), std::strerror(error));
  } else {
    const platform::CFileFailure::SNotice again = state.failure.Written();
    if (!again) return;
    told = serial_text::Format("The session text file %s is written again (%llu lines were lost)", state.path.c_str(),
                               static_cast<unsigned long long>(again.m_Lost));
  }
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s.\n", told.c_str());
  if (state.tell) state.tell(told);
}
