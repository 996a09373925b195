// Starting other programs (a log's viewer, iperf3) with an argument vector, never through a shell,
// and with none of this program's descriptors but 0, 1 and 2: a viewer that outlives the tool keeps
// no log, image or record of ours open (a deleted file would keep its space).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs `program` with `args` (argv[1]...). With `searchPath` the program is looked up in PATH,
// otherwise it must be a path. True once the program image has started; the new process is not
// this process's child (nothing to reap) and inherits none of its descriptors but 0, 1 and 2.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args, bool searchPath);

// Starts `arguments` (the first the program's path) as a child of this process, to be reaped by
// the caller; it inherits no descriptor but 0, 1 and 2. The child's pid, or 0 with `error` (an errno
// value) when it could not be started.
pid_t SpawnChild(const std::vector<std::string>& arguments, int& error);
