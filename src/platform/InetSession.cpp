// The internet session over libcurl.
#include "platform/InetSession.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>

namespace platform {

namespace {

// The reply lines and the dialogue of the calling thread's last transfer.
thread_local std::string t_lastResponse;
thread_local std::string t_lastDialogue;

// libcurl's global set-up is not thread-safe; the first session does it once.
std::once_flag g_curlInit;

// How long a transfer may go without moving a byte before it counts as stalled.
constexpr long kStallBytesPerSecond = 1;

struct CTransferState {
  CInetSession* session = nullptr;
  const CFtpPutControl* control = nullptr;
  uint64_t total = 0;
  uint64_t reported = ~uint64_t{0};
  std::function<void(uint32_t)> status;
  std::string dialogue;
  std::string replies;
  bool greeted = false;
  bool loggedIn = false;
  bool storeSent = false;

  bool IsCancelled() const { return control != nullptr && control->m_Cancelled && control->m_Cancelled(); }
};

std::string TrimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

// Three leading digits as a reply code; 0 when the line does not start with them.
uint32_t ReplyCode(std::string_view line) {
  if (line.size() < 3) return 0;
  uint32_t code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    code = code * 10 + static_cast<uint32_t>(line[i] - '0');
  }
  return code;
}

void AppendLine(std::string& to, const std::string& line) {
  if (!to.empty()) to += '\n';
  to += line;
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* state = static_cast<CTransferState*>(user);
  if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
  std::string_view chunk(data, size);
  while (!chunk.empty()) {
    const size_t end = chunk.find('\n');
    const std::string line = TrimLine(chunk.substr(0, end == std::string_view::npos ? chunk.size() : end + 1));
    chunk.remove_prefix(end == std::string_view::npos ? chunk.size() : end + 1);
    if (line.empty()) continue;
    if (type == CURLINFO_HEADER_OUT) {
      // The password is the one thing of the dialogue that never leaves this function.
      if (line.rfind("PASS", 0) == 0) {
        AppendLine(state->dialogue, "> PASS ****");
        continue;
      }
      AppendLine(state->dialogue, "> " + line);
      if (line.rfind("STOR ", 0) == 0) {
        state->storeSent = true;
        state->replies.clear();
        if (state->status) state->status(kInetStatusSending);
      }
      continue;
    }
    AppendLine(state->dialogue, "< " + line);
    if (!state->greeted) {
      state->greeted = true;
      if (state->status) state->status(kInetStatusConnected);
    }
    const uint32_t code = ReplyCode(line);
    if (code == 230) state->loggedIn = true;
    if (state->storeSent) {
      AppendLine(state->replies, line);
      if (code == 226 || code == 250) {
        if (state->status) state->status(kInetStatusSent);
      }
    }
  }
  return 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* state = static_cast<CTransferState*>(user);
  if (state->IsCancelled()) return 1;  // ends the transfer as aborted
  const uint64_t now = sent < 0 ? 0 : static_cast<uint64_t>(sent);
  if (now != state->reported && state->control != nullptr && state->control->m_Progress) {
    state->reported = now;
    state->control->m_Progress(now, state->total);
  }
  return 0;
}

// An error number for a libcurl result, with what the caller knows of the transfer.
int MapError(CURLcode code, const CTransferState& state) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_LOGIN_DENIED: return kInetErrorLoginFailure;
    case CURLE_COULDNT_RESOLVE_HOST: return kInetErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kInetErrorCannotConnect;
    case CURLE_URL_MALFORMAT: return kInetErrorBadUrl;
    case CURLE_READ_ERROR: return kInetErrorFile;
    default: break;
  }
  // The server answered the store (or ended its transfer) with something else than success:
  // its reply lines tell what happened.
  if (state.storeSent && !state.replies.empty()) return kInetErrorExtended;
  if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_FTP_ACCEPT_TIMEOUT) return kInetErrorTimeout;
  if (!state.loggedIn && state.greeted) return kInetErrorLoginFailure;
  if (!state.greeted) return kInetErrorCannotConnect;
  return kInetErrorConnectionAborted;
}

}  // namespace

