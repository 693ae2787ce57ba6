// Cutting a surface along a curve through picked vertices, and deleting vertices.

#include "AxisTurns.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshCutting.h"
#include "MeshFixtures.h"
#include "TriMeshOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace lorandix;

namespace
{
// Sample read through fixtures::readSample in the eye-cut test.
const char* const faceScan = "face_facefuns_composite_m36.ply";

// The bumpy box of 10 x 10 squares a side; the picks are the corners of the
// 6 x 6 square around the bump on its +Y side.
struct BumpyBox : public ::testing::Test
{
  // The picks run (2,2), (8,2), (8,8), (2,8) in x and z on the y = 10 side of the grid. The orient
  // test shows that this order turns clockwise seen from +Y.
  BumpyBox()
    : box(10, 0.3)
    , picks{ box.vertex(2, 10, 2), box.vertex(8, 10, 2), box.vertex(8, 10, 8),
      box.vertex(2, 10, 8) }
  {
  }

  fixtures::GridBox box;
  std::vector<int> picks;
};

// Takes the record by value, so the caller's copy stays unturned and the turned copy is returned.
Tessarq turnedToFacePlusY(Tessarq record, const std::string& axis)
{
  turnAxisToPlusY(record, axis);
  return record;
}

// Appends b after a, then merges coincident points, so that two pieces cut along a shared border
// join into one surface again.
Tessarq joined(const Tessarq& a, const Tessarq& b)
{
  Tessarq both = a;
  fixtures::append(both, b);
  return fixtures::mergeCoincidentPoints(both);
}

// Returns the count from collectFaceComponents; the list of components itself is thrown away.
int componentCount(const Tessarq& record)
{
  TriMesh mesh = fixtures::toTriMesh(record);
  std::vector<FaceComponent> components;
  return collectFaceComponents(mesh, components);
}

// Checks what every cut of a connected surface must give: the two pieces
// hold every face between them, the enclosed piece is one disk, its border
// lies on the border of the rest, and glued back together the pieces have
// exactly the borders the input had.
void expectCleanCut(const Tessarq& input, const Tessarq& enclosed, const Tessarq& rest,
  std::size_t enclosedFaces)
{
  EXPECT_EQ(enclosed.faces.size(), enclosedFaces);
  EXPECT_EQ(enclosed.faces.size() + rest.faces.size(), input.faces.size());
  // Each piece must carry exactly one normal per point.
  EXPECT_EQ(enclosed.normals.size(), enclosed.points.size());
  EXPECT_EQ(rest.normals.size(), rest.points.size());
  EXPECT_EQ(fixtures::eulerCharacteristic(enclosed), 1) << "the enclosed piece is a disk";
  EXPECT_EQ(componentCount(enclosed), 1);
  const auto enclosedBorder = fixtures::boundaryPositions(enclosed);
  const auto restBorder = fixtures::boundaryPositions(rest);
  // std::includes needs both ranges sorted, so boundaryPositions must return its positions in
  // sorted order.
  EXPECT_TRUE(std::includes(restBorder.begin(), restBorder.end(), enclosedBorder.begin(),
    enclosedBorder.end()));
  // Gluing back must give exactly the input's borders. Any cut border left without a matching
  // partner would show up as extra boundary positions.
  EXPECT_EQ(fixtures::boundaryPositions(joined(rest, enclosed)),
    fixtures::boundaryPositions(input));
}
}

TEST(SmoothOpenPolyline, InnerPointsMoveHalfwayToTheirNeighboursMidpoint)
{
  struct Case
  {
    Polyline before;
    Polyline after;
  };
  // Endpoints never move, so lists of 0, 1 or 2 points come back unchanged. With three points,
  // (1,2,0) moves halfway towards its neighbours' midpoint (1,0,0), which gives (1,1,0).
  const Case cases[] = {
    { {}, {} },
    { { { 1, 2, 3 } }, { { 1, 2, 3 } } },
    { { { 0, 0, 0 }, { 4, 0, 0 } }, { { 0, 0, 0 }, { 4, 0, 0 } } },
    { { { 0, 0, 0 }, { 1, 2, 0 }, { 2, 0, 0 } }, { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 0, 0 } } },
    // Each new point comes from the old neighbours, not from updated ones.
    { { { 0, 0, 0 }, { 0, 4, 0 }, { 0, 0, 0 }, { 0, 4, 0 } },
      { { 0, 0, 0 }, { 0, 2, 0 }, { 0, 2, 0 }, { 0, 4, 0 } } },
  };
  for (const Case& c : cases)
  {
    Polyline positions = c.before;
    smoothOpenPolyline(positions);
    EXPECT_EQ(positions, c.after) << "with " << c.before.size() << " points";
  }
}

