// Subcommands that rebuild a triangle surface: remeshing by clustering,
// simplification by edge collapses, and Delaunay edge flips.

#include "Commands.h"

#include "SurfaceFiles.h"
#include "SurfaceJobs.h"
#include "vtkDelaunay.h"
#include "vtkManifoldSimplification.h"

#include <vtkTimerLog.h>

#include <iostream>
#include <string>

namespace lorandix
{
namespace cli
{
namespace
{
struct RemeshOptions
{
  std::string in;
  std::string out;
  RemeshSettings settings;
  bool progress = false;
};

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

// Vertices that belong to at least one edge.
vtkIdType countConnectedVertices(vtkSurface* surface)
{
  return surface->ComputeMeshProperties().ConnectedVertices;
}

// Prints the result's report and writes it; false, after a message, when no file was written.
bool reportAndWrite(vtkSurface* result, const std::string& fileName)
{
  result->DisplayMeshProperties();
  return writeSurfaceFile(fileName, result);
}

int runSimplify(const SimplifyOptions& options)
{
  vtkSmartPointer<vtkSurface> surface = readTriangleSurface(options.in);
  if (!surface)
  {
    return 1;
  }
  const vtkIdType before = countConnectedVertices(surface);
  if (before < options.vertices)
  {
    std::cerr << "lorandix simplify: " << options.in << " has " << before
              << " vertices in its faces, fewer than the " << options.vertices
              << " asked; simplification only removes vertices\n";
    return 1;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkManifoldSimplification> simplification;
  simplification->SetInput(surface);
  simplification->SetNumberOfOutputVertices(options.vertices);
  simplification->Simplify();
  timer->StopTimer();
  vtkSmartPointer<vtkSurface> result;
  result.TakeReference(surface->CleanMemory());
  if (result->GetNumberOfPoints() != options.vertices)
  {
    std::cerr << "lorandix simplify: " << options.in << " stops at " << result->GetNumberOfPoints()
              << " vertices, not the " << options.vertices
              << " asked: no further edge collapse keeps it manifold without turning a face "
                 "over (a closed piece keeps at least 4 vertices, an open one 3); nothing "
                 "written\n";
    return 1;
  }
  if (!reportAndWrite(result, options.out))
  {
    return 1;
  }
  std::cout << "simplified " << options.in << " (" << before << " vertices) -> " << options.out
            << " (" << sizeOf(result) << ") in " << timer->GetElapsedTime() << " s\n";
  return 0;
}

int runDelaunay(const SimplifyOptions& options)
{
  vtkSmartPointer<vtkSurface> surface = readTriangleSurface(options.in);
  if (!surface)
  {
    return 1;
  }
  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(surface);
  delaunay->DelaunayConform();
  if (!reportAndWrite(surface, options.out))
  {
    return 1;
  }
  std::cout << "flipped " << delaunay->GetNumberOfFlipedEdges() << " edges of " << options.in
            << " -> " << options.out << "\n";
  return 0;
}

// Says why a remeshing with fewer vertices in faces than asked is refused,
// and when the manifold repair added some.
bool checkRemeshedCount(const RemeshOptions& options, vtkSurface* input, vtkSurface* output)
{
  const int asked = options.settings.vertices;
  const vtkIdType connected = countConnectedVertices(output);
  if (connected < asked)
  {
    std::cerr << "lorandix remesh: the remeshing of " << options.in << " gave " << connected
              << " vertices in faces for the " << asked << " asked: " << asked - connected
              << " clusters fell on pieces too small to carry "
              << "a face of their own (it has " << countComponents(input)
              << " pieces); nothing written\n";
    return false;
  }
  if (connected > asked)
  {
    std::cout << "the manifold repair added " << connected - asked << " vertices to the "
              << asked << " asked\n";
  }
  return true;
}

int runRemesh(const RemeshOptions& options)
{
  vtkSmartPointer<vtkSurface> input = readTriangleSurface(options.in);
  if (!input)
  {
    return 1;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  RemeshSettings settings = options.settings;
  settings.consoleOutput = options.progress ? 2 : 0;
  vtkSmartPointer<vtkSurface> output = remeshSurface(input, settings);
  timer->StopTimer();
  if (!output || !checkRemeshedCount(options, input, output) ||
    !reportAndWrite(output, options.out))
  {
    return 1;
  }
  std::cout << "remeshed " << options.in << " (" << sizeOf(input) << ") -> " << options.out
            << " (" << sizeOf(output) << ") in " << timer->GetElapsedTime() << " s\n";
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
  remesh->add_option("--vertices", options.settings.vertices, "Number of output vertices")
    ->required()
    ->check(CLI::Range(1, 10000000));
  remesh->add_flag("--quadric", options.settings.quadric,
    "Place vertices by quadric error (keeps creases and corners) instead of at centroids");
  remesh->add_option("--gradation", options.settings.gradation,
       "Curvature density exponent: 0 gives uniform vertices, larger values crowd them "
       "where the surface bends")
    ->check(CLI::Range(0.0, 10.0))
    ->capture_default_str();
  remesh->add_option("--subsampling", options.settings.subsampling,
       "Minimum number of input vertices per output vertex")
    ->check(CLI::Range(1, 1000))
    ->capture_default_str();
  remesh->add_flag("--force-manifold", options.settings.forceManifold,
    "Split clusters until every output vertex is manifold");
  remesh->add_flag("--boundary-fixing", options.settings.boundaryFixing,
    "Follow the input's boundaries with a band of triangles");
  remesh->add_flag("--progress", options.progress, "Print the progress of the clustering loops");
}

void addSimplify(CLI::App& app, CommandContext& context)
{
  const auto [simplify, options] = addSubcommand<SimplifyOptions>(app, context, "simplify",
    "Simplify a triangle surface to N vertices by quadric-error edge collapses that keep it "
    "manifold and never turn a face over",
    runSimplify, surfaceFiles);
  simplify->add_option("--vertices", options.vertices, "Number of vertices to keep")
    ->required()
    ->check(CLI::Range(4, 100000000));
}

void addDelaunay(CLI::App& app, CommandContext& context)
{
  addSubcommand<SimplifyOptions>(app, context, "delaunay",
    "Flip the edges of a triangle surface until every interior edge meets the Delaunay "
    "criterion",
    runDelaunay, surfaceFiles);
}
}
}
