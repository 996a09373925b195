#include "operations/UnitLaunch.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/IpAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "protocol/EventLog.h"
#include "ui/ErrorReport.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"

namespace {

ProgramStarter& Starter() {
  static ProgramStarter starter;
  return starter;
}

// The event argument of an address: its four bytes as they stand.
uint32_t IpArg(const CIpAddr& ip) {
  uint32_t value = 0;
  std::memcpy(&value, ip.Bytes(), sizeof value);
  return value;
}

// The resource text of `number` with the start result as its one argument.
std::string StartFailedText(int number) {
  std::string format = LoadResString(number);
  if (format.empty()) return std::string();
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), kStartFailedResult);
  return text;
}

void ReportStartFailed(int number, QWidget* owner, bool withText) {
  const std::string text = withText ? StartFailedText(number) : std::string();
  ReportAppError({number, text.empty() ? nullptr : text.c_str(), withText ? 0 : kStartFailedResult, owner});
}

}  // namespace

void SetProgramStarter(ProgramStarter starter) { Starter() = std::move(starter); }

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (Starter()) return Starter()(program, args);
  return StartDetachedProcess(program, args, /*searchPath=*/true);
}

std::vector<std::string> WebPageArgs(const CIpAddr& address) { return {"http://" + address.ToString()}; }

std::vector<std::string> ConsoleArgs(const CIpAddr& address) { return {"-e", "telnet", address.ToString()}; }

std::vector<std::string> TftpPutArgs(const CIpAddr& address, const std::string& imagePath,
                                     const std::string& remoteName) {
  std::vector<std::string> args = {"-m", "binary", address.ToString(), "-c", "put", imagePath};
  // Without a name of its own the image keeps its file name on the unit.
  if (!remoteName.empty()) args.push_back(remoteName);
  return args;
}

int OpenUnitWebPage(const std::vector<CAccessPoint*>& units, QWidget* owner) {
  int opened = 0;
  for (CAccessPoint* unit : units) {
    if (unit == nullptr || !unit->CanSend(kOpWebPage)) continue;
    const CIpAddr address = unit->GetIp();
    if (!StartProgram(kBrowserProgram, WebPageArgs(address))) {
      ReportStartFailed(kErrBrowserStart, owner, true);
      continue;
    }
    const CHostIntf* first = unit->GetFirstInterface();
    LOG_EVENT(LogFlags(kLogEvent, kAreaApp), kEventWebPageOpened, first->GetMac().Bytes(), IpArg(address));
    ++opened;
  }
  return opened;
}

int LaunchTelnet(const std::vector<CAccessPoint*>& units, QWidget* owner) {
  int started = 0;
  for (CAccessPoint* unit : units) {
    if (unit == nullptr) continue;
    if (!StartProgram(kTerminalProgram, ConsoleArgs(unit->GetIp()))) {
      ReportStartFailed(kErrConsoleStart, owner, true);
      continue;
    }
    ++started;
  }
  return started;
}

bool StartTftpPut(const CAccessPoint& unit, const std::string& imagePath, const std::string& remoteName,
                  QWidget* owner) {
  if (StartProgram(kTftpProgram, TftpPutArgs(unit.GetIp(), imagePath, remoteName))) return true;
  ReportStartFailed(kErrTftpStart, owner, false);
  return false;
}
