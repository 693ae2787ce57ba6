#include "MeshCutting.h"

#include "HostBoundary.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "Messages.h"
#include "TriMeshOperations.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <set>
#include <string>
#include <utility>

namespace lorandix
{
namespace
{
const double unreachedDistance = 1e10;

bool isVertexIndex(const TriMesh& mesh, int index)
{
  return index >= 0 && index < static_cast<int>(mesh.n_vertices());
}

// Checks the picks before the cut: every pick must be a vertex of the mesh,
// at least two must differ, and consecutive picks must be connected. On
// success `loop` holds the closed cut curve; otherwise a message says why.
bool buildCutLoop(const TriMesh& mesh, const std::vector<int>& picked, VertexPath& loop)
{
  for (int pick : picked)
  {
    if (!isVertexIndex(mesh, pick))
    {
      printError("cut: picked vertex " + std::to_string(pick) + " is not a vertex of the mesh (" +
        std::to_string(mesh.n_vertices()) + " vertices); nothing was cut\n");
      return false;
    }
  }
  if (std::set<int>(picked.begin(), picked.end()).size() < 2)
  {
    printError("cut: at least two distinct picked vertices are needed; nothing was cut\n");
    return false;
  }
  if (!closedVertexLoop(mesh, picked, loop))
  {
    printError("cut: consecutive picked vertices are not connected in the mesh; nothing was cut\n");
    return false;
  }
  return true;
}

// The boundary loop of `rest` that the cut opened: among the loops with an
// edge that had faces on both sides in `source`, the first with the most
// halfedges. Borders the source already had are left alone, so that the cut
// border (not an older, longer one) is the one smoothed and used to form the
// piece. Halfedge indices agree because `rest` is an uncollected copy.
BoundaryLoop cutBorderLoop(TriMesh& rest, const TriMesh& source)
{
  std::vector<BoundaryLoop> loops;
  collectBoundaryLoops(rest, loops);
  BoundaryLoop border;
  for (const BoundaryLoop& loop : loops)
  {
    const bool openedByCut = std::any_of(loop.begin(), loop.end(), [&source](int halfedge) {
      return !source.is_boundary(source.edge_handle(TriMesh::HalfedgeHandle(halfedge)));
    });
    if (openedByCut && loop.size() > border.size())
    {
      border = loop;
    }
  }
  return border;
}

// Deletes every face not listed, with the vertices left without faces.
void keepOnlyFaces(TriMesh& mesh, const std::vector<int>& faces)
{
  std::vector<bool> listed(mesh.n_faces(), false);
  for (int face : faces)
  {
    listed[face] = true;
  }
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    if (!listed[face.idx()])
    {
      mesh.delete_face(face, true);
    }
  }
  mesh.garbage_collection(true, true, true);
}

void setPositions(TriMesh& mesh, const VertexPath& vertices, const Polyline& positions)
{
  for (std::size_t k = 0; k < vertices.size(); ++k)
  {
    mesh.set_point(mesh.vertex_handle(vertices[k]), positions[k]);
  }
}

// Halfedge from loop entry j to the next entry, or invalid when the two are
// not joined by an edge.
TriMesh::HalfedgeHandle loopHalfedge(const TriMesh& mesh, const VertexPath& loop, std::size_t j)
{
  const int from = loop[j];
  const int to = loop[(j + 1) % loop.size()];
  if (!isVertexIndex(mesh, from) || !isVertexIndex(mesh, to))
  {
    return TriMesh::HalfedgeHandle();
  }
  return mesh.find_halfedge(mesh.vertex_handle(from), mesh.vertex_handle(to));
}

// Face that seeds the left region: the face on the left of the first loop
// edge whose third vertex is off the loop, else the last such face seen.
TriMesh::FaceHandle leftRegionSeed(const TriMesh& mesh, const VertexPath& loop)
{
  const std::set<int> onLoop(loop.begin(), loop.end());
  TriMesh::FaceHandle seed;
  for (std::size_t j = 0; j < loop.size(); ++j)
  {
    const TriMesh::HalfedgeHandle edge = loopHalfedge(mesh, loop, j);
    if (!edge.is_valid() || mesh.is_boundary(edge))
    {
      continue;
    }
    seed = mesh.face_handle(edge);
    const TriMesh::VertexHandle third = mesh.to_vertex_handle(mesh.next_halfedge_handle(edge));
    if (onLoop.count(third.idx()) == 0)
    {
      break;
    }
  }
  return seed;
}

// Faces reachable from the seed across edges that are not loop edges. The
// loop edges fence the region in, so a face whose corners all lie on the loop
// joins the side it is on, never both.
std::vector<bool> floodFaces(const TriMesh& mesh, const VertexPath& loop, TriMesh::FaceHandle seed)
{
  std::vector<bool> onLoop(mesh.n_edges(), false);
  for (std::size_t j = 0; j < loop.size(); ++j)
  {
    const TriMesh::HalfedgeHandle edge = loopHalfedge(mesh, loop, j);
    if (edge.is_valid())
    {
      onLoop[mesh.edge_handle(edge).idx()] = true;
    }
  }
  std::vector<bool> reached(mesh.n_faces(), false);
  if (!seed.is_valid())
  {
    return reached;
  }
  reached[seed.idx()] = true;
  std::vector<TriMesh::FaceHandle> pending{ seed };
  while (!pending.empty())
  {
    const TriMesh::FaceHandle face = pending.back();
    pending.pop_back();
    for (TriMesh::HalfedgeHandle side : mesh.fh_range(face))
    {
      const TriMesh::FaceHandle across = mesh.opposite_face_handle(side);
      if (across.is_valid() && !reached[across.idx()] && !onLoop[mesh.edge_handle(side).idx()])
      {
        reached[across.idx()] = true;
        pending.push_back(across);
      }
    }
  }
  return reached;
}
}

