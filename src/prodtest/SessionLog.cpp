// The session log's runs and its RTF history file.
#include "prodtest/SessionLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Common/Base/CrtFile.h"
#include "platform/LocalTime.h"

uint32_t CProdSessionLog::Colour(EProdLogColour colour) {
  switch (colour) {
    case EProdLogColour::kRed: return kRed;
    case EProdLogColour::kGreen: return kGreen;
    case EProdLogColour::kBlue: return kBlue;
    default: return kBlack;
  }
}

void CProdSessionLog::AppendLog(const std::string& text, uint32_t colour) {
  m_Format.m_Colour = colour;
  m_Format.m_Text = text + "\n";
  m_Runs.push_back(m_Format);
}

void CProdSessionLog::AppendLogSized(const std::string& text, uint32_t colour, int size) {
  m_Format.m_HalfPoints = HalfPoints(size);
  AppendLog(text, colour);
}

void CProdSessionLog::AppendLogFormatted(const std::string& text, uint32_t colour, int size, bool bold,
                                         bool underline) {
  m_Format.m_Colour = colour;
  m_Format.m_HalfPoints = HalfPoints(size);
  m_Format.m_Bold = bold;
  m_Format.m_Underline = underline;
  m_Format.m_Text = text;
  m_Runs.push_back(m_Format);
}

void CProdSessionLog::Append(const ProdLogPiece& piece) {
  const uint32_t colour = Colour(piece.colour);
  if (piece.setEffects) {
    AppendLogFormatted(piece.lineBreak ? piece.text + "\n" : piece.text, colour, piece.size, piece.bold,
                       piece.underline);
  } else if (piece.size > 0) {
    AppendLogSized(piece.text, colour, piece.size);
  } else {
    AppendLog(piece.text, colour);
  }
}

void CProdSessionLog::Append(const ProdLog& log) {
  for (const ProdLogPiece& piece : log) Append(piece);
}

void CProdSessionLog::Banner(const std::string& time) {
  AppendLogFormatted("Begin Test Log (" + time + ") ", kBlack, 12, false, false);
  AppendLogFormatted("!", kRed, 12, false, false);
  AppendLogFormatted("!", kBlue, 12, false, false);
  AppendLogFormatted("!\n\n", kGreen, 12, false, false);
}

namespace {

// The whole file at `path` into `text`; 0, or the errno of the open or of the first read that
// failed. A folder opens but fails its first read, and so is never taken for an empty file.
int ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

bool CProdSessionLog::LoadPrevious(const std::string& path) {
  m_PreviousPath = path;
  m_Previous.clear();
  m_PreviousUnreadable = false;
  m_PreviousError.clear();
  std::string text;
  const int error = ReadWholeFile(path, text);
  // Only a file that is not there is a first session; one that cannot be opened or read is kept.
  struct stat info {};
  if (error != 0 && ::stat(path.c_str(), &info) != 0) return true;
  if (error != 0) {
    m_PreviousError = std::strerror(error);
  } else if (!text.empty() && !ReadRtf(text, m_Previous)) {
    m_PreviousError = "it is not a rich text (RTF) file";
  } else {
    return true;
  }
  m_Previous.clear();
  m_PreviousUnreadable = true;
  return false;
}

bool CProdSessionLog::WriteFile(const std::string& path) {
  if (path != m_PreviousPath) LoadPrevious(path);
  if (m_PreviousUnreadable) return false;
  std::vector<SRtfRun> all = m_Previous;
  all.insert(all.end(), m_Runs.begin(), m_Runs.end());
  const std::string rtf = WriteRtf(all);
  CCrtFile file;
  if (!file.OpenReplace(path)) return false;
  file.Write(rtf.data(), rtf.size());
  return file.Close() == 0;
}

std::string ProdLogTime(std::time_t when) {
  struct tm local {};
  platform::LocalTimeOf(when, local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
  return text;
}
