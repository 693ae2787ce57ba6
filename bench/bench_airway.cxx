// getAirwayInfo with 100 and 400 slices on a large airway surface: the
// shipped trachea tube in millimetres, split twice into four (491,632 faces).
// The band measure works on each band and its surroundings only, so the cost
// beyond reading the file grows with the number of slices times the band.

#include "AirwayMeasures.h"
#include "AirwayTree.h"
#include "AirwayTreeFixtures.h"
#include "BandSectionArea.h"
#include "CrossSections.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "TriMeshOperations.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace
{
// Splits every triangle into four at its edge midpoints.
Tessarq splitInFour(const Tessarq& surface)
{
  Tessarq split;
  split.points = surface.points;
  std::map<std::pair<int, int>, int> midpoints;
  const auto midpoint = [&](int a, int b) {
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    auto found = midpoints.find(key);
    if (found != midpoints.end())
    {
      return found->second;
    }
    const auto& p = surface.points[a];
    const auto& q = surface.points[b];
    split.points.push_back({ (p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2 });
    const int index = static_cast<int>(split.points.size()) - 1;
    midpoints.emplace(key, index);
    return index;
  };
  for (const auto& face : surface.faces)
  {
    const int ab = midpoint(face[0], face[1]);
    const int bc = midpoint(face[1], face[2]);
    const int ca = midpoint(face[2], face[0]);
    split.faces.push_back({ face[0], ab, ca });
    split.faces.push_back({ ab, face[1], bc });
    split.faces.push_back({ ca, bc, face[2] });
    split.faces.push_back({ ab, bc, ca });
  }
  return split;
}

const std::string& largeAirway()
{
  static const std::string fileName = [] {
    Tessarq tube;
    if (!lorandix::readMeshFile(
          std::string(LORANDIX_SOURCE_DATA_DIR) + "/airway_rat26_trachea_tube.stl", tube))
    {
      std::exit(1);
    }
    for (auto& p : tube.points)
    {
      for (float& c : p)
      {
        c *= 0.05f;
      }
    }
    const Tessarq large = splitInFour(splitInFour(tube));
    const std::string name = "lorandix_bench_large_airway.ply";
    if (!lorandix::writeMeshFile(name, large))
    {
      std::exit(1);
    }
    return name;
  }();
  return fileName;
}

void airwayInfo(benchmark::State& state)
{
  std::vector<char> name(largeAirway().begin(), largeAirway().end());
  name.push_back('\0');
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  float largest = 0.0f;
  float smallest = 0.0f;
  float volume = 0.0f;
  Tessarq surface;
  for (auto _ : state)
  {
    getAirwayInfo(name.data(), static_cast<int>(state.range(0)), perVertexArea, perVertexHeight,
      largest, smallest, volume, surface);
    benchmark::DoNotOptimize(largest);
  }
  state.counters["faces"] = static_cast<double>(surface.faces.size());
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(airwayInfo)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The large airway read as the airway measures read it, with its highest and
// lowest vertices; false, with the benchmark skipped, when it cannot be read.
struct ReadAirway
{
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
};

bool readLargeAirway(benchmark::State& state, ReadAirway& airway)
{
  if (lorandix::readAirwaySurface(
        largeAirway().c_str(), airway.mesh, airway.highest, airway.lowest))
  {
    return true;
  }
  state.SkipWithError("cannot read the large airway");
  return false;
}

// The profile alone, on a surface already read, by each method: the band,
// the plane at each slice's middle (every face tested against every plane),
// and the planes across the centre line (with the z sections that make the
// line). Arguments: the method (0 band, 1 plane, 2 perpendicular) and the
// number of sections.
void airwaySections(benchmark::State& state)
{
  ReadAirway airway;
  if (!readLargeAirway(state, airway))
  {
    return;
  }
  const int method = static_cast<int>(state.range(0));
  const int sections = static_cast<int>(state.range(1));
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  for (auto _ : state)
  {
    const float smallest = method == 2
      ? lorandix::measureCrossSections(
          airway.mesh, sections, airway.highest, airway.lowest, perVertexArea)
          .smallest
      : lorandix::measureAirwayProfile(airway.mesh, sections, airway.highest, airway.lowest,
          perVertexArea, perVertexHeight,
          method == 1 ? lorandix::SectionMethod::Plane : lorandix::SectionMethod::Band)
          .smallest;
    benchmark::DoNotOptimize(smallest);
  }
  state.SetLabel(method == 0 ? "band" : method == 1 ? "plane" : "perpendicular");
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(airwaySections)
  ->Args({ 0, 100 })
  ->Args({ 0, 400 })
  ->Args({ 1, 100 })
  ->Args({ 2, 100 })
  ->Unit(benchmark::kMillisecond);

// One slice measured on copies of the whole mesh, as the plain algorithm
// does, against the band measure, at the middle of the surface.
void middleSlice(benchmark::State& state)
{
  ReadAirway airway;
  if (!readLargeAirway(state, airway))
  {
    return;
  }
  const TriMesh& mesh = airway.mesh;
  const OpenMesh::Vec3d bottom = mesh.point(mesh.vertex_handle(airway.lowest));
  const float h =
    static_cast<float>(mesh.point(mesh.vertex_handle(airway.highest))[2] - bottom[2]) / 2;
  std::vector<int> band;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const float s = static_cast<float>(mesh.calc_face_centroid(face)[2] - bottom[2]);
    if (std::fabs(s - h) < lorandix::bandHalfWidth)
    {
      band.push_back(face.idx());
    }
  }
  const bool onCopies = state.range(0) == 1;
  for (auto _ : state)
  {
    float area = 0.0f;
    if (onCopies)
    {
      std::unique_ptr<TriMesh> copy = lorandix::copyWithFaces(mesh, band);
      lorandix::sectionArea(*copy, area);
    }
    else
    {
      area = lorandix::bandSectionArea(mesh, band);
    }
    benchmark::DoNotOptimize(area);
  }
  state.SetLabel(onCopies ? "on copies of the mesh" : "band measure");
  state.counters["bandFaces"] = static_cast<double>(band.size());
}
BENCHMARK(middleSlice)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A tree of five generations segmented on a grid of 0.08 (its trunk of
// radius 1) and split in four: about half a million triangles, 16 branches.
const TriMesh& largeTree()
{
  static const TriMesh tree = [] {
    TriMesh segmented;
    fixtures::segmentedSurface(fixtures::symmetricTree(5), 0.08, segmented);
    Tessarq record;
    lorandix::triMeshToTessarq(segmented, record);
    TriMesh split;
    lorandix::tessarqToTriMesh(splitInFour(record), split);
    return split;
  }();
  return tree;
}

// The whole airway-tree measure: openings, distances, branches, centre lines
// and the sections every tenth of a diameter along every branch.
void airwayTree(benchmark::State& state)
{
  TriMesh mesh = largeTree();
  std::size_t branches = 0;
  std::size_t sections = 0;
  for (auto _ : state)
  {
    const AirwayTreeResult tree = lorandix::measureAirwayTree(mesh, AirwayTreeSettings());
    branches = tree.branches.size();
    sections = tree.sections.size();
    benchmark::DoNotOptimize(tree.sections.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.n_faces());
  state.counters["branches"] = static_cast<double>(branches);
  state.counters["sections"] = static_cast<double>(sections);
  state.counters["peakMB"] = bench::peakResidentMegabytes();
}
BENCHMARK(airwayTree)->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_MAIN();