TEST(AxisTurns, EachAxisTurnsOntoPlusYRigidlyAndBackExactly)
{
  const std::map<std::string, std::array<float, 3>> axes = { { "+x", { 1, 0, 0 } },
    { "-x", { -1, 0, 0 } }, { "+y", { 0, 1, 0 } }, { "-y", { 0, -1, 0 } }, { "+z", { 0, 0, 1 } },
    { "-z", { 0, 0, -1 } } };
  for (const auto& [name, direction] : axes)
  {
    ASSERT_TRUE(isAxisName(name));
    Tessarq record = fixtures::cube();
    record.points.push_back({ 0.3f, -1.7f, 2.9f });
    // Every normal is set to the axis itself, so after the turn normal 0 must be exactly +Y.
    record.normals.assign(record.points.size(), direction);
    const Tessarq original = record;
    turnAxisToPlusY(record, name);
    EXPECT_EQ(record.normals[0], (std::array<float, 3>{ 0, 1, 0 })) << name;
    // The cube's signed volume stays 1 after the turn; a mirror would flip its sign to -1.
    EXPECT_DOUBLE_EQ(fixtures::signedVolume(record), 1.0) << name << " turns, never mirrors";
    turnPlusYToAxis(record, name);
    // Compared with EXPECT_EQ, with no tolerance: turning there and back must restore every float
    // bit for bit.
    EXPECT_EQ(record.points, original.points) << name;
    EXPECT_EQ(record.normals, original.normals) << name;
  }
  // A name needs a sign and one of x, y or z, so "y" and "+w" are both refused.
  EXPECT_FALSE(isAxisName("y"));
  EXPECT_FALSE(isAxisName("+w"));
}

TEST(ShortestVertexPath, FollowsTheStraightRowAndIncludesBothEnds)
{
  // A 4 x 4 grid has 5 x 5 vertices with index j*5+i, so 5 to 8 runs along row 1. The path 0 to 24
  // steps through 6, 12 and 18, one step in both i and j each time, which follows the triangles'
  // diagonal edges.
  const TriMesh mesh = fixtures::toTriMesh(fixtures::grid(4, 4));
  // The path starts with a stale 99. It must be replaced, not appended to.
  VertexPath path{ 99 };
  ASSERT_TRUE(shortestVertexPath(mesh, 5, 8, path));
  EXPECT_EQ(path, (VertexPath{ 5, 6, 7, 8 }));
  ASSERT_TRUE(shortestVertexPath(mesh, 0, 24, path));
  EXPECT_EQ(path, (VertexPath{ 0, 6, 12, 18, 24 })) << "the diagonal is shortest";
  // The same start and end give a path of one vertex.
  ASSERT_TRUE(shortestVertexPath(mesh, 7, 7, path));
  EXPECT_EQ(path, (VertexPath{ 7 }));
}

TEST(ShortestVertexPath, UnreachableOrMissingTargetsLeaveThePath)
{
  Tessarq two = fixtures::triangle();
  fixtures::append(two, fixtures::moved(two, 0, 0, 5.0f));
  const TriMesh mesh = fixtures::toTriMesh(two);
  VertexPath path{ 42 };
  // Two separate triangles, the second a moved copy holding vertices 3 to 5. Going from 0 to 4
  // crosses components, 6 is past the six vertices, and -1 is not a vertex. Each call returns
  // false without touching path.
  EXPECT_FALSE(shortestVertexPath(mesh, 0, 4, path));
  EXPECT_FALSE(shortestVertexPath(mesh, 0, 6, path));
  EXPECT_FALSE(shortestVertexPath(mesh, -1, 2, path));
  EXPECT_EQ(path, VertexPath{ 42 });
}

