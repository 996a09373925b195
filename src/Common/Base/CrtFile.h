// A file on the runtime library's buffered streams. Reading turns CR LF into LF whatever the flags,
// so files edited on either platform read alike; writing writes the bytes as given.
#pragma once

#include <cstdio>
#include <string>

#include "Common/Base/File.h"

class CCrtFile : public IFile {
 public:
  CCrtFile() = default;
  // Closes a stream still open (a file opened with OpenReplace is then discarded, not committed).
  ~CCrtFile() override;
  CCrtFile(const CCrtFile&) = delete;
  CCrtFile& operator=(const CCrtFile&) = delete;

  bool IsOpen() override;
  bool Open(const std::string& path, bool write, bool append, bool binary) override;
  // For a file opened with OpenReplace: commits it (see there). Any failed write, flush or close
  // gives EOF.
  int Close() override;
  size_t GetLength() override;
  size_t Read(void* buffer, size_t count) override;
  size_t ReadText(char* buffer, size_t count) override;
  // Whether a read of the open stream failed (a disk error, not the file's end: Read gives fewer
  // bytes either way); errno, taken at once, tells why.
  bool ReadFailed() const;
  IFile& WriteString(const char* text) override;
  IFile& Write(const void* bytes, size_t count) override;

  // Closes the stream if one is open, then deletes the named file; 0 on success.
  int Remove(const std::string& path);

  // Opens a new file for writing that replaces `path` only when Close succeeds: the bytes go to a
  // temporary file in the same folder, which Close flushes to the disk and renames over `path`.
  // A crash, a failed write or Discard leaves the old file as it was. The new file takes the old
  // one's mode, or `mode` when one is given (for a file that must stay private). A file that is
  // rewritten every few seconds anyway (`durable` false) is renamed over the old one without waiting
  // for the disk: readers still never see half a file.
  bool OpenReplace(const std::string& path, int mode = kKeepMode, bool durable = true);
  static constexpr int kKeepMode = -1;
  // Drops a file opened with OpenReplace without touching the old one (for a plain file: Close).
  void Discard();

 protected:
  FILE* m_pFile = nullptr;

 private:
  bool m_bReading = false;     // reads turn CR LF into LF
  bool m_bDurable = true;      // a replacing file reaches the disk before it replaces the old one
  std::string m_ReplacePath;   // the file a commit replaces; empty when not replacing
  std::string m_TempPath;      // where the replacing bytes go meanwhile
};
