// lorandix: command-line access to the library's surface jobs.
// Each subcommand parses its arguments, calls the library and reports.

#include "Commands.h"
#include "JobMemory.h"
#include "JobServices.h"
#include "OpenMeshMessages.h"

#include <OpenMesh/Core/System/omstream.hh>

#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <vector>

namespace
{
// How much the program says: --quiet keeps the errors only, --verbose adds
// the library's per-element detail. Quiet also closes standard output, where
// the subcommands write their reports, so that a successful run prints nothing.
struct Verbosity
{
  bool quiet = false;
  bool verbose = false;
};

void addVerbosityOptions(CLI::App& app, Verbosity& verbosity)
{
  CLI::Option* quiet =
    app.add_flag("-q,--quiet", verbosity.quiet, "Print errors only; nothing on success");
  app.add_flag("-v,--verbose", verbosity.verbose,
       "Print the library's detail too (e.g. one line per empty cluster)")
    ->excludes(quiet);
  // Subcommands hand these options to the program, before or after their name.
  app.fallthrough();
  app.parse_complete_callback([&verbosity] {
    if (verbosity.quiet)
    {
      setLorandixMessageLevel(LorandixMessageLevel::Error);
      std::cout.rdbuf(nullptr);
    }
    else if (verbosity.verbose)
    {
      setLorandixMessageLevel(LorandixMessageLevel::Detail);
    }
  });
}

// The handler only sets the library's flag: the job stops at its next stage
// boundary and its outputs' temporaries go with it. A second signal of the
// same kind ends the program at once (the default action is back).
extern "C" void askToStop(int signalNumber)
{
  lorandix::requestCancellation(signalNumber);
}

void stopOnInterrupts()
{
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = askToStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The one line of an interrupted run, and its exit status 128 + the signal.
int reportInterrupt()
{
  lorandix::removeOutputTemporaries();
  const int signalNumber = lorandix::cancellationSignal();
  std::cerr << "lorandix: interrupted by " << (signalNumber == SIGTERM ? "SIGTERM" : "SIGINT")
            << "; the output being written was left out\n";
  return 128 + (signalNumber == SIGTERM ? SIGTERM : SIGINT);
}
}

int main(int argc, char** argv)
{
  CLI::App app{ "lorandix: clean, cut, remesh, measure and show triangle surfaces" };
  // OpenMesh's progress log would interleave with the report; its errors go
  // to the sink as warnings.
  omlog().disable();
  lorandix::routeToolkitMessages();
  lorandix::routeOpenMeshMessages();
  app.require_subcommand(1);
  Verbosity verbosity;
  addVerbosityOptions(app, verbosity);
  lorandix::cli::CommandContext context;
  context.argv = argv;
  for (const auto add : { lorandix::cli::addInfo, lorandix::cli::addCut,
         lorandix::cli::addDelete, lorandix::cli::addSection, lorandix::cli::addAirway,
         lorandix::cli::addConvert, lorandix::cli::addRemesh, lorandix::cli::addRecon,
         lorandix::cli::addPoisson, lorandix::cli::addSimplify, lorandix::cli::addDelaunay,
         lorandix::cli::addView, lorandix::cli::addSnapshot, lorandix::cli::addBatch })
  {
    add(app, context);
  }
  stopOnInterrupts();
  try
  {
    app.parse(argc, argv);
  }
  catch (const CLI::ParseError& error)
  {
    // Help is a success; every usage error exits with status 1.
    return app.exit(error) == 0 ? 0 : 1;
  }
  catch (const lorandix::Cancelled&)
  {
    return reportInterrupt();
  }
  catch (const std::bad_alloc&)
  {
    // Whatever the job had allocated went with the unwinding, its outputs'
    // temporaries too.
    const std::vector<CLI::App*> ran = app.get_subcommands();
    std::cerr << "lorandix: "
              << lorandix::outOfMemoryMessage(ran.empty() ? "the run" : ran.front()->get_name())
              << "\n";
    return 1;
  }
  catch (const std::exception& error)
  {
    std::cerr << "lorandix: " << error.what() << "\n";
    return 1;
  }
  return lorandix::cancellationRequested() ? reportInterrupt() : context.status;
}
