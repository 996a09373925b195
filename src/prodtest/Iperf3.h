// The throughput stage of a production test: iperf3's argument vectors, starting it without a shell,
// and reading the rate back from the results file it writes.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

enum class EIperfRun { kTx = 1, kRx = 2, kServerCheck = 3 };

// The argument vector of one run: the executable, then the station's options split at blanks, then
// the client arguments with the server and the results file each as one argument (so neither can
// add options, and a folder with blanks stays one path).
std::vector<std::string> IperfArguments(EIperfRun kind, const std::string& executable, const std::string& options,
                                        const std::string& server, const std::string& resultsFile);
// The same as one line for the log.
std::string IperfCommandLine(const std::vector<std::string>& arguments);

// The results file of a run: in the record folder, named after the unit's MAC (dotted form) and the
// local time `when`.
std::string IperfResultsFile(const std::string& recordDir, const std::string& dottedMac, std::time_t when);

// The rate in kbit/s of the last summary line of the direction ("receiver" for Tx, "sender" for Rx):
// its seventh blank-separated field read as a leading decimal integer; 0 when there is none.
int ParseIperfRate(const std::string& text, EIperfRun kind);
// A server check's output is good unless its first line tells of a refused or timed-out connection.
bool IperfServerAnswered(const std::string& text);
// The value after the first `flag` ("-t", "-w") of an options text, up to the next blank.
std::string IperfOptionValue(const std::string& options, const std::string& flag);

// How a run of iperf3 ended.
struct IperfExit {
  bool started = false;
  int exitCode = -1;  // when started: the exit code, -1 when it did not exit normally
  std::string error;  // when not started: why
};
// Runs the argument vector (no shell) and waits for its end.
using IperfRunner = std::function<IperfExit(const std::vector<std::string>& arguments)>;
IperfExit RunIperfProcess(const std::vector<std::string>& arguments);

// Reads a whole results file; false when it cannot be opened.
bool ReadIperfResultsFile(const std::string& path, std::string& text);
