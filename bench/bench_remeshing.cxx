// Remeshing to 100,000 vertices against CGAL's isotropic remeshing (3
// iterations) on the same inputs, each job in a process of its own so that
// its peak memory is its own: the shipped face scan and, when given on the
// command line, other surfaces (corpus meshes, say). Prints per job the
// seconds, the peak resident megabytes, the vertex count, the mean triangle
// quality, the smallest angle, the largest and mean distance from the
// output's vertices to the input (share of the input's diagonal), and the
// ratio of the time to CGAL's. Also the cost of the manifold repair: a
// remeshing of the closed airway at 2,000 vertices, whose first result has
// edges with more than two faces, and of the face scan at 3,000, timed
// without and with the repair (which keeps the count asked), medians of 3.
//
// With --measures it only remeshes each file to N vertices and prints what
// judges a result: the clustering's energy (mean squared distance to the
// cluster's centroid over the diagonal squared), the mean and smallest triangle
// quality, the smallest angle, the largest and mean distance to the input
// (share of its diagonal), the vertex count, and whether the result is closed
// (every edge between two faces) and outward (positive volume).
//
// Usage: bench_remeshing [vertices] [surface files...]
//        bench_remeshing --measures vertices surface files...
//        bench_remeshing --repair (the cost of the repair only)

#include "SurfaceFiles.h"
#include "SurfaceFixtures.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkSurface.h"

#include "BenchMemory.h"
#include "BenchMeshes.h"
#include "CgalPeer.h"

#include <vtkCell.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSMPTools.h>
#include <vtkTimerLog.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** What one job reports to the parent process. */
struct Figures
{
  double seconds = 0;
  double peakMB = 0;
  double vertices = 0;
  double meanQuality = 0;
  double smallestQuality = 0;
  double smallestAngle = 0;
  double largestDistance = 0;
  double meanDistance = 0;
  /** For the repair job: the seconds of the repair after the remeshing. */
  double repairSeconds = 0;
};

/** Runs the job in a child process and returns what it reported. */
Figures inChildProcess(const std::function<Figures()>& job)
{
  // What the parent printed so far must not be printed again by the child.
  std::fflush(stdout);
  int channel[2];
  if (pipe(channel) != 0)
  {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t child = fork();
  if (child == 0)
  {
    close(channel[0]);
    Figures figures = job();
    figures.peakMB = bench::peakResidentMegabytes();
    const bool written = write(channel[1], &figures, sizeof figures) == sizeof figures;
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Figures figures;
  const bool read = ::read(channel[0], &figures, sizeof figures) == sizeof figures;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read)
  {
    std::fprintf(stderr, "a job failed\n");
    std::exit(1);
  }
  return figures;
}

vtkSmartPointer<vtkSurface> readInput(const std::string& path)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  if (!lorandix::readSurfaceFile(path, surface))
  {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return surface;
}

/** Quality 4 sqrt(3) area / (perimeter x longest side), smallest angle, distances. */
void measure(vtkPolyData* output, vtkPolyData* input, Figures& figures)
{
  figures.vertices = static_cast<double>(output->GetNumberOfPoints());
  figures.smallestAngle = 180;
  figures.smallestQuality = 1;
  double qualitySum = 0;
  for (vtkIdType f = 0; f < output->GetNumberOfCells(); ++f)
  {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      output->GetPoint(output->GetCell(f)->GetPointId(k), p[k]);
    }
    double side[3];
    for (int k = 0; k < 3; ++k)
    {
      side[k] = std::sqrt(vtkMath::Distance2BetweenPoints(p[(k + 1) % 3], p[(k + 2) % 3]));
    }
    const double perimeter = side[0] + side[1] + side[2];
    const double s = 0.5 * perimeter;
    const double area = std::sqrt(std::max(0.0, s * (s - side[0]) * (s - side[1]) * (s - side[2])));
    const double longest = std::max({ side[0], side[1], side[2] });
    const double quality = perimeter > 0 ? 4 * std::sqrt(3.0) * area / (perimeter * longest) : 0;
    qualitySum += quality;
    figures.smallestQuality = std::min(figures.smallestQuality, quality);
    for (int k = 0; k < 3; ++k)
    {
      const double a = side[(k + 1) % 3];
      const double b = side[(k + 2) % 3];
      const double cosine = (a * a + b * b - side[k] * side[k]) / (2 * a * b);
      figures.smallestAngle = std::min(figures.smallestAngle,
        vtkMath::DegreesFromRadians(std::acos(std::max(-1.0, std::min(1.0, cosine)))));
    }
  }
  figures.meanQuality = qualitySum / static_cast<double>(std::max<vtkIdType>(1, output->GetNumberOfCells()));
  const double diagonal = input->GetLength();
  const auto [largest, mean] = fixtures::distancesToSurface(output, input);
  figures.largestDistance = largest / diagonal;
  figures.meanDistance = mean / diagonal;
}