TEST(ClosedVertexLoop, TwoPicksGiveThePathThereAndBack)
{
  const TriMesh mesh = fixtures::toTriMesh(fixtures::grid(4, 4));
  VertexPath loop;
  ASSERT_TRUE(closedVertexLoop(mesh, { 5, 8 }, loop));
  // With two picks the loop is the path 5 to 8 and then back, without repeating either end.
  // Closing 6 back to 5 completes it.
  EXPECT_EQ(loop, (VertexPath{ 5, 6, 7, 8, 7, 6 }));
}

TEST_F(BumpyBox, OrientLoopMakesTheLoopTurnCounterClockwiseSeenFromPlusY)
{
  const TriMesh mesh = fixtures::toTriMesh(box.surface);
  VertexPath loop;
  ASSERT_TRUE(closedVertexLoop(mesh, picks, loop));
  // 24 loop vertices: 6 edges along each of the four sides of the 6 x 6 square.
  ASSERT_EQ(loop.size(), 24u);
  // Seen from +Y (x to the right, z towards the viewer) the picks run clockwise.
  const VertexPath counterClockwise(loop.rbegin(), loop.rend());
  orientLoop(mesh, loop, OpenMesh::Vec3d(0, 1, 0));
  EXPECT_EQ(loop, counterClockwise);
  // A second call leaves the already oriented loop as it is, so orientLoop reverses the loop only
  // when it turns the wrong way.
  orientLoop(mesh, loop, OpenMesh::Vec3d(0, 1, 0));
  EXPECT_EQ(loop, counterClockwise);
}

TEST_F(BumpyBox, RemoveLeftRegionTakesTheFacesInsideTheLoop)
{
  TriMesh mesh = fixtures::toTriMesh(box.surface);
  VertexPath loop;
  ASSERT_TRUE(closedVertexLoop(mesh, picks, loop));
  orientLoop(mesh, loop, OpenMesh::Vec3d(0, 1, 0));
  std::vector<int> removed;
  removeLeftRegion(mesh, loop, removed, true);
  // The 6 x 6 squares inside the loop give 72 triangles. The box has 6 sides of 100 squares, each
  // split into 2 triangles, which is 1200 faces.
  EXPECT_EQ(removed.size(), 72u);
  // Indices of the removed faces come back in ascending order.
  EXPECT_TRUE(std::is_sorted(removed.begin(), removed.end()));
  EXPECT_EQ(mesh.n_faces(), 1200u - 72u);
}

TEST(RemoveLeftRegion, AnEmptyLoopRemovesNothing)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::cube());
  std::vector<int> removed;
  removeLeftRegion(mesh, {}, removed, true);
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(mesh.n_faces(), 12u);
}

TEST_F(BumpyBox, ExtractMeshCutsOutTheBumpAndBothPiecesShareTheSmoothedBorder)
{
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(box.surface, picks, enclosed, rest);
  expectCleanCut(box.surface, enclosed, rest, 72);
  EXPECT_EQ(fixtures::eulerCharacteristic(rest), 1);
  // The rest is the box with one square hole. It is a disk, Euler characteristic 1, whose only
  // border is the 24-edge cut.
  EXPECT_EQ(fixtures::boundaryEdgeCount(rest), 24);
  EXPECT_EQ(fixtures::boundaryPositions(rest), fixtures::boundaryPositions(enclosed));
  // Border vertices move only within the flat side, so glued back the
  // pieces enclose the box's volume with outward faces.
  for (const auto& p : enclosed.points)
  {
    EXPECT_GE(p[1], 1.0f) << "the enclosed piece is the bump side";
  }

  const Tessarq glued = joined(rest, enclosed);
  // Glued back, no border edges remain and the volume matches the box to 1e-5. So the smoothing
  // moved each border point the same way in both pieces.
  EXPECT_EQ(fixtures::boundaryEdgeCount(glued), 0);
  EXPECT_NEAR(fixtures::signedVolume(glued), fixtures::signedVolume(box.surface), 1e-5);
}

