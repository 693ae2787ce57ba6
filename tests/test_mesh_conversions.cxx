// Conversions between the host record, toolkit poly-data and the half-edge mesh.

#include "LorandixMessages.h"
#include "MeshConversions.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <algorithm>

using namespace lorandix;

namespace
{
// True when b lists the same corners as a in the same cyclic order.
bool sameOrientedTriangle(std::array<int, 3> a, std::array<int, 3> b)
{
  // Tries each of the three rotations of b against a. A mirrored order such as {0,2,1} against
  // {0,1,2} matches none of them, so a flipped face fails the check.
  for (int r = 0; r < 3; ++r)
  {
    if (a[0] == b[r] && a[1] == b[(r + 1) % 3] && a[2] == b[(r + 2) % 3])
    {
      return true;
    }
  }
  return false;
}

// Widens a record face to plain ints so that it can be passed to sameOrientedTriangle.
std::array<int, 3> corners(const std::array<std::int32_t, 3>& face)
{
  return { face[0], face[1], face[2] };
}

vtkSmartPointer<vtkPolyData> cubeWithNormals()
{
  vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(fixtures::cube());
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
  {
    // Point i gets normal (0,0,i), so a test can tell from the z component which point a normal
    // ended up on. For example, point 5 carries z = 5.
    normals->InsertNextTuple3(0.0, 0.0, static_cast<double>(i));
  }
  polyData->GetPointData()->SetNormals(normals);
  return polyData;
}
}

TEST(PolyDataToTessarq, EmptyPolyDataEmptiesPointsAndFacesButKeepsNormals)
{
  Tessarq record = fixtures::cube();
  record.normals.assign(8, { 1.0f, 0.0f, 0.0f });
  vtkNew<vtkPolyData> empty;
  // The conversion reports 1 even for an empty input. It clears points and faces, but the empty
  // poly-data has no normals, so the record's eight normals are left in place.
  EXPECT_EQ(polyDataToTessarq(empty, record), 1);
  EXPECT_TRUE(record.points.empty());
  EXPECT_TRUE(record.faces.empty());
  EXPECT_EQ(record.normals.size(), 8u);
}

TEST(PolyDataToTessarq, PointNormalsFillNormalsOneToOne)
{
  Tessarq record;
  polyDataToTessarq(cubeWithNormals(), record);
  ASSERT_EQ(record.normals.size(), record.points.size());
  // Normals are copied one to one by point index, so point 5's normal keeps the z = 5 that
  // cubeWithNormals gave it.
  EXPECT_FLOAT_EQ(record.normals[5][2], 5.0f);
  EXPECT_EQ(record.faces.size(), 12u);
}

TEST(PolyDataToTessarq, WithoutPointNormalsTheOldNormalsStay)
{
  Tessarq record;
  // Three normals for eight points is a count that matches nothing. Finding it unchanged
  // afterwards shows the old normals are kept, not resized or cleared.
  record.normals.assign(3, { 0.0f, 0.0f, 1.0f });
  polyDataToTessarq(tessarqToPolyData(fixtures::cube()), record);
  EXPECT_EQ(record.points.size(), 8u);
  ASSERT_EQ(record.normals.size(), 3u);
  EXPECT_FLOAT_EQ(record.normals[2][2], 1.0f);
}

TEST(PolyDataToTessarq, VertexAndLineCellsAreNotFaces)
{
  // Vertex and line cells are added beside the 12 triangles. Both conversions below must count
  // only the polygons.
  vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(fixtures::cube());
  vtkNew<vtkCellArray> verts;
  const vtkIdType vertex[1] = { 3 };
  verts->InsertNextCell(1, vertex);
  vtkNew<vtkCellArray> lines;
  const vtkIdType line[2] = { 0, 6 };
  lines->InsertNextCell(2, line);
  polyData->SetVerts(verts);
  polyData->SetLines(lines);

  Tessarq record;
  polyDataToTessarq(polyData, record);
  EXPECT_EQ(record.faces.size(), 12u);
  TriMesh mesh;
  polyDataToTriMesh(polyData, mesh);
  EXPECT_EQ(mesh.n_faces(), 12u);
}

