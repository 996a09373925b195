// Starting the outside programs a technician reaches a unit with: the web browser on the unit's
// pages, a telnet console in a terminal, and a TFTP put of a firmware image to a train unit.
// Every program starts from an argument vector (never through a shell). The browser and the
// console run on their own; the TFTP put is a transfer to the unit like any other: it holds the
// unit (UnitClaims.h) while the program runs, and its result is reported when it ends.
//
//   int opened = OpenUnitWebPage(units, mainWindow);   // browsers started, errors reported
//   int started = LaunchTelnet(units, mainWindow);
//   if (StartTftpPut(unit, "/images/fw v2.img", "fw.img", dialog) == ETftpStart::kStarted) ... it runs
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CAccessPoint;
class CIpAddr;
class QWidget;

// The programs started, looked up in PATH.
constexpr char kBrowserProgram[] = "xdg-open";
constexpr char kTerminalProgram[] = "x-terminal-emulator";
constexpr char kTftpProgram[] = "tftp";

// The Debian packages that bring them (any terminal provides x-terminal-emulator; xterm is one).
constexpr char kTerminalPackage[] = "xterm";
constexpr char kTelnetProgram[] = "telnet";
constexpr char kTelnetPackage[] = "telnet";
constexpr char kTftpPackage[] = "tftp-hpa";

// The sentence that names a program not found in PATH and the package that brings it; empty when
// the program is there.
std::string MissingProgramText(const std::string& program, const std::string& package);

// Errors reported when a start fails.
constexpr int kErrBrowserStart = 146;
constexpr int kErrConsoleStart = 168;
constexpr int kErrTftpStart = 169;
// The notice shown once a TFTP transfer runs in the background.
constexpr int kStrTftpRunning = 171;
// The start result a failed start reports: the program could not be found or run.
constexpr int kStartFailedResult = 2;

// Events logged for the launches.
constexpr uint32_t kEventWebPageOpened = 52;

// Starts `program` (looked up in PATH) with `args`; true once it runs. Tests put their own in.
using ProgramStarter = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
// Replaces the starter; an empty one restores the detached start.
void SetProgramStarter(ProgramStarter starter);
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

// A program whose end is waited for (the TFTP put), and how it ended.
struct ProgramEnd {
  int exitCode = 0;        // 128 + the signal's number when a signal ended it
  bool cancelled = false;  // ended early because its transfer was cancelled
  std::string output;      // what it wrote to its standard output and error (the first kProgramOutputMax bytes)
};
constexpr size_t kProgramOutputMax = 4096;
// Waits, on a transfer thread, for a started program to end; `cancelled` is asked at least every
// kInetCancelPollMs and, once true, ends the program.
using ProgramWait = std::function<ProgramEnd(const std::function<bool()>& cancelled)>;
// Starts `program` (looked up in PATH) with `args`, its output kept: the wait for its end, or an
// empty one when it could not be started. Tests put their own in (without one, a test's
// ProgramStarter decides whether it starts, and the program then ends at once without a word).
using WatchedStarter = std::function<ProgramWait(const std::string& program, const std::vector<std::string>& args)>;
void SetWatchedStarter(WatchedStarter starter);
ProgramWait StartWatchedProgram(const std::string& program, const std::vector<std::string>& args);

// The web browser's start is watched: a browser program that is missing, or that ends at once with
// an error (no browser to open the page with), is reported with the program and the Debian package
// that brings it. The program is `kBrowserProgram` unless a test names another.
void SetBrowserProgram(const std::string& program);
// The report of a browser start that failed: `startError` is the system's error of the start (0 when
// the program ran), `exitCode` its exit code when it ended at once.
std::string BrowserFailureText(const std::string& program, const std::string& url, int startError, int exitCode);
// How long after its start a browser's or a console terminal's failure is still reported.
constexpr int kBrowserWatchMs = 15000;
// The report of a console terminal that ended at once with `exitCode`.
std::string ConsoleFailureText(const std::string& address, int exitCode);

// The argument vectors (without the program name).
std::vector<std::string> WebPageArgs(const CIpAddr& address);
std::vector<std::string> ConsoleArgs(const CIpAddr& address);
std::vector<std::string> TftpPutArgs(const CIpAddr& address, const std::string& imagePath,
                                     const std::string& remoteName);

// Opens the web pages of every unit that serves them (feature and a non-zero address); a failed start
// is reported as kErrBrowserStart over `owner` (also when the browser program ends at once with an
// error, reported when it does). The number of pages whose browser started.
int OpenUnitWebPage(const std::vector<CAccessPoint*>& units, QWidget* owner);
// Starts a telnet console in a terminal for every unit; a failed start is reported as
// kErrConsoleStart over `owner`, naming the terminal or telnet program when it is not installed (a
// terminal without telnet would only flash open and shut), and so is a terminal that ends at once
// with an error, when it does. The number of consoles started.
int LaunchTelnet(const std::vector<CAccessPoint*>& units, QWidget* owner);
// The tool named when the TFTP put holds the unit: the title of the train unit's firmware dialog.
constexpr char kTrainFirmwareTool[] = "Train Unit Firmware Update";

enum class ETftpStart {
  kStarted,  // the transfer program runs, the unit held until it ends
  kHeld,     // another transfer holds the unit: refused, the refusal shown
  kFailed,   // the program could not be started: reported
};
// Starts the TFTP put of `imagePath` to the unit under `remoteName`. The unit is claimed first for
// kTrainFirmwareTool: when another transfer holds it, the claims' refusal is shown in a box and
// nothing starts. A failed start is reported as kErrTftpStart over `owner`, naming the TFTP client
// when it is not installed. The claim ends when the program does; then its result is logged, and a
// put that did not go through (the client's own words, its exit code, or stopped early) is shown.
// Clear All, an import and the program's end stop a put that still runs, as they do every transfer.
ETftpStart StartTftpPut(const CAccessPoint& unit, const std::string& imagePath, const std::string& remoteName,
                        QWidget* owner);
// How a TFTP put of `image` to `unitLabel` ("name (address)") ended, as logged (and shown when it failed).
std::string TftpResultText(const std::string& unitLabel, const std::string& image, const ProgramEnd& end);
