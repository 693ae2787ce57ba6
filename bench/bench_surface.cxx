// Building the surface topology of a large sphere (1,000,002 vertices,
// 2,000,000 triangles) with vtkSurfaceBase::CreateFromPolyData, against
// building OpenMesh's half-edge mesh from the same poly-data; and the 1-to-4
// subdivision of spheres of 250,000 and 1,000,000 triangles with the
// connected components of the result.

#include "MeshConversions.h"
#include "vtkSurface.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <malloc.h>

#include <cmath>

namespace
{
// A UV sphere: two poles and rings x sectors vertices, 2 x rings x sectors triangles.
vtkSmartPointer<vtkPolyData> sphere(int rings, int sectors)
{
  const double pi = 3.14159265358979323846;
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  // Reserves room for every ring vertex plus the two poles, so sphere(1000, 1000) gives 1,000,002
  // points.
  points->Allocate(rings * sectors + 2);
  points->InsertNextPoint(0, 0, 1);
  for (int r = 1; r <= rings; ++r)
  {
    // The polar angle runs from pi/(rings+1) to pi*rings/(rings+1), so every ring lies strictly
    // between the poles and none collapses onto one.
    const double polar = pi * r / (rings + 1);
    for (int s = 0; s < sectors; ++s)
    {
      const double azimuth = 2 * pi * s / sectors;
      points->InsertNextPoint(std::sin(polar) * std::cos(azimuth),
        std::sin(polar) * std::sin(azimuth), std::cos(polar));
    }
  }
  const vtkIdType south = points->InsertNextPoint(0, 0, -1);
  // Maps ring r, counted from 1, and sector s to a point id after the north pole; s % sectors
  // turns sector `sectors` back into 0, which closes the seam of each ring.
  const auto at = [sectors](int r, int s) { return 1 + (r - 1) * sectors + (s % sectors); };
  vtkNew<vtkCellArray> triangles;
  triangles->Use64BitStorage();
  // Each pole's cap adds `sectors` triangles and each of the rings - 1 bands adds 2 x sectors,
  // giving exactly 2 x rings x sectors triangles of three ids each.
  triangles->AllocateExact(2 * rings * sectors, 6 * rings * sectors);
  for (int s = 0; s < sectors; ++s)
  {
    const vtkIdType top[3] = { 0, at(1, s), at(1, s + 1) };
    triangles->InsertNextCell(3, top);
    // The ring ids come in the reverse order to the top cap's, so each edge shared with the last
    // band is walked the opposite way and the faces stay consistently oriented.
    const vtkIdType bottom[3] = { south, at(rings, s + 1), at(rings, s) };
    triangles->InsertNextCell(3, bottom);
  }
  for (int r = 1; r < rings; ++r)
  {
    for (int s = 0; s < sectors; ++s)
    {
      // The quad between rings r and r+1 is split along its diagonal from at(r, s) to at(r+1,
      // s+1), with both halves wound like the caps.
      const vtkIdType first[3] = { at(r, s), at(r + 1, s), at(r + 1, s + 1) };
      const vtkIdType second[3] = { at(r, s), at(r + 1, s + 1), at(r, s + 1) };
      triangles->InsertNextCell(3, first);
      triangles->InsertNextCell(3, second);
    }
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetPolys(triangles);
  return polyData;
}

vtkPolyData* largeSphere()
{
  // Built on the first call and kept for the process, so both construction benchmarks read the
  // same 2,000,000-triangle sphere and building it is never timed.
  static vtkSmartPointer<vtkPolyData> polyData = sphere(1000, 1000);
  return polyData;
}

std::size_t heapInUse()
{
  // glibc's count of bytes in allocated chunks plus bytes in mmap'd blocks, so large blocks the
  // build takes from mmap are counted too.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void surfaceFromPolyData(benchmark::State& state)
{
  vtkPolyData* input = largeSphere();
  double bytesPerVertex = 0.0;
  for (auto _ : state)
  {
    // The heap growth across the build, divided by the input's vertices, gives the bytes per
    // vertex; only the last iteration's figure is reported.
    const std::size_t before = heapInUse();
    vtkSurfaceBase* surface = vtkSurfaceBase::New();
    surface->CreateFromPolyData(input);
    bytesPerVertex = static_cast<double>(heapInUse() - before) /
      static_cast<double>(input->GetNumberOfPoints());
    benchmark::DoNotOptimize(surface->GetNumberOfEdges());
    // Deleting is kept out of the timed part, so only the build is timed.
    state.PauseTiming();
    surface->Delete();
    state.ResumeTiming();
  }
  state.counters["vertices"] = static_cast<double>(input->GetNumberOfPoints());
  state.counters["faces"] = static_cast<double>(input->GetNumberOfCells());
  state.counters["bytesPerVertex"] = bytesPerVertex;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(surfaceFromPolyData)->Unit(benchmark::kMillisecond)->Iterations(3);

void openMeshFromPolyData(benchmark::State& state)
{
  vtkPolyData* input = largeSphere();
  double bytesPerVertex = 0.0;
  for (auto _ : state)
  {
    // Measured the same way as for the surface above, for OpenMesh's half-edge mesh.
    const std::size_t before = heapInUse();
    TriMesh* mesh = new TriMesh;
    lorandix::polyDataToTriMesh(input, *mesh);
    bytesPerVertex = static_cast<double>(heapInUse() - before) /
      static_cast<double>(input->GetNumberOfPoints());
    benchmark::DoNotOptimize(mesh->n_edges());
    state.PauseTiming();
    delete mesh;
    state.ResumeTiming();
  }
  state.counters["bytesPerVertex"] = bytesPerVertex;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(openMeshFromPolyData)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sphere of about state.range(0) triangles (rings = sectors).
vtkSurface* sphereSurface(benchmark::State& state)
{
  // rings = sectors = round(sqrt(n / 2)) makes 2 x side x side close to n: 250,000 gives 354 and
  // 250,632 triangles, 1,000,000 gives 707 and 999,698.
  const int side = static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0)));
  vtkSurface* surface = vtkSurface::New();
  surface->CreateFromPolyData(sphere(side, side));
  return surface;
}

void subdivide(benchmark::State& state)
{
  vtkSurface* surface = sphereSurface(state);
  vtkIdType faces = 0;
  for (auto _ : state)
  {
    // Only the subdivision is timed; the result is deleted while timing is paused.
    vtkSurface* subdivided = surface->Subdivide();
    faces = subdivided->GetNumberOfCells();
    state.PauseTiming();
    subdivided->Delete();
    state.ResumeTiming();
  }
  state.counters["facesBefore"] = static_cast<double>(surface->GetNumberOfCells());
  state.counters["facesAfter"] = static_cast<double>(faces);
  state.counters["peakMB"] = bench::peakResidentMegabytes();
  surface->Delete();
}
BENCHMARK(subdivide)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void componentsOfSubdivided(benchmark::State& state)
{
  vtkSurface* coarse = sphereSurface(state);
  // Subdivided once, outside the loop, so the timed part covers only the two component calls.
  vtkSurface* subdivided = coarse->Subdivide();
  coarse->Delete();
  int components = 0;
  for (auto _ : state)
  {
    subdivided->DeleteConnectedComponents();
    components = subdivided->GetConnectedComponents()->GetNumberOfItems();
  }
  state.counters["vertices"] = static_cast<double>(subdivided->GetNumberOfPoints());
  state.counters["components"] = components;
  state.counters["peakMB"] = bench::peakResidentMegabytes();
  subdivided->Delete();
}
BENCHMARK(componentsOfSubdivided)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK_MAIN();