TEST_F(BumpyBox, TheBorderCornersAreSmoothedButTheBorderListEndsStay)
{
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(box.surface, picks, enclosed, rest);
  // Of the four corners of the square, three are cut off by the smoothing
  // and one is the start and end of the border list, which keeps its place.
  int cornersKept = 0;
  for (int pick : picks)
  {
    const auto corner = box.surface.points[pick];
    // std::count compares floats exactly, so a corner moved even slightly by the smoothing no
    // longer counts.
    cornersKept += static_cast<int>(std::count(enclosed.points.begin(), enclosed.points.end(), corner));
  }
  EXPECT_LE(cornersKept, 1);
  const auto border = fixtures::boundaryPositions(enclosed);
  // The border keeps one position per loop vertex, 24 in all.
  EXPECT_EQ(border.size(), 24u);
  for (const auto& p : border)
  {
    EXPECT_FLOAT_EQ(p[1], 1.0f) << "border vertices move within the flat side";
  }
}

TEST_F(BumpyBox, PickingInTheOppositeOrderGivesTheSameCut)
{
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(box.surface, picks, enclosed, rest);
  Tessarq enclosedReversed;
  Tessarq restReversed;
  // With the picks reversed, extractMesh must orient the loop itself and give identical points and
  // faces, not only the same counts.
  extractMesh(box.surface, { picks.rbegin(), picks.rend() }, enclosedReversed, restReversed);
  EXPECT_EQ(enclosed.points, enclosedReversed.points);
  EXPECT_EQ(enclosed.faces, enclosedReversed.faces);
  EXPECT_EQ(rest.points, restReversed.points);
  EXPECT_EQ(rest.faces, restReversed.faces);
}

TEST_F(BumpyBox, RecordNormalsFollowTheirVerticesIntoBothPieces)
{
  Tessarq input = box.surface;
  for (std::size_t i = 0; i < input.points.size(); ++i)
  {
    // Normal i stores i in its x component, so each output normal names the input vertex it came
    // from.
    input.normals.push_back({ static_cast<float>(i), 0.0f, 0.0f });
  }
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(input, picks, enclosed, rest);
  const auto moved = fixtures::boundaryPositions(enclosed);
  for (const Tessarq* piece : { &enclosed, &rest })
  {
    for (std::size_t i = 0; i < piece->points.size(); ++i)
    {
      const int original = static_cast<int>(piece->normals[i][0]);
      // Border vertices are skipped because the smoothing moved them. Every other point must sit
      // exactly where its input vertex was.
      const bool onBorder = std::binary_search(moved.begin(), moved.end(), piece->points[i]);
      if (!onBorder)
      {
        EXPECT_EQ(piece->points[i], input.points[original]) << i;
      }
    }
  }
}

TEST_F(BumpyBox, ExtractMeshKeepsOnlyTheLargestRestButExtractEyeandFaceKeepsAll)
{
  Tessarq input = box.surface;
  // The lone triangle forms a second component. extractMesh drops it from the rest and leaves 1128
  // faces. extractEyeandFace keeps it and gives 1129 cells, and its enclosed piece may hold more
  // than 72 cells.
  fixtures::append(input, fixtures::triangle());
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(input, picks, enclosed, rest);
  EXPECT_EQ(rest.faces.size(), 1200u - 72u);

  vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(input);
  vtkSmartPointer<vtkPolyData> restPolyData;
  vtkSmartPointer<vtkPolyData> enclosedPolyData;
  extractEyeandFace(polyData, picks, restPolyData, enclosedPolyData);
  ASSERT_TRUE(restPolyData && enclosedPolyData);
  EXPECT_EQ(restPolyData->GetNumberOfCells(), 1200 - 72 + 1);
  EXPECT_GE(enclosedPolyData->GetNumberOfCells(), 72);
  EXPECT_EQ(polyData->GetNumberOfCells(), 1201) << "the input is only read";
}

