/*
 * Moves surfaces between three forms: VTK poly-data, the Tessarq record of float points, optional
 * float normals and int32 triangle corners, and the OpenMesh TriMesh. Point order is kept through
 * every conversion, so a face's corner indices name the same vertex in each form, and poly-data
 * cells are read as triangles from their first three ids. Faces going into a TriMesh pass through
 * handleOfIndex and addTriangle, so bad or repeated corners drop the face rather than damage the
 * half-edge structure. Normals are carried across only when there is one per point.
 */
#include "MeshConversions.h"

#include "Messages.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <array>
#include <string>

namespace lorandix
{
namespace
{
// The point normals of the poly-data, or null when it has none usable (an
// array with fewer tuples or other than three components would be read out
// of bounds).
vtkDataArray* usablePointNormals(vtkPolyData* in)
{
  vtkDataArray* normals = in->GetPointData()->GetNormals();
  if (normals && normals->GetNumberOfComponents() == 3 &&
    normals->GetNumberOfTuples() >= in->GetNumberOfPoints())
  {
    return normals;
  }
  return nullptr;
}

TriMesh::VertexHandle handleOfIndex(const TriMesh& mesh, long long index)
{
  // Out-of-range indices, negative ones from a record included, give an invalid handle, which
  // addTriangle turns into a skipped face.
  if (index < 0 || index >= static_cast<long long>(mesh.n_vertices()))
  {
    return TriMesh::VertexHandle();
  }
  return mesh.vertex_handle(static_cast<unsigned int>(index));
}

// Adds a triangle unless a corner is invalid or repeated: the half-edge
// structure would read out of bounds or build a self-loop edge for those.
// Complex edges and vertices are refused by OpenMesh itself.
TriMesh::FaceHandle addTriangle(TriMesh& mesh, const std::array<TriMesh::VertexHandle, 3>& corners)
{
  for (int k = 0; k < 3; ++k)
  {
    // Comparing each corner with the next one around the triangle checks all three pairs: 0-1, 1-2
    // and 2-0.
    if (!corners[k].is_valid() || corners[k] == corners[(k + 1) % 3])
    {
      return TriMesh::FaceHandle();
    }
  }
  // add_face gives an invalid handle when OpenMesh refuses the face, and tessarqToTriMesh counts
  // that as skipped.
  return mesh.add_face(corners[0], corners[1], corners[2]);
}

// Vertex indices of a face, in the order of its halfedges starting with the
// end vertex of the face's own halfedge.
std::array<int, 3> faceCorners(const TriMesh& mesh, TriMesh::FaceHandle face)
{
  TriMesh::HalfedgeHandle h = mesh.halfedge_handle(face);
  std::array<int, 3> corners;
  for (int k = 0; k < 3; ++k)
  {
    corners[k] = mesh.to_vertex_handle(h).idx();
    h = mesh.next_halfedge_handle(h);
  }
  return corners;
}

std::array<float, 3> toFloats(const OpenMesh::Vec3d& v)
{
  return { static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]) };
}

OpenMesh::Vec3d toDoubles(const std::array<float, 3>& v)
{
  return OpenMesh::Vec3d(v[0], v[1], v[2]);
}
}

int polyDataToTessarq(vtkPolyData* in, Tessarq& out)
{
  out.points.clear();
  out.faces.clear();
  if (!in)
  {
    return 1;
  }
  const int numberOfPoints = static_cast<int>(in->GetNumberOfPoints());
  const int numberOfCells = static_cast<int>(in->GetNumberOfCells());
  out.points.resize(numberOfPoints);
  for (int i = 0; i < numberOfPoints; ++i)
  {
    double p[3];
    in->GetPoint(i, p);
    out.points[i] = { static_cast<float>(p[0]), static_cast<float>(p[1]),
      static_cast<float>(p[2]) };
  }
  if (vtkDataArray* normals = usablePointNormals(in))
  {
    out.normals.resize(numberOfPoints);
    for (int i = 0; i < numberOfPoints; ++i)
    {
      const double* n = normals->GetTuple3(i);
      out.normals[i] = { static_cast<float>(n[0]), static_cast<float>(n[1]),
        static_cast<float>(n[2]) };
    }
  }
  out.faces.reserve(numberOfCells);
  vtkNew<vtkIdList> cellPoints;
  for (int i = 0; i < numberOfCells; ++i)
  {
    in->GetCellPoints(i, cellPoints);
    // Cells of fewer than three points are dropped, and a larger polygon keeps only the triangle
    // of its first three points.
    if (cellPoints->GetNumberOfIds() >= 3)
    {
      out.faces.push_back({ static_cast<std::int32_t>(cellPoints->GetId(0)),
        static_cast<std::int32_t>(cellPoints->GetId(1)),
        static_cast<std::int32_t>(cellPoints->GetId(2)) });
    }
  }
  return 1;
}

