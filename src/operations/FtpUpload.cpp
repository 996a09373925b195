// FTP upload to a unit through the shared session.
#include "operations/FtpUpload.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/TransferHost.h"
#include "platform/Registry.h"
#include "protocol/EventLog.h"

namespace {

constexpr uint32_t kLogFtpTrace = LogFlags(kLogTrace, kAreaNetwork);
constexpr size_t kMaxErrorText = 255;  // what an error text may take of a result

void LogTimeouts(const char* title, const platform::CInetSession& session) {
  LOG_PRINTF(kLogFtpTrace, "%s:\n\tSend Timeout %u\n\tReceive Timeout %u\n\tConnection Timeout %u\n", title,
             session.GetSendTimeout(), session.GetReceiveTimeout(), session.GetConnectTimeout());
}

// A text for the user: into the result when quiet, else on screen.
void Tell(bool quiet, std::string& result, const std::string& text, QWidget* parent) {
  if (quiet) result = text;
  else TransferHost().ShowMessage(text, parent);
}

}  // namespace

void LogFirmwareUpload(const uint8_t* unitMac, bool stored, const std::string& why) {
  if (stored) {
    LOG_EVENT(LogFlags(kLogEvent, kAreaNetwork), kEventFirmwareUpdating, unitMac);
    return;
  }
  // The unit kept its firmware: no event says it is being updated.
  const std::string mac = unitMac != nullptr ? FormatMac(unitMac) : std::string("?");
  LOG_PRINTF(LogFlags(kLogWarn, kAreaNetwork), "The firmware update of %s failed: %s\n", mac.c_str(), why.c_str());
}

uint32_t FtpTimeoutFromSeconds(uint32_t seconds) {
  // In 64 bits: a large value must not wrap below the floor.
  const uint64_t ms = static_cast<uint64_t>(std::max(seconds, kFtpMinTimeoutSeconds)) * 1000u;
  return static_cast<uint32_t>(std::min<uint64_t>(ms, kFtpMaxTimeoutMs));
}

uint32_t GetFtpTimeout() {
  uint32_t seconds = kFtpMinTimeoutSeconds;
  platform::CRegistryKey key;
  if (key.Open(platform::ERegHive::kLocalMachine, kFtpTimeoutKey, platform::ERegAccess::kRead)) {
    uint32_t value = 0;
    if (key.ReadDword(kFtpTimeoutValue, value)) seconds = value;
    key.Close();
  }
  return FtpTimeoutFromSeconds(seconds);
}

void ApplyFtpTimeouts(platform::CInetSession& session) { ApplyFtpTimeouts(session, GetFtpTimeout()); }

void ApplyFtpTimeouts(platform::CInetSession& session, uint32_t timeoutMs) {
  LogTimeouts("Original Setting", session);
  const uint32_t timeout = timeoutMs != 0 ? timeoutMs : FtpTimeoutFromSeconds(kFtpMinTimeoutSeconds);
  session.SetSendTimeout(timeout);
  // The clamp keeps twice the time-out within 32 bits.
  session.SetConnectTimeout(static_cast<uint32_t>(std::min<uint64_t>(2ull * timeout, UINT32_MAX)));
  session.SetReceiveTimeout(timeout);
  LogTimeouts("Changed Setting", session);
}

int FtpUploadToUnit(QWidget* parent, CAccessPoint& unit, const std::string& localPath, const std::string& password,
                    bool quiet, std::string& result) {
  result.clear();
  const CIpAddr address = unit.GetIp();
  const CHostIntf* intf = unit.GetFirstInterface();
  const CMacAddr mac = intf != nullptr ? intf->GetMac() : CMacAddr();
  if (address == CIpAddr()) {
    // Nothing is sent to a unit without an address, and nothing was stored either.
    LOG_PRINTF(kLogNetWarn, "FTP upload skipped: the unit %s has no address.\n", unit.GetName().c_str());
    return 0;
  }
  platform::CInetSession* session = TransferHost().SharedSession();
  if (session == nullptr) {
    Tell(quiet, result, "The internet session is not open.", parent);
    return 0;
  }
  return FtpUploadToAddress(parent, *session, address.ToString(), platform::kFtpPort, mac.Bytes(), localPath,
                            password, quiet, result);
}

int FtpUploadToAddress(QWidget* parent, platform::CInetSession& session, const std::string& address, uint16_t port,
                       const uint8_t* unitMac, const std::string& localPath, const std::string& password, bool quiet,
                       std::string& result, const platform::CFtpPutControl& control, uint32_t timeoutMs) {
  result.clear();
  if (address.empty() || address == "0.0.0.0") return 0;
  if (timeoutMs != 0) {
    ApplyFtpTimeouts(session, timeoutMs);
  } else {
    ApplyFtpTimeouts(session);
  }

  if (localPath.empty()) {
    // Nothing to store: the caller only wanted to know that the unit lets us in, which an upload
    // of nothing cannot prove here; no file means no success.
    Tell(quiet, result, "No file to transfer.", parent);
    return 0;
  }
  const size_t slash = localPath.find_last_of('/');
  const std::string remoteName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);

  const platform::CFtpPutResult put =
      session.FtpPutFile(address, port, kFtpUserName, password, localPath, remoteName, control);
  LOG_PRINTF(kLogFtpTrace, "FTP dialogue with %s:\n%s\n", address.c_str(), platform::CInetSession::GetLastDialogue().c_str());

  if (put.m_Cancelled) {
    Tell(quiet, result, platform::kFtpCancelledText, parent);
    return 0;
  }
  if (!put.m_Connected) {
    // No connection, or the unit refused the login.
    Tell(quiet, result, put.m_ErrorText.substr(0, kMaxErrorText), parent);
    return 0;
  }
  if (put.m_Error != 0) {
    char line[512];
    std::snprintf(line, sizeof line, "Error Code %d - %s\n", put.m_Error, put.m_ErrorText.c_str());
    Tell(quiet, result, line, parent);
  }
  if (put.m_Error == 0 || put.m_Error == platform::kInetErrorExtended) {
    const std::string replies = platform::CInetSession::GetFtpResultText();
    LogFirmwareUpload(unitMac, put.IsStored(), replies);
    Tell(quiet, result, replies, parent);
  } else {
    LogFirmwareUpload(unitMac, false, put.m_ErrorText);
    TransferHost().ReportError(kErrorFtpStoreFailed, std::string(), put.m_Error, parent);
  }
  // Only the unit's final confirmation of the store counts.
  return put.IsStored() ? 1 : 0;
}
