// Subcommands that reconstruct a closed surface: the whole reconstruction
// pipeline, and the Poisson reconstruction of oriented points alone.

#include "Commands.h"

#include "Lorandix.h"
#include "MeshFiles.h"
#include "MeshReconstruction.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"
#include "vtkPointCloudNormals.h"
#include "vtkPoissonReconstruction.h"

#include <vtkExecutive.h>
#include <vtkPointData.h>
#include <vtkTimerLog.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

namespace lorandix
{
namespace cli
{
namespace
{
struct ReconOptions
{
  std::string in;
  std::string out;
  float minimumEdgeLength = 0;
};

struct PoissonOptions
{
  std::string in;
  std::string out;
  int depth = 8;
};

// Prints each stage of a reconstruction as it ends and, on a terminal, a
// progress line on standard error while a long stage runs.
class StagePrinter : public ReconstructionObserver
{
public:
  StagePrinter()
    : Terminal(isatty(STDERR_FILENO) != 0)
  {
  }

  void StageDone(const std::string& stage, double seconds) override
  {
    this->ClearProgress();
    std::cout << "  " << std::left << std::setw(22) << stage << std::right << std::fixed
              << std::setprecision(2) << std::setw(8) << seconds << " s\n"
              << std::defaultfloat << std::flush;
  }

  void Progress(const std::string& stage, const std::string& detail) override
  {
    if (this->Terminal)
    {
      std::cerr << "\r  " << stage << ": " << detail << "   " << std::flush;
      this->ProgressShown = true;
    }
  }

private:
  void ClearProgress()
  {
    if (this->ProgressShown)
    {
      std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
      this->ProgressShown = false;
    }
  }

