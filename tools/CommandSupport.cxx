/*
 * Helpers shared by the subcommands: reporting a job's outcome through the library's message
 * functions, building help texts from the readable and writable extensions, writing text tables
 * through OutputFile, and making an X display available. provideDisplay may replace the running
 * process, so callers use it before any costly work.
 */
#include "CommandSupport.h"

#include "FileJobs.h"
#include "JobMemory.h"
#include "PictureJobs.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace lorandix
{
namespace cli
{
// Warnings are printed even when the job succeeded. The error is printed only if the job has not
// shown it already. The return value is the outcome's success.
bool show(const JobOutcome& outcome)
{
  // Through the library's sink, so that --quiet leaves the warnings out.
  for (const std::string& warning : outcome.warnings)
  {
    printWarning("lorandix: warning: " + warning + "\n");
  }
  if (!outcome.ok() && !outcome.errorShown)
  {
    printError("lorandix: " + outcome.error + "\n");
  }
  return outcome.ok();
}

void addMaxMemoryOption(CLI::App& subcommand, double& megabytes)
{
  subcommand.add_option("--max-memory", megabytes,
    withRange("Megabytes the job may use; refused before it starts when its estimated need is "
              "larger (0: the memory the machine has available)",
      memoryBudgetRange));
}

std::string sizeOf(long long vertices, long long faces)
{
  return sizeText(vertices, faces);
}

const char* meshFileHelp()
{
  // The static string is built on the first call, so the returned pointer stays valid for the rest
  // of the program.
  static const std::string help = "Mesh file (" + readableExtensions() + ")";
  return help.c_str();
}

const char* surfaceFileHelp()
{
  static const std::string help = "Surface file (" + readableExtensions() + ")";
  return help.c_str();
}

const char* writtenSurfaceHelp()
{
  static const std::string help = "Surface file to write (" + writableExtensions() + ")";
  return help.c_str();
}

bool writeTable(const std::string& fileName, const std::function<void(std::ostream&)>& rows)
{
  OutputFile table(fileName);
  // Every table written here uses 9 significant digits, and success is whatever Finish reports.
  table.Stream().precision(9);
  rows(table.Stream());
  return table.Finish();
}

// Without an X server the program runs again inside a virtual one: it
// re-executes itself under xvfb-run (no shell involved). The environment
// marks the second run so that it cannot loop.
bool provideDisplay(char** argv)
{
  if (isDisplayAvailable())
  {
    return true;
  }
  if (!std::getenv("LORANDIX_UNDER_XVFB"))
  {
    // The variable is set before exec so the re-run sees it. If the variable is already set, the
    // function falls through to the error.
    setenv("LORANDIX_UNDER_XVFB", "1", 1);
    std::string program(4096, '\0');
    // readlink does not end the text with a null and returns -1 on failure, so the string is cut
    // to the returned length. An empty result falls back to argv[0].
    const ssize_t length = readlink("/proc/self/exe", &program[0], program.size() - 1);
    program.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (program.empty())
    {
      program = argv[0];
    }
    std::vector<char*> arguments{ const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
      &program[0] };
    for (char** argument = argv + 1; *argument; ++argument)
    {
      arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    // execvp returns only when it fails, and then the message below is printed.
    execvp("xvfb-run", arguments.data());
  }
  std::cerr << "lorandix: drawing needs an X display; none is set and xvfb-run could not "
               "provide one (install the xvfb and xauth packages)\n";
  return false;
}
}
}
