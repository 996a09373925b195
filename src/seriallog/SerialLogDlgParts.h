// Pieces the serial logging dialog's files share: a session's record, the log's colours, the
// logging flag the status log reads, and small texts of a unit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "model/UnitRef.h"
#include "seriallog/AP_Log.h"
#include "seriallog/SerialFormat.h"
#include "seriallog/SerialLogDlg.h"
#include "seriallog/TcpTelnetLink.h"

class CAccessPoint;

namespace serial_log_dlg {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;

// Whether a logging run is active (any thread).
extern std::atomic<bool> g_LoggingActive;

using serial_text::Format;
std::string SsidOf(const CAccessPoint* unit);

}  // namespace serial_log_dlg

// One unit's logging session: its log (files, state) and the telnet link that feeds it.
struct CSerialLogDlg::Session {
  uint64_t id = 0;
  uint64_t generation = 0;  // which socket of the session a notification is for
  CUnitRef unit;
  std::unique_ptr<CAP_Log> log;
  std::unique_ptr<CTcpTelnetLink> link;  // destroyed first: the pool serves the socket no more
  ~Session() {
    link.reset();
    if (log) log->SetLink(nullptr);
  }
};