Figures ours(const std::string& path, int vertices, int relaxation)
{
  vtkSmartPointer<vtkSurface> input = readInput(path);
  vtkNew<vtkIsotropicDiscreteRemeshing> remesher;
  remesher->SetInput(input);
  remesher->SetNumberOfClusters(vertices);
  remesher->SetRelaxation(relaxation);
  Figures figures;
  const double start = vtkTimerLog::GetUniversalTime();
  std::FILE* chatter = std::freopen("/dev/null", "w", stdout);
  remesher->Remesh();
  figures.seconds = vtkTimerLog::GetUniversalTime() - start;
  static_cast<void>(chatter);
  measure(remesher->GetOutput(), input, figures);
  return figures;
}

Figures cgal(const std::string& path, int vertices)
{
  vtkSmartPointer<vtkSurface> input = readInput(path);
  const bench::PlainMesh plain = bench::plainMesh(input);
  Figures figures;
  const double start = vtkTimerLog::GetUniversalTime();
  const bench::PlainMesh remeshed = bench::cgalIsotropicRemeshing(plain, vertices, 3);
  figures.seconds = vtkTimerLog::GetUniversalTime() - start;
  measure(bench::polyDataOf(remeshed), input, figures);
  return figures;
}

/** Remeshing, then the repair after it, timed apart. */
Figures repairCost(const std::string& path, int vertices)
{
  vtkSmartPointer<vtkSurface> input = readInput(path);
  vtkNew<vtkIsotropicDiscreteRemeshing> remesher;
  remesher->SetInput(input);
  remesher->SetNumberOfClusters(vertices);
  remesher->SetKeepNumberOfClusters(true);
  std::FILE* chatter = std::freopen("/dev/null", "w", stdout);
  static_cast<void>(chatter);
  Figures figures;
  double start = vtkTimerLog::GetUniversalTime();
  remesher->Remesh();
  figures.seconds = vtkTimerLog::GetUniversalTime() - start;
  start = vtkTimerLog::GetUniversalTime();
  remesher->RepairManifold();
  figures.repairSeconds = vtkTimerLog::GetUniversalTime() - start;
  figures.vertices = static_cast<double>(remesher->GetOutput()->GetNumberOfPoints());
  return figures;
}

/** Every edge between exactly two faces. */
bool isClosed(vtkSurface* surface)
{
  for (vtkIdType e = 0; e < surface->GetNumberOfEdges(); ++e)
  {
    if (surface->GetEdgeNumberOfAdjacentFaces(e) != 2)
    {
      return false;
    }
  }
  return true;
}

/**
 * The clustering's energy: the area-weighted mean of the squared distance
 * from each clustered vertex (of the subdivided input) to its cluster's
 * centroid, as a share of the squared diagonal. Unlike the metric's own
 * figure, which leaves out a constant of the items, it compares clusterings
 * of differently subdivided inputs.
 */
double clusteringEnergy(vtkIsotropicDiscreteRemeshing* remesher, double diagonal)
{
  vtkSurface* clustered = remesher->GetInput();
  vtkIntArray* clustering = remesher->GetClustering();
  double weighted = 0;
  double area = 0;
  for (vtkIdType v = 0; v < clustered->GetNumberOfPoints(); ++v)
  {
    const int cluster = clustering->GetValue(v);
    if (cluster < 0 || cluster >= remesher->GetNumberOfClusters())
    {
      continue;
    }
    double x[3];
    double centroid[3];
    clustered->GetPoint(v, x);
    remesher->GetMetric()->GetClusterCentroid(*remesher->GetCluster(cluster), centroid);
    const double a = clustered->GetVertexArea(v);
    weighted += a * vtkMath::Distance2BetweenPoints(x, centroid);
    area += a;
  }
  return area > 0 ? weighted / (area * diagonal * diagonal) : 0;
}

