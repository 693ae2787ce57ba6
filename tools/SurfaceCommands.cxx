// Subcommands that rebuild a triangle surface: remeshing by clustering,
// simplification by edge collapses, and Delaunay edge flips.

#include "Commands.h"

#include "FileJobs.h"
#include "RebuildJobs.h"

#include <iostream>
#include <string>

namespace lorandix
{
namespace cli
{
namespace
{
// The remeshing options write straight into settings; progress stays outside and becomes
// consoleOutput in runRemesh.
struct RemeshOptions
{
  std::string in;
  std::string out;
  RemeshJobSettings settings;
  bool progress = false;
};

// Shared by simplify and delaunay; delaunay never registers --vertices, so vertices stays 0 there
// and is not read.
struct SimplifyOptions
{
  std::string in;
  std::string out;
  int vertices = 0;
};

// IN and OUT of the subcommands that rebuild a surface file into another.
const std::initializer_list<FileArgument<SimplifyOptions>> surfaceFiles = {
  { "IN", &SimplifyOptions::in, surfaceFileHelp() },
  { "OUT", &SimplifyOptions::out, writtenSurfaceHelp() }
};

// Every rebuild subcommand reads its input with the same flag through this function.
SurfaceResult readTriangles(const std::string& fileName)
{
  return readSurfaceJob({ fileName, true });
}

// Prints the result's report and writes it; false, after a message, when the
// job failed or no file was written.
bool reportAndWrite(const RebuildResult& result, const std::string& fileName)
{
  // A failed job returns before its report is printed.
  if (!show(result))
  {
    return false;
  }
  // The report is printed before the write, so it appears even when writing then fails.
  std::cout << result.report;
  return show(writeSurfaceJob(result.surface, { fileName }));
}

// Sizes the rebuilt surface for the summaries; the input's sizes come from the result's own
// counts.
std::string surfaceSize(vtkPolyData* surface)
{
  return sizeOf(surface->GetNumberOfPoints(), surface->GetNumberOfCells());
}

// Settings and the output name are checked before reading, so bad arguments cost no read; the
// summary prints only after the file is written.
int runSimplify(const SimplifyOptions& options)
{
  const SimplifyJobSettings settings{ options.in, options.vertices };
  if (!show(settings.check()) || !show(checkSurfaceOutput(options.out)))
  {
    return 1;
  }
  const SurfaceResult input = readTriangles(options.in);
  if (!show(input))
  {
    return 1;
  }
  const RebuildResult result = simplifyJob(input.surface, settings);
  if (!reportAndWrite(result, options.out))
  {
    return 1;
  }
  // The input's vertex count comes from the result, not from input.surface.
  std::cout << "simplified " << options.in << " (" << result.inputVertices << " vertices) -> "
            << options.out << " (" << surfaceSize(result.surface) << ") in " << result.seconds
            << " s\n";
  return 0;
}

// delaunay has no settings to check, only the output name, before the same read, job and write as
// runSimplify.
int runDelaunay(const SimplifyOptions& options)
{
  if (!show(checkSurfaceOutput(options.out)))
  {
    return 1;
  }
  const SurfaceResult input = readTriangles(options.in);
  if (!show(input))
  {
    return 1;
  }
  // The input name goes in as its own argument here, where the other rebuild jobs carry it in
  // their settings.
  const DelaunayResult result = delaunayJob(input.surface, options.in);
  if (!reportAndWrite(result, options.out))
  {
    return 1;
  }
  std::cout << "flipped " << result.flippedEdges << " edges of " << options.in << " -> "
            << options.out << "\n";
  return 0;
}

int runRemesh(const RemeshOptions& options)
{
  // A copy, so the parsed options stay as given; name and console output are set on it before the
  // check.
  RemeshJobSettings settings = options.settings;
  settings.name = options.in;
  // consoleOutput is 2 with --progress and 0 without.
  settings.remeshing.consoleOutput = options.progress ? 2 : 0;
  if (!show(settings.check()) || !show(checkSurfaceOutput(options.out)))
  {
    return 1;
  }
  const SurfaceResult input = readTriangles(options.in);
  if (!show(input))
  {
    return 1;
  }
  const RebuildResult result = remeshJob(input.surface, settings);
  if (!reportAndWrite(result, options.out))
  {
    return 1;
  }
  // Unlike simplify, both input counts are taken from the result.
  std::cout << "remeshed " << options.in << " (" << sizeOf(result.inputVertices, result.inputFaces)
            << ") -> " << options.out << " (" << surfaceSize(result.surface) << ") in "
            << result.seconds << " s\n";
  return 0;
}
}

void addRemesh(CLI::App& app, CommandContext& context)
{
  const auto [remesh, options] = addSubcommand<RemeshOptions>(app, context, "remesh",
    "Remesh a triangle surface to N evenly spread vertices by clustering its vertices "
    "(the input is subdivided first when it has fewer than S x N vertices)",
    runRemesh,
    { { "IN", &RemeshOptions::in, surfaceFileHelp() },
      { "OUT", &RemeshOptions::out, writtenSurfaceHelp() } });
  // --vertices is the one required option; the others keep the defaults in settings, shown in help
  // by capture_default_str.
  remesh->add_option("--vertices", options.settings.remeshing.vertices, withRange("Number of output vertices", RemeshJobSettings::vertexRange))
    ->required();
  remesh->add_flag("--quadric", options.settings.remeshing.quadric,
    "Place vertices by quadric error (keeps creases and corners) instead of at centroids");
  remesh->add_option("--gradation", options.settings.remeshing.gradation,
       withRange("Curvature density exponent: 0 gives uniform vertices, larger values crowd "
                 "them where the surface bends",
         RemeshJobSettings::gradationRange))
    ->capture_default_str();
  remesh->add_option("--subsampling", options.settings.remeshing.subsampling,
       withRange("Minimum number of input vertices per output vertex",
         RemeshJobSettings::subsamplingRange))
    ->capture_default_str();
  remesh->add_flag("--force-manifold", options.settings.remeshing.forceManifold,
    "Split clusters until every output vertex is manifold");
  remesh->add_flag("--boundary-fixing", options.settings.remeshing.boundaryFixing,
    "Follow the input's boundaries with a band of triangles");
  remesh->add_option("--relax", options.settings.remeshing.relax,
       withRange("Rounds of smoothing of the output vertices along the input surface: evener "
                 "triangles",
         RemeshJobSettings::relaxRange))
    ->capture_default_str();
  remesh->add_flag("--progress", options.progress, "Print the progress of the clustering loops");
  // --max-memory fills the settings directly, so runRemesh's copy carries it to remeshJob.
  addMaxMemoryOption(*remesh, options.settings.maxMemory);
}

void addSimplify(CLI::App& app, CommandContext& context)
{
  // simplify takes IN and OUT from surfaceFiles, the same list delaunay uses.
  const auto [simplify, options] = addSubcommand<SimplifyOptions>(app, context, "simplify",
    "Simplify a triangle surface to N vertices by quadric-error edge collapses that keep it "
    "manifold and never turn a face over",
    runSimplify, surfaceFiles);
  simplify->add_option("--vertices", options.vertices, withRange("Number of vertices to keep", SimplifyJobSettings::vertexRange))
    ->required();
}

void addDelaunay(CLI::App& app, CommandContext& context)
{
  // Only IN and OUT, so the returned subcommand is not kept.
  addSubcommand<SimplifyOptions>(app, context, "delaunay",
    "Flip the edges of a triangle surface until every interior edge meets the Delaunay "
    "criterion",
    runDelaunay, surfaceFiles);
}
}
}
