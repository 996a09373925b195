// The socket appender: streams every item to a log viewer over TCP. It writes under the logging
// service's lock, so it never waits for the viewer: an item the link cannot take at once is counted
// and dropped, and the count goes to the viewer as an item of its own once the link takes items
// again. An item the link took in part is finished before anything else, so the stream never
// loses its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Logging/LogApndr.h"

class CLogSock : public CLogApndr {
 public:
  static constexpr uint16_t kDefaultPort = 20247;  // the log viewer's port

  // The viewer's port for every socket appender opened from now on.
  static void SetPort(uint16_t port);
  // The log viewer started when the first connection fails; empty means "ZerAraz" in this
  // program's own folder. Only an absolute path is ever run.
  static void SetViewerPath(const std::string& path);

  ~CLogSock() override;
  bool IsOpen() override { return m_Socket >= 0; }
  void WriteText(const char* text) override {}
  void WriteBuffer(const std::vector<uint8_t>& bytes) override {}
  // Connects to the destination host (127.0.0.1 when empty); starts the viewer and tries once
  // more when nobody listens.
  bool Open() override;
  void Flush() override {}
  // Sends the 40-byte item head, the file name and the text, as far as the link takes them now.
  void WriteItem(const CLogItem& item) override;
  void WriteTextIfOpen(const char* text) override {}
  void Close() override;

 private:
  enum class ESend { kAll, kPart, kNone };
  // Sends what the link takes now of the bytes; the rest waits in m_Pending. kNone also when the
  // link failed for good (the socket is then closed).
  ESend SendNow(const uint8_t* data, size_t len);
  // Sends the rest of an item taken in part; true when nothing waits any more.
  bool FlushPending();

  int m_Socket = -1;
  std::vector<uint8_t> m_Pending;  // the rest of an item the link took only in part
  std::vector<uint8_t> m_ItemBytes;  // the item being sent, kept for its room
  uint64_t m_Dropped = 0;          // items dropped and not yet told
};