CInetSession::CInetSession(std::string agent) : m_Agent(std::move(agent)) {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CInetSession::~CInetSession() = default;

void CInetSession::EnableStatusCallback(StatusCallback callback) {
  std::lock_guard<std::mutex> guard(m_CallbackLock);
  m_Callback = std::move(callback);
}

void CInetSession::Status(uint32_t status) {
  StatusCallback callback;
  {
    std::lock_guard<std::mutex> guard(m_CallbackLock);
    callback = m_Callback;
  }
  if (callback) callback(status);
}

CFtpPutResult CInetSession::FtpPutFile(const std::string& address, uint16_t port, const std::string& user,
                                        const std::string& password, const std::string& localPath,
                                        const std::string& remoteName, const CFtpPutControl& control) {
  CFtpPutResult result;
  CTransferState state;
  state.session = this;
  state.status = [this](uint32_t status) { Status(status); };
  state.control = &control;
  const uint16_t usedPort = port == 0 ? kFtpPort : port;
  const uint32_t connectSeconds = (GetConnectTimeout() + 999) / 1000;

  auto finish = [&](int error, const std::string& text) {
    result.m_Error = error;
    result.m_ErrorText = text;
    result.m_Cancelled = error == kInetErrorCancelled;
    result.m_Connected = state.loggedIn;
    result.m_StoreSent = state.storeSent;
    result.m_Replies = state.replies;
    result.m_FinalCode = FtpFinalCodeOf(state.replies);
    t_lastResponse = state.replies;
    t_lastDialogue = state.dialogue;
    return result;
  };

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(localPath.c_str(), "rbe"), &std::fclose);
  if (!file) {
    return finish(kInetErrorFile, InetErrorText(kInetErrorFile, address, usedPort, connectSeconds, localPath));
  }
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  state.total = size < 0 ? 0 : static_cast<uint64_t>(size);

  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), &curl_multi_cleanup);
  if (!curl || !multi) {
    return finish(kInetErrorInternal, InetErrorText(kInetErrorInternal, address, usedPort, connectSeconds, localPath));
  }
  CURL* h = curl.get();

  // The remote name goes into the URL escaped, so no character of it can change the path or command.
  char* escaped = curl_easy_escape(h, remoteName.c_str(), static_cast<int>(remoteName.size()));
  if (escaped == nullptr) {
    return finish(kInetErrorBadUrl, InetErrorText(kInetErrorBadUrl, address, usedPort, connectSeconds, localPath));
  }
  const std::string url = "ftp://" + address + ":" + std::to_string(usedPort) + "/" + escaped;
  curl_free(escaped);

  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_FTP));
#endif
  curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  if (!m_Agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, m_Agent.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FTPPORT, "-");  // active mode from the control connection's address
  curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L);
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READDATA, file.get());
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(state.total));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(GetConnectTimeout()));
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(GetConnectTimeout()));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((GetReceiveTimeout() + 999) / 1000));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((GetSendTimeout() + 999) / 1000));
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &state);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);

  Status(kInetStatusConnecting);
  // The transfer runs in short turns, so that a caller who ends it never waits on a time-out.
  CURLcode code = CURLE_OK;
  bool cancelled = false;
  if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
    code = CURLE_FAILED_INIT;
  } else {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
          if (message->msg == CURLMSG_DONE && message->easy_handle == h) code = message->data.result;
        }
        break;
      }
      if (state.IsCancelled()) {
        cancelled = true;
        break;
      }
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kInetCancelPollMs), nullptr);
    }
    curl_multi_remove_handle(multi.get(), h);
  }
  // A cancel that libcurl saw first (its progress call) ends the same way.
  if (code == CURLE_ABORTED_BY_CALLBACK) cancelled = true;
  Status(kInetStatusResponse);
  Status(kInetStatusClosing);
  curl.reset();
  Status(kInetStatusClosed);

  if (cancelled) {
    AppendLine(state.dialogue, "! cancelled");
    return finish(kInetErrorCancelled, kFtpCancelledText);
  }
  const int error = MapError(code, state);
  std::string text;
  if (code != CURLE_OK) {
    // The library's own words go to the dialogue (the debug log); the technician reads what failed.
    AppendLine(state.dialogue,
               "! " + (errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code))));
    text = InetErrorText(error, address, usedPort, connectSeconds, localPath);
  }
  return finish(error, text);
}

