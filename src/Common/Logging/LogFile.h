// The file appender: a text or XML log file, by default named after the computer and the session.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "Common/Logging/LogApndr.h"

class CLogFile : public CLogApndr {
 public:
  // Closes the file, then shows it when asked to, or when an error was logged into it.
  ~CLogFile() override;
  bool IsOpen() override { return m_Stream.is_open(); }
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

 private:
  std::ofstream m_Stream;
  // The stream's buffer: a large site logs some hundred kilobytes a response window, which go to
  // the file in a few writes (the program flushes the log at every window's end).
  std::unique_ptr<char[]> m_Buffer;
  std::string m_FileName;
  std::string m_FullPath;  // the file even after the working directory changed
};
