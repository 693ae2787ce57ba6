// Subcommands that reconstruct a closed surface: the whole reconstruction
// pipeline, and the Poisson reconstruction of oriented points alone.

#include "Commands.h"

#include "FileJobs.h"
#include "ReconstructionJobs.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <string>

namespace lorandix
{
namespace cli
{
namespace
{
// minimumEdgeLength stays 0 unless --min-edge is given, and it goes unchanged into
// ReconJobSettings.
struct ReconOptions
{
  std::string in;
  std::string out;
  float minimumEdgeLength = 0;
};

// depth starts at 8 and maxMemory at 0 megabytes, which per addMaxMemoryOption leaves what the
// machine has.
struct PoissonOptions
{
  std::string in;
  std::string out;
  int depth = 8;
  double maxMemory = 0;
};

// Label left-aligned in 22 columns, seconds right-aligned in 8 with two decimals:
// printSeconds("total", 3.14159) prints two spaces, total padded to 22 columns, then "    3.14 s";
// the stream goes back to defaultfloat afterwards.
void printSeconds(const std::string& label, double seconds)
{
  std::cout << "  " << std::left << std::setw(22) << label << std::right << std::fixed
            << std::setprecision(2) << std::setw(8) << seconds << " s\n"
            << std::defaultfloat << std::flush;
}

// Prints each stage of a reconstruction as it ends and, on a terminal and
// unless the program is quiet, a progress line on standard error while a long
// stage runs.
class StagePrinter : public ReconstructionObserver
{
public:
  // Whether progress lines are drawn is decided once here: standard error must be a terminal and
  // the message level at least Progress.
  StagePrinter()
    : Terminal(isatty(STDERR_FILENO) != 0 &&
        getLorandixMessageLevel() >= LorandixMessageLevel::Progress)
  {
  }

  void StageDone(const std::string& stage, double seconds) override
  {
    // The progress line is cleared first, so on a terminal the stage's time is not printed after
    // leftover progress text.
    this->ClearProgress();
    printSeconds(stage, seconds);
  }

  void Progress(const std::string& stage, const std::string& detail) override
  {
    if (this->Terminal)
    {
      // The carriage return goes back to the start of the line so each update overwrites the last;
      // the trailing spaces cover the end of a longer previous detail.
      std::cerr << "\r  " << stage << ": " << detail << "   " << std::flush;
      this->ProgressShown = true;
    }
  }

private:
  void ClearProgress()
  {
    if (this->ProgressShown)
    {
      // Sixty spaces blank the line, and the second carriage return leaves the cursor at its start
      // for the next output.
      std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
      this->ProgressShown = false;
    }
  }

