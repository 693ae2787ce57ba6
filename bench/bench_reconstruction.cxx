// The whole reconstruction (meshRecon) on two real scans: the shipped face
// scan (30,204 vertices) and the shipped closed airway subdivided twice
// (310,274 vertices), and on a unit tetrahedron, the smallest input. Reports the total, each stage's seconds and the peak
// memory of the process. On the face scan, CGAL's isotropic remeshing to
// 100,000 vertices (3 iterations) followed by CGAL's Poisson reconstruction
// runs in the same process, and the ratio of the times is printed
// (oursOverCgal); so is the ratio of a remeshing to 100,000 vertices as
// `lorandix remesh` does it to CGAL's isotropic remeshing alone.

#include "Lorandix.h"
#include "MeshReconstruction.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include "BenchMemory.h"
#include "BenchMeshes.h"
#include "CgalPeer.h"
#include "vtkIsotropicDiscreteRemeshing.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTimerLog.h>

#include <array>
#include <map>
#include <string>

namespace
{
/** Adds up the seconds of every stage. */
class StageClock : public lorandix::ReconstructionObserver
{
public:
  void StageDone(const std::string& stage, double seconds) override { Seconds[stage] += seconds; }
  void Progress(const std::string&, const std::string&) override {}
  std::map<std::string, double> Seconds;
};

vtkSmartPointer<vtkPolyData> scan(const std::string& name, int subdivisions)
{
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  lorandix::readSurfaceFile(std::string(LORANDIX_SOURCE_DATA_DIR) + "/" + name, surface);
  for (int i = 0; i < subdivisions; ++i)
  {
    surface.TakeReference(surface->Subdivide());
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->ShallowCopy(surface);
  return polyData;
}

template <class Step>
double secondsOf(Step&& step)
{
  const double start = vtkTimerLog::GetUniversalTime();
  step();
  return vtkTimerLog::GetUniversalTime() - start;
}

constexpr int PeerVertices = 100000;
constexpr int PeerIterations = 3;

/** CGAL's remeshing then Poisson reconstruction of the same input, as counters. */
void runCgalReconstruction(benchmark::State& state, vtkPolyData* input, double ours)
{
  const bench::PlainMesh plain = bench::plainMesh(input);
  bench::PlainMesh remeshed;
  bench::PlainMesh reconstruction;
  const double remeshing = secondsOf(
    [&] { remeshed = bench::cgalIsotropicRemeshing(plain, PeerVertices, PeerIterations); });
  const double poisson =
    secondsOf([&] { reconstruction = bench::cgalPoissonReconstruction(remeshed); });
  state.counters["cgalRemeshing"] = remeshing;
  state.counters["cgalRemeshedVertices"] = static_cast<double>(remeshed.points.size());
  state.counters["cgalPoisson"] = poisson;
  state.counters["cgalOutputVertices"] = static_cast<double>(reconstruction.points.size());
  state.counters["oursOverCgal"] = ours / (remeshing + poisson);
}

/** meshRecon of the input, with the seconds of each stage and the peak memory as counters. */
void reconstructInput(benchmark::State& state, vtkSmartPointer<vtkPolyData> input)
{
  StageClock clock;
  lorandix::ScopedReconstructionObserver observing(&clock);
  vtkIdType outputVertices = 0;
  double total = 0;
  for (auto _ : state)
  {
    vtkSmartPointer<vtkPolyData> output;
    const double start = vtkTimerLog::GetUniversalTime();
    meshRecon(input, output);
    total = vtkTimerLog::GetUniversalTime() - start;
    outputVertices = output->GetNumberOfPoints();
  }
  state.counters["inputVertices"] = static_cast<double>(input->GetNumberOfPoints());
  state.counters["outputVertices"] = static_cast<double>(outputVertices);
  state.counters["seconds"] = total;
  for (const auto& [stage, seconds] : clock.Seconds)
  {
    state.counters[stage] = seconds;
  }
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}

void reconstruct(benchmark::State& state, const std::string& name, int subdivisions)
{
  vtkSmartPointer<vtkPolyData> input = scan(name, subdivisions);
  reconstructInput(state, input);
  if (subdivisions == 0)
  {
    runCgalReconstruction(state, input, state.counters["seconds"]);
  }
}

void faceScan(benchmark::State& state)
{
  reconstruct(state, "face_facefuns_composite_m36.ply", 0);
}
BENCHMARK(faceScan)->Unit(benchmark::kSecond)->Iterations(1);

void subdividedAirway(benchmark::State& state)
{
  reconstruct(state, "airway_rat26_pharynx_to_upper_trachea_closed.stl", 2);
}
BENCHMARK(subdividedAirway)->Unit(benchmark::kSecond)->Iterations(1);

/** A unit tetrahedron: a tiny input, which must take a fraction of a second. */
void tetrahedron(benchmark::State& state)
{
  vtkNew<vtkPoints> points;
  for (const auto& p : { std::array<double, 3>{ 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } })
  {
    points->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> faces;
  for (const auto& f : { std::array<vtkIdType, 3>{ 0, 2, 1 }, { 0, 1, 3 }, { 0, 3, 2 }, { 1, 2, 3 } })
  {
    faces->InsertNextCell(3, f.data());
  }
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(points);
  input->SetPolys(faces);
  reconstructInput(state, input);
}
BENCHMARK(tetrahedron)->Unit(benchmark::kSecond)->Iterations(1);

/** `lorandix remesh --vertices 100000` of the face scan beside CGAL's isotropic remeshing. */
void faceScanRemeshing(benchmark::State& state)
{
  vtkSmartPointer<vtkPolyData> input = scan("face_facefuns_composite_m36.ply", 0);
  double ours = 0;
  vtkIdType vertices = 0;
  for (auto _ : state)
  {
    vtkNew<vtkSurface> surface;
    surface->CreateFromPolyData(input);
    vtkNew<vtkIsotropicDiscreteRemeshing> remesher;
    remesher->SetInput(surface);
    remesher->SetNumberOfClusters(PeerVertices);
    remesher->SetSubsamplingThreshold(10);
    remesher->SetConsoleOutput(0);
    ours = secondsOf([&] { remesher->Remesh(); });
    vertices = remesher->GetOutput()->GetNumberOfPoints();
  }
  const bench::PlainMesh plain = bench::plainMesh(input);
  bench::PlainMesh remeshed;
  const double cgal = secondsOf(
    [&] { remeshed = bench::cgalIsotropicRemeshing(plain, PeerVertices, PeerIterations); });
  state.counters["seconds"] = ours;
  state.counters["outputVertices"] = static_cast<double>(vertices);
  state.counters["cgalSeconds"] = cgal;
  state.counters["cgalVertices"] = static_cast<double>(remeshed.points.size());
  state.counters["oursOverCgal"] = ours / cgal;
}
BENCHMARK(faceScanRemeshing)->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_MAIN();