TEST_F(BumpyBox, BadPicksLeaveAnEmptyPieceAndTheInputAsTheRest)
{
  Tessarq input = box.surface;
  fixtures::append(input, fixtures::moved(fixtures::triangle(), 5.0f, 0, 0));
  // Index of the lone triangle's first vertex, just past the box's points.
  const int islandVertex = static_cast<int>(box.surface.points.size());
  struct Case
  {
    const char* what;
    std::vector<int> picks;
    const char* message;
  };
  const Case cases[] = {
    { "no picks", {}, "at least two distinct" },
    { "one pick", { 5 }, "at least two distinct" },
    { "one pick three times", { 5, 5, 5 }, "at least two distinct" },
    { "pick past the vertices", { 5, 7, 100000 }, "is not a vertex" },
    { "negative pick", { -1, 5, 7 }, "is not a vertex" },
    { "picks on two components", { 5, 7, islandVertex }, "not connected" },
  };
  for (const Case& c : cases)
  {
    // enclosed starts out as a cube, so the test shows that a failed cut clears it rather than
    // merely leaving it alone.
    Tessarq enclosed = fixtures::cube();
    Tessarq rest;
    testing::internal::CaptureStderr();
    extractMesh(input, c.picks, enclosed, rest);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_TRUE(enclosed.points.empty() && enclosed.faces.empty() && enclosed.normals.empty())
      << c.what;
    // On failure the rest is the input, point for point and face for face.
    EXPECT_EQ(rest.points, input.points) << c.what;
    EXPECT_EQ(rest.faces, input.faces) << c.what;

    vtkSmartPointer<vtkPolyData> polyData = tessarqToPolyData(input);
    vtkSmartPointer<vtkPolyData> restPolyData;
    vtkSmartPointer<vtkPolyData> enclosedPolyData;
    testing::internal::CaptureStderr();
    extractEyeandFace(polyData, c.picks, restPolyData, enclosedPolyData);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(restPolyData && enclosedPolyData) << c.what;
    EXPECT_EQ(enclosedPolyData->GetNumberOfCells(), 0) << c.what;
    EXPECT_EQ(restPolyData->GetNumberOfCells(), polyData->GetNumberOfCells()) << c.what;
    // The rest poly-data is a new object even when its content equals the input.
    EXPECT_NE(restPolyData.Get(), polyData.Get()) << c.what;
  }
}

TEST(ExtractMesh, CurvesThatOpenNoBorderGiveEachFaceToOnePiece)
{
  // Two picks make a curve there and back that fences nothing in: the region
  // grown from it is the whole box. Picks around a hole of a sheet seen from
  // +Y enclose the hole, where there are no faces to cut out.
  fixtures::GridBox box(10, 0.3);
  Tessarq sheet = turnedToFacePlusY(fixtures::grid(6, 6), "+z");
  {
    TriMesh mesh = fixtures::toTriMesh(sheet);
    // Collecting garbage moves the last vertex into the freed slot; the
    // vertices around the hole keep their grid indices.
    mesh.delete_vertex(mesh.vertex_handle(3 * 7 + 3), true);
    mesh.garbage_collection(true, true, true);
    triMeshToTessarq(mesh, sheet);
  }
  const auto vertex = [](int i, int j) { return j * 7 + i; };
  struct Case
  {
    const char* what;
    Tessarq* surface;
    std::vector<int> picks;
    std::size_t enclosedFaces;
  };
  // The six picks are the neighbours of the deleted centre (3,3) along the grid's diagonals, so
  // they ring the hole. No face lies inside them, hence 0 enclosed faces. Two picks fence nothing
  // in, so all 1200 faces go to the enclosed piece.
  const Case cases[] = {
    { "two picks", &box.surface, { box.vertex(2, 10, 2), box.vertex(8, 10, 2) }, 1200 },
    { "around a hole", &sheet,
      { vertex(2, 2), vertex(3, 2), vertex(4, 3), vertex(4, 4), vertex(3, 4), vertex(2, 3) }, 0 },
  };
  for (const Case& c : cases)
  {
    Tessarq enclosed;
    Tessarq rest;
    extractMesh(*c.surface, c.picks, enclosed, rest);
    EXPECT_EQ(enclosed.faces.size(), c.enclosedFaces) << c.what;
    EXPECT_EQ(enclosed.faces.size() + rest.faces.size(), c.surface->faces.size()) << c.what;
    for (const Tessarq* piece : { &enclosed, &rest })
    {
      // A piece without faces must also be left with no points.
      EXPECT_EQ(piece->points.empty(), piece->faces.empty()) << c.what << ": no stray vertices";
    }
  }
}

