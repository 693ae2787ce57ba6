// The `poisson` job on a mesh beside CGAL's Poisson reconstruction of the
// same mesh, each in a process of its own so that its peak memory is its own.
//
// Ours: the `poisson` job at depth 8 as the program runs it (the mesh's own
// point normals or area-weighted vertex normals, parts turned outwards, the
// vertices with samples of faces larger than a finest cell at most once per
// cell), its check that the result follows the input included. CGAL's: its Poisson
// reconstruction of the vertices with its vertex normals (CgalPeer).
//
// For each mesh it prints, for both: seconds (from the read mesh to the
// surface), peak resident memory, the samples taken, the result's vertices,
// closed and facing outwards, and the distances between result and input
// relative to the input's bounding-box diagonal (mean and largest, both
// ways), the mean and least triangle quality and the smallest angle
// (degrees); then the time and memory ratios. Without arguments it runs the
// shipped scans, three corpus meshes and a block of 20 x 20 x 20 cells with
// all their walls (written to a temporary file). With --stages it runs ours
// alone on one mesh and prints, before its measures, the seconds and the
// peak memory after each stage of the reconstruction.
//
//   bench_poisson_mesh [MESH ...]
//   bench_poisson_mesh --stages MESH

#include "BenchMemory.h"
#include "BenchMeshes.h"
#include "CgalPeer.h"
#include "MeshConversions.h"
#include "PoissonLog.h"
#include "PoissonSamples.h"
#include "SurfaceFiles.h"
#include "SurfaceFixtures.h"
#include "ReconstructionJobs.h"
#include "SurfaceTopology.h"
#include "vtkSurface.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Measures
{
  double seconds = 0;
  double peakMB = 0;
  long samples = 0;
  long vertices = 0;
  int closed = 0;
  int outward = 0;
  double inMean = 0, inMax = 0, outMean = 0, outMax = 0;
  double meanQuality = 0, leastQuality = 0, smallestAngle = 0;
};

// The `poisson` job's reconstruction of the surface at depth 8 (null when it
// refused); `samples` the oriented points it took.
vtkSmartPointer<vtkPolyData> ours(vtkSurface* input, long& samples)
{
  const lorandix::PoissonResult result = lorandix::poissonJob(input, lorandix::PoissonJobSettings());
  samples = static_cast<long>(result.orientedPoints);
  if (!result.surface)
  {
    std::cerr << result.error << "\n";
    return nullptr;
  }
  return result.surface;
}

// Runs one side on one mesh and prints its measures on one line.
int runOne(const std::string& side, const std::string& file)
{
  vtkNew<vtkSurface> input;
  if (!lorandix::readSurfaceFile(file, input))
  {
    return 1;
  }
  vtkNew<vtkPolyData> asRead;
  asRead->DeepCopy(input);
  Measures m;
  const auto start = std::chrono::steady_clock::now();
  vtkSmartPointer<vtkPolyData> result;
  if (side == "ours")
  {
    result = ours(input, m.samples);
  }
  else
  {
    const bench::PlainMesh plain = bench::plainMesh(asRead);
    m.samples = static_cast<long>(plain.points.size());
    result = bench::polyDataOf(bench::cgalPoissonReconstruction(plain));
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMB = bench::peakResidentMegabytes();
  if (!result)
  {
    return 1;
  }
  m.vertices = result->GetNumberOfPoints();
  const lorandix::SurfaceSoundness soundness = lorandix::describeSoundness(result);
  m.closed = soundness.closed;
  vtkNew<vtkSurface> output;
  output->CreateFromPolyData(result);
  double meanMinimumAngle, belowThirty;
  output->ComputeTrianglesStatistics(
    m.smallestAngle, meanMinimumAngle, m.leastQuality, m.meanQuality, belowThirty);
  m.outward = soundness.facingOutwards;
  const double diagonal = asRead->GetLength();
  if (result->GetNumberOfCells() > 0)
  {
    const auto [inMax, inMean] = fixtures::distancesToSurface(asRead, result);
    const auto [outMax, outMean] = fixtures::distancesToSurface(result, asRead);
    m.inMean = inMean / diagonal;
    m.inMax = inMax / diagonal;
    m.outMean = outMean / diagonal;
    m.outMax = outMax / diagonal;
  }
  std::cout << m.seconds << " " << m.peakMB << " " << m.samples << " " << m.vertices << " "
            << m.closed << " " << m.outward << " " << m.inMean << " " << m.inMax << " "
            << m.outMean << " " << m.outMax << " " << m.meanQuality << " " << m.leastQuality << " "
            << m.smallestAngle << "\n";
  return 0;
}

bool measureIn(const std::string& program, const std::string& side, const std::string& file,
  Measures& m)
{
  const std::string command = program + " --one " + side + " '" + file + "' 2>/dev/null";
  const bench::CommandOutput output = bench::runCommand(command);
  const bool ran = output.started && output.status == 0;
  std::istringstream in(output.lastLine);
  return ran &&
    static_cast<bool>(in >> m.seconds >> m.peakMB >> m.samples >> m.vertices >> m.closed >>
      m.outward >> m.inMean >> m.inMax >> m.outMean >> m.outMax >> m.meanQuality >>
      m.leastQuality >> m.smallestAngle);
}

// An n x n x n block of cells of edge 1/n, each with its own six walls as
// quadrilaterals, as an OFF file.
std::string writeCellsWithWalls(int n)
{
  const std::string file =
    (std::filesystem::temp_directory_path() / "bench_poisson_walls.off").string();
  std::ofstream off(file);
  const int side = n + 1;
  off << "OFF\n" << side * side * side << " " << 6 * n * n * n << " 0\n";
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        off << double(i) / n << " " << double(j) / n << " " << double(k) / n << "\n";
  const auto at = [side](int i, int j, int k) { return (k * side + j) * side + i; };
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        const int quads[6][4] = { { at(i, j, k), at(i, j + 1, k), at(i + 1, j + 1, k), at(i + 1, j, k) },
          { at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1) },
          { at(i, j, k), at(i + 1, j, k), at(i + 1, j, k + 1), at(i, j, k + 1) },
          { at(i, j + 1, k), at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1), at(i + 1, j + 1, k) },
          { at(i, j, k), at(i, j, k + 1), at(i, j + 1, k + 1), at(i, j + 1, k) },
          { at(i + 1, j, k), at(i + 1, j + 1, k), at(i + 1, j + 1, k + 1), at(i + 1, j, k + 1) } };
        for (const auto& q : quads)
        {
          off << "4 " << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << "\n";
        }
      }
  return file;
}