  bool Terminal;
  bool ProgressShown = false;
};

// The reconstruction of an STL file into an STL file, written as binary STL;
// a broken or faceless file gets its one line before any work starts.
// Returns the input as read, or null when nothing was written.
vtkSmartPointer<vtkPolyData> reconstructStlFile(
  const ReconOptions& options, const ReconstructionSettings& settings)
{
  MeshFileData checked;
  if (!readMeshData(options.in, checked) || !requireFaces(options.in, checked.triangles.size()))
  {
    return nullptr;
  }
  reportReading(options.in, checked);
  vtkSmartPointer<vtkPolyData> input = meshDataToPolyData(checked);
  vtkSmartPointer<vtkPolyData> result;
  meshRecon(input, result, settings);
  // An earlier file of the output's name stays until the new one is complete.
  return result->GetNumberOfCells() > 0 && writeBinaryStl(result, options.out) ? input : nullptr;
}

// The reconstruction of any other surface file, through the mesh-file layer.
// Returns the input as read, or null when nothing was written.
vtkSmartPointer<vtkPolyData> reconstructSurfaceFile(
  const ReconOptions& options, const ReconstructionSettings& settings)
{
  vtkSmartPointer<vtkPolyData> input = readTriangleSurface(options.in);
  if (!input)
  {
    return nullptr;
  }
  vtkSmartPointer<vtkPolyData> result;
  meshRecon(input, result, settings);
  vtkNew<vtkSurface> surface;
  surface->CreateFromPolyData(result);
  const bool written = result->GetNumberOfCells() > 0 && writeSurfaceFile(options.out, surface);
  return written ? input : nullptr;
}

int runRecon(const ReconOptions& options)
{
  StagePrinter printer;
  ScopedReconstructionObserver observing(&printer);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  std::cout << "reconstructing " << options.in << "\n";
  ReconstructionSettings settings;
  settings.minimumEdgeLength = options.minimumEdgeLength;
  const bool stlToStl = hasExtension(options.in, ".stl") && hasExtension(options.out, ".stl");
  const vtkSmartPointer<vtkPolyData> input = stlToStl
    ? reconstructStlFile(options, settings)
    : reconstructSurfaceFile(options, settings);
  if (!input)
  {
    return 1;
  }
  timer->StopTimer();
  if (!std::ifstream(options.out).good())
  {
    std::cerr << "lorandix: no reconstruction was written to " << options.out << "\n";
    return 1;
  }
  std::cout << "  total                 " << std::fixed << std::setprecision(2) << std::setw(8)
            << timer->GetElapsedTime() << " s\n" << std::defaultfloat;
  const bool sound = describeResult(options.out, true, options.in, input);
  std::cout << "  written to " << options.out << "; look at it with: lorandix snapshot "
            << options.out << " image.png\n";
  return sound ? 0 : 1;
}

// The file's points with outward normals: its own normals, area-weighted
// vertex normals of its faces, or, for a cloud of points alone, normals
// estimated from each point's neighbours. Null, with a message, when there
// are none to be had.
vtkSmartPointer<vtkPolyData> orientedPoints(const std::string& fileName, vtkSurface* input)
{
  vtkSmartPointer<vtkPolyData> oriented = input;
  if (input->GetPointData()->GetNormals())
  {
    std::cout << fileName << ": using the normals of the file\n";
  }
  else if (input->GetNumberOfCells() > 0)
  {
    std::cout << fileName << " has no normals: using area-weighted vertex normals\n";
    addAreaWeightedNormals(input);
  }
  else
  {
    std::cout << fileName << " is a cloud of points without normals: estimating them from "
              << "each point's nearest neighbours\n";
    vtkNew<vtkPointCloudNormals> estimate;
    estimate->SetInputData(input);
    if (!estimate->GetExecutive()->Update())
    {
      std::cerr << "lorandix: no normals could be estimated for " << fileName << "\n";
      return nullptr;
    }
    oriented = estimate->GetOutput();
  }
  const int turned = vtkPointCloudNormals::OrientPartsOutwards(oriented);
  if (turned > 0)
  {
    std::cout << "  normals of " << turned << (turned == 1 ? " part" : " parts")
              << " pointed inwards: turned over\n";
  }
  return oriented;
}

// The Poisson surface of the oriented points by the filter set to the
// options' depth, or null after a message.
vtkSmartPointer<vtkSurface> reconstructPoints(const PoissonOptions& options,
  vtkPoissonReconstruction* poisson, vtkPolyData* oriented, double& seconds)
{
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  poisson->SetInputData(oriented);
  const bool ran = poisson->GetExecutive()->Update() != 0;
  timer->StopTimer();
  seconds = timer->GetElapsedTime();
  if (!ran)
  {
    std::cerr << "lorandix: the reconstruction of " << options.in
              << " failed (out of memory, or no closed surface at depth " << options.depth
              << "): nothing was written\n";
    return nullptr;
  }
  vtkSmartPointer<vtkSurface> output = vtkSmartPointer<vtkSurface>::New();
  output->CreateFromPolyData(poisson->GetOutput());
  if (output->GetNumberOfCells() == 0)
  {
    std::cerr << "lorandix: the reconstruction of " << options.in
              << " gave no surface: its oriented points enclose no solid (too few points, or "
                 "normals that cancel out)\n";
    return nullptr;
  }
  return output;
}

int runPoisson(const PoissonOptions& options)
{
  vtkNew<vtkSurface> input;
  if (!readSurfaceFile(options.in, input))
  {
    return 1;
  }
  vtkSmartPointer<vtkPolyData> oriented = orientedPoints(options.in, input);
  vtkNew<vtkPoissonReconstruction> poisson;
  poisson->SetDepth(options.depth);
  if (oriented && oriented->GetNumberOfPolys() > 0)
  {
    oriented = poissonSamples(oriented, *poisson);
    std::cout << "  " << oriented->GetNumberOfPoints()
              << " samples spread over the faces, about one per finest cell\n";
  }
  double seconds = 0;
  const vtkSmartPointer<vtkSurface> output =
    oriented ? reconstructPoints(options, poisson, oriented, seconds) : nullptr;
  if (!output || !writeSurfaceFile(options.out, output))
  {
    return 1;
  }
  std::cout << "reconstructed " << options.in << " (" << oriented->GetNumberOfPoints()
            << " oriented points) at depth " << options.depth << " -> " << options.out << " in "
            << seconds << " s\n";
  return describeResult(options.out, false, options.in, input) ? 0 : 1;
}
}

void addRecon(CLI::App& app, CommandContext& context)
{
  const auto [recon, options] = addSubcommand<ReconOptions>(app, context, "recon",
    "Reconstruct a clean, closed, evenly sampled surface from a triangle surface: remesh to "
    "100000 vertices, drop faces at non-manifold edges, compute normals, Poisson "
    "reconstruction (depth 8), keep the largest component and collapse its shortest edges",
    runRecon,
    { { "IN", &ReconOptions::in, "Surface file (.stl, or .vtk .vtp .ply .obj .off)" },
      { "OUT", &ReconOptions::out, writtenSurfaceHelp() } });
  recon->add_option("--min-edge", options.minimumEdgeLength,
       "Collapse edges up to this length in the end, in the input's units (default: 0.8 for "
       "inputs whose bounding-box diagonal is 100 or more, 0.008 x the diagonal below)")
    ->check(CLI::PositiveNumber);
}

void addPoisson(CLI::App& app, CommandContext& context)
{
  const auto [poisson, options] = addSubcommand<PoissonOptions>(app, context, "poisson",
    "Poisson reconstruction of a closed surface from a mesh's faces, sampled about once per "
    "finest cell with the faces' normals turned to the side of the vertex normals (the "
    "file's, or area-weighted ones), or from points alone with normals estimated from "
    "their nearest neighbours",
    runPoisson,
    { { "IN", &PoissonOptions::in, "Surface or point file (.vtk .vtp .ply .obj .stl .off)" },
      { "OUT", &PoissonOptions::out, writtenSurfaceHelp() } });
  poisson->add_option("--depth", options.depth, "Octree depth: finer surfaces at higher depths")
    ->check(CLI::Range(1, 12))
    ->capture_default_str();
}
}
}
