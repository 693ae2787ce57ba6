#include "SurfaceTopology.h"

#include "vtkVolumeProperties.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace lorandix
{
namespace
{
// True when the closed surface's faces turn outwards: it encloses a positive volume.
bool enclosesPositiveVolume(vtkPolyData* surface)
{
  vtkNew<vtkVolumeProperties> volume;
  volume->SetInputData(surface);
  return volume->GetSignedVolume() > 0;
}
}

SurfaceSoundness describeSoundness(vtkPolyData* surface)
{
  SurfaceSoundness soundness;
  soundness.points = surface->GetNumberOfPoints();
  soundness.faces = surface->GetNumberOfCells();
  const MeshTopology topology = describeTopology(surface);
  soundness.openEdges = static_cast<vtkIdType>(topology.boundaryEdges);
  soundness.nonManifoldEdges = static_cast<vtkIdType>(topology.nonManifoldEdges);
  soundness.components = countComponents(surface);
  soundness.closed = topology.closed;
  soundness.facingOutwards = soundness.closed && enclosesPositiveVolume(surface);
  return soundness;
}

vtkIdType countComponents(vtkPolyData* surface)
{
  vtkNew<vtkPolyDataConnectivityFilter> connectivity;
  connectivity->SetInputData(surface);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return connectivity->GetNumberOfExtractedRegions();
}

namespace
{
// Sets of ids joined one pair at a time (union-find with path halving).
class DisjointSets
{
public:
  explicit DisjointSets(std::size_t size)
    : Parent(size)
  {
    std::iota(this->Parent.begin(), this->Parent.end(), std::size_t(0));
  }

  std::size_t Find(std::size_t id)
  {
    while (this->Parent[id] != id)
    {
      this->Parent[id] = this->Parent[this->Parent[id]];
      id = this->Parent[id];
    }
    return id;
  }

  /** False when the two were already in one set. */
  bool Join(std::size_t a, std::size_t b)
  {
    a = this->Find(a);
    b = this->Find(b);
    this->Parent[b] = a;
    return a != b;
  }

private:
  std::vector<std::size_t> Parent;
};

// One side of a face: its ends, lower id first, and the face.
struct FaceSide
{
  vtkIdType low;
  vtkIdType high;
  std::size_t face;

  bool SameEdge(const FaceSide& other) const
  {
    return this->low == other.low && this->high == other.high;
  }
};

// The sides of every face, those of one edge next to each other; a side
// from a corner to itself is no edge.
std::vector<FaceSide> sortedFaceSides(vtkPolyData* surface)
{
  std::vector<FaceSide> sides;
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  std::size_t face = 0;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids); ++face)
  {
    for (vtkIdType k = 0; k < size; ++k)
    {
      const vtkIdType a = ids[k];
      const vtkIdType b = ids[(k + 1) % size];
      if (a != b)
      {
        sides.push_back({ std::min(a, b), std::max(a, b), face });
      }
    }
  }
  std::sort(sides.begin(), sides.end(), [](const FaceSide& s, const FaceSide& t) {
    return std::tie(s.low, s.high, s.face) < std::tie(t.low, t.high, t.face);
  });
  return sides;
}
}

MeshTopology describeTopology(vtkPolyData* surface)
{
  MeshTopology topology;
  topology.vertices = static_cast<std::size_t>(surface->GetNumberOfPoints());
  topology.faces = static_cast<std::size_t>(surface->GetNumberOfPolys());
  const std::vector<FaceSide> sides = sortedFaceSides(surface);
  DisjointSets pieces(topology.faces);
  DisjointSets border(topology.vertices);
  for (std::size_t first = 0, next = 0; first < sides.size(); first = next)
  {
    for (next = first + 1; next < sides.size() && sides[next].SameEdge(sides[first]); ++next)
    {
      pieces.Join(sides[first].face, sides[next].face);
    }
    ++topology.edges;
    topology.nonManifoldEdges += next - first > 2 ? 1 : 0;
    if (next - first == 1)
    {
      ++topology.boundaryEdges;
      // A boundary edge between two ends already joined along the border closes a loop.
      const bool closesLoop = !border.Join(static_cast<std::size_t>(sides[first].low),
        static_cast<std::size_t>(sides[first].high));
      topology.boundaryLoops += closesLoop ? 1 : 0;
    }
  }
  for (std::size_t face = 0; face < topology.faces; ++face)
  {
    topology.components += pieces.Find(face) == face ? 1 : 0;
  }
  topology.euler = static_cast<long long>(topology.vertices) -
    static_cast<long long>(topology.edges) + static_cast<long long>(topology.faces);
  topology.closed =
    topology.faces > 0 && topology.boundaryEdges == 0 && topology.nonManifoldEdges == 0;
  return topology;
}
}
