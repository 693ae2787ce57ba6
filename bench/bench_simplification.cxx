// Simplifying a large closed real surface to 10,000 vertices: the shipped
// closed airway surface subdivided twice (about 310,000 vertices) reduced by
// vtkManifoldSimplification, and the same input reduced by OpenMesh's
// decimater with its quadric module. Each is run three times and its fastest
// run counts, in wall and in CPU seconds; the ratio compares the two. The
// distance of each result to the input is measured both ways at the vertices
// (vtkImplicitPolyDataDistance), as the largest and the mean distance over
// both directions, relative to the input's bounding-box diagonal.

#include "MeshConversions.h"
#include "SurfaceFiles.h"
#include "SurfaceFixtures.h"
#include "vtkManifoldSimplification.h"
#include "vtkSurface.h"

#include <benchmark/benchmark.h>

#include <OpenMesh/Core/System/omstream.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTimerLog.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

namespace
{
const int TargetVertices = 10000;
const int Runs = 3;

vtkPolyData* subdividedAirway()
{
  static vtkSmartPointer<vtkPolyData> polyData = [] {
    auto airway = vtkSmartPointer<vtkSurface>::New();
    lorandix::readSurfaceFile(
      std::string(LORANDIX_SOURCE_DATA_DIR) + "/airway_rat26_pharynx_to_upper_trachea_closed.stl",
      airway);
    for (int i = 0; i < 2; ++i)
    {
      airway.TakeReference(airway->Subdivide());
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(airway);
    return copy;
  }();
  return polyData;
}

double cpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Timing
{
  double wall = std::numeric_limits<double>::max();
  double cpu = std::numeric_limits<double>::max();

  void Measure(const std::function<void()>& work)
  {
    const double wallStart = vtkTimerLog::GetUniversalTime();
    const double cpuStart = cpuSeconds();
    work();
    this->cpu = std::min(this->cpu, cpuSeconds() - cpuStart);
    this->wall = std::min(this->wall, vtkTimerLog::GetUniversalTime() - wallStart);
  }
};

void reportDistance(benchmark::State& state, const char* name, vtkPolyData* input,
  vtkPolyData* result)
{
  // Both ways, at the points of the faces only.
  fixtures::DistanceSummary distance;
  fixtures::addDistancesToSurface(result, input, distance, true);
  fixtures::addDistancesToSurface(input, result, distance, true);
  const double diagonal = input->GetLength();
  state.counters[std::string(name) + "MaxDistance"] = distance.largest / diagonal;
  state.counters[std::string(name) + "MeanDistance"] = distance.Mean() / diagonal;
}

void simplifyAgainstOpenMesh(benchmark::State& state)
{
  vtkPolyData* input = subdividedAirway();
  Timing ours;
  Timing openMesh;
  vtkSmartPointer<vtkPolyData> ourResult;
  vtkSmartPointer<vtkPolyData> openMeshResult;
  int ourVertices = 0;
  int openMeshVertices = 0;
  int openMeshInputFaces = 0;
  for (auto _ : state)
  {
    for (int run = 0; run < Runs; ++run)
    {
      vtkNew<vtkPolyData> copy;
      copy->DeepCopy(input);
      vtkNew<vtkSurface> surface;
      surface->CreateFromPolyData(copy);
      vtkNew<vtkManifoldSimplification> simplification;
      simplification->SetInput(surface);
      simplification->SetNumberOfOutputVertices(TargetVertices);
      ours.Measure([&simplification] { simplification->Simplify(); });
      vtkSmartPointer<vtkSurface> compact;
      compact.TakeReference(surface->CleanMemory());
      ourResult = compact;
      ourVertices = static_cast<int>(compact->GetNumberOfPoints());

      // OpenMesh refuses, with one message each, the few faces at the
      // vertices where the airway touches itself; they are counted below.
      TriMesh mesh;
      omerr().disable();
      lorandix::polyDataToTriMesh(input, mesh);
      omerr().enable();
      openMeshInputFaces = static_cast<int>(mesh.n_faces());
      openMesh.Measure([&mesh] {
        OpenMesh::Decimater::DecimaterT<TriMesh> decimater(mesh);
        OpenMesh::Decimater::ModQuadricT<TriMesh>::Handle quadric;
        decimater.add(quadric);
        decimater.initialize();
        decimater.decimate_to(TargetVertices);
      });
      mesh.garbage_collection();
      openMeshResult = lorandix::triMeshToPolyData(mesh);
      openMeshVertices = static_cast<int>(mesh.n_vertices());
    }
  }
  state.counters["inputVertices"] = static_cast<double>(input->GetNumberOfPoints());
  state.counters["inputFaces"] = static_cast<double>(input->GetNumberOfCells());
  state.counters["openMeshInputFaces"] = openMeshInputFaces;
  state.counters["oursVertices"] = ourVertices;
  state.counters["openMeshVertices"] = openMeshVertices;
  state.counters["oursSeconds"] = ours.wall;
  state.counters["oursCpuSeconds"] = ours.cpu;
  state.counters["openMeshSeconds"] = openMesh.wall;
  state.counters["openMeshCpuSeconds"] = openMesh.cpu;
  state.counters["ratio"] = ours.wall / openMesh.wall;
  state.counters["cpuRatio"] = ours.cpu / openMesh.cpu;
  reportDistance(state, "ours", input, ourResult);
  reportDistance(state, "openMesh", input, openMeshResult);
}
BENCHMARK(simplifyAgainstOpenMesh)->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_MAIN();