TEST(TessarqToPolyData, RoundTripKeepsPointsAndFacesAndDropsNormals)
{
  Tessarq record = fixtures::cube();
  // Moving point 6 to an off-grid position checks that coordinates, and not only counts, survive
  // the round trip.
  record.points[6] = { 1.25f, 1.5f, 1.75f };
  record.normals.assign(8, { 0.0f, 1.0f, 0.0f });
  vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(record);
  // tessarqToPolyData writes no point arrays, so the record's normals are lost and back.normals
  // comes out empty.
  EXPECT_EQ(polyData->GetPointData()->GetNumberOfArrays(), 0);

  Tessarq back;
  polyDataToTessarq(polyData, back);
  EXPECT_EQ(back.points, record.points);
  EXPECT_EQ(back.faces, record.faces);
  EXPECT_TRUE(back.normals.empty());
}

TEST(TessarqToPolyData, FacesNamingMissingPointsAreLeftOut)
{
  Tessarq record = fixtures::triangle();
  // Face {0,1,3} names a fourth point that the triangle lacks, and {-1,1,2} a negative one. Only
  // the fixture's own face becomes a cell.
  record.faces.push_back({ 0, 1, 3 });
  record.faces.push_back({ -1, 1, 2 });
  EXPECT_EQ(tessarqToPolyData(record)->GetNumberOfCells(), 1);
}

TEST(PolyDataToTriMesh, PointsBecomeVerticesInOrderWithTheirNormals)
{
  TriMesh mesh;
  // A stale vertex in the target mesh. The conversion must replace the mesh contents and leave
  // exactly the 8 cube vertices.
  mesh.add_vertex(TriMesh::Point(9, 9, 9));
  polyDataToTriMesh(cubeWithNormals(), mesh);
  ASSERT_EQ(mesh.n_vertices(), 8u);
  ASSERT_TRUE(mesh.has_vertex_normals());
  // Vertex 6 of the cube fixture is at (1,1,1). Through cubeWithNormals it carries normal (0,0,6).
  EXPECT_EQ(mesh.point(mesh.vertex_handle(6)), TriMesh::Point(1, 1, 1));
  EXPECT_EQ(mesh.normal(mesh.vertex_handle(6)), TriMesh::Normal(0, 0, 6));
  EXPECT_EQ(mesh.n_faces(), 12u);
}

TEST(PolyDataToTriMesh, RefusedAndOutOfRangeCellsAreSkipped)
{
  Tessarq record = fixtures::triangle();
  record.points.push_back({ 0, 0, 1 });
  record.points.push_back({ 0, 0, -1 });
  vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(record);
  // Of the four extra cells only `second` is accepted, since it uses edge 1-0 in the direction
  // opposite to the triangle's 0-1. `third` would be a third face on that edge, `missing` names
  // point 7 of five, and `repeated` repeats corner 2. Together with the fixture's face that gives
  // 2 faces.
  const vtkIdType second[3] = { 1, 0, 3 };
  const vtkIdType third[3] = { 1, 0, 4 };   // a third face on edge 0-1
  const vtkIdType missing[3] = { 0, 1, 7 };
  const vtkIdType repeated[3] = { 2, 2, 3 };
  for (const vtkIdType* cell : { second, third, missing, repeated })
  {
    polyData->GetPolys()->InsertNextCell(3, cell);
  }
  // Marks the poly-data changed after its cell array was edited directly.
  polyData->Modified();
  TriMesh mesh;
  polyDataToTriMesh(polyData, mesh);
  EXPECT_EQ(mesh.n_faces(), 2u);
}

TEST(TriMeshToPolyData, DeletedVerticesBecomeUnusedOriginPoints)
{
  struct Case
  {
    int deleted;
    vtkIdType expectedPoints;
  };
  // Deleting vertex 2 drops face {0,1,2}, and deleting vertex 4 drops face {0,4,3}, so each case
  // keeps one face. Vertex 4 is the last index, so the point list shrinks to 4, and point 3 is
  // (1,1,3) with sum 5. Vertex 2 sits in the middle, so five points remain and slot 2 becomes the
  // origin with sum 0.
  for (Case c : { Case{ 2, 5 }, Case{ 4, 4 } })
  {
    Tessarq record;
    record.points = { { 1, 1, 0 }, { 2, 1, 0 }, { 1, 2, 0 }, { 1, 1, 3 }, { 2, 1, 3 } };
    record.faces = { { 0, 1, 2 }, { 0, 4, 3 } };
    TriMesh mesh = fixtures::toTriMesh(record);
    mesh.delete_vertex(mesh.vertex_handle(c.deleted), false);

    vtkSmartPointer<vtkPolyData> polyData = triMeshToPolyData(mesh);
    ASSERT_EQ(polyData->GetNumberOfPoints(), c.expectedPoints) << "deleted " << c.deleted;
    EXPECT_EQ(polyData->GetNumberOfCells(), 1);
    double p[3];
    polyData->GetPoint(c.deleted == 2 ? 2 : 3, p);
    EXPECT_EQ(p[0] + p[1] + p[2], c.deleted == 2 ? 0.0 : 5.0);
  }
}

