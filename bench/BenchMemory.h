#ifndef LORANDIX_BENCH_BENCHMEMORY_H
#define LORANDIX_BENCH_BENCHMEMORY_H

// Memory figures the benchmarks report, and the runs in processes of their
// own that report them, so that each run's peak is its own.

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace bench
{
/** The largest resident memory the process has used so far, in megabytes. */
inline double peakResidentMegabytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/** What a command run by the shell printed last on standard output, and how it ended. */
struct CommandOutput
{
  /** False when the command could not be started; the rest is then empty. */
  bool started = false;
  /** The status pclose gives (decode it with WIFEXITED and WEXITSTATUS). */
  int status = -1;
  std::string lastLine;
};

/** Runs the command through the shell and keeps the last line it prints. */
inline CommandOutput runCommand(const std::string& command)
{
  CommandOutput output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
  {
    return output;
  }
  output.started = true;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe))
  {
    output.lastLine = line;
  }
  output.status = pclose(pipe);
  return output;
}
}

#endif