/** One row of the measures that judge a remeshing to `vertices` of the file. */
void printMeasures(const std::string& path, int vertices)
{
  vtkSmartPointer<vtkSurface> input = readInput(path);
  vtkNew<vtkIsotropicDiscreteRemeshing> remesher;
  remesher->SetInput(input);
  remesher->SetNumberOfClusters(vertices);
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* chatter = std::freopen("/dev/null", "w", stdout);
  static_cast<void>(chatter);
  remesher->Remesh();
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  const double energy = clusteringEnergy(remesher, input->GetLength());
  vtkSurface* output = remesher->GetOutput();
  Figures figures;
  measure(output, input, figures);
  std::printf("%-24s %7d %12.6e %7.4f %7.4f %7.2f %10.3e %10.3e %8.0f %6s %7s\n",
    path.substr(path.find_last_of('/') + 1).c_str(), vertices, energy, figures.meanQuality,
    figures.smallestQuality, figures.smallestAngle, figures.largestDistance,
    figures.meanDistance, figures.vertices, isClosed(output) ? "yes" : "no",
    fixtures::signedVolume(output) > 0 ? "yes" : "no");
}

/** Median of three runs of the remeshing and of the repair after it. */
void printRepairCost(const std::string& path, int vertices)
{
  std::vector<Figures> runs;
  for (int run = 0; run < 3; ++run)
  {
    runs.push_back(inChildProcess([&] { return repairCost(path, vertices); }));
  }
  const auto median = [&runs](double Figures::*figure) {
    std::vector<double> values;
    for (const Figures& f : runs)
    {
      values.push_back(f.*figure);
    }
    std::sort(values.begin(), values.end());
    return values[1];
  };
  const double remeshing = median(&Figures::seconds);
  const double repair = median(&Figures::repairSeconds);
  std::printf("manifold repair of %s at %d vertices (median of 3): remeshing %.2f s, repair "
              "%.2f s more (%.0f %%), %.0f vertices\n",
    path.substr(path.find_last_of('/') + 1).c_str(), vertices, remeshing, repair,
    100 * repair / remeshing, median(&Figures::vertices));
}

void printRow(const char* job, const Figures& f, double cgalSeconds)
{
  std::printf("%-22s %8.2f %8.0f %9.0f %8.3f %8.2f %10.2e %10.2e %7.2f\n", job, f.seconds,
    f.peakMB, f.vertices, f.meanQuality, f.smallestAngle, f.largestDistance, f.meanDistance,
    f.seconds / cgalSeconds);
}

void printRepairCosts()
{
  const std::string data = std::string(LORANDIX_SOURCE_DATA_DIR) + "/";
  printRepairCost(data + "airway_rat26_pharynx_to_upper_trachea_closed.stl", 2000);
  printRepairCost(data + "face_facefuns_composite_m36.ply", 3000);
}
}

int main(int argc, char* argv[])
{
  if (argc > 1 && std::string(argv[1]) == "--repair")
  {
    printRepairCosts();
    return 0;
  }
  if (argc > 2 && std::string(argv[1]) == "--measures")
  {
    std::printf("%-24s %7s %12s %7s %7s %7s %10s %10s %8s %6s %7s\n", "input", "asked",
      "energy", "meanQ", "minQ", "minAng", "largestD", "meanD", "vertices", "closed", "outward");
    for (int i = 3; i < argc; ++i)
    {
      printMeasures(argv[i], std::atoi(argv[2]));
    }
    return 0;
  }
  const int vertices = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::vector<std::string> inputs = { std::string(LORANDIX_SOURCE_DATA_DIR) +
    "/face_facefuns_composite_m36.ply" };
  for (int i = 2; i < argc; ++i)
  {
    inputs.emplace_back(argv[i]);
  }
  std::printf("remeshing to %d vertices on %d threads\n", vertices,
    vtkSMPTools::GetEstimatedNumberOfThreads());
  std::printf("%-22s %8s %8s %9s %8s %8s %10s %10s %7s\n", "job", "seconds", "peakMB",
    "vertices", "quality", "minAngle", "largestD", "meanD", "/CGAL");
  for (const std::string& path : inputs)
  {
    std::printf("%s\n", path.substr(path.find_last_of('/') + 1).c_str());
    const Figures peer = inChildProcess([&] { return cgal(path, vertices); });
    printRow("CGAL, 3 iterations", peer, peer.seconds);
    printRow("ours", inChildProcess([&] { return ours(path, vertices, 0); }), peer.seconds);
    printRow("ours, relax 3", inChildProcess([&] { return ours(path, vertices, 3); }), peer.seconds);
  }
  printRepairCosts();
  return 0;
}
