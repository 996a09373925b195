// The transfer engine: configuration, firmware and override transfers to one unit.
#include "operations/TransferEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "imaging/ImageBuilders.h"
#include "imaging/OverrideKey.h"
#include "imaging/UnitImage.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/FtpUpload.h"
#include "operations/TransferHost.h"
#include "platform/InetSession.h"
#include "ui/ResCont.h"

namespace {

constexpr char kSucceededText[] = "Transfer Succeeded!";
constexpr char kDevicePrefix[] = "Device returned Error : ";
constexpr char kFtpPrefix[] = "FTP returned Error : ";
constexpr char kFailedReply[] = "426";  // a unit's reply when it could not take the image
constexpr size_t kMaxUploadText = 1023;
constexpr char kTransferFolderPattern[] = "wmxqv-transfer-XXXXXX";
// Seconds from 1601 to 1970, and file-time units (100 ns) per second.
constexpr int64_t kUnixToFileTimeSeconds = 11644473600LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;
// Progress goes to the window at most this often (and at the end).
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The channel as the request carries it, in decimal.
long ChannelOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The channel and transmit-power overrides of a request, with their status lines. A channel the
// unit may not take (one its known country does not allow, or no channel number) is left out of the
// image with a line saying so, and the rest goes to the unit.
void ApplyOverrides(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& channel,
                    std::string& power) {
  if (request.m_Flags & kTransferChannelOverride) {
    const long c = ChannelOf(request.m_Channel);
    if (unit.m_ChannelAllowed) {
      channel = Format("%lx", c);
      PostTransferStatus(request.m_Owner, Format("   Channel Override - %ld", c), unit);
    } else {
      PostTransferStatus(request.m_Owner, Format("   invalid channel number in CSV (%ld) - ignoring", c), unit);
    }
  }
  if (request.m_Flags & kTransferPowerOverride) {
    power = request.m_TxPower;
    const long value = std::strtol(power.c_str(), nullptr, 16);
    PostTransferStatus(request.m_Owner, Format("   Tx Power Override - %ld", value - 1), unit);
  }
}

class CWaitCursor {
 public:
  CWaitCursor() { TransferHost().BeginWaitCursor(); }
  ~CWaitCursor() { TransferHost().EndWaitCursor(); }
};

bool IsCancelled(const TransferControlPtr& control) { return control && control->IsCancelled(); }

}  // namespace

const QEvent::Type kTransferProgressEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

TransferUnitFacts TakeUnitFacts(CAccessPoint* unit) {
  TransferUnitFacts facts;
  facts.m_Unit = CUnitRef(unit);
  facts.m_Address = "0.0.0.0";
  // The settings are read here, on the thread that owns them: a transfer thread reads only the copy.
  facts.m_TimeoutMs = GetFtpTimeout();
  facts.m_OverrideKey = ReadOverrideKey();
  if (unit == nullptr) return facts;
  facts.m_Address = unit->GetIp().ToString();
  facts.m_Name = unit->GetName();
  if (const CHostIntf* intf = unit->GetFirstInterface()) facts.m_Mac = intf->GetMac();
  facts.m_HardwareClass = static_cast<uint8_t>(unit->GetHardwareClass());
  return facts;
}

TransferUnitFacts TakeUnitFacts(const ConfigTransferRequest& request) {
  CAccessPoint* unit = request.m_Unit.Get();
  TransferUnitFacts facts = TakeUnitFacts(unit);
  facts.m_Unit = request.m_Unit;
  if (unit != nullptr && (request.m_Flags & kTransferChannelOverride)) {
    const long c = ChannelOf(request.m_Channel);
    // A unit keeps its channel in one byte.
    facts.m_ChannelAllowed = c > 0 && c <= UINT8_MAX && unit->TakesChannel(static_cast<uint32_t>(c));
  }
  return facts;
}

std::string FormatTransferStatus(const platform::LocalTime& time, const CMacAddr& mac, const std::string& name,
                                 const std::string& text) {
  // "%D %T: " is month/day/two-digit year and hours:minutes:seconds.
  return Format("%02u/%02u/%02u %02u:%02u:%02u: ", time.month, time.day, time.year % 100u, time.hour, time.minute,
                time.second) +
         " " + FormatMac(mac.Bytes()) + " (" + name + ") - " + text;
}

void PostTransferStatus(const QPointer<QObject>& owner, const std::string& text, const TransferUnitFacts& unit) {
  if (owner.isNull()) return;
  // The moment is taken here; it becomes local time on the user-interface thread (the C library's
  // time-zone state is not for every thread at once).
  const std::time_t now = std::time(nullptr);
  // The owner lives on the user-interface thread: it is looked at there, never from here, and hears
  // the lines in the order they were handed over.
  PostToWindow(owner, [owner, now, mac = unit.m_Mac, name = unit.m_Name, text] {
    platform::LocalTime local;
    const int64_t fileTime = (static_cast<int64_t>(now) + kUnixToFileTimeSeconds) * kFileTimeUnitsPerSecond;
    if (!platform::FileTimeToLocalTime(fileTime, local)) local = platform::GetLocalTime();
    CTransferStatusEvent event(FormatTransferStatus(local, mac, name, text));
    QCoreApplication::sendEvent(owner.data(), &event);
  });
}