std::string CInetSession::GetLastResponseInfo() { return t_lastResponse; }
std::string CInetSession::GetFtpResultText() { return FtpResultTextOf(t_lastResponse); }
std::string CInetSession::GetLastDialogue() { return t_lastDialogue; }
void CInetSession::SetLastResponseInfo(const std::string& text) { t_lastResponse = text; }

bool IsFtpSuccessCode(uint32_t code) {
  switch (code) {
    case 0: case 125: case 150: case 200: case 226: case 230: case 331: return true;
    default: return false;
  }
}

std::string FtpResultTextOf(const std::string& response) {
  std::string text = "\n" + response;
  while (text.size() > 1 && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  uint32_t code = 0;
  bool anyCode = false;
  std::string lastLine;
  size_t position = 0;
  size_t next = text.find('\n', position + 1);
  while (position != std::string::npos && IsFtpSuccessCode(code)) {
    if (next == position) break;
    std::string line = text.substr(position + 1, next == std::string::npos ? std::string::npos : next - position - 1);
    const size_t start = line.find_first_not_of(" \t\r\f\v");
    line = start == std::string::npos ? std::string() : line.substr(start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (const uint32_t lineCode = ReplyCode(line); lineCode != 0) {
      code = lineCode;
      anyCode = true;
    }
    lastLine = line;
    position = next;
    next = position == std::string::npos ? std::string::npos : text.find('\n', position + 1);
  }
  if (!anyCode) return kFtpNoReplyText;
  if (code == 150) return kFtpTimeoutText;
  if (IsFtpSuccessCode(code)) return "Transfer Succeeded (" + lastLine + ").";
  return lastLine;
}

std::string InetErrorText(int error, const std::string& address, uint16_t port, uint32_t connectSeconds,
                          const std::string& localPath) {
  char text[512];
  switch (error) {
    case 0:
      return std::string();
    case kInetErrorCancelled:
      return kFtpCancelledText;
    case kInetErrorFile:
      std::snprintf(text, sizeof text, "The image file %s could not be read.", localPath.c_str());
      break;
    case kInetErrorCannotConnect:
      std::snprintf(text, sizeof text,
                    "The unit at %s did not accept an FTP connection on port %u: it is not reachable, or its FTP "
                    "service is off.",
                    address.c_str(), static_cast<unsigned>(port));
      break;
    case kInetErrorTimeout:
      std::snprintf(text, sizeof text,
                    "The unit at %s did not answer within %u seconds: it is not reachable, or a firewall drops the "
                    "connection.",
                    address.c_str(), connectSeconds);
      break;
    case kInetErrorLoginFailure:
      std::snprintf(text, sizeof text, "The unit at %s refused the FTP login: check the unit's FTP password.",
                    address.c_str());
      break;
    case kInetErrorConnectionAborted:
      std::snprintf(text, sizeof text, "The unit at %s ended the FTP connection before the image was stored.",
                    address.c_str());
      break;
    case kInetErrorExtended:
      std::snprintf(text, sizeof text, "The unit at %s refused the image.", address.c_str());
      break;
    default:
      std::snprintf(text, sizeof text, "No FTP transfer to the address %s could be made.", address.c_str());
      break;
  }
  return text;
}

uint32_t FtpFinalCodeOf(const std::string& response) {
  uint32_t code = 0;
  size_t position = 0;
  while (position < response.size()) {
    size_t end = response.find('\n', position);
    if (end == std::string::npos) end = response.size();
    std::string_view line(response.data() + position, end - position);
    const size_t start = line.find_first_not_of(" \t");
    if (start != std::string_view::npos) {
      if (const uint32_t lineCode = ReplyCode(line.substr(start)); lineCode != 0) code = lineCode;
    }
    position = end + 1;
  }
  return code;
}

}  // namespace platform