vtkSmartPointer<vtkPolyData> tessarqToPolyData(const Tessarq& in)
{
  const vtkIdType numberOfPoints = static_cast<vtkIdType>(in.points.size());
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(numberOfPoints);
  for (vtkIdType i = 0; i < numberOfPoints; ++i)
  {
    const std::array<float, 3>& p = in.points[i];
    points->SetPoint(i, p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> polys;
  // Reserves one three-id cell per face; faces dropped below leave part of this room unused.
  polys->AllocateExact(static_cast<vtkIdType>(in.faces.size()),
    3 * static_cast<vtkIdType>(in.faces.size()));
  for (const std::array<std::int32_t, 3>& face : in.faces)
  {
    const vtkIdType ids[3] = { face[0], face[1], face[2] };
    // A face naming a point the record does not have would make every later
    // reader of the poly-data go out of bounds: it is left out.
    if (ids[0] >= 0 && ids[1] >= 0 && ids[2] >= 0 && ids[0] < numberOfPoints &&
      ids[1] < numberOfPoints && ids[2] < numberOfPoints)
    {
      polys->InsertNextCell(3, ids);
    }
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetPolys(polys);
  return polyData;
}

void polyDataToTriMesh(vtkPolyData* in, TriMesh& mesh)
{
  // Clearing first makes each vertex handle's index equal to its poly-data point id.
  mesh.clean();
  if (!in)
  {
    return;
  }
  const vtkIdType numberOfPoints = in->GetNumberOfPoints();
  const vtkIdType numberOfCells = in->GetNumberOfCells();
  vtkDataArray* normals = usablePointNormals(in);
  // Normals are requested only when usable ones exist, so a mesh built from poly-data without them
  // has no vertex normal property.
  if (normals)
  {
    mesh.request_vertex_normals();
  }
  for (vtkIdType i = 0; i < numberOfPoints; ++i)
  {
    double p[3];
    in->GetPoint(i, p);
    const TriMesh::VertexHandle vertex = mesh.add_vertex(TriMesh::Point(p[0], p[1], p[2]));
    if (normals)
    {
      const double* n = normals->GetTuple3(i);
      mesh.set_normal(vertex, TriMesh::Normal(n[0], n[1], n[2]));
    }
  }
  vtkNew<vtkIdList> cellPoints;
  for (vtkIdType i = 0; i < numberOfCells; ++i)
  {
    in->GetCellPoints(i, cellPoints);
    // Only the first three ids of each cell are used, and faces that addTriangle refuses are
    // dropped without a message.
    if (cellPoints->GetNumberOfIds() >= 3)
    {
      addTriangle(mesh, { handleOfIndex(mesh, cellPoints->GetId(0)),
                          handleOfIndex(mesh, cellPoints->GetId(1)),
                          handleOfIndex(mesh, cellPoints->GetId(2)) });
    }
  }
}

vtkSmartPointer<vtkPolyData> triMeshToPolyData(const TriMesh& mesh)
{
  vtkNew<vtkPoints> points;
  int inserted = 0;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    // Any gap in vertex indices met while iterating is filled with origin points, so each point
    // stays at its vertex's index and the face corner ids remain right. Example: vertices 0, 1 and
    // 3 give points 0, 1, a filler at 2, then 3.
    for (; inserted < vertex.idx(); ++inserted)
    {
      points->InsertNextPoint(0.0, 0.0, 0.0);
    }
    const TriMesh::Point& p = mesh.point(vertex);
    points->InsertNextPoint(p[0], p[1], p[2]);
    ++inserted;
  }
  vtkNew<vtkCellArray> polys;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const std::array<int, 3> corners = faceCorners(mesh, face);
    const vtkIdType ids[3] = { corners[0], corners[1], corners[2] };
    polys->InsertNextCell(3, ids);
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetPolys(polys);
  return polyData;
}

void tessarqToTriMesh(const Tessarq& in, TriMesh& mesh)
{
  bool withNormals = !in.normals.empty();
  // A normal count that differs from the point count cannot be matched to points, so all normals
  // are dropped with a warning.
  if (withNormals && in.normals.size() != in.points.size())
  {
    printWarning("normals ignored: the record has " + std::to_string(in.normals.size()) +
      " normals for " + std::to_string(in.points.size()) + " points\n");
    withNormals = false;
  }
  if (withNormals)
  {
    mesh.request_vertex_normals();
  }
  // Edges are reserved as points plus faces.
  mesh.reserve(in.points.size(), in.points.size() + in.faces.size(), in.faces.size());
  for (std::size_t i = 0; i < in.points.size(); ++i)
  {
    const TriMesh::VertexHandle vertex = mesh.add_vertex(toDoubles(in.points[i]));
    if (withNormals)
    {
      mesh.set_normal(vertex, toDoubles(in.normals[i]));
    }
  }
  std::size_t skipped = 0;
  for (const std::array<std::int32_t, 3>& face : in.faces)
  {
    const TriMesh::FaceHandle added = addTriangle(mesh, { handleOfIndex(mesh, face[0]),
                                                          handleOfIndex(mesh, face[1]),
                                                          handleOfIndex(mesh, face[2]) });
    // Each refused face is reported on its own at detail level and also counted for the summary
    // warning.
    if (!added.is_valid())
    {
      ++skipped;
      printDetail("complex\n");
    }
  }
  if (skipped > 0)
  {
    printWarning(std::to_string(skipped) + " of the record's " + std::to_string(in.faces.size()) +
      " faces would make the mesh complex (non-manifold or naming missing points) and were skipped\n");
  }
}

void triMeshToTessarq(TriMesh& mesh, Tessarq& out)
{
  // Normals are computed only when missing. Face normals are requested too, because update_normals
  // derives vertex normals from them, and this is why the mesh is taken by non-const reference.
  if (!mesh.has_vertex_normals())
  {
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    mesh.update_normals();
  }
  // Every record gets one normal per vertex, whether the mesh already had normals or they were
  // just computed.
  out.points.resize(mesh.n_vertices());
  out.normals.resize(mesh.n_vertices());
  out.faces.resize(mesh.n_faces());
  std::size_t k = 0;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    out.points[k] = toFloats(mesh.point(vertex));
    out.normals[k] = toFloats(mesh.normal(vertex));
    ++k;
  }
  k = 0;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    // Corners are stored as vertex indices, in the face's halfedge order.
    const std::array<int, 3> corners = faceCorners(mesh, face);
    out.faces[k++] = { corners[0], corners[1], corners[2] };
  }
}
}
