#include "operations/UnitLaunch.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/IpAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/TransferTask.h"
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

// `missing` names the program that is not installed (empty when none is known to be missing): it
// follows the resource text, so the box says what to install, not only a number.
void ReportStartFailed(int number, QWidget* owner, bool withText, const std::string& missing = std::string()) {
  std::string text = withText ? StartFailedText(number) : std::string();
  if (!missing.empty()) {
    if (text.empty()) text = LoadResString(number);
    text += (text.empty() ? "" : "\n") + missing;
  }
  ReportAppError({number, text.empty() ? nullptr : text.c_str(), withText || !missing.empty() ? 0 : kStartFailedResult,
                  owner});
}

// The first of the programs a console needs that is not installed, in words; empty when both are.
std::string MissingConsoleProgram() {
  std::string missing = MissingProgramText(kTerminalProgram, kTerminalPackage);
  if (missing.empty()) missing = MissingProgramText(kTelnetProgram, kTelnetPackage);
  return missing;
}

std::string& BrowserProgram() {
  static std::string program = kBrowserProgram;
  return program;
}

// Starts the program as a child of its own, with an argument vector; its id, or -1 with the start's
// system error in `error`.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args, int& error) {
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  int status[2];
  error = 0;
  if (::pipe2(status, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The browser gets no descriptor of this program but the standard three.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
      const long maxFd = ::sysconf(_SC_OPEN_MAX);
      for (long fd = 3; fd < maxFd; ++fd) {
        if (fd != status[1]) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
      }
    }
    ::execvp(argv[0], argv.data());
    const int e = errno;
    ssize_t ignored = ::write(status[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  ::close(status[1]);
  if (child < 0) {
    error = errno;
    ::close(status[0]);
    return -1;
  }
  // The pipe closes on exec without a word: the program started.
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got > 0) {
    int ignored = 0;
    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  error = 0;
  return child;
}

void ReportBrowserFailure(const QPointer<QWidget>& owner, const std::string& text) {
  ReportAppError({kErrBrowserStart, text.c_str(), 0, owner.data()});
}

// Waits, on a thread of its own, for a browser program that may fail after its start; a failure
// within kBrowserWatchMs is reported on the user-interface thread. The child is reaped in any case.
void WatchBrowser(pid_t child, const std::string& program, const std::string& url, QWidget* owner) {
  QPointer<QWidget> window(owner);
  QPointer<QObject> app(QCoreApplication::instance());
  BeginWindowWork();  // ended once the watch is over
  std::thread([child, program, url, window, app] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBrowserWatchMs);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == child) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (code != 0) {
        const std::string text = BrowserFailureText(program, url, 0, code);
        PostToWindow(app, [window, text] { ReportBrowserFailure(window, text); });
      }
      EndWindowWork();
      return;
    }
    EndWindowWork();
    // Still running: the browser works. Reap it when it ends, whenever that is.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::string MissingProgramText(const std::string& program, const std::string& package) {
  if (!QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty()) return std::string();
  return "The program " + program + " is not installed: install the Debian package " + package +
         " (as root: apt-get install " + package + ").";
}

void SetBrowserProgram(const std::string& program) { BrowserProgram() = program.empty() ? kBrowserProgram : program; }

std::string BrowserFailureText(const std::string& program, const std::string& url, int startError, int exitCode) {
  const bool standard = program == kBrowserProgram;
  if (startError != 0) {
    const std::string why =
        startError == ENOENT ? " is not installed" : " could not be run (" + std::string(std::strerror(startError)) + ")";
    return "The web browser could not be started to open " + url + ": the program " + program + why +
           (standard ? ". Install the Debian package xdg-utils." : ".");
  }
  char code[16];
  std::snprintf(code, sizeof code, "%d", exitCode);
  if (standard && exitCode == 3) {
    return "The web browser could not be started to open " + url + ": " + program +
           " found no web browser (exit code 3). Install one, for example the Debian package firefox-esr.";
  }
  return "The web browser could not be started to open " + url + ": " + program + " ended with exit code " + code +
         ".";
}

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
    const std::vector<std::string> args = WebPageArgs(address);
    if (Starter()) {
      if (!Starter()(BrowserProgram(), args)) {
        ReportStartFailed(kErrBrowserStart, owner, true);
        continue;
      }
    } else {
      int error = 0;
      const pid_t child = StartChild(BrowserProgram(), args, error);
      if (child < 0) {
        const std::string text = BrowserFailureText(BrowserProgram(), args.front(), error, 0);
        ReportAppError({kErrBrowserStart, text.c_str(), 0, owner});
        continue;
      }
      WatchBrowser(child, BrowserProgram(), args.front(), owner);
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
    // Without telnet the terminal would open and close at once, showing nothing: it is not started.
    if (!Starter()) {
      if (const std::string missing = MissingProgramText(kTelnetProgram, kTelnetPackage); !missing.empty()) {
        ReportStartFailed(kErrConsoleStart, owner, true, missing);
        continue;
      }
    }
    if (!StartProgram(kTerminalProgram, ConsoleArgs(unit->GetIp()))) {
      ReportStartFailed(kErrConsoleStart, owner, true, MissingConsoleProgram());
      continue;
    }
    ++started;
  }
  return started;
}

bool StartTftpPut(const CAccessPoint& unit, const std::string& imagePath, const std::string& remoteName,
                  QWidget* owner) {
  if (StartProgram(kTftpProgram, TftpPutArgs(unit.GetIp(), imagePath, remoteName))) return true;
  ReportStartFailed(kErrTftpStart, owner, false, MissingProgramText(kTftpProgram, kTftpPackage));
  return false;
}