void PostTransferProgress(const QPointer<QObject>& owner, const TransferUnitFacts& unit, uint64_t sent,
                          uint64_t total) {
  if (owner.isNull()) return;
  PostToWindow(owner, [owner, ref = unit.m_Unit, name = unit.m_Name, sent, total] {
    CTransferProgressEvent event(ref, name, sent, total);
    QCoreApplication::sendEvent(owner.data(), &event);
  });
}

void PostTransferResult(const QPointer<QObject>& owner, bool success, CUnitRef unit, int kind) {
  if (owner.isNull()) return;
  PostToWindow(owner, [owner, success, unit, kind] {
    CTransferResultEvent event(success, unit, kind);
    QCoreApplication::sendEvent(owner.data(), &event);
  });
}

std::string MakePrivateTransferFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + kTransferFolderPattern;
  // mkdtemp makes a new folder only this user can enter; it never takes one that exists.
  if (::mkdtemp(pattern.data()) == nullptr) {
    LOG_PRINTF(kLogSysError, "No private transfer folder could be made in %s.\n", base.c_str());
    return std::string();
  }
  return pattern;
}

void RemoveTransferFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

int FtpPutFile(CAccessPoint* unit, const std::string& localPath, const std::string& password, std::string& text) {
  return FtpPutFile(TakeUnitFacts(unit), localPath, password, text);
}

int FtpPutFile(const TransferUnitFacts& unit, const std::string& localPath, const std::string& password,
               std::string& text, const TransferControlPtr& control, const QPointer<QObject>& progressOwner) {
  if (unit.m_Address.empty() || unit.m_Address == "0.0.0.0") {
    text = "The unit has no address.";
    return 0;
  }
  if (IsCancelled(control)) {
    text = kTransferCancelledText;
    return 0;
  }
  const size_t slash = localPath.find_last_of('/');
  const std::string remoteName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
  // A session of its own, so that pool threads never share one.
  platform::CInetSession session;
  ApplyFtpTimeouts(session, unit.m_TimeoutMs);
  platform::CFtpPutControl put;
  if (control) put.m_Cancelled = [control] { return control->IsCancelled(); };
  if (!progressOwner.isNull()) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    put.m_Progress = [progressOwner, unit, last](uint64_t sent, uint64_t total) {
      const auto now = std::chrono::steady_clock::now();
      if (sent < total && now - *last < kProgressPeriod) return;
      *last = now;
      PostTransferProgress(progressOwner, unit, sent, total);
    };
  }
  const platform::CFtpPutResult stored =
      session.FtpPutFile(unit.m_Address, platform::kFtpPort, kFtpUserName, password, localPath, remoteName, put);
  LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "FTP dialogue with %s:\n%s\n", unit.m_Address.c_str(),
             platform::CInetSession::GetLastDialogue().c_str());
  return FtpPutOutcome(stored, text);
}

int FtpPutOutcome(const platform::CFtpPutResult& stored, std::string& text) {
  if (stored.m_Cancelled) {
    text = kTransferCancelledText;
    return 0;
  }
  if (stored.IsStored()) {
    text = kSucceededText;
    return 1;
  }
  // The unit's own answer says most; without one, the connection's or the file's error.
  text = stored.m_StoreSent && !stored.m_Replies.empty() ? platform::FtpResultTextOf(stored.m_Replies)
                                                         : stored.m_ErrorText;
  if (text.empty()) text = "The unit did not confirm the transfer.";
  if (text.size() > kMaxUploadText) text.resize(kMaxUploadText);
  return 0;
}

int ClassifyUpload(int uploaded, const std::string& text, std::string& out) {
  const bool deviceError = text.find(kFailedReply) != std::string::npos;
  if (uploaded != 0 && !deviceError) {
    out = text;
    return 1;
  }
  out = (deviceError ? kDevicePrefix : kFtpPrefix) + text;
  return 0;
}

std::string FirmwareUpdateEndLine(const std::string& unitName, bool stored) {
  return (stored ? "Completed Firmware Update on AP " : "Firmware Update failed on AP ") + unitName + "\r\n";
}

int TransferConfiguration(const ConfigTransferRequest& request, std::string& result, int quiet) {
  return TransferConfiguration(request, TakeUnitFacts(request), result);
}

