// The session text file: lines collected on the window's thread, written on the file thread.
#include "seriallog/SessionTextFile.h"

#include <deque>
#include <mutex>
#include <utility>

#include "seriallog/SerialFormat.h"

// What the window handed over, and the file, which belongs to the thread carrying out the work.
struct CSessionTextFile::SState {
  std::mutex lock;             // the fields below but the file; never held over the file
  std::deque<std::string> text;  // handed over in pieces, not yet taken to be written
  bool flush = false;          // a flush follows the text
  bool close = false;          // the close follows the text (and the flush)
  size_t waiting = 0;          // bytes handed over and not yet written, those being written too
  bool delivering = false;     // the work is being carried out, or handed to the file thread
  std::unique_ptr<CSerialLogFile> file;  // the delivering thread's
};

CSessionTextFile::CSessionTextFile(std::unique_ptr<CSerialLogFile> file, CSerialFileThread& thread)
    : m_pState(std::make_shared<SState>()), m_Thread(thread) {
  m_pState->file = std::move(file);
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
    bool flush = false;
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
      std::swap(flush, state->flush);
      std::swap(close, state->close);
      written = 0;
      for (const std::string& piece : text) written += piece.size();
    }
    CSerialLogFile* file = state->file.get();
    if (file == nullptr) continue;  // closed: nothing more is written
    for (const std::string& piece : text) file->Write(piece.data(), piece.size());
    if (flush) file->Flush();
    if (close) {
      file->Close();
      state->file.reset();
    }
  }
}
