// Timings of the record conversions, the cut and the vertex deletion on the
// shipped face scan (30,204 vertices, 59,697 triangles).

#include "AxisTurns.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace
{
// The scan is read and turned once, on first use, and then shared by every benchmark; an
// unreadable file ends the whole process.
const Tessarq& faceScan()
{
  static const Tessarq face = [] {
    Tessarq record;
    const std::string fileName =
      std::string(LORANDIX_SOURCE_DATA_DIR) + "/face_facefuns_composite_m36.ply";
    if (!lorandix::readMeshFile(fileName, record))
    {
      std::exit(1);
    }
    // Seen from +z, as the scan looks; the cut takes the side seen from +Y.
    lorandix::turnAxisToPlusY(record, "+z");
    return record;
  }();
  return face;
}

void recordToTriMesh(benchmark::State& state)
{
  const Tessarq& face = faceScan();
  for (auto _ : state)
  {
    // A fresh mesh each iteration, so every conversion starts from an empty mesh.
    TriMesh mesh;
    lorandix::tessarqToTriMesh(face, mesh);
    benchmark::DoNotOptimize(mesh.n_faces());
  }
  state.counters["faces"] = static_cast<double>(face.faces.size());
}
BENCHMARK(recordToTriMesh)->Unit(benchmark::kMillisecond);

void triMeshToRecord(benchmark::State& state)
{
  TriMesh mesh;
  // The mesh is built once outside the loop, so only the conversion back to a record is timed.
  lorandix::tessarqToTriMesh(faceScan(), mesh);
  for (auto _ : state)
  {
    Tessarq record;
    lorandix::triMeshToTessarq(mesh, record);
    benchmark::DoNotOptimize(record.points.data());
  }
}
BENCHMARK(triMeshToRecord)->Unit(benchmark::kMillisecond);

void cutEyeOutOfFace(benchmark::State& state)
{
  Tessarq face = faceScan();
  Tessarq eye;
  Tessarq rest;
  for (auto _ : state)
  {
    // The eight indices refer to this scan's vertex numbering after reading, so they hold only for
    // this file.
    extractMesh(face, { 7594, 6966, 5526, 5259, 6328, 7298, 7790, 7836 }, eye, rest);
    benchmark::DoNotOptimize(eye.faces.data());
  }
  // Read after the last iteration, so it counts the faces of the final piece.
  state.counters["pieceFaces"] = static_cast<double>(eye.faces.size());
}
BENCHMARK(cutEyeOutOfFace)->Unit(benchmark::kMillisecond);

void deleteHundredVertices(benchmark::State& state)
{
  Tessarq face = faceScan();
  std::vector<int> indices;
  for (int i = 0; i < 100; ++i)
  {
    // Every 250th vertex from 1000 to 25750 (i = 99 gives 1000 + 24750), all below the scan's
    // 30,204 vertices.
    indices.push_back(1000 + 250 * i);
  }
  Tessarq result;
  for (auto _ : state)
  {
    deleteVertex(face, indices, result);
    benchmark::DoNotOptimize(result.faces.data());
  }
  state.counters["resultFaces"] = static_cast<double>(result.faces.size());
}
BENCHMARK(deleteHundredVertices)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