void printRow(const std::string& name, const std::string& side, const Measures& m)
{
  std::printf("%-28s %-5s %8.2f %8.0f %9ld %8ld %6s %7s %9.5f %9.5f %9.5f %9.5f %7.3f %7.3f %6.1f\n",
    name.c_str(), side.c_str(), m.seconds, m.peakMB, m.samples, m.vertices,
    m.closed ? "yes" : "no", m.outward ? "yes" : "no", m.inMean, m.inMax, m.outMean, m.outMax,
    m.meanQuality, m.leastQuality, m.smallestAngle);
}
}

int main(int argc, char* argv[])
{
  if (argc == 4 && std::string(argv[1]) == "--one")
  {
    return runOne(argv[2], argv[3]);
  }
  if (argc == 3 && std::string(argv[1]) == "--stages")
  {
    poisson::SetDumpOutputEcho(true);
    return runOne("ours", argv[2]);
  }
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty())
  {
    const std::string data = LORANDIX_SOURCE_DATA_DIR;
    const std::string corpus = data + "/../../shared/data/corpus";
    files = { data + "/face_facefuns_composite_m36.ply",
      data + "/airway_rat26_pharynx_to_upper_trachea_closed.stl",
      data + "/airway_rat26_trachea_tube.stl", corpus + "/cube.obj", corpus + "/camelhead.off",
      corpus + "/sphere.obj", writeCellsWithWalls(20) };
  }
  std::printf("%-28s %-5s %8s %8s %9s %8s %6s %7s %9s %9s %9s %9s %7s %7s %6s\n",
    "mesh (depth 8)", "side", "seconds", "peak MB", "samples", "vertices", "closed", "outward",
    "in mean", "in max", "out mean", "out max", "quality", "least", "angle");
  for (const std::string& file : files)
  {
    const std::string name = std::filesystem::path(file).filename().string();
    Measures lorandixSide, cgalSide;
    const bool oursRan = measureIn(argv[0], "ours", file, lorandixSide);
    const bool cgalRan = measureIn(argv[0], "cgal", file, cgalSide);
    if (oursRan)
    {
      printRow(name, "ours", lorandixSide);
    }
    if (cgalRan)
    {
      printRow(name, "CGAL", cgalSide);
    }
    if (oursRan && cgalRan)
    {
      std::printf("%-28s ratio %8.2f %8.2f\n", name.c_str(),
        lorandixSide.seconds / cgalSide.seconds, lorandixSide.peakMB / cgalSide.peakMB);
    }
    else
    {
      std::printf("%-28s %s\n", name.c_str(), oursRan ? "CGAL failed" : "ours gave no surface (refused or failed)");
    }
    // A row as soon as its mesh is done: the larger meshes take minutes.
    std::fflush(stdout);
  }
  return 0;
}
