// Clustering the vertices of a large real surface with the isotropic metric,
// as the reconstruction's remeshing does: the shipped closed airway surface
// subdivided three times (about 1.24 million vertices) into 100,000 clusters.
// Reports the whole run, the loops, the peak memory, and how the time splits
// between the initial sampling, the minimisation loops and the rest of the
// minimisation (convergence rounds and clean-up).

#include "SurfaceFiles.h"
#include "vtkIsotropicMetricForClustering.h"
#include "vtkSurface.h"
#include "vtkSurfaceClustering.h"
#include "vtkVerticesProcessing.h"
#include "vtkVerticesProcessing.txx"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <vtkTimerLog.h>


namespace
{
typedef vtkVerticesProcessing<vtkSurfaceClustering<vtkIsotropicMetricForClustering>>
  VertexClustering;

/** The vertex clustering, timing its minimisation and its loops. */
class TimedClustering : public VertexClustering
{
public:
  static TimedClustering* New()
  {
    auto* created = new TimedClustering;
    created->InitializeObjectBase();
    return created;
  }

  int GetNumberOfLoops() const { return this->NumberOfLoops; }
  int GetNumberOfConvergences() const { return this->NumberOfConvergences; }

  double MinimizationSeconds = 0;
  double LoopSeconds = 0;

protected:
  void MinimizeEnergy() override
  {
    const double start = vtkTimerLog::GetUniversalTime();
    this->VertexClustering::MinimizeEnergy();
    this->MinimizationSeconds += vtkTimerLog::GetUniversalTime() - start;
  }

  int ProcessOneLoop() override
  {
    const double start = vtkTimerLog::GetUniversalTime();
    const int changes = this->VertexClustering::ProcessOneLoop();
    this->LoopSeconds += vtkTimerLog::GetUniversalTime() - start;
    return changes;
  }
};

vtkSurface* subdividedAirway()
{
  static vtkSmartPointer<vtkSurface> surface = [] {
    auto airway = vtkSmartPointer<vtkSurface>::New();
    lorandix::readSurfaceFile(
      std::string(LORANDIX_SOURCE_DATA_DIR) + "/airway_rat26_pharynx_to_upper_trachea_closed.stl",
      airway);
    for (int i = 0; i < 3; ++i)
    {
      airway.TakeReference(airway->Subdivide());
    }
    return airway;
  }();
  return surface;
}

void clusterIsotropic(benchmark::State& state)
{
  vtkSurface* surface = subdividedAirway();
  const int clusters = static_cast<int>(state.range(0));
  double total = 0;
  double minimization = 0;
  double loops = 0;
  int numberOfLoops = 0;
  int convergences = 0;
  for (auto _ : state)
  {
    vtkSmartPointer<TimedClustering> clustering;
    clustering.TakeReference(TimedClustering::New());
    clustering->SetInput(surface);
    clustering->SetNumberOfClusters(clusters);
    const double start = vtkTimerLog::GetUniversalTime();
    benchmark::DoNotOptimize(clustering->ProcessClustering());
    total = vtkTimerLog::GetUniversalTime() - start;
    minimization = clustering->MinimizationSeconds;
    loops = clustering->LoopSeconds;
    numberOfLoops = clustering->GetNumberOfLoops();
    convergences = clustering->GetNumberOfConvergences();
  }
  state.counters["vertices"] = static_cast<double>(surface->GetNumberOfPoints());
  state.counters["clusters"] = clusters;
  state.counters["seconds"] = total;
  state.counters["loops"] = numberOfLoops;
  state.counters["convergences"] = convergences;
  state.counters["loopShare"] = loops / total;
  state.counters["samplingAndSetUpShare"] = (total - minimization) / total;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(clusterIsotropic)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_MAIN();
