// iperf3 runs of the throughput stage: argument vectors, process start and results.
#include "prodtest/Iperf3.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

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
  localtime_r(&when, &local);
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

IperfExit RunIperfProcess(const std::vector<std::string>& arguments) {
  IperfExit result;
  if (arguments.empty() || arguments[0].empty()) {
    result.error = "no iperf3 program is set";
    return result;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    result.error = std::strerror(failed);
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.started = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool ReadIperfResultsFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  text = all.str();
  return true;
}
