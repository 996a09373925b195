// Detached start of a log viewer: fork twice so the viewer is adopted by init, and learn through a
// close-on-exec pipe whether the program image could be started.
#include "Common/Logging/DetachedProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment the children are started with.
extern char** environ;

namespace {

// Every descriptor above standard error is closed when the program image starts.
void MarkDescriptorsCloseOnExec() {
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long maxFd = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < maxFd; ++fd) {
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args, bool searchPath) {
  // Everything the children need is prepared before fork: after it only exec-safe calls run.
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return false;

  const pid_t child = ::fork();
  if (child < 0) {
    ::close(status[0]);
    ::close(status[1]);
    return false;
  }
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      MarkDescriptorsCloseOnExec();
      if (searchPath) ::execvp(argv[0], argv.data());
      else ::execv(argv[0], argv.data());
      const int error = errno;
      ssize_t ignored = ::write(status[1], &error, sizeof error);
      (void)ignored;
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      ssize_t ignored = ::write(status[1], &error, sizeof error);
      (void)ignored;
    }
    ::_exit(0);
  }

  ::close(status[1]);
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  return got == 0;  // the pipe closed on exec without a word: the program started
}

pid_t SpawnChild(const std::vector<std::string>& arguments, int& error) {
  error = 0;
  if (arguments.empty() || arguments[0].empty()) {
    error = ENOENT;
    return 0;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Every file of ours is opened close-on-exec; this closes what another library may have opened
  // without it, in the child only.
  posix_spawn_file_actions_t actions;
  if ((error = ::posix_spawn_file_actions_init(&actions)) != 0) return 0;
  pid_t pid = 0;
  error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error == 0) error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : 0;
}
