#include "operations/UnitLaunch.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/IpAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/TransferTask.h"
#include "operations/UnitClaims.h"
#include "platform/InetSession.h"
#include "protocol/EventLog.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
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

WatchedStarter& Watched() {
  static WatchedStarter starter;
  return starter;
}

std::string& BrowserProgram() {
  static std::string program = kBrowserProgram;
  return program;
}

// Starts the program as a child of its own, with an argument vector; its id, or -1 with the start's
// system error in `error`. With `output`, the child reads nothing (its input is /dev/null) and its
// standard output and error go to a pipe whose read end `output` gets.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args, int& error,
                 int* output = nullptr) {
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
  // Everything the child needs is made before fork: after it only exec-safe calls run.
  int out[2] = {-1, -1};
  int nothing = -1;
  if (output != nullptr) {
    *output = -1;
    nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      error = errno;
      for (int fd : {status[0], status[1], nothing}) {
        if (fd >= 0) ::close(fd);
      }
      return -1;
    }
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (output != nullptr) {
      ::dup2(nothing, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
    }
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
  if (output != nullptr) {
    ::close(out[1]);
    ::close(nothing);
  }
  if (child < 0) {
    error = errno;
    ::close(status[0]);
    if (output != nullptr) ::close(out[0]);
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
    if (output != nullptr) ::close(out[0]);
    return -1;
  }
  error = 0;
  if (output != nullptr) *output = out[0];
  return child;
}

// A child whose end is waited for, with the read end of its output. Whoever holds the last copy of
// its wait without having waited ends it: no child is left unreaped.
class CWatchedChild {
 public:
  CWatchedChild(pid_t child, int output) : m_Child(child), m_Output(output) {}
  ~CWatchedChild() {
    if (!m_Reaped) {
      ::kill(m_Child, SIGKILL);
      int status = 0;
      while (::waitpid(m_Child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    CloseOutput();
  }
  CWatchedChild(const CWatchedChild&) = delete;
  CWatchedChild& operator=(const CWatchedChild&) = delete;

  // Runs on one transfer thread: reads the output as it comes and looks for the end (and the
  // cancel) every poll period.
  ProgramEnd Wait(const std::function<bool()>& cancelled) {
    ProgramEnd end;
    int status = 0;
    bool lost = false;  // not ours to wait for any more (a handler reaped it): nothing to say
    for (;;) {
      if (!end.cancelled && cancelled && cancelled()) {
        ::kill(m_Child, SIGKILL);
        end.cancelled = true;
      }
      if (m_Output >= 0) {
        pollfd waiting{m_Output, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(platform::kInetCancelPollMs));
        if (ready > 0 && ReadSome(end.output)) continue;
      } else {
        ::poll(nullptr, 0, static_cast<int>(platform::kInetCancelPollMs));
      }
      const pid_t done = ::waitpid(m_Child, &status, WNOHANG);
      if (done == m_Child) break;
      if (done < 0 && errno != EINTR) {
        lost = true;
        break;
      }
    }
    m_Reaped = true;
    // What it wrote just before it ended is still in the pipe.
    while (m_Output >= 0) {
      pollfd ready{m_Output, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0 || !ReadSome(end.output)) break;
    }
    CloseOutput();
    if (lost) {
      end.exitCode = -1;
    } else {
      end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return end;
  }

 private:
  // Appends what the pipe holds (up to kProgramOutputMax in all); false at its end.
  bool ReadSome(std::string& text) {
    char chunk[512];
    ssize_t got;
    do {
      got = ::read(m_Output, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      CloseOutput();
      return false;
    }
    const size_t room = kProgramOutputMax - std::min(text.size(), kProgramOutputMax);
    text.append(chunk, std::min(room, static_cast<size_t>(got)));
    return true;
  }
  void CloseOutput() {
    if (m_Output >= 0) ::close(m_Output);
    m_Output = -1;
  }

  pid_t m_Child;
  int m_Output;
  bool m_Reaped = false;
};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Waits, on a thread of its own, for a program that may fail just after its start (a browser with
// nothing to show the page in, a terminal that cannot open its window); a failure within
// kBrowserWatchMs is reported as error `number` on the user-interface thread, with the text
// `failure` makes of its exit code. The child is reaped in any case.
void WatchStartedProgram(pid_t child, int number, std::function<std::string(int exitCode)> failure, QWidget* owner) {
  QPointer<QWidget> window(owner);
  QPointer<QObject> app(QCoreApplication::instance());
  BeginWindowWork();  // ended once the watch is over
  std::thread([child, number, failure = std::move(failure), window, app] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBrowserWatchMs);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == child) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (code != 0) {
        const std::string text = failure(code);
        PostToWindow(app, [number, window, text] { ReportAppError({number, text.c_str(), 0, window.data()}); });
      }
      EndWindowWork();
      return;
    }
    EndWindowWork();
    // Still running: the program works. Reap it when it ends, whenever that is.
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

std::string ConsoleFailureText(const std::string& address, int exitCode) {
  return "The telnet console to " + address + " could not be started: " + kTerminalProgram +
         " ended with exit code " + std::to_string(exitCode) + ".";
}

void SetProgramStarter(ProgramStarter starter) { Starter() = std::move(starter); }

void SetWatchedStarter(WatchedStarter starter) { Watched() = std::move(starter); }

ProgramWait StartWatchedProgram(const std::string& program, const std::vector<std::string>& args) {
  if (Watched()) return Watched()(program, args);
  if (Starter()) {
    if (!Starter()(program, args)) return {};
    return [](const std::function<bool()>&) { return ProgramEnd(); };
  }
  int error = 0;
  int output = -1;
  const pid_t child = StartChild(program, args, error, &output);
  if (child < 0) return {};
  auto watched = std::make_shared<CWatchedChild>(child, output);
  return [watched](const std::function<bool()>& cancelled) { return watched->Wait(cancelled); };
}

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
      const std::string program = BrowserProgram();
      const std::string url = args.front();
      WatchStartedProgram(
          child, kErrBrowserStart, [program, url](int code) { return BrowserFailureText(program, url, 0, code); },
          owner);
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
    if (Starter()) {
      if (!StartProgram(kTerminalProgram, ConsoleArgs(unit->GetIp()))) {
        ReportStartFailed(kErrConsoleStart, owner, true, MissingConsoleProgram());
        continue;
      }
    } else {
      // The terminal is watched as the browser is: one that ends at once with an error (no display
      // to open its window on) is reported when it does.
      int error = 0;
      const pid_t child = StartChild(kTerminalProgram, ConsoleArgs(unit->GetIp()), error);
      if (child < 0) {
        ReportStartFailed(kErrConsoleStart, owner, true, MissingConsoleProgram());
        continue;
      }
      const std::string address = unit->GetIp().ToString();
      WatchStartedProgram(
          child, kErrConsoleStart, [address](int code) { return ConsoleFailureText(address, code); }, owner);
    }
    ++started;
  }
  return started;
}

std::string TftpResultText(const std::string& unitLabel, const std::string& image, const ProgramEnd& end) {
  if (end.cancelled) {
    return "The firmware transfer of " + image + " to " + unitLabel + " over TFTP was stopped before it ended.";
  }
  // The TFTP client says nothing when the image went through; whatever it says is why it did not
  // (it ends with exit code 0 on most failures).
  const std::string said = Trimmed(end.output);
  if (end.exitCode == 0 && said.empty()) {
    return "The firmware image " + image + " was sent to " + unitLabel + " over TFTP.";
  }
  const std::string why =
      said.empty() ? std::string(kTftpProgram) + " ended with exit code " + std::to_string(end.exitCode) + "." : said;
  return "The firmware image " + image + " could not be sent to " + unitLabel + " over TFTP:\n" + why;
}

ETftpStart StartTftpPut(const CAccessPoint& unit, const std::string& imagePath, const std::string& remoteName,
                        QWidget* owner) {
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(unit, kTrainFirmwareTool, refusal);
  if (!claim) {
    AppMessageBox(refusal, kProgramTitle);
    return ETftpStart::kHeld;
  }
  const CIpAddr address = unit.GetIp();
  ProgramWait wait = StartWatchedProgram(kTftpProgram, TftpPutArgs(address, imagePath, remoteName));
  if (!wait) {
    claim->Release();
    ReportStartFailed(kErrTftpStart, owner, false, MissingProgramText(kTftpProgram, kTftpPackage));
    return ETftpStart::kFailed;
  }
  // The client runs on its own; a transfer thread waits for it, and the unit is free again as its
  // result is shown.
  const std::string label = unit.GetName() + " (" + address.ToString() + ")";
  const std::string image = remoteName.empty() ? std::filesystem::path(imagePath).filename().string() : remoteName;
  const TransferControlPtr control = NewTransferControl(nullptr);
  auto end = std::make_shared<ProgramEnd>();
  RunTransferTask(
      QCoreApplication::instance(), claim,
      [wait = std::move(wait), control, end] {
        *end = wait([control] { return control->IsCancelled(); });
        control->MarkEnded();
        return end->cancelled || end->exitCode != 0 || !Trimmed(end->output).empty() ? 0 : 1;
      },
      [label, image, end](int result) {
        const std::string text = TftpResultText(label, image, *end);
        LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "%s\n", text.c_str());
        // A put that went through was announced when it started; only one that did not is told.
        if (result != 1) AppMessageBox(text, kProgramTitle);
      });
  return ETftpStart::kStarted;
}