TEST(ExtractMesh, AnOutputMayBeTheInputRecordItself)
{
  fixtures::GridBox box(10, 0.3);
  const std::vector<int> picks{ box.vertex(2, 10, 2), box.vertex(8, 10, 2), box.vertex(8, 10, 8),
    box.vertex(2, 10, 8) };
  Tessarq record = box.surface;
  Tessarq rest;
  // record is both the input and the enclosed output, so extractMesh must finish reading before it
  // writes.
  extractMesh(record, picks, record, rest);
  EXPECT_EQ(record.faces.size(), 72u);

  record = box.surface;
  Tessarq enclosed;
  testing::internal::CaptureStderr();
  // A single pick fails the cut. record, passed as the enclosed output, is cleared, and enclosed,
  // passed here as the rest, receives the input.
  extractMesh(record, { 1 }, record, enclosed);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(record.faces.empty());
  EXPECT_EQ(enclosed.faces, box.surface.faces) << "the rest is the input, read before clearing";
}

TEST(ExtractEyeandFace, NullOrEmptyInputGivesEmptyPieces)
{
  vtkSmartPointer<vtkPolyData> nothing;
  vtkSmartPointer<vtkPolyData> rest;
  vtkSmartPointer<vtkPolyData> enclosed;
  testing::internal::CaptureStderr();
  // A null poly-data still yields two non-null, empty outputs.
  extractEyeandFace(nothing, { 0, 1, 2 }, rest, enclosed);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rest && enclosed);
  EXPECT_EQ(rest->GetNumberOfPoints(), 0);
  EXPECT_EQ(enclosed->GetNumberOfPoints(), 0);
}

TEST(ExtractMesh, OnAnOpenSheetTheCutBorderIsSmoothedNotTheLongerRim)
{
  // A flat sheet facing +Y whose rim (48 edges) is longer than the cut (16 edges).
  Tessarq sheet = turnedToFacePlusY(fixtures::grid(12, 12), "+z");
  const auto vertex = [](int i, int j) { return j * 13 + i; };
  Tessarq enclosed;
  Tessarq rest;
  // The picks bound a 4 x 4 square among the 13 x 13 vertices. That gives 16 border edges and 4 x
  // 4 x 2 = 32 faces inside.
  extractMesh(sheet, { vertex(4, 4), vertex(8, 4), vertex(8, 8), vertex(4, 8) }, enclosed, rest);
  expectCleanCut(sheet, enclosed, rest, 32);
  EXPECT_EQ(fixtures::boundaryEdgeCount(enclosed), 16);
  EXPECT_EQ(fixtures::boundaryEdgeCount(rest), 48 + 16);
  EXPECT_EQ(fixtures::eulerCharacteristic(rest), 0) << "an annulus";

  // The rim keeps its exact positions: it is in the rest and never smoothed.
  const auto rim = fixtures::boundaryPositions(sheet);
  const auto restBorder = fixtures::boundaryPositions(rest);
  EXPECT_TRUE(std::includes(restBorder.begin(), restBorder.end(), rim.begin(), rim.end()));
}

TEST(ExtractMesh, CutsAnEyeOutOfTheScannedFace)
{
  // The scan looks towards +z; turned to look towards +Y, the cut curve
  // through four picks around the right eye turns counter-clockwise.
  Tessarq face = turnedToFacePlusY(fixtures::readSample(faceScan), "+z");
  // The point count checks that the expected scan was read.
  ASSERT_EQ(face.points.size(), 30204u);
  Tessarq enclosed;
  Tessarq rest;
  extractMesh(face, { 6600, 5571, 7485, 8034 }, enclosed, rest);
  ASSERT_GT(enclosed.faces.size(), 300u);
  // More than 300 faces but under a tenth of the scan: the loop caught a small region, not the
  // bulk of the face.
  EXPECT_LT(enclosed.faces.size(), face.faces.size() / 10);
  expectCleanCut(face, enclosed, rest, enclosed.faces.size());

  // The rest keeps the scan's rim and small hole untouched and gains the cut border.
  const auto scanBorder = fixtures::boundaryPositions(face);
  const auto restBorder = fixtures::boundaryPositions(rest);
  EXPECT_TRUE(std::includes(restBorder.begin(), restBorder.end(), scanBorder.begin(),
    scanBorder.end()));
  const auto cutBorder = fixtures::boundaryPositions(enclosed);
  EXPECT_TRUE(std::includes(restBorder.begin(), restBorder.end(), cutBorder.begin(),
    cutBorder.end()));
  for (const auto& p : enclosed.points)
  {
    EXPECT_LT(p[0], -5.0f) << "the piece lies around the right eye";
  }
}