bool shortestVertexPath(const TriMesh& mesh, int source, int target, VertexPath& path)
{
  if (!isVertexIndex(mesh, source) || !isVertexIndex(mesh, target))
  {
    return false;
  }
  std::vector<double> distance(mesh.n_vertices(), unreachedDistance);
  std::vector<int> predecessor(mesh.n_vertices(), -1);
  typedef std::pair<double, int> QueueEntry;
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> queue;
  distance[source] = 0.0;
  queue.push({ 0.0, source });
  while (!queue.empty())
  {
    const auto [d, u] = queue.top();
    queue.pop();
    if (d > distance[u])
    {
      continue;
    }
    if (u == target)
    {
      path.clear();
      for (int v = target; v != -1; v = predecessor[v])
      {
        path.push_back(v);
      }
      std::reverse(path.begin(), path.end());
      return true;
    }
    const TriMesh::VertexHandle from = mesh.vertex_handle(u);
    for (TriMesh::HalfedgeHandle outgoing : mesh.voh_range(from))
    {
      const TriMesh::VertexHandle to = mesh.to_vertex_handle(outgoing);
      const double e = d + (mesh.point(to) - mesh.point(from)).norm();
      if (e < distance[to.idx()])
      {
        distance[to.idx()] = e;
        predecessor[to.idx()] = u;
        queue.push({ e, to.idx() });
      }
    }
  }
  return false;
}

bool closedVertexLoop(const TriMesh& mesh, const std::vector<int>& picked, VertexPath& loop)
{
  const std::size_t n = picked.size();
  for (std::size_t i = 0; i < n; ++i)
  {
    VertexPath path;
    if (!shortestVertexPath(mesh, picked[i], picked[(i + 1) % n], path))
    {
      return false;
    }
    loop.insert(loop.end(), path.begin(), path.end() - 1);
  }
  return true;
}

void orientLoop(const TriMesh& mesh, VertexPath& loop, const OpenMesh::Vec3d& direction)
{
  const std::size_t n = loop.size();
  if (n == 0)
  {
    return;
  }
  OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
  for (int vertex : loop)
  {
    centre += mesh.point(mesh.vertex_handle(vertex));
  }
  centre /= static_cast<double>(n);
  double turning = 0.0;
  for (std::size_t k = 0; k < n; ++k)
  {
    const OpenMesh::Vec3d a = mesh.point(mesh.vertex_handle(loop[k])) - centre;
    const OpenMesh::Vec3d b = mesh.point(mesh.vertex_handle(loop[(k + 1) % n])) - centre;
    turning += OpenMesh::dot(direction, OpenMesh::cross(a, b));
  }
  if (turning < 0.0)
  {
    std::reverse(loop.begin(), loop.end());
  }
}

void removeLeftRegion(TriMesh& mesh, const VertexPath& loop, std::vector<int>& removed,
  bool collectGarbage)
{
  const std::vector<bool> region = floodFaces(mesh, loop, leftRegionSeed(mesh, loop));
  std::vector<TriMesh::FaceHandle> regionFaces;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    if (region[face.idx()])
    {
      regionFaces.push_back(face);
    }
  }
  for (TriMesh::FaceHandle face : regionFaces)
  {
    mesh.delete_face(face, true);
    removed.push_back(face.idx());
  }
  if (collectGarbage)
  {
    mesh.garbage_collection(true, true, true);
  }
}

