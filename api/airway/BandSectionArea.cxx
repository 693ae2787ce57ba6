#include "BandSectionArea.h"

#include "AirwayMeasures.h"
#include "TriMeshOperations.h"

#include <algorithm>
#include <array>

namespace lorandix
{
namespace
{
// Sorted, duplicate-free indices.
typedef std::vector<int> IndexSet;

void makeSet(IndexSet& indices)
{
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

bool contains(const IndexSet& set, int index)
{
  return std::binary_search(set.begin(), set.end(), index);
}

int positionIn(const IndexSet& set, int index)
{
  return static_cast<int>(std::lower_bound(set.begin(), set.end(), index) - set.begin());
}

// The index each surviving element gets from OpenMesh's garbage collection,
// for the survivors `live` (sorted) of an array: a survivor below the number
// of survivors keeps its place; the others fill the freed places below that
// number, the last survivor taking the first freed place.
std::vector<int> collectedIndices(const IndexSet& live)
{
  const int count = static_cast<int>(live.size());
  std::vector<int> freed;
  std::size_t next = 0;
  for (int place = 0; place < count; ++place)
  {
    if (next < live.size() && live[next] == place)
    {
      ++next;
    }
    else
    {
      freed.push_back(place);
    }
  }
  const int staying = count - static_cast<int>(freed.size());
  std::vector<int> collected(live.begin(), live.end());
  for (int k = staying; k < count; ++k)
  {
    collected[k] = freed[count - 1 - k];
  }
  return collected;
}

IndexSet edgesOf(const TriMesh& mesh, const IndexSet& faces)
{
  IndexSet edges;
  for (int face : faces)
  {
    for (TriMesh::EdgeHandle edge : mesh.fe_range(mesh.face_handle(face)))
    {
      edges.push_back(edge.idx());
    }
  }
  makeSet(edges);
  return edges;
}

// Edge-connected components of the band, in the order the band copy would
// list them: by their face that comes first in the copy.
std::vector<IndexSet> bandComponents(const TriMesh& mesh, const IndexSet& band)
{
  const std::vector<int> copyIndex = collectedIndices(band);
  std::vector<bool> visited(band.size(), false);
  std::vector<std::pair<int, IndexSet>> found;
  for (std::size_t seed = 0; seed < band.size(); ++seed)
  {
    if (visited[seed])
    {
      continue;
    }
    visited[seed] = true;
    IndexSet component{ band[seed] };
    int firstInCopy = copyIndex[seed];
    for (std::size_t next = 0; next < component.size(); ++next)
    {
      for (TriMesh::FaceHandle neighbour : mesh.ff_range(mesh.face_handle(component[next])))
      {
        const int position = positionIn(band, neighbour.idx());
        if (position < static_cast<int>(band.size()) && band[position] == neighbour.idx() &&
          !visited[position])
        {
          visited[position] = true;
          component.push_back(neighbour.idx());
          firstInCopy = std::min(firstInCopy, copyIndex[position]);
        }
      }
    }
    makeSet(component);
    found.emplace_back(firstInCopy, std::move(component));
  }
  std::sort(found.begin(), found.end(),
    [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<IndexSet> components;
  for (auto& entry : found)
  {
    components.push_back(std::move(entry.second));
  }
  return components;
}

// The component's boundary edges (one side in the component) in the order of
// the component copy's edge numbers, which come from collecting the band
// copy's edges, which come from collecting the mesh's.
std::vector<int> boundaryEdgesInCopyOrder(const TriMesh& mesh, const IndexSet& bandEdges,
  const IndexSet& component)
{
  const std::vector<int> bandCopyIndex = collectedIndices(bandEdges);
  const IndexSet componentEdges = edgesOf(mesh, component);
  IndexSet inBandCopy;
  for (int edge : componentEdges)
  {
    inBandCopy.push_back(bandCopyIndex[positionIn(bandEdges, edge)]);
  }
  makeSet(inBandCopy);
  const std::vector<int> componentCopyIndex = collectedIndices(inBandCopy);

  std::vector<std::pair<int, int>> boundary;
  for (int edge : componentEdges)
  {
    int sides = 0;
    for (int side = 0; side < 2; ++side)
    {
      const TriMesh::FaceHandle face =
        mesh.face_handle(mesh.halfedge_handle(mesh.edge_handle(edge), side));
      sides += face.is_valid() && contains(component, face.idx()) ? 1 : 0;
    }
    if (sides == 1)
    {
      const int inBand = bandCopyIndex[positionIn(bandEdges, edge)];
      boundary.emplace_back(componentCopyIndex[positionIn(inBandCopy, inBand)], edge);
    }
  }
  std::sort(boundary.begin(), boundary.end());
  std::vector<int> edges;
  for (const auto& entry : boundary)
  {
    edges.push_back(entry.second);
  }
  return edges;
}

// The faces around a component, rebuilt in mesh order and then trimmed by
// the same face deletions, in the same order, that make the component copy:
// first every face outside the band in mesh order, then every band face
// outside the component in band-copy order. Around each component vertex the
// halfedge links then end as they do in the copy, since a deletion only
// relinks halfedges at the corners of the deleted face.
class ComponentNeighbourhood
{
public:
  ComponentNeighbourhood(const TriMesh& mesh, const IndexSet& band, const IndexSet& component)
    : Mesh(mesh)
  {
    IndexSet vertices;
    for (int face : component)
    {
      for (TriMesh::VertexHandle v : mesh.fv_range(mesh.face_handle(face)))
      {
        vertices.push_back(v.idx());
      }
    }
    makeSet(vertices);
    for (int vertex : vertices)
    {
      for (TriMesh::FaceHandle face : mesh.vf_range(mesh.vertex_handle(vertex)))
      {
        Faces.push_back(face.idx());
      }
    }
    makeSet(Faces);
    Complete = rebuild();
    if (Complete)
    {
      trim(band, component);
    }
  }

  /** False when OpenMesh refused to rebuild a face that the mesh holds. */
  bool complete() const { return Complete; }

  /** The component-side halfedge of a boundary edge of the mesh. */
  int innerHalfedge(int edge) const
  {
    const TriMesh::HalfedgeHandle h = Mesh.halfedge_handle(Mesh.edge_handle(edge), 0);
    const TriMesh::HalfedgeHandle local = Local.find_halfedge(
      localVertex(Mesh.from_vertex_handle(h)), localVertex(Mesh.to_vertex_handle(h)));
    if (!local.is_valid())
    {
      return -1;
    }
    return Local.is_boundary(local) ? Local.opposite_halfedge_handle(local).idx() : local.idx();
  }

  TriMesh& local() { return Local; }

private:
  TriMesh::VertexHandle localVertex(TriMesh::VertexHandle vertex) const
  {
    return TriMesh::VertexHandle(positionIn(Vertices, vertex.idx()));
  }

  bool rebuild()
  {
    for (int face : Faces)
    {
      for (TriMesh::VertexHandle v : Mesh.fv_range(Mesh.face_handle(face)))
      {
        Vertices.push_back(v.idx());
      }
    }
    makeSet(Vertices);
    for (int vertex : Vertices)
    {
      Local.add_vertex(Mesh.point(Mesh.vertex_handle(vertex)));
    }
    for (int face : Faces)
    {
      TriMesh::HalfedgeHandle h = Mesh.halfedge_handle(Mesh.face_handle(face));
      std::array<TriMesh::VertexHandle, 3> corners;
      for (TriMesh::VertexHandle& corner : corners)
      {
        corner = localVertex(Mesh.to_vertex_handle(h));
        h = Mesh.next_halfedge_handle(h);
      }
      if (!Local.add_face(corners[0], corners[1], corners[2]).is_valid())
      {
        return false;
      }
    }
    return true;
  }

  void trim(const IndexSet& band, const IndexSet& component)
  {
    const std::vector<int> bandCopyIndex = collectedIndices(band);
    std::vector<std::pair<int, int>> otherBandFaces;
    for (std::size_t i = 0; i < Faces.size(); ++i)
    {
      const int face = Faces[i];
      if (!contains(band, face))
      {
        Local.delete_face(Local.face_handle(static_cast<int>(i)), false);
      }
      else if (!contains(component, face))
      {
        otherBandFaces.emplace_back(bandCopyIndex[positionIn(band, face)], static_cast<int>(i));
      }
    }
    std::sort(otherBandFaces.begin(), otherBandFaces.end());
    for (const auto& entry : otherBandFaces)
    {
      Local.delete_face(Local.face_handle(entry.second), false);
    }
  }

  const TriMesh& Mesh;
  IndexSet Faces;
  IndexSet Vertices;
  TriMesh Local;
  bool Complete = false;
};

// The component's borders in the order the component copy's boundary loops
// would come in: each traced from its boundary edge that comes first in the
// copy's edge order.
std::vector<BoundaryLoop> componentBorders(ComponentNeighbourhood& neighbourhood,
  const std::vector<int>& boundaryEdges)
{
  TriMesh& local = neighbourhood.local();
  std::vector<bool> traced(local.n_edges(), false);
  std::vector<BoundaryLoop> borders;
  for (int edge : boundaryEdges)
  {
    const int inner = neighbourhood.innerHalfedge(edge);
    if (inner < 0 || traced[inner / 2])
    {
      continue;
    }
    traced[inner / 2] = true;
    BoundaryLoop border;
    if (traceBoundaryLoop(local, inner, border))
    {
      for (int halfedge : border)
      {
        traced[halfedge / 2] = true;
      }
      borders.push_back(std::move(border));
    }
  }
  return borders;
}

// Area of the component's outline (bandOutline); 0 for a component without a
// boundary. False when the neighbourhood could not be rebuilt.
bool componentArea(const TriMesh& mesh, const IndexSet& band, const IndexSet& bandEdges,
  const IndexSet& component, float& area)
{
  area = 0.0f;
  const std::vector<int> boundaryEdges = boundaryEdgesInCopyOrder(mesh, bandEdges, component);
  if (boundaryEdges.empty())
  {
    return true;
  }
  ComponentNeighbourhood neighbourhood(mesh, band, component);
  if (!neighbourhood.complete())
  {
    return false;
  }
  const std::vector<BoundaryLoop> borders = componentBorders(neighbourhood, boundaryEdges);
  area = polygonAreaXY(bandOutline(neighbourhood.local(), borders));
  return true;
}

// The literal measure on copies of the mesh, for the rare band whose
// surroundings OpenMesh refuses to rebuild on their own.
float copiedBandSectionArea(const TriMesh& mesh, const IndexSet& band)
{
  std::unique_ptr<TriMesh> copy = copyWithFaces(mesh, band);
  float area = 0.0f;
  sectionArea(*copy, area);
  return area;
}
}

float bandSectionArea(const TriMesh& mesh, std::vector<int> band)
{
  makeSet(band);
  const IndexSet bandEdges = edgesOf(mesh, band);
  float area = 0.0f;
  for (const IndexSet& component : bandComponents(mesh, band))
  {
    float componentSection = 0.0f;
    if (!componentArea(mesh, band, bandEdges, component, componentSection))
    {
      return copiedBandSectionArea(mesh, band);
    }
    area = area + componentSection;
  }
  return area;
}
}
