// The reconstruction engine's heavy steps at depth 8 with the reconstruction
// pipeline's settings (uniform splatting, normal lengths as weights, level
// gap 5, cube scale 1.35, whole-depth solves): splatting, the divergence and
// the Laplacian solve, for 100,000 and 400,000 oriented points sampled on the
// triangles of the shipped closed airway surface (area-weighted, each with
// its triangle's outward normal). Reports seconds per step, the total number
// of conjugate-gradient iterations, the tree's size and the peak memory.

#include "Octree.h"

#include "BenchMemory.h"
#include "SurfaceFixtures.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>


#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using poisson::OctNode;
typedef poisson::Octree<2> Engine;

const int Depth = 8;

vtkSmartPointer<vtkPolyData> airway()
{
  vtkNew<vtkSTLReader> reader;
  reader->SetFileName(
    (std::string(LORANDIX_SOURCE_DATA_DIR) + "/airway_rat26_pharynx_to_upper_trachea_closed.stl")
      .c_str());
  reader->Update();
  return reader->GetOutput();
}

// count points on the surface's triangles, a triangle chosen with probability
// proportional to its area, with the triangle's unit normal.
vtkSmartPointer<vtkPolyData> sampledPoints(vtkPolyData* surface, int count)
{
  const fixtures::AreaSampler sampler(surface);
  std::mt19937 random(26);
  std::uniform_real_distribution<double> unit(0, 1);
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> pointNormals;
  pointNormals->SetNumberOfComponents(3);
  pointNormals->SetName("Normals");
  for (int i = 0; i < count; ++i)
  {
    const vtkIdType t = sampler.TriangleAt(unit(random));
    const double r1 = unit(random);
    const double r2 = unit(random);
    points->InsertNextPoint(sampler.PointAt(t, fixtures::AreaSampler::Weights(r1, r2)).data());
    pointNormals->InsertNextTuple(sampler.UnitNormal(t).data());
  }
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->SetNormals(pointNormals);
  return cloud;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reconstructionSteps(benchmark::State& state)
{
  static vtkSmartPointer<vtkPolyData> surface = airway();
  vtkSmartPointer<vtkPolyData> input = sampledPoints(surface, static_cast<int>(state.range(0)));
  double splatSeconds = 0;
  double divergenceSeconds = 0;
  double solveSeconds = 0;
  int iterations = 0;
  int nodes = 0;
  for (auto _ : state)
  {
    OctNode::SetAllocator(4096);
    OctNode::UseIndex = true;
    Engine engine;
    engine.InitBasis(poisson::QuadraticBSpline(), Depth);
    float corner[3] = { 0, 0, 0 };
    float scale = 1;
    auto start = std::chrono::steady_clock::now();
    engine.SplatSamples(input, Depth, Depth - 2, 1.2f, 1.35f, corner, scale, false, true);
    engine.PruneTree();
    engine.RefineAroundSamples(5);
    splatSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    engine.ComputeDivergence();
    engine.RefineAroundDivergence(5);
    divergenceSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    iterations = engine.SolveLaplacian(8);
    solveSeconds = secondsSince(start);
    nodes = engine.tree.nodes();
  }
  OctNode::SetAllocator(0);
  state.counters["splatSeconds"] = splatSeconds;
  state.counters["divergenceSeconds"] = divergenceSeconds;
  state.counters["solveSeconds"] = solveSeconds;
  state.counters["cgIterations"] = iterations;
  state.counters["nodes"] = nodes;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(reconstructionSteps)->Arg(100000)->Arg(400000)->Unit(benchmark::kSecond)->Iterations(1);
}

BENCHMARK_MAIN();
