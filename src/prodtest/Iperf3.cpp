// iperf3 runs of the throughput stage: argument vectors, process start and results.
#include "prodtest/Iperf3.h"

#include <sys/wait.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "Common/Base/InFileStream.h"
#include "Common/Logging/DetachedProcess.h"
#include "platform/LocalTime.h"

namespace {

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!field.empty()) fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

}  // namespace

std::vector<std::string> IperfArguments(EIperfRun kind, const std::string& executable, const std::string& options,
                                        const std::string& server, const std::string& resultsFile) {
  std::vector<std::string> args{executable};
  if (kind == EIperfRun::kServerCheck) {
    args.insert(args.end(), {"-t1", "--client", server, "-fk", "-R", "--logfile", resultsFile});
    return args;
  }
  for (std::string& option : SplitBlanks(options)) args.push_back(std::move(option));
  args.insert(args.end(), {"-fk", "-i1", "--client", server});
  if (kind == EIperfRun::kRx) args.push_back("-R");
  args.insert(args.end(), {"--logfile", resultsFile});
  return args;
}

std::vector<std::string> IperfStandaloneArguments(const std::string& executable, const std::string& options,
                                                  const std::string& server, const std::string& resultsFile) {
  std::vector<std::string> args{executable};
  for (std::string& option : SplitBlanks(options)) args.push_back(std::move(option));
  args.insert(args.end(), {"--client", server, "-fk", "--logfile", resultsFile});
  return args;
}

std::string IperfOptionsText(const std::string& seconds, const std::string& window) {
  std::string options;
  if (!seconds.empty()) options += "-t" + seconds + " ";
  if (!window.empty()) options += "-w" + window;
  return options;
}

bool IsDottedIpv4(const std::string& text) {
  int fields = 0;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t dot = text.find('.', at);
    const std::string field = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (field.empty() || field.size() > 3 || field.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::atoi(field.c_str()) > 255) return false;
    ++fields;
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return fields == 4;
}

std::string IperfCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    const bool quote = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  return line;
}

std::string IperfResultsFile(const std::string& recordDir, const std::string& dottedMac, std::time_t when) {
  struct tm local {};
  platform::LocalTimeOf(when, local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%m.%d.%Y.%H.%M.%S", &local);
  return recordDir + "/Production_Test_Throughput_Results_" + dottedMac + "-" + stamp + ".txt";
}

int ParseIperfRate(const std::string& text, EIperfRun kind) {
  const char* marker = kind == EIperfRun::kTx ? "receiver" : "sender";
  int rate = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find(marker) == std::string::npos) continue;
    const std::vector<std::string> fields = SplitBlanks(line);
    rate = fields.size() >= 7 ? std::atoi(fields[6].c_str()) : 0;
  }
  return rate;
}

bool IperfServerAnswered(const std::string& text) {
  const std::string first = text.substr(0, text.find_first_of("\r\n"));
  return first.find("refused") == std::string::npos && first.find("timed out") == std::string::npos;
}

std::string IperfOptionValue(const std::string& options, const std::string& flag) {
  const size_t at = options.find(flag);
  if (at == std::string::npos) return "";
  const size_t from = at + flag.size();
  const size_t end = options.find(' ', from);
  return options.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

namespace {

// Spawns the argument vector; 0 and the error text when it could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, std::string& error) {
  if (arguments.empty() || arguments[0].empty()) {
    error = "no iperf3 program is set";
    return 0;
  }
  int failed = 0;
  const pid_t pid = SpawnChild(arguments, failed);
  if (pid == 0) error = std::strerror(failed);
  return pid;
}

IperfExit Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  IperfExit result;
  result.started = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

IperfExit RunIperfProcess(const std::vector<std::string>& arguments) {
  IperfExit result;
  const pid_t pid = Spawn(arguments, result.error);
  return pid == 0 ? result : Reap(pid);
}

bool CIperfProcess::Start(const std::vector<std::string>& arguments, Done done) {
  if (IsRunning()) return false;
  // A run whose program ended but whose end is not yet reported is replaced: its end goes nowhere.
  Kill();
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  std::string error;
  run->pid = Spawn(arguments, error);
  run->ended = run->pid == 0;
  m_Run = run;
  std::thread(&CIperfProcess::Wait, std::move(run), std::move(error)).detach();
  return true;
}

void CIperfProcess::Wait(const std::shared_ptr<Run>& run, const std::string& spawnError) {
  IperfExit exit;
  exit.error = spawnError;
  // The pid is written before this thread starts and never again.
  const pid_t pid = run->pid;
  if (pid != 0) {
    // Wait without reaping first: until the child is reaped its pid cannot name another process,
    // so Kill may signal it safely as long as `ended` is false.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> hold(run->lock);
      run->ended = true;
    }
    exit = Reap(pid);
  }
  Report(*run, exit);
}

void CIperfProcess::Report(Run& run, const IperfExit& exit) {
  std::lock_guard<std::mutex> hold(run.lock);
  if (!run.killed && run.done) run.done(exit);
}

void CIperfProcess::Kill() {
  if (!m_Run) return;
  {
    std::lock_guard<std::mutex> hold(m_Run->lock);
    if (!m_Run->ended && m_Run->pid != 0) ::kill(m_Run->pid, SIGTERM);
    m_Run->killed = true;
  }
  m_Run.reset();
}

bool CIperfProcess::IsRunning() const {
  if (!m_Run) return false;
  std::lock_guard<std::mutex> hold(m_Run->lock);
  return !m_Run->ended;
}

bool ReadIperfResultsFile(const std::string& path, std::string& text) {
  CInFileStream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  text = all.str();
  return true;
}
