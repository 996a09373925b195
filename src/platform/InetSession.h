// The program's internet session over libcurl: FTP uploads to a unit (connect, log in, active mode,
// binary store), the session's time-outs, its status callback, and the server's reply lines kept per
// thread so that the caller can read what the unit answered to the store.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

// Status codes the session reports while it works; the main frame shows a text for each.
constexpr uint32_t kInetStatusConnecting = 20;
constexpr uint32_t kInetStatusConnected = 21;
constexpr uint32_t kInetStatusSending = 30;
constexpr uint32_t kInetStatusSent = 31;
constexpr uint32_t kInetStatusResponse = 41;
constexpr uint32_t kInetStatusClosing = 50;
constexpr uint32_t kInetStatusClosed = 51;

// Error numbers of the internet layer, numbered as the callers have always known them.
constexpr int kInetErrorTimeout = 12002;
// The server answered with an error or ended the transfer: its reply lines say why.
constexpr int kInetErrorExtended = 12003;
constexpr int kInetErrorInternal = 12004;
constexpr int kInetErrorBadUrl = 12006;
constexpr int kInetErrorNameNotResolved = 12007;
constexpr int kInetErrorLoginFailure = 12015;
constexpr int kInetErrorCancelled = 12017;  // the caller ended the transfer
constexpr int kInetErrorCannotConnect = 12029;
constexpr int kInetErrorConnectionAborted = 12030;
constexpr int kInetErrorFile = 2;  // the local file could not be read

// The FTP port a unit's server listens on.
constexpr uint16_t kFtpPort = 21;
// What the agent starts with before the program sets the time-outs (milliseconds).
constexpr uint32_t kInetDefaultTimeoutMs = 60000;

// How often a running transfer looks whether its caller wants it ended.
constexpr uint32_t kInetCancelPollMs = 50;

// What a caller may ask of one upload while it runs, from its own thread.
struct CFtpPutControl {
  // Looked at at least every kInetCancelPollMs; true ends the upload at once as cancelled.
  std::function<bool()> m_Cancelled;
  // The bytes sent so far of the file's size, on the transferring thread as they go out.
  std::function<void(uint64_t sent, uint64_t total)> m_Progress;
};

// The outcome of one upload.
struct CFtpPutResult {
  bool m_Connected = false;   // the server let us in (the login succeeded)
  bool m_StoreSent = false;   // the store command went out
  bool m_Cancelled = false;   // the caller ended it (m_Error is kInetErrorCancelled)
  int m_Error = 0;            // 0, kInetErrorExtended, or another internet error number
  std::string m_ErrorText;    // what went wrong in a technician's words, empty for 0
  std::string m_Replies;      // the server's reply lines from the store command on, "\n" between
  uint32_t m_FinalCode = 0;   // the code of the last of those lines (0: none)

  // The server confirmed the stored file with its final reply.
  bool IsStored() const { return m_Error == 0 && (m_FinalCode == 226 || m_FinalCode == 250); }
};

class CInetSession {
 public:
  using StatusCallback = std::function<void(uint32_t status)>;

  explicit CInetSession(std::string agent = std::string());
  ~CInetSession();
  CInetSession(const CInetSession&) = delete;
  CInetSession& operator=(const CInetSession&) = delete;

  const std::string& Agent() const { return m_Agent; }
  // The callback gets every status code of this session's transfers, on the transferring thread.
  void EnableStatusCallback(StatusCallback callback);

  // Time-outs in milliseconds; they apply to every later transfer of the session. Connect covers the
  // control connection and the unit's connection back for the data (active mode); send and receive
  // bound how long a transfer may stall and how long a reply may take.
  uint32_t GetConnectTimeout() const { return m_ConnectMs.load(); }
  uint32_t GetSendTimeout() const { return m_SendMs.load(); }
  uint32_t GetReceiveTimeout() const { return m_ReceiveMs.load(); }
  void SetConnectTimeout(uint32_t ms) { m_ConnectMs.store(ms); }
  void SetSendTimeout(uint32_t ms) { m_SendMs.store(ms); }
  void SetReceiveTimeout(uint32_t ms) { m_ReceiveMs.store(ms); }

  // Connects to the dotted IPv4 address, logs in, stores the local file under `remoteName` in
  // binary mode over an active data connection, and closes. Any thread; transfers of one session may
  // run at the same time. The reply lines to the store become the calling thread's last response.
  // `control` may end the upload early and hears how far it got.
  CFtpPutResult FtpPutFile(const std::string& address, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& localPath,
                           const std::string& remoteName, const CFtpPutControl& control = {});

  // The calling thread's last FTP reply lines (from its last store on), "\n" between lines.
  static std::string GetLastResponseInfo();
  // The text about the calling thread's last FTP reply (see FtpResultTextOf).
  static std::string GetFtpResultText();
  // The calling thread's last FTP dialogue, both ways, for a debug log; the password never in it.
  static std::string GetLastDialogue();
  // Tests set what a thread's last response reads.
  static void SetLastResponseInfo(const std::string& text);

 private:
  void Status(uint32_t status);

  std::string m_Agent;
  std::atomic<uint32_t> m_ConnectMs{kInetDefaultTimeoutMs};
  std::atomic<uint32_t> m_SendMs{kInetDefaultTimeoutMs};
  std::atomic<uint32_t> m_ReceiveMs{kInetDefaultTimeoutMs};
  std::mutex m_CallbackLock;
  StatusCallback m_Callback;
};

constexpr char kFtpNoReplyText[] = "No reply to the transfer";
constexpr char kFtpCancelledText[] = "The transfer was cancelled.";
constexpr char kFtpTimeoutText[] = "Image Transfer Timeout";

// FTP reply codes that do not end a transfer as a failure.
bool IsFtpSuccessCode(uint32_t code);
// Reads reply lines in order while they succeed: "Image Transfer Timeout" when the last one read is a
// 150 (the data transfer opened but was never confirmed), "Transfer Succeeded (<that line>)." for
// another success code, else the line that failed. A response without any reply line gives
// kFtpNoReplyText: nothing confirmed the transfer. Callers decide success on the final code.
std::string FtpResultTextOf(const std::string& response);
// The code of the last reply line of `response` (0 when it has none).
uint32_t FtpFinalCodeOf(const std::string& response);
// What an internet error number means for a technician: what failed with the unit at `address`.
// `connectSeconds` is the time the unit had to answer.
std::string InetErrorText(int error, const std::string& address, uint16_t port, uint32_t connectSeconds,
                          const std::string& localPath);

}  // namespace platform
