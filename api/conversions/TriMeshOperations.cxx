/*
 * Mesh edits on OpenMesh: face components, boundary loops, normals, decimation and scaling.
 * Components and loops are gathered as plain index lists, and firstLargest picks the first
 * strictly largest one. Deletions are followed by garbage collection, which renumbers elements, so
 * indices collected before an edit are stale after it. decimateMesh makes sure face normals exist,
 * then runs PriorityFirstDecimater with quadric, optional edge-length and normal-flipping modules.
 */
#include "TriMeshOperations.h"

#include "PriorityFirstDecimater.h"

#include <OpenMesh/Tools/Decimater/ModEdgeLengthT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <algorithm>
#include <limits>

namespace lorandix
{
namespace
{
// A boundary halfedge has an invalid face handle; a face marked deleted but not yet collected also
// does not count.
bool hasLiveFace(const TriMesh& mesh, TriMesh::HalfedgeHandle halfedge)
{
  const TriMesh::FaceHandle face = mesh.face_handle(halfedge);
  return face.is_valid() && !mesh.status(face).deleted();
}

// Index of the first list whose size is strictly greater than that of every
// list before it, or -1 for no lists.
template <typename List>
int firstLargest(const std::vector<List>& lists)
{
  // Ties keep the earlier list: sizes {3, 5, 5} give index 1. An empty vector gives -1.
  int best = -1;
  for (std::size_t i = 0; i < lists.size(); ++i)
  {
    if (best < 0 || lists[i].size() > lists[best].size())
    {
      best = static_cast<int>(i);
    }
  }
  return best;
}
}

int collectFaceComponents(TriMesh& mesh, std::vector<FaceComponent>& components)
{
  std::vector<bool> visited(mesh.n_faces(), false);
  for (TriMesh::FaceHandle seed : mesh.faces())
  {
    if (visited[seed.idx()])
    {
      continue;
    }
    visited[seed.idx()] = true;
    FaceComponent component{ seed.idx() };
    // The component doubles as the breadth-first queue, with next as its head. A face is marked
    // visited before it is pushed, so it enters exactly one component.
    for (std::size_t next = 0; next < component.size(); ++next)
    {
      for (TriMesh::FaceHandle neighbour : mesh.ff_range(mesh.face_handle(component[next])))
      {
        if (!visited[neighbour.idx()])
        {
          visited[neighbour.idx()] = true;
          component.push_back(neighbour.idx());
        }
      }
    }
    components.push_back(std::move(component));
  }
  return static_cast<int>(components.size());
}

int keepLargestComponent(TriMesh& mesh)
{
  std::vector<FaceComponent> components;
  const int count = collectFaceComponents(mesh, components);
  // With a single component nothing is deleted or collected. With none, firstLargest gives -1 and
  // the loop deletes nothing.
  if (count == 1)
  {
    return count;
  }
  const int kept = firstLargest(components);
  for (int i = 0; i < count; ++i)
  {
    if (i == kept)
    {
      continue;
    }
    for (int face : components[i])
    {
      // Passing true also deletes vertices left without faces.
      mesh.delete_face(mesh.face_handle(face), true);
    }
  }
  mesh.garbage_collection(true, true, true);
  return count;
}

std::unique_ptr<TriMesh> copyWithFaces(const TriMesh& mesh, const std::vector<int>& faces)
{
  // Deleting faces with false keeps isolated vertices, so every vertex survives. Out-of-range
  // indices are ignored and duplicates do no harm. Keeping faces {2, 0} of four makes old faces 0
  // and 2 the new 0 and 1.
  std::unique_ptr<TriMesh> copy(new TriMesh(mesh));
  std::vector<bool> listed(copy->n_faces(), false);
  for (int face : faces)
  {
    if (face >= 0 && face < static_cast<int>(listed.size()))
    {
      listed[face] = true;
    }
  }
  for (TriMesh::FaceHandle face : copy->faces())
  {
    if (!listed[face.idx()])
    {
      copy->delete_face(face, false);
    }
  }
  copy->garbage_collection(true, true, true);
  return copy;
}

int collectBoundaryLoops(TriMesh& mesh, std::vector<BoundaryLoop>& loops)
{
  std::vector<bool> visited(mesh.n_edges(), false);
  for (TriMesh::EdgeHandle edge : mesh.edges())
  {
    if (visited[edge.idx()])
    {
      continue;
    }
    visited[edge.idx()] = true;
    const TriMesh::HalfedgeHandle first = mesh.halfedge_handle(edge, 0);
    const TriMesh::HalfedgeHandle second = mesh.halfedge_handle(edge, 1);
    // Interior edges, with faces on both sides, border no hole.
    if (!mesh.is_boundary(first) && !mesh.is_boundary(second))
    {
      continue;
    }
    // If both halfedges are boundary (an edge without faces), second is chosen, tracing fails and
    // the empty loop is popped.
    const TriMesh::HalfedgeHandle inner = mesh.is_boundary(first) ? second : first;
    loops.emplace_back();
    if (traceBoundaryLoop(mesh, inner.idx(), loops.back()))
    {
      for (int halfedge : loops.back())
      {
        // Halfedges 2e and 2e+1 belong to edge e. Marking every edge of a traced loop stops the
        // same loop being collected again from another of its edges.
        visited[halfedge / 2] = true;
      }
    }
    else
    {
      loops.pop_back();
    }
  }
  return static_cast<int>(loops.size());
}

bool traceBoundaryLoop(TriMesh& mesh, int halfedge, BoundaryLoop& loop)
{
  loop.clear();
  const TriMesh::HalfedgeHandle start(halfedge);
  if (halfedge < 0 || halfedge >= static_cast<int>(mesh.n_halfedges()) ||
    !hasLiveFace(mesh, start))
  {
    return false;
  }
  // The opposite of start lies on the hole side; following next from it walks around the hole.
  TriMesh::HalfedgeHandle boundary = mesh.opposite_halfedge_handle(start);
  loop.push_back(boundary.idx());
  // Bounding the walk by the halfedge count ends a chain that never returns to its start.
  const std::size_t limit = mesh.n_halfedges();
  for (std::size_t step = 0; step < limit; ++step)
  {
    boundary = mesh.next_halfedge_handle(boundary);
    // Leaving the boundary means the chain broke, so the partial loop is cleared and false
    // returned.
    if (!mesh.is_boundary(boundary))
    {
      break;
    }
    if (boundary.idx() == loop.front())
    {
      // The boundary halfedges run around the hole; their opposites, in the
      // reverse order, run along the faces in the faces' own direction.
      for (int& entry : loop)
      {
        entry = mesh.opposite_halfedge_handle(TriMesh::HalfedgeHandle(entry)).idx();
      }
      // Reversing all but the first entry keeps entry 0 as the given halfedge: opposites o0, o1,
      // o2 become o0, o2, o1.
      std::reverse(loop.begin() + 1, loop.end());
      return true;
    }
    loop.push_back(boundary.idx());
  }
  loop.clear();
  return false;
}

bool largestBoundaryLoop(TriMesh& mesh, BoundaryLoop& loop)
{
  std::vector<BoundaryLoop> loops;
  collectBoundaryLoops(mesh, loops);
  const int largest = firstLargest(loops);
  // With no loops the result is empty and false is returned.
  loop = largest < 0 ? BoundaryLoop() : loops[largest];
  return !loop.empty();
}

void ensureFaceNormals(TriMesh& mesh)
{
  // Existing face normals end the setup, even if vertex or halfedge normals are missing.
  if (mesh.has_face_normals())
  {
    return;
  }
  mesh.request_face_normals();
  mesh.request_vertex_normals();
  mesh.request_halfedge_normals();
  mesh.update_face_normals();
  mesh.update_vertex_normals();
  mesh.update_halfedge_normals(0.8);
}

void decimateMesh(TriMesh& mesh, float maxEdgeLength)
{
  ensureFaceNormals(mesh);
  {
    // The decimater lives only in this block, so its destructor removes its vertex properties
    // before garbage collection compacts the mesh.
    PriorityFirstDecimater decimater(mesh);

    OpenMesh::Decimater::ModQuadricT<TriMesh>::Handle quadric;
    decimater.add(quadric);
    // With no error limit the quadric only ranks collapses and refuses none.
    decimater.module(quadric).unset_max_err();

    // The binary modules are asked in the order they were added, and the
    // first refusal ends the test: the cheap length test goes first, so that
    // most candidate collapses never reach the normal test. Both only test,
    // so the order leaves the result as it is.
    OpenMesh::Decimater::ModEdgeLengthT<TriMesh>::Handle edgeLength;
    // Passing the largest float leaves the edge-length module out entirely.
    if (maxEdgeLength < std::numeric_limits<float>::max())
    {
      decimater.add(edgeLength);
      decimater.module(edgeLength).set_edge_length(maxEdgeLength);
      decimater.module(edgeLength).set_binary(true);
    }

    OpenMesh::Decimater::ModNormalFlippingT<TriMesh>::Handle normalFlipping;
    decimater.add(normalFlipping);
    decimater.module(normalFlipping).set_max_normal_deviation(60.0);

    // decimate returns 0 without collapsing anything unless initialize has succeeded.
    decimater.initialize();
    decimater.decimate();
  }
  // Collapses only mark elements deleted; this removes them and renumbers the rest.
  mesh.garbage_collection(true, true, true);
}

void scaleMesh(TriMesh& mesh, double factor)
{
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    // Only positions change; stored normals are left as they were.
    mesh.set_point(vertex, mesh.point(vertex) * factor);
  }
}
}