TEST(TessarqToTriMesh, EveryRefusedFacePrintsComplexOnce)
{
  struct Case
  {
    const char* what;
    std::array<std::int32_t, 3> face;
  };
  const Case cases[] = {
    { "repeated index", { 0, 0, 1 } },
    { "index past the points", { 0, 1, 8 } },
    { "negative index", { -1, 1, 2 } },
    { "third face on edge 0-1", { 0, 1, 6 } },
  };
  for (const Case& c : cases)
  {
    Tessarq record = fixtures::cube();
    record.faces.push_back(c.face);
    TriMesh mesh;
    // The line per refused face is detail, shown when asked for.
    const LorandixMessageLevel level = setLorandixMessageLevel(LorandixMessageLevel::Detail);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tessarqToTriMesh(record, mesh);
    const std::string output = testing::internal::GetCapturedStdout();
    // Stderr is captured only to keep it out of the test log; its content is not checked.
    testing::internal::GetCapturedStderr();
    setLorandixMessageLevel(level);
    EXPECT_EQ(output, "complex\n") << c.what;
    // The bad face is skipped while all 12 cube faces are kept.
    EXPECT_EQ(mesh.n_faces(), 12u) << c.what;
  }
}

TEST(TessarqToTriMesh, NormalsOfTheWrongCountAreIgnoredWithAMessage)
{
  Tessarq record = fixtures::cube();
  // Three normals for eight vertices: the conversion warns on stderr and adds no normals at all
  // rather than a partial set.
  record.normals.assign(3, { 0, 0, 1 });
  TriMesh mesh;
  testing::internal::CaptureStderr();
  tessarqToTriMesh(record, mesh);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("normals ignored"), std::string::npos);
  EXPECT_FALSE(mesh.has_vertex_normals());
  EXPECT_EQ(mesh.n_faces(), 12u);
}

TEST(TriMeshToTessarq, KeepsFaceOrientationOfTheRecord)
{
  const Tessarq record = fixtures::cube();
  TriMesh mesh = fixtures::toTriMesh(record);
  Tessarq back;
  triMeshToTessarq(mesh, back);
  ASSERT_EQ(back.faces.size(), record.faces.size());
  // Faces must match the record index by index, each one at most rotated. Signed volume 1 then
  // confirms that the cube still faces outward.
  for (std::size_t i = 0; i < record.faces.size(); ++i)
  {
    EXPECT_TRUE(sameOrientedTriangle(corners(record.faces[i]), corners(back.faces[i]))) << i;
  }
  EXPECT_DOUBLE_EQ(fixtures::signedVolume(back), 1.0);
}

TEST(TriMeshToTessarq, ComputesOutwardUnitNormalsWhenTheMeshHasNone)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::cube());
  Tessarq out;
  triMeshToTessarq(mesh, out);
  ASSERT_EQ(out.normals.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
  {
    const auto& n = out.normals[i];
    const auto& p = out.points[i];
    // Dot product of the normal with the offset from the cube centre (0.5,0.5,0.5). For an outward
    // normal it is positive. For the vertex at the origin the offset is (-0.5,-0.5,-0.5), so the
    // normal's components must sum below zero.
    const double outward = n[0] * (p[0] - 0.5) + n[1] * (p[1] - 0.5) + n[2] * (p[2] - 0.5);
    EXPECT_GT(outward, 0.0) << i;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6) << i;
  }
}

TEST(TriMeshToTessarq, CopiesTheRecordsNormalsEvenAfterTheGeometryChanged)
{
  Tessarq record = fixtures::cube();
  // The record's normals point down and vertex 6 is then moved to (3,3,3), yet the output normals
  // equal the record's. Stored normals are copied, not recomputed from the new geometry.
  record.normals.assign(8, { 0.0f, 0.0f, -1.0f });
  TriMesh mesh = fixtures::toTriMesh(record);
  mesh.set_point(mesh.vertex_handle(6), TriMesh::Point(3, 3, 3));
  Tessarq out;
  triMeshToTessarq(mesh, out);
  EXPECT_EQ(out.normals, record.normals);
  EXPECT_FLOAT_EQ(out.points[6][0], 3.0f);
}
