// The file appender: a text or XML log file, by default named after the computer and the session.
#pragma once

#include <cstdint>
#include <string>

#include "Common/Logging/LogApndr.h"
#include "platform/FileFailure.h"

class CLogFile : public CLogApndr {
 public:
  // Closes the file, then shows it when asked to, or when an error was logged into it.
  ~CLogFile() override;
  bool IsOpen() override { return m_Fd >= 0; }
  void WriteText(const char* text) override;
  void WriteBuffer(const std::vector<uint8_t>& bytes) override {}
  bool Open() override;
  void Flush() override;
  // Opens the file in the desktop's viewer for its type.
  void View() override;
  void Close() override;

  // The file as opened (the destination, or the made-up name relative to the working directory).
  const std::string& FileName() const { return m_FileName; }
  // The default file name: "log - ", the computer name, the session stamp, ".txt" or ".xml".
  static std::string DefaultFileName(bool markup);
  // Whether the last write to the file failed (a full disk): its lines are lost until one works.
  bool IsFailing() const { return m_Failure.IsFailing(); }

 private:
  // Hands what waits to the file. A write that fails loses what waits (counted), is told once on
  // standard error, and is tried again with the next lines; the first that works puts a line in
  // the file saying how many were lost, and is told too.
  void WriteOut();

  int m_Fd = -1;
  // The lines not yet written: a large site logs some hundred kilobytes a response window, which go
  // to the file in a few writes (the program flushes the log at every window's end).
  std::string m_Pending;
  std::string m_FileName;
  std::string m_FullPath;  // the file even after the working directory changed
  platform::CFileFailure m_Failure;  // lines lost since the writes began to fail
};
