// The whole surface reconstruction filter with the reconstruction pipeline's
// settings (normal lengths as weights, uniform splatting, level gap 5, 1.2
// samples per node, cube scale 1.35, block depths 8): 100,000 oriented points
// at depth 8 and 400,000 at depth 10, sampled on the shipped closed airway
// surface. Each point lies on a triangle chosen in proportion to its area,
// at a low-discrepancy position, with the normal interpolated from the
// surface's consistent vertex normals.
//
// Reports the seconds of the filter's update, the peak resident memory of
// the process, the output's size and whether it is closed (edges not used by
// exactly two triangles), and the distance between output and input surface
// relative to the input's bounding-box diagonal, both ways (largest and
// mean), computed with the toolkit's implicit poly-data distance.

#include "vtkPoissonReconstruction.h"

#include "BenchMemory.h"
#include "SurfaceFixtures.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
vtkSmartPointer<vtkPolyData> airwayWithNormals()
{
  vtkNew<vtkSTLReader> reader;
  reader->SetFileName(
    (std::string(LORANDIX_SOURCE_DATA_DIR) + "/airway_rat26_pharynx_to_upper_trachea_closed.stl")
      .c_str());
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputConnection(reader->GetOutputPort());
  normals->ComputePointNormalsOn();
  normals->ConsistencyOn();
  normals->SplittingOff();
  normals->Update();
  return normals->GetOutput();
}

// count points: the k-th point lies on the triangle where the cumulative area
// passes (k + 0.5) / count of the total, at barycentric coordinates from the
// plastic-number sequence folded into the triangle.
vtkSmartPointer<vtkPolyData> sampledPoints(vtkPolyData* surface, int count)
{
  const fixtures::AreaSampler sampler(surface);
  const double plastic = 1.32471795724474602596;
  const double step[2] = { 1 / plastic, 1 / (plastic * plastic) };
  vtkDataArray* vertexNormals = surface->GetPointData()->GetNormals();
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  for (int k = 0; k < count; ++k)
  {
    const vtkIdType t = sampler.TriangleAt((k + 0.5) / count);
    const std::array<double, 3> weights = fixtures::AreaSampler::Weights(
      std::fmod(0.5 + step[0] * (k + 1), 1.0), std::fmod(0.5 + step[1] * (k + 1), 1.0));
    points->InsertNextPoint(sampler.PointAt(t, weights).data());
    normals->InsertNextTuple(sampler.UnitTupleAt(t, weights, vertexNormals).data());
  }
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->SetNormals(normals);
  return cloud;
}

double diagonal(vtkPolyData* surface)
{
  double bounds[6];
  surface->GetBounds(bounds);
  return std::sqrt(std::pow(bounds[1] - bounds[0], 2) + std::pow(bounds[3] - bounds[2], 2) +
    std::pow(bounds[5] - bounds[4], 2));
}

/** Edges not shared by exactly two triangles: 0 for a closed surface. */
int openEdges(vtkPolyData* surface)
{
  std::map<std::pair<vtkIdType, vtkIdType>, int> use;
  vtkCellArray* polys = surface->GetPolys();
  const vtkIdType* ids;
  vtkIdType size;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    for (vtkIdType k = 0; k < size; ++k)
    {
      const vtkIdType a = ids[k];
      const vtkIdType b = ids[(k + 1) % size];
      ++use[{ std::min(a, b), std::max(a, b) }];
    }
  }
  return static_cast<int>(std::count_if(use.begin(), use.end(),
    [](const std::pair<const std::pair<vtkIdType, vtkIdType>, int>& edge)
    { return edge.second != 2; }));
}

void reconstruction(benchmark::State& state)
{
  static vtkSmartPointer<vtkPolyData> surface = airwayWithNormals();
  const int depth = static_cast<int>(state.range(0));
  vtkSmartPointer<vtkPolyData> input = sampledPoints(surface, static_cast<int>(state.range(1)));
  double seconds = 0;
  vtkSmartPointer<vtkPolyData> output;
  for (auto _ : state)
  {
    vtkNew<vtkPoissonReconstruction> filter;
    filter->SetDepth(depth);
    filter->SetUseNormalMagnitude(1);
    filter->SetUniformSplatting(1);
    filter->SetRefineLevelGap(5);
    filter->SetNodeSampleTarget(1.2f);
    filter->SetBoundingCubeScale(1.35f);
    filter->SetInputData(input);
    const auto start = std::chrono::steady_clock::now();
    filter->Update();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output = filter->GetOutput();
  }
  const double scale = diagonal(surface);
  const std::pair<double, double> outputToInput = fixtures::distancesToSurface(output, surface);
  const std::pair<double, double> inputToOutput = fixtures::distancesToSurface(surface, output);
  state.counters["seconds"] = seconds;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
  state.counters["triangles"] = static_cast<double>(output->GetNumberOfPolys());
  state.counters["vertices"] = static_cast<double>(output->GetNumberOfPoints());
  state.counters["openEdges"] = openEdges(output);
  state.counters["outToInMax"] = outputToInput.first / scale;
  state.counters["outToInMean"] = outputToInput.second / scale;
  state.counters["inToOutMax"] = inputToOutput.first / scale;
  state.counters["inToOutMean"] = inputToOutput.second / scale;
}
BENCHMARK(reconstruction)
  ->Args({ 8, 100000 })
  ->Args({ 10, 400000 })
  ->Unit(benchmark::kSecond)
  ->Iterations(1);
}

BENCHMARK_MAIN();
