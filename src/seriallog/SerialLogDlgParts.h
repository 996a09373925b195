// Pieces the serial logging dialog's files share: a session's record, the relay between the sessions
// and the dialog, the log's colours, the logging flag the status log reads, and small texts of a unit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "model/UnitRef.h"
#include "seriallog/AP_Log.h"
#include "seriallog/SerialFormat.h"
#include "seriallog/SerialLogDlg.h"
#include "seriallog/SerialLogHost.h"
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
// Whether the caller runs on the user-interface thread, where the dialog lives.
bool OnUiThread();

}  // namespace serial_log_dlg

// The sessions' way to the dialog: their texts, error reports and link events reach it through
// this record, which the sessions, their links' callbacks and the file thread share. The dialog
// lets go of it at its end, so a worker or the file thread still busy with a session then finds no
// dialog and drops what it had for it.
class CSerialLogRelay : public ISerialLogHost {
 public:
  explicit CSerialLogRelay(CSerialLogDlg* dialog) : m_pDialog(dialog) {}
  // The dialog's end (user-interface thread).
  void Detach();
  void LogUnitText(CAP_Log* session, const std::string& text) override;
  void ReportError(int errorId) override;
  void ReportError(int errorId, const std::string& path) override;
  bool RunFileWork(const std::function<void()>& work) override;
  // Runs the action on the user-interface thread while the dialog lives (any thread).
  void Post(std::function<void(CSerialLogDlg&)> action);

 private:
  std::mutex m_Lock;  // m_pDialog for the other threads; never held across a file or a window
  CSerialLogDlg* m_pDialog;
};

// A session's log that holds the relay it talks to, so the two go together, whichever thread lets
// the session go last.
struct CSerialLogRelayHold {
  std::shared_ptr<CSerialLogRelay> relay;
};
class CDlgSessionLog : private CSerialLogRelayHold, public CAP_Log {
 public:
  CDlgSessionLog(CAccessPoint* unit, std::shared_ptr<CSerialLogRelay> relay)
      : CSerialLogRelayHold{std::move(relay)}, CAP_Log(unit, *CSerialLogRelayHold::relay, SystemSerialClock()) {}
};

// One unit's logging session: its log (files, state) and the telnet link that feeds it. The log is
// shared with the link's callbacks and the file thread; the dialog's routines hold the record
// itself while they work on it, so it lives until the last of them is done.
struct CSerialLogDlg::Session {
  uint64_t id = 0;
  uint64_t generation = 0;  // which socket of the session a notification is for
  CUnitRef unit;
  std::shared_ptr<CAP_Log> log;
  std::unique_ptr<CTcpTelnetLink> link;
  ~Session() {
    // No send of the session's reaches the link after this; letting the link go never waits.
    if (log) log->SetLink(nullptr);
    link.reset();
  }
};