TEST(DeleteVertex, AnEmptyListKeepsTheLargestComponentWithComputedNormals)
{
  Tessarq input = fixtures::GridBox(4, 0.0).surface;
  fixtures::append(input, fixtures::triangle());
  Tessarq result;
  // The lone triangle is the smaller component and is dropped. Volume 8 shows that the box comes
  // back whole and facing outward.
  deleteVertex(input, {}, result);
  EXPECT_EQ(result.faces.size(), 6u * 4 * 4 * 2);
  EXPECT_EQ(result.normals.size(), result.points.size());
  EXPECT_NEAR(fixtures::signedVolume(result), 8.0, 1e-5);
}

TEST(DeleteVertex, AnInteriorVertexLeavesAHoleRimmedByItsNeighbours)
{
  fixtures::GridBox box(4, 0.0);
  const int centre = box.vertex(2, 4, 2);
  Tessarq result;
  deleteVertex(box.surface, { centre }, result);
  EXPECT_EQ(result.points.size(), box.surface.points.size() - 1);
  // Deleting the centre removes its 6 faces and opens a 6-edge hole. The closed box, Euler
  // characteristic 2, becomes a disk with 1.
  EXPECT_EQ(result.faces.size(), box.surface.faces.size() - 6) << "the centre has valence 6";
  EXPECT_EQ(fixtures::boundaryEdgeCount(result), 6);
  EXPECT_EQ(fixtures::eulerCharacteristic(result), 1);
}

TEST(DeleteVertex, SeparatingVerticesKeepTheLargerPart)
{
  // A 6 x 2 strip cut across at column 2 leaves parts of 4 and 12 faces.
  Tessarq strip = fixtures::grid(6, 2);
  Tessarq result;
  // Indices 2, 9 and 16 are column 2 of the strip's 7 x 3 vertices (j*7+2). Every face touching
  // them goes, which leaves 4 faces on the left and 12 on the right.
  deleteVertex(strip, { 2, 9, 16 }, result);
  EXPECT_EQ(result.faces.size(), 3u * 2 * 2);
  for (const auto& p : result.points)
  {
    EXPECT_GE(p[0], 3.0f);
  }
}

TEST(DeleteVertex, OutOfRangeAndRepeatedIndicesAreIgnored)
{
  fixtures::GridBox box(4, 0.0);
  const int centre = box.vertex(2, 4, 2);
  Tessarq once;
  deleteVertex(box.surface, { centre }, once);
  Tessarq noisy;
  // Negative, oversized and repeated indices are mixed in; the result must equal deleting centre
  // once.
  deleteVertex(box.surface, { -5, centre, 1 << 30, centre, -1 }, noisy);
  EXPECT_EQ(noisy.points, once.points);
  EXPECT_EQ(noisy.faces, once.faces);
}

TEST(DeleteVertex, NeighboursDeletedTogetherAreEachDeletedOnce)
{
  // Deleting the three corners of a lone triangle in turn: the later ones are
  // already gone with the face by then.
  Tessarq input = fixtures::GridBox(2, 0.0).surface;
  const int first = static_cast<int>(input.points.size());
  fixtures::append(input, fixtures::triangle());
  Tessarq result;
  deleteVertex(input, { first, first + 1, first + 2 }, result);
  // 6 sides x 2 x 2 squares x 2 triangles = 48 faces: the box alone, with the triangle gone.
  EXPECT_EQ(result.faces.size(), 6u * 2 * 2 * 2);
}
