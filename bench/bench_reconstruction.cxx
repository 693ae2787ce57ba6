// The whole reconstruction (meshRecon) on two real scans: the shipped face
// scan (30,204 vertices) and the shipped closed airway subdivided twice
// (310,274 vertices). Reports the total, each stage's seconds and the peak
// memory of the process.

#include "Lorandix.h"
#include "MeshReconstruction.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <vtkTimerLog.h>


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

void reconstruct(benchmark::State& state, const std::string& name, int subdivisions)
{
  vtkSmartPointer<vtkPolyData> input = scan(name, subdivisions);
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
}

BENCHMARK_MAIN();
