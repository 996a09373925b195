// Starting the outside programs a technician reaches a unit with: the web browser on the unit's
// pages, a telnet console in a terminal, and a TFTP put of a firmware image to a train unit.
// Every program starts from an argument vector (never through a shell) and runs on its own; the
// program does not watch it.
//
//   int opened = OpenUnitWebPage(units, mainWindow);   // browsers started, errors reported
//   int started = LaunchTelnet(units, mainWindow);
//   if (StartTftpPut(unit, "/images/fw v2.img", "fw.img", dialog)) ... the transfer runs
#pragma once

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

// The web browser's start is watched: a browser program that is missing, or that ends at once with
// an error (no browser to open the page with), is reported with the program and the Debian package
// that brings it. The program is `kBrowserProgram` unless a test names another.
void SetBrowserProgram(const std::string& program);
// The report of a browser start that failed: `startError` is the system's error of the start (0 when
// the program ran), `exitCode` its exit code when it ended at once.
std::string BrowserFailureText(const std::string& program, const std::string& url, int startError, int exitCode);
// How long after its start a browser program's failure is still reported.
constexpr int kBrowserWatchMs = 15000;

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
// terminal without telnet would only flash open and shut). The number of consoles started.
int LaunchTelnet(const std::vector<CAccessPoint*>& units, QWidget* owner);
// Starts the TFTP put of `imagePath` to the unit under `remoteName`; a failed start is reported as
// kErrTftpStart over `owner`, naming the TFTP client when it is not installed. True once the
// transfer program runs.
bool StartTftpPut(const CAccessPoint& unit, const std::string& imagePath, const std::string& remoteName,
                  QWidget* owner);
