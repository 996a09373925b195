// The throughput stage of a production test: iperf3's argument vectors, starting it without a shell,
// and reading the rate back from the results file it writes.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class EIperfRun { kTx = 1, kRx = 2, kServerCheck = 3 };

// The argument vector of one run: the executable, then the station's options split at blanks, then
// the client arguments with the server and the results file each as one argument (so neither can
// add options, and a folder with blanks stays one path).
std::vector<std::string> IperfArguments(EIperfRun kind, const std::string& executable, const std::string& options,
                                        const std::string& server, const std::string& resultsFile);
// The settings dialog's own throughput run: the options, then the client arguments and the results
// file (no interval reports).
std::vector<std::string> IperfStandaloneArguments(const std::string& executable, const std::string& options,
                                                  const std::string& server, const std::string& resultsFile);
// The options text the settings dialog makes of its -t and -w values (other options are dropped).
std::string IperfOptionsText(const std::string& seconds, const std::string& window);
// A dotted IPv4 address of four decimal fields of at most 255.
bool IsDottedIpv4(const std::string& text);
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

// One iperf3 run on a thread of its own, so the window that started it keeps working for the 15 s
// a direction takes. The run can be killed at any time without waiting for it: its thread ends on
// its own, and a run killed or replaced reports its end to nobody.
class CIperfProcess {
 public:
  using Done = std::function<void(const IperfExit& exit)>;
  CIperfProcess() = default;
  CIperfProcess(const CIperfProcess&) = delete;
  CIperfProcess& operator=(const CIperfProcess&) = delete;
  ~CIperfProcess() { Kill(); }

  // Starts the argument vector (no shell); `done` is called once, on the waiting thread, when the
  // program has ended (or at once, on that thread too, when it could not be started), unless the
  // run was killed first. False while an earlier run's program still runs (call Kill first).
  bool Start(const std::vector<std::string>& arguments, Done done);
  // Ends a running program (SIGTERM) and returns at once; its thread reaps it later. Once Kill has
  // returned, the run's `done` is never called (nor is it being called).
  void Kill();
  bool IsRunning() const;

 private:
  // What the object and the run's thread share; the thread keeps it for as long as it runs.
  struct Run {
    std::mutex lock;      // held while `done` is called, so Kill never returns during that call
    pid_t pid = 0;        // the child, while it has not been reaped
    bool ended = false;   // the child has exited; its pid may no longer be signalled
    bool killed = false;  // nobody wants the end any more
    Done done;
  };
  static void Wait(const std::shared_ptr<Run>& run, const std::string& spawnError);
  // Gives the run's end to its `done`, unless it was killed.
  static void Report(Run& run, const IperfExit& exit);

  std::shared_ptr<Run> m_Run;  // the latest run; only the owner's thread uses the pointer
};

// Reads a whole results file; false when it cannot be opened.
bool ReadIperfResultsFile(const std::string& path, std::string& text);