int TransferConfiguration(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result,
                          const TransferControlPtr& control) {
  CWaitCursor wait;
  const QPointer<QObject>& owner = request.m_Owner;
  uint8_t flags8 = request.m_OverrideFlags;
  PostTransferStatus(owner, Format("Starting to transfer configuration to Device IP - %s", unit.m_Address.c_str()),
                     unit);
  PostTransferStatus(owner, "Settings -", unit);
  PostTransferStatus(owner, "   config file - " + request.m_ConfigFile, unit);
  PostTransferStatus(owner, "   name - " + request.m_Name, unit);
  PostTransferStatus(owner, Format("   flags - 0x%x", flags8), unit);

  if (request.m_ConfigFile.empty()) {
    TransferHost().ReportError(kErrorNoConfigFile, std::string(), 0, nullptr);
    result = LoadResString(kErrorNoConfigFile);
    return 0;
  }

  std::string address = "0.0.0.0";
  std::string channel;
  std::string power;
  const bool includeFirmware = request.m_Role == kTransferRoleMaster ? (request.m_Flags & kTransferFirmwareMaster) != 0
                                                                    : (request.m_Flags & kTransferFirmware) != 0;
  if (includeFirmware) PostTransferStatus(owner, "   fw file - " + request.m_FirmwareFile, unit);
  if (request.m_Flags & kTransferDhcp) {
    PostTransferStatus(owner, "   IP address - DHCP", unit);
    flags8 |= kOverrideDhcp;
  } else {
    address = request.m_IpAddress;
    PostTransferStatus(owner, "  IP address - " + address, unit);
  }
  ApplyOverrides(request, unit, channel, power);

  const std::string sanitised = SanitiseUnitName(unit.m_Name);
  const std::string folder = MakePrivateTransferFolder();
  if (folder.empty()) {
    result = kFtpPrefix + std::string("no private folder for the image could be made");
    PostTransferStatus(owner, "Download Configuration Update - " + result, unit);
    return 0;
  }
  std::string message;
  const int built = BuildUnitImageFromStrings(message, folder, unit.m_HardwareClass, includeFirmware,
                                              request.m_ConfigFile, request.m_Name, address, channel, power, flags8,
                                              request.m_FirmwareFile, sanitised, unit.m_Address, unit.m_OverrideKey);
  int ok = 0;
  if (built != 0) {
    // Nothing was built, so nothing is sent: the unit keeps what it has.
    TransferHost().ShowMessage(message, nullptr);
    result = kFtpPrefix + message;
  } else {
    const std::string image = UnitImagePath(folder, kUnitImageMaker, sanitised, unit.m_Address);
    PostTransferStatus(owner, "FTP Configuration to Device. File - " + image, unit);
    std::string text;
    ok = ClassifyUpload(FtpPutFile(unit, image, request.m_Password, text, control, owner), text, result);
  }
  PostTransferStatus(owner, "Download Configuration Update - " + result, unit);
  RemoveTransferFolder(folder);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ok;
}

int UpdateFirmware(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner) {
  return UpdateFirmware(TakeUnitFacts(unit), firmwarePath, password, owner);
}

int UpdateFirmware(const TransferUnitFacts& unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner, const TransferControlPtr& control) {
  if (firmwarePath.empty()) return 0;
  PostTransferStatus(owner, "Updating firmware on IP " + unit.m_Address, unit);
  std::string text;
  std::string shown;
  const int ok = ClassifyUpload(FtpPutFile(unit, firmwarePath, password, text, control, owner), text, shown);
  PostTransferStatus(owner, shown, unit);
  PostTransferStatus(owner, FirmwareUpdateEndLine(unit.m_Name, ok == 1), unit);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ok;
}

int TransferOverrides(const ConfigTransferRequest& request, std::string& result) {
  return TransferOverrides(request, TakeUnitFacts(request), result);
}

int TransferOverrides(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result,
                      const TransferControlPtr& control) {
  const QPointer<QObject>& owner = request.m_Owner;
  const std::string sanitised = SanitiseUnitName(unit.m_Name);
  std::string channel;
  std::string power;
  ApplyOverrides(request, unit, channel, power);
  std::string nameOverride;
  if (request.m_Flags & kTransferNameOverride) {
    nameOverride = request.m_Name;
    PostTransferStatus(owner, "   Name Override - " + nameOverride, unit);
  }
  const std::string folder = MakePrivateTransferFolder();
  if (folder.empty()) {
    result = "no private folder for the image could be made";
    PostTransferStatus(owner, kFtpPrefix + result, unit);
    return 0;
  }
  const std::string file = OverrideOnlyPath(folder, sanitised);
  std::string message;
  int ok = 0;
  if (!CreateOverrideImage(message, unit.m_HardwareClass, file, nameOverride, channel, power, 0, unit.m_OverrideKey)) {
    // Nothing was built, so nothing is sent.
    result = message;
    PostTransferStatus(owner, kFtpPrefix + message, unit);
  } else {
    PostTransferStatus(owner, "  Updating Device - FTP initiated.", unit);
    std::string shown;
    ok = ClassifyUpload(FtpPutFile(unit, file, request.m_Password, result, control, owner), result, shown);
    PostTransferStatus(owner, shown, unit);
  }
  RemoveTransferFolder(folder);
  return ok;
}
