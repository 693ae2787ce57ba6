// lorandix: command-line access to the library's surface jobs.
// Each subcommand parses its arguments, calls the library and reports.

#include "Commands.h"
#include "JobRecord.h"

#include <OpenMesh/Core/System/omstream.hh>

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
  CLI::App app{ "lorandix: clean, cut, remesh, measure and show triangle surfaces" };
  // OpenMesh's progress log would interleave with the report; its errors stay.
  omlog().disable();
  lorandix::routeToolkitMessages();
  app.require_subcommand(1);
  lorandix::cli::CommandContext context;
  context.argv = argv;
  for (const auto add : { lorandix::cli::addInfo, lorandix::cli::addCut,
         lorandix::cli::addDelete, lorandix::cli::addSection, lorandix::cli::addAirway,
         lorandix::cli::addConvert, lorandix::cli::addRemesh, lorandix::cli::addRecon,
         lorandix::cli::addPoisson, lorandix::cli::addSimplify, lorandix::cli::addDelaunay,
         lorandix::cli::addView, lorandix::cli::addSnapshot })
  {
    add(app, context);
  }
  try
  {
    app.parse(argc, argv);
  }
  catch (const CLI::ParseError& error)
  {
    return app.exit(error);
  }
  catch (const std::exception& error)
  {
    std::cerr << "lorandix: " << error.what() << "\n";
    return 1;
  }
  return context.status;
}
