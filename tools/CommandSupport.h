#ifndef LORANDIX_COMMANDSUPPORT_H
#define LORANDIX_COMMANDSUPPORT_H

// What the subcommands of lorandix share: how a subcommand owns its options
// and sets the exit status, the help of file arguments, and how a job's
// warnings and errors are shown.

#include "JobServices.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace lorandix
{
namespace cli
{
/** The program's state that subcommands reach: the exit status and the arguments. */
struct CommandContext
{
  int status = 0;
  /** The program's own arguments, for running it again under a virtual display. */
  char** argv = nullptr;
};

/** Help of the file arguments, from the format table: the formats read and written. */
const char* meshFileHelp();
const char* surfaceFileHelp();
const char* writtenSurfaceHelp();

/** A required file argument of a subcommand: its name, the option it fills, its help. */
template <class Options>
struct FileArgument
{
  const char* name;
  std::string Options::*member;
  const char* help;
};

/** A subcommand and the options its parser fills. */
template <class Options>
struct Subcommand
{
  CLI::App* command;
  Options& options;
};

/**
 * Adds a subcommand whose options live as long as the parser, with its
 * required file arguments; once parsed it runs `run` on the options and
 * keeps its exit status.
 */
template <class Options, class Run>
Subcommand<Options> addSubcommand(CLI::App& app, CommandContext& context,
  const std::string& name, const std::string& description, Run run,
  std::initializer_list<FileArgument<Options>> files)
{
  CLI::App* command = app.add_subcommand(name, description);
  auto options = std::make_shared<Options>();
  command->callback([options, run, &context] { context.status = run(*options); });
  for (const FileArgument<Options>& file : files)
  {
    command->add_option(file.name, (*options).*file.member, file.help)->required();
  }
  return { command, *options };
}

/**
 * Shows the job's warnings and, when it did not give what was asked, its
 * error (unless the library already printed it) on standard error; true
 * when it gave what was asked.
 */
bool show(const JobOutcome& outcome);

/** The help of an option followed by the range its job accepts: "Octree depth (1 to 12)". */
template <class T>
std::string withRange(const std::string& help, SettingRange<T> range)
{
  std::ostringstream text;
  text << help << " (" << range.low << " to " << range.high << ")";
  return text.str();
}

/**
 * --max-memory MB: the memory a job may use, which a job that estimates its
 * need (poisson, remesh) refuses to exceed; 0 leaves what the machine has.
 */
void addMaxMemoryOption(CLI::App& subcommand, double& megabytes);

/** "N vertices, M faces". */
std::string sizeOf(long long vertices, long long faces);

/**
 * Writes a table (numbers with 9 digits) complete or not at all; false after
 * the one line that names the file and why it could not be written.
 */
bool writeTable(const std::string& fileName, const std::function<void(std::ostream&)>& rows);

/**
 * True when there is an X display to draw in. Without one the program runs
 * again under xvfb-run and does not return; false, with a message, when that
 * cannot be done.
 */
bool provideDisplay(char** argv);

}
}

#endif
