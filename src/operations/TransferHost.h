// What the transfer engine needs of the program around it: the shared internet session, error
// reports, message boxes and the wait cursor. The program installs its own when it registers the
// operations tool; the default reports through the error reporter and writes messages to the log,
// so tests and tools without a window run the engine as it is.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace platform {
class CInetSession;
}

class ITransferHost {
 public:
  virtual ~ITransferHost() = default;
  // The program's one internet session (owned by the network manager); null when there is none.
  // User-interface thread: a transfer thread uses a session of its own with the same time-outs.
  virtual platform::CInetSession* SharedSession() { return nullptr; }
  // A status code of a transfer that the shared session would have reported (any thread): the
  // program shows it in its transfer status window.
  virtual void DownloadStatus(uint32_t status) {}
  // Numbered application error with an optional text and the system's error number.
  virtual void ReportError(int code, const std::string& text, int winError, QWidget* parent);
  // A message for the user; any thread, never waits for the user.
  virtual void ShowMessage(const std::string& text, QWidget* parent);
  // The wait cursor around a synchronous transfer (only on the user-interface thread).
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

// The installed host (the default one until the program installs its own; null restores it). The
// host must outlive every transfer.
ITransferHost& TransferHost();
void SetTransferHost(ITransferHost* host);
