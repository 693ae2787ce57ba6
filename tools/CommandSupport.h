#ifndef LORANDIX_COMMANDSUPPORT_H
#define LORANDIX_COMMANDSUPPORT_H

// What the subcommands of lorandix share: how a subcommand owns its options
// and sets the exit status, reading and writing through the mesh-file layer,
// and the reports of sizes and results.

#include "Tessarq.h"
#include "TriMesh.h"
#include "vtkSurface.h"

#include <CLI/CLI.hpp>
#include <vtkSmartPointer.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

class vtkPolyData;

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

/** Reads a surface of triangles; false, with a message, for a file of points. */
bool readTriangles(const std::string& fileName, vtkSurface* surface);

/** The surface of triangles read from the file, or null after a message. */
vtkSmartPointer<vtkSurface> readTriangleSurface(const std::string& fileName);

/** Reads a mesh record for a subcommand that cuts or measures its faces. */
bool readFacedMesh(const std::string& fileName, Tessarq& record);

/** "N vertices, M faces". */
std::string sizeOf(const Tessarq& record);
std::string sizeOf(vtkPolyData* surface);

/** Opens a file for a table, saying so when it cannot. */
bool openTable(const std::string& fileName, std::ofstream& table);

/**
 * True when there is an X display to draw in. Without one the program runs
 * again under xvfb-run and does not return; false, with a message, when that
 * cannot be done.
 */
bool provideDisplay(char** argv);

/**
 * Reads a written reconstruction back and prints its size, closedness and
 * components. A result that is not one closed surface facing outwards (or
 * several, when `onePiece` is false), or that does not follow the faces of
 * the input file `inputName`, read as `input` (measureFollowing), is a failed
 * job: says why and returns false.
 */
bool describeResult(
  const std::string& fileName, bool onePiece, const std::string& inputName, vtkPolyData* input);
}
}

#endif