void smoothOpenPolyline(Polyline& positions)
{
  const std::size_t n = positions.size();
  if (n < 3)
  {
    return;
  }
  const Polyline before = positions;
  for (std::size_t k = 1; k + 1 < n; ++k)
  {
    const OpenMesh::Vec3d midpoint = (before[k - 1] + before[k + 1]) / 2.0;
    positions[k] = before[k] + 0.5 * (midpoint - before[k]);
  }
}

void splitAlongLoop(const TriMesh& mesh, VertexPath loop, TriMesh& rest, TriMesh& piece)
{
  rest = mesh;
  piece = mesh;
  orientLoop(rest, loop, OpenMesh::Vec3d(0.0, 1.0, 0.0));
  std::vector<int> removed;
  removeLeftRegion(rest, loop, removed, false);

  const BoundaryLoop cutBorder = cutBorderLoop(rest, mesh);
  if (cutBorder.empty())
  {
    // The curve opened no border: its left side held no faces, or whole
    // components. The piece is then exactly what the rest lost.
    rest.garbage_collection(true, true, true);
    keepOnlyFaces(piece, removed);
    return;
  }
  VertexPath border;
  Polyline positions;
  for (int halfedge : cutBorder)
  {
    const TriMesh::VertexHandle start =
      rest.from_vertex_handle(TriMesh::HalfedgeHandle(halfedge));
    border.push_back(start.idx());
    positions.push_back(rest.point(start));
  }
  smoothOpenPolyline(positions);
  smoothOpenPolyline(positions);

  setPositions(rest, border, positions);
  rest.garbage_collection(true, true, true);
  setPositions(piece, border, positions);
  removeLeftRegion(piece, border, removed, true);
}
}

bool extractMesh(Tessarq& record, std::vector<int> picked, Tessarq& enclosed, Tessarq& rest)
{
  return lorandix::atHostBoundary("extractMesh", [&] {
    TriMesh mesh;
    lorandix::tessarqToTriMesh(record, mesh);
    lorandix::VertexPath loop;
    if (!lorandix::buildCutLoop(mesh, picked, loop))
    {
      Tessarq unchanged = record;
      enclosed = Tessarq();
      rest = std::move(unchanged);
      return false;
    }
    TriMesh restMesh;
    TriMesh pieceMesh;
    lorandix::splitAlongLoop(mesh, loop, restMesh, pieceMesh);
    lorandix::keepLargestComponent(restMesh);
    lorandix::triMeshToTessarq(pieceMesh, enclosed);
    lorandix::triMeshToTessarq(restMesh, rest);
    return true;
  });
}

bool extractEyeandFace(vtkSmartPointer<vtkPolyData>& input, std::vector<int> picked,
  vtkSmartPointer<vtkPolyData>& rest, vtkSmartPointer<vtkPolyData>& enclosed)
{
  return lorandix::atHostBoundary("extractEyeandFace", [&] {
    TriMesh mesh;
    lorandix::polyDataToTriMesh(input, mesh);
    lorandix::VertexPath loop;
    if (!lorandix::buildCutLoop(mesh, picked, loop))
    {
      vtkSmartPointer<vtkPolyData> unchanged = vtkSmartPointer<vtkPolyData>::New();
      if (input)
      {
        unchanged->DeepCopy(input);
      }
      enclosed = vtkSmartPointer<vtkPolyData>::New();
      rest = unchanged;
      return false;
    }
    TriMesh restMesh;
    TriMesh pieceMesh;
    lorandix::splitAlongLoop(mesh, loop, restMesh, pieceMesh);
    rest = lorandix::triMeshToPolyData(restMesh);
    enclosed = lorandix::triMeshToPolyData(pieceMesh);
    return true;
  });
}

bool deleteVertex(Tessarq& record, std::vector<int> indices, Tessarq& result)
{
  return lorandix::atHostBoundary("deleteVertex", [&] {
    TriMesh mesh;
    lorandix::tessarqToTriMesh(record, mesh);
    std::vector<bool> deleted(mesh.n_vertices(), false);
    for (int index : indices)
    {
      if (!lorandix::isVertexIndex(mesh, index) || deleted[index])
      {
        continue;
      }
      const TriMesh::VertexHandle vertex = mesh.vertex_handle(index);
      // A vertex left without faces by an earlier deletion is already gone.
      if (!mesh.status(vertex).deleted())
      {
        mesh.delete_vertex(vertex, true);
      }
      deleted[index] = true;
    }
    mesh.garbage_collection(true, true, true);
    lorandix::keepLargestComponent(mesh);
    lorandix::triMeshToTessarq(mesh, result);
    return true;
  });
}