  bool Terminal;
  // Set by Progress and reset by ClearProgress, so clearing writes nothing when no progress line
  // is shown.
  bool ProgressShown = false;
};

// Prints the size, closedness and components of a reconstruction and
// writes it when it passed its checks; false, after a message, otherwise.
bool writeResult(const ClosedSurfaceResult& result, const std::string& fileName)
{
  // The soundness line prints whenever a surface exists, before show decides whether it passed;
  // one component is written in the singular.
  if (result.surface)
  {
    const SurfaceSoundness& soundness = result.soundness;
    std::cout << "  result: " << sizeOf(soundness.points, soundness.faces) << ", "
              << (soundness.closed ? "closed" : "not closed") << ", " << soundness.components
              << (soundness.components == 1 ? " component" : " components") << "\n";
  }
  // The && writes the file only when show reports that the job gave what was asked.
  return show(result) && show(writeSurfaceJob(result.surface, { fileName }));
}

int runRecon(const ReconOptions& options)
{
  // settings keep a pointer to printer, so it must live on this frame until reconJob returns.
  StagePrinter printer;
  const ReconJobSettings settings{ options.in, options.minimumEdgeLength, &printer, {} };
  // Settings and the output name are checked before reading, so bad arguments fail without reading
  // the input.
  if (!show(settings.check()) || !show(checkSurfaceOutput(options.out)))
  {
    return 1;
  }
  std::cout << "reconstructing " << options.in << "\n";
  const MeshResult input = readMeshJob({ options.in, false });
  if (!show(input))
  {
    return 1;
  }
  const ClosedSurfaceResult result = reconJob(input.mesh, settings);
  // A refused job reports no total time.
  if (result.status != JobStatus::Refused)
  {
    printSeconds("total", result.seconds);
  }
  if (!writeResult(result, options.out))
  {
    return 1;
  }
  std::cout << "  written to " << options.out << "; look at it with: lorandix snapshot "
            << options.out << " image.png\n";
  return 0;
}

// Where the oriented points came from, as the user reads it.
void describeOrientation(const PoissonResult& result, const std::string& fileName)
{
  // One line for each NormalSource; a value outside the three cases prints nothing here.
  switch (result.normals)
  {
    case NormalSource::Given:
      std::cout << fileName << ": using the normals of the file\n";
      break;
    case NormalSource::AreaWeighted:
      std::cout << fileName << " has no normals: using area-weighted vertex normals\n";
      break;
    case NormalSource::Estimated:
      std::cout << fileName << " is a cloud of points without normals: estimating them from "
                << "each point's nearest neighbours\n";
      break;
  }
  if (result.partsTurned > 0)
  {
    std::cout << "  normals of " << result.partsTurned
              << (result.partsTurned == 1 ? " part" : " parts") << " pointed inwards: turned over\n";
  }
  // The count of samples is printed only when faces were sampled.
  if (result.sampledFaces)
  {
    std::cout << "  " << result.orientedPoints
              << " samples: the vertices, and faces larger than a finest cell sampled at most "
                 "once per cell\n";
  }
}

int runPoisson(const PoissonOptions& options)
{
  PoissonJobSettings settings;
  settings.name = options.in;
  settings.depth = options.depth;
  settings.maxMemory = options.maxMemory;
  if (!show(settings.check()) || !show(checkSurfaceOutput(options.out)))
  {
    return 1;
  }
  const SurfaceResult input = readSurfaceJob({ options.in, false });
  if (!show(input))
  {
    return 1;
  }
  const PoissonResult result = poissonJob(input.surface, settings);
  // The orientation is described only when the job produced oriented points.
  if (result.orientedPoints > 0)
  {
    describeOrientation(result, options.in);
  }
  if (!writeResult(result, options.out))
  {
    return 1;
  }
  // Printed only after writeResult succeeded; the depth shown is the one asked on the command
  // line.
  std::cout << "reconstructed " << options.in << " (" << result.orientedPoints
            << " oriented points) at depth " << options.depth << " -> " << options.out << " in "
            << result.seconds << " s\n";
  return 0;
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
  // The defaults named in the help are not set here: this side passes 0 when the option is absent.
  recon->add_option("--min-edge", options.minimumEdgeLength,
       "Collapse edges up to this length in the end, in the input's units (default: 0.8 for "
       "inputs whose bounding-box diagonal is 100 or more, 0.008 x the diagonal below)");
}

void addPoisson(CLI::App& app, CommandContext& context)
{
  const auto [poisson, options] = addSubcommand<PoissonOptions>(app, context, "poisson",
    "Poisson reconstruction of a closed surface from a mesh's vertices and, on faces larger "
    "than a finest cell, samples (a cell apart near bends and corners, sparser inside, at "
    "most one per cell) with the faces' normals turned to "
    "the side of the vertex normals (the "
    "file's, or area-weighted ones), or from points alone with normals estimated from "
    "their nearest neighbours",
    runPoisson,
    { { "IN", &PoissonOptions::in, "Surface or point file (.vtk .vtp .ply .obj .stl .off)" },
      { "OUT", &PoissonOptions::out, writtenSurfaceHelp() } });
  // withRange appends the accepted depth range to the help, and capture_default_str adds the
  // default 8.
  poisson->add_option("--depth", options.depth, withRange("Octree depth: finer surfaces at higher depths", PoissonJobSettings::depthRange))
    ->capture_default_str();
  // Binds --max-memory to maxMemory, which runPoisson copies into the settings.
  addMaxMemoryOption(*poisson, options.maxMemory);
}
}
}
