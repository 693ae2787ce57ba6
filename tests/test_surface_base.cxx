// The editable surface: its edge table and vertex rings, the adjacency
// queries, adding and deleting elements with reuse of their ids, orientation
// repair, building from toolkit poly-data (bad cells included) and the
// diagnostics.

#include "vtkSurfaceBase.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkIdListCollection.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using fixtures::build;
using fixtures::edgeFaces;
using fixtures::edgeVertices;
using fixtures::face;
using fixtures::Ids;
using fixtures::orientationConflicts;
using fixtures::ring;
using fixtures::signedVolume;
using fixtures::Surface;
using fixtures::surfaceOf;
using fixtures::toIds;


// Collects ids into an ordered set, so a ring or neighbour list can be compared with the record's
// adjacency whatever order it comes in and however often an id repeats.
std::set<vtkIdType> asSet(const Ids& ids)
{
  return std::set<vtkIdType>(ids.begin(), ids.end());
}





// Takes the list by value and returns it back to front; this is how a face reads after orientation
// repair turns it over.
Ids reversed(Ids ids)
{
  std::reverse(ids.begin(), ids.end());
  return ids;
}


// Builds poly-data from the record's points and the given cells, stored as polygons. The cells may
// differ from the record's faces (turned over, degenerate, with bad point ids), and this is how
// such input reaches CreateFromPolyData; a one-element list becomes a one-point polygon.
vtkSmartPointer<vtkPolyData> polyData(const Tessarq& record, const std::vector<Ids>& cells)
{
  vtkNew<vtkPoints> points;
  for (const auto& p : record.points)
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> polys;
  for (const Ids& cell : cells)
  {
    polys->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  }
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->SetPoints(points);
  result->SetPolys(polys);
  return result;
}

// Lists the record's triangles as three-id lists, so index i is face i; the tests then edit single
// entries before building.
std::vector<Ids> cellsOf(const Tessarq& record)
{
  std::vector<Ids> cells;
  for (const auto& f : record.faces)
  {
    cells.push_back({ f[0], f[1], f[2] });
  }
  return cells;
}

// Runs CheckStructure and returns what it printed.
std::string structureReport(vtkSurfaceBase* s, bool& problem)
{
  testing::internal::CaptureStdout();
  // CheckStructure's return value goes to the out parameter: the tests expect false and an empty
  // report for a sound surface, and true when problem lines are printed.
  problem = s->CheckStructure();
  return testing::internal::GetCapturedStdout();
}


// Key for an undirected edge, so that a-b and b-a share one map entry.
std::pair<vtkIdType, vtkIdType> sortedPair(vtkIdType a, vtkIdType b)
{
  return { std::min(a, b), std::max(a, b) };
}

// Independent adjacency of a triangle record.
struct RecordAdjacency
{
  // Adjacency worked out from the face list alone. Each face gives edges corner k to corner k+1
  // mod 3, so every corner is the first end of exactly one of its face's edges, and each face
  // enters each corner's face set once. The vectors are sized by point count, so a point used by
  // no face has empty sets.
  explicit RecordAdjacency(const Tessarq& record)
    : neighbours(record.points.size())
    , faces(record.points.size())
  {
    for (std::size_t f = 0; f < record.faces.size(); ++f)
    {
      for (int k = 0; k < 3; ++k)
      {
        const vtkIdType a = record.faces[f][k];
        const vtkIdType b = record.faces[f][(k + 1) % 3];
        neighbours[a].insert(b);
        neighbours[b].insert(a);
        faces[a].insert(static_cast<vtkIdType>(f));
        edgeFaces[sortedPair(a, b)].insert(static_cast<vtkIdType>(f));
      }
    }
  }
  std::vector<std::set<vtkIdType>> neighbours;
  std::vector<std::set<vtkIdType>> faces;
  // One entry per distinct undirected edge, so its size is the expected edge count and each value
  // is that edge's set of faces.
  std::map<std::pair<vtkIdType, vtkIdType>, std::set<vtkIdType>> edgeFaces;
};

std::string readFile(const std::string& path)
{
  // Reads the whole file into one string, so the histogram file can be compared as a single text.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Separator line that DisplayInternals prints between its sections.
const char* const kStars = "********************************************\n";
}

// ---------------------------------------------------------------------------
// Object model

TEST(SurfaceBaseObject, NewSurfaceIsEmptyWithDefaultFlagsAndAnswersForItsClass)
{
  Surface s = Surface::New();
  EXPECT_EQ(s->GetNumberOfPoints(), 0);
  EXPECT_EQ(s->GetNumberOfCells(), 0);
  EXPECT_EQ(s->GetNumberOfEdges(), 0);
  // A new surface cleans up edges left without faces but leaves vertices left without edges
  // active.
  EXPECT_EQ(s->GetCleanEdgesState(), 1);
  EXPECT_EQ(s->GetCleanVerticesState(), 0);
  EXPECT_STREQ(s->GetClassName(), "vtkSurfaceBase");
  EXPECT_TRUE(s->IsA("vtkSurfaceBase"));
  EXPECT_TRUE(s->IsA("vtkPolyData"));
  vtkPolyData* asPolyData = s;
  // SafeDownCast finds the surface behind a plain poly-data pointer and returns null for a plain
  // poly-data.
  EXPECT_EQ(vtkSurfaceBase::SafeDownCast(asPolyData), s.Get());
  vtkNew<vtkPolyData> plain;
  EXPECT_EQ(vtkSurfaceBase::SafeDownCast(plain), nullptr);

  // MakeObject returns a separate, empty instance of the same class; the test owns that pointer
  // and releases it with Delete.
  vtkSurfaceBase* made = s->MakeObject();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, s.Get());
  EXPECT_STREQ(made->GetClassName(), "vtkSurfaceBase");
  EXPECT_EQ(made->GetNumberOfPoints(), 0);
  made->Delete();
}

// ---------------------------------------------------------------------------
// Edge table

TEST(SurfaceBaseEdges, SelfLoopIsRefusedWithAMessageAndCreatesNothing)
{
  // Three points and no faces, so every vertex starts with an empty ring.
  Surface s = build(3, {});
  testing::internal::CaptureStderr();
  // A self-loop returns -1, prints one line on standard error, and adds no edge and no ring entry.
  EXPECT_EQ(s->AddEdge(1, 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
    "Error : creation of a self-loop for vertex 1\n");
  EXPECT_EQ(s->GetNumberOfEdges(), 0);
  EXPECT_EQ(s->GetValence(1), 0);
}

TEST(SurfaceBaseEdges, AddEdgeCreatesAFacelessEdgeOnceAndListsItInBothRings)
{
  Surface s = build(3, {});
  // Asking again for the same pair in either order returns the first id, so there is never a
  // duplicate edge.
  const vtkIdType e = s->AddEdge(0, 2);
  ASSERT_GE(e, 0);
  EXPECT_EQ(s->AddEdge(2, 0), e);
  EXPECT_EQ(s->AddEdge(0, 2), e);
  EXPECT_EQ(s->GetNumberOfEdges(), 1);
  EXPECT_EQ(s->IsEdge(0, 2), e);
  EXPECT_EQ(s->IsEdge(2, 0), e);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 0);
  EXPECT_EQ(ring(s, 0), Ids({ e }));
  EXPECT_EQ(ring(s, 2), Ids({ e }));
  EXPECT_TRUE(ring(s, 1).empty());
  // GetFirstEdge returns -1 for a vertex whose ring is empty.
  EXPECT_EQ(s->GetFirstEdge(1), -1);
}

TEST(SurfaceBaseEdges, TwoFacesShareOneEdgeAndFurtherFacesFillTheNonManifoldList)
{
  // Both triangles use edge 0-1 in opposite directions, so it is a manifold edge. The edges are
  // 0-1, 1-2, 2-0, 0-3 and 1-3, which makes 5.
  Surface s = build(6, { { 0, 1, 2 }, { 1, 0, 3 } });
  const vtkIdType e = s->IsEdge(0, 1);
  ASSERT_GE(e, 0);
  EXPECT_EQ(s->IsEdge(1, 0), e);
  EXPECT_EQ(s->GetNumberOfEdges(), 5);
  vtkIdType f1 = -2, f2 = -2;
  s->GetEdgeFaces(e, f1, f2);
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 1);
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 2);
  EXPECT_TRUE(s->IsEdgeManifold(e));
  // IsEdgeManifold holds only for exactly two faces; 1-2 borders face 0 alone.
  EXPECT_FALSE(s->IsEdgeManifold(s->IsEdge(1, 2)));

  Ids third = { 0, 1, 4 };
  // A third face on 0-1 goes past the two inline slots into the edge's non-manifold list.
  s->AddPolygon(3, third.data());
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 3);
  EXPECT_FALSE(s->IsEdgeManifold(e));
  EXPECT_EQ(edgeFaces(s, e), Ids({ 0, 1, 2 }));

  Ids fourth = { 1, 0, 5 };
  s->AddPolygon(3, fourth.data());
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 4);
  // The inline slots first, then the list from its last entry to its first.
  EXPECT_EQ(edgeFaces(s, e), Ids({ 0, 1, 3, 2 }));
  // The two inline slots keep the first two faces however long the list grows.
  s->GetEdgeFaces(e, f1, f2);
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 1);
  // 9 edges: the first 5, plus 0-4, 1-4, 0-5 and 1-5.
  EXPECT_EQ(s->GetNumberOfEdges(), 9);
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");
  EXPECT_FALSE(problem);
}

// Four triangles on edge 0-1: faces 0 and 1 in the slots, 2 and 3 in the list.
// Removing one keeps the slots packed: a slot face is replaced by the list's
// last face, a list face just leaves the list.
TEST(SurfaceBaseEdges, RemovingAFaceKeepsTheFaceSlotsPacked)
{
  // removed is the face id deleted; left is the face list of edge 0-1 expected afterwards.
  struct Case
  {
    vtkIdType removed;
    Ids left;
  };
  // For example, deleting face 0: the list, read last to first, is 3 then 2, so its last-added
  // face 3 moves into slot 0 and the list keeps only 2, which reads {3, 1, 2}.
  const Case cases[] = {
    { 0, { 3, 1, 2 } },
    { 1, { 0, 3, 2 } },
    { 2, { 0, 1, 3 } },
    { 3, { 0, 1, 2 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.removed);
    // Built with orientation off, so no face is turned over and ids and corners stay as given.
    Surface s = build(6, { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 }, { 1, 0, 5 } }, false);
    const vtkIdType e = s->IsEdge(0, 1);
    ASSERT_EQ(edgeFaces(s, e), Ids({ 0, 1, 3, 2 }));
    s->DeleteFace(c.removed);
    EXPECT_EQ(edgeFaces(s, e), c.left);
    EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 3);
    bool problem = true;
    EXPECT_EQ(structureReport(s, problem), "");
  }
}

TEST(SurfaceBaseEdges, EmptiedListIsDroppedAndTheLastFaceTakesTheEdgeAway)
{
  // Three faces on 0-1: slots hold 0 and 1, and the list holds 2.
  Surface s = build(5, { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } }, false);
  const vtkIdType e = s->IsEdge(0, 1);
  // Deleting the only list face empties the list, and the edge counts two faces and is manifold
  // again.
  s->DeleteFace(2);
  EXPECT_EQ(edgeFaces(s, e), Ids({ 0, 1 }));
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 2);
  EXPECT_TRUE(s->IsEdgeManifold(e));

  // With no list left, deleting the first slot's face moves face 1 into the first slot and leaves
  // the second slot at -1.
  s->DeleteFace(0);
  vtkIdType f1 = -2, f2 = -2;
  s->GetEdgeFaces(e, f1, f2);
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f2, -1);
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 1);
  EXPECT_FALSE(s->IsEdgeManifold(e));
  EXPECT_TRUE(s->IsEdgeActive(e));

  // Deleting the last face removes the edge as well, because edge cleaning is on. Its two end ids
  // then read equal, IsEdge finds no edge, and neither end's ring holds it.
  s->DeleteFace(1);
  EXPECT_FALSE(s->IsEdgeActive(e));
  const auto ends = edgeVertices(s, e);
  EXPECT_EQ(ends.first, ends.second);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  for (vtkIdType v : { 0, 1 })
  {
    const Ids r = ring(s, v);
    EXPECT_EQ(std::count(r.begin(), r.end(), e), 0) << "vertex " << v;
  }
}

// ---------------------------------------------------------------------------
// Deleting and reusing

TEST(SurfaceBaseDelete, DeletedFaceReadsDegenerateAndDeletingItAgainChangesNothing)
{
  Surface s = build(4, { { 0, 1, 2 }, { 2, 1, 3 } });
  // The slot stays and keeps its id, so the cell count is still 2. Its corners read as the first
  // corner repeated, and the edges used only by this face (1-3 and 3-2) go with it.
  s->DeleteFace(1);
  EXPECT_FALSE(s->IsFaceActive(1));
  EXPECT_EQ(face(s, 1), Ids({ 2, 2, 2 }));
  EXPECT_EQ(s->GetNumberOfCells(), 2);
  EXPECT_EQ(s->IsEdge(1, 3), -1);
  EXPECT_EQ(s->IsEdge(2, 3), -1);
  EXPECT_EQ(edgeFaces(s, s->IsEdge(1, 2)), Ids({ 0 }));

  // A second delete of the same face leaves the edge records unchanged.
  s->DeleteFace(1);
  EXPECT_EQ(edgeFaces(s, s->IsEdge(1, 2)), Ids({ 0 }));
  // The id was queued once: the first new triangle gets it, the second does not.
  Ids a = { 1, 3, 2 };
  Ids b = { 0, 2, 3 };
  // Triangle a reuses the queued id 1; it runs 2 to 1 against face 0's 1 to 2, so it stays as
  // given. Triangle b finds no queued id and is appended as 2.
  EXPECT_EQ(s->AddPolygon(3, a.data()), 1);
  EXPECT_EQ(s->AddPolygon(3, b.data()), 2);
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");
  EXPECT_EQ(orientationConflicts(s), "");
}

// An isolated triangle deleted under each setting of the two cleaning flags;
// edges left without faces are then deleted by hand. Freed vertex ids come
// back first-in first-out: the edges go in face order (0-1, 1-2, 2-0) and each
// frees its first end before its second.
TEST(SurfaceBaseDelete, CleaningFlagsDecideWhatGoesWithAFace)
{
  // The two flag values, whether the three edges survive DeleteFace, and the ids the next four
  // AddVertex calls return.
  struct Case
  {
    int cleanEdges;
    int cleanVertices;
    bool edgesStay;
    Ids nextVertices;
  };
  // Trace for vertex cleaning on: deleting 0-1 leaves 0 and 1 with one edge each; deleting 1-2
  // frees 1, and deleting 2-0 frees 2 and then 0. The ids come back as 1, 2, 0, and then 3 is
  // appended.
  const Case cases[] = {
    { 1, 0, false, { 3, 4, 5, 6 } },
    { 1, 1, false, { 1, 2, 0, 3 } },
    { 0, 0, true, { 3, 4, 5, 6 } },
    { 0, 1, true, { 1, 2, 0, 3 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "CleanEdges " << c.cleanEdges << ", CleanVertices "
                                    << c.cleanVertices);
    Surface s = build(3, { { 0, 1, 2 } });
    s->SetCleanEdges(c.cleanEdges);
    s->SetCleanVertices(c.cleanVertices);
    EXPECT_EQ(s->GetCleanEdgesState(), c.cleanEdges);
    EXPECT_EQ(s->GetCleanVerticesState(), c.cleanVertices);
    s->DeleteFace(0);
    for (vtkIdType e = 0; e < 3; ++e)
    {
      // Edges outlive their face only when edge cleaning is off.
      EXPECT_EQ(s->IsEdgeActive(e) != 0, c.edgesStay) << "edge " << e;
    }
    for (vtkIdType v = 0; v < 3; ++v)
    {
      EXPECT_EQ(s->GetValence(v), c.edgesStay ? 2 : 0) << "vertex " << v;
      // A vertex stays active while it keeps edges or while vertex cleaning is off.
      EXPECT_EQ(s->IsVertexActive(v) != 0, c.edgesStay || !c.cleanVertices) << "vertex " << v;
    }
    if (c.edgesStay)
    {
      for (vtkIdType e = 0; e < 3; ++e)
      {
        EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(e), 0);
        testing::internal::CaptureStdout();
        // Deleting an edge that has no face prints nothing; compare the error printed when the
        // edge still has a face.
        s->DeleteEdge(e);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "edge " << e;
        EXPECT_FALSE(s->IsEdgeActive(e));
      }
    }
    for (vtkIdType v = 0; v < 3; ++v)
    {
      EXPECT_EQ(s->GetValence(v), 0);
    }
    Ids next;
    for (int i = 0; i < 4; ++i)
    {
      // AddVertex hands out freed ids in the order they were freed, then appends after the last
      // point.
      next.push_back(s->AddVertex(9.0, 9.0, 9.0));
    }
    EXPECT_EQ(next, c.nextVertices);
  }
}

TEST(SurfaceBaseDelete, DeletingAnEdgeThatStillHasAFaceComplainsButDeletesIt)
{
  Surface s = build(3, { { 0, 1, 2 } });
  const vtkIdType e = s->IsEdge(0, 1);
  testing::internal::CaptureStderr();
  // The edge is removed even though face 0 still uses it; only an error line on standard error
  // marks it.
  s->DeleteEdge(e);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
    "ERROR: Trying to remove an edge which is not free !\n");
  EXPECT_FALSE(s->IsEdgeActive(e));
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  // The face now misses that edge.
  bool problem = false;
  // The face keeps corners 0 and 1, but no edge joins them now, so CheckStructure names exactly
  // that pair.
  EXPECT_EQ(structureReport(s, problem), "Problem ! Face 0 misses edge [0 1]\n");
  EXPECT_TRUE(problem);
}

// Deleted face ids are reused first-in first-out, and only by a polygon with
// as many vertices, whose slot is rewritten in place: the toolkit's own cell
// access sees the new polygon.
TEST(SurfaceBaseDelete, FaceIdsAreReusedByPolygonsOfTheSameVertexCount)
{
  // 16 points give room for every polygon added later. Face 1 is the quad; faces 0 and 2 are
  // triangles.
  Surface s = build(16, { { 0, 1, 2 }, { 3, 4, 5, 6 }, { 7, 8, 9 } });
  // Deletion order 2, 0, 1 fixes the reuse order: triangle ids come back as 2, then 0.
  s->DeleteFace(2);
  s->DeleteFace(0);
  s->DeleteFace(1);

  Ids quad = { 10, 11, 12, 13 };
  // The quad takes the only freed four-vertex slot, 1, even though the triangle ids were queued
  // before it.
  EXPECT_EQ(s->AddPolygon(4, quad.data()), 1);
  Ids t1 = { 13, 12, 14 };
  Ids t2 = { 11, 10, 15 };
  Ids t3 = { 0, 1, 2 };
  EXPECT_EQ(s->AddPolygon(3, t1.data()), 2);
  // t1 and t2 each run through a quad edge opposite to the quad (13 to 12 and 11 to 10), so
  // neither is turned over.
  EXPECT_EQ(s->AddPolygon(3, t2.data()), 0);
  // No freed triangle slot is left, so t3 is appended as 3 and the pentagon as 4.
  EXPECT_EQ(s->AddPolygon(3, t3.data()), 3);
  Ids pentagon = { 3, 4, 5, 6, 7 };
  EXPECT_EQ(s->AddPolygon(5, pentagon.data()), 4);
  EXPECT_EQ(s->GetNumberOfCells(), 5);

  const Ids expected[] = { t2, quad, t1, t3, pentagon };
  const int types[] = { VTK_TRIANGLE, VTK_QUAD, VTK_TRIANGLE, VTK_TRIANGLE, VTK_POLYGON };
  for (vtkIdType f = 0; f < 5; ++f)
  {
    EXPECT_TRUE(s->IsFaceActive(f)) << "face " << f;
    EXPECT_EQ(face(s, f), expected[f]) << "face " << f;
    // Cell types follow vertex count: 3 gives a triangle, 4 a quad, 5 a generic polygon.
    EXPECT_EQ(s->GetCellType(f), types[f]) << "face " << f;
    vtkNew<vtkIdList> points;
    // Reading through the toolkit's own cell access shows the rewritten slots.
    s->GetCellPoints(f, points);
    EXPECT_EQ(toIds(points), expected[f]) << "face " << f;
  }
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");
  EXPECT_EQ(orientationConflicts(s), "");
}

TEST(SurfaceBaseDelete, VertexAndEdgeIdsAreReusedFirstInFirstOut)
{
  // Five points and no faces; vertex 3 is deleted before vertex 1, so the ids come back as 3, then
  // 1, and only then does 5 get appended.
  Surface s = build(5, {});
  s->DeleteVertex(3);
  s->DeleteVertex(1);
  EXPECT_FALSE(s->IsVertexActive(3));
  EXPECT_FALSE(s->IsVertexActive(1));
  double p[3] = { 7.0, 8.0, 9.0 };
  EXPECT_EQ(s->AddVertex(p), 3);
  EXPECT_EQ(s->AddVertex(-1.0, -2.0, -3.0), 1);
  EXPECT_EQ(s->AddVertex(0.0, 0.0, 0.0), 5);
  EXPECT_EQ(s->GetNumberOfPoints(), 6);
  double x[3];
  // Coordinates written by AddVertex into a reused id replace those of the deleted point.
  s->GetPointCoordinates(3, x);
  EXPECT_EQ(x[0], 7.0);
  EXPECT_EQ(x[1], 8.0);
  EXPECT_EQ(x[2], 9.0);
  s->GetPointCoordinates(1, x);
  EXPECT_EQ(x[2], -3.0);
  EXPECT_TRUE(s->IsVertexActive(3));
  EXPECT_TRUE(s->IsVertexActive(1));
  double moved[3] = { 0.25, 0.5, 0.75 };
  s->SetPointCoordinates(4, moved);
  s->GetPointCoordinates(4, x);
  EXPECT_EQ(x[1], 0.5);

  const vtkIdType e01 = s->AddEdge(0, 1);
  const vtkIdType e12 = s->AddEdge(1, 2);
  const vtkIdType e23 = s->AddEdge(2, 3);
  ASSERT_EQ(Ids({ e01, e12, e23 }), Ids({ 0, 1, 2 }));
  // Edge 2 is freed before edge 0, so they are reused as 2, then 0, and the next new edge is
  // appended as 3.
  s->DeleteEdge(e23);
  s->DeleteEdge(e01);
  // The edge count includes deleted slots, so it stays at 3.
  EXPECT_EQ(s->GetNumberOfEdges(), 3);
  EXPECT_EQ(s->AddEdge(0, 3), 2);
  EXPECT_EQ(s->AddEdge(1, 3), 0);
  EXPECT_EQ(s->AddEdge(0, 2), 3);
  EXPECT_EQ(edgeVertices(s, 2), std::make_pair(vtkIdType(0), vtkIdType(3)));
  EXPECT_EQ(edgeVertices(s, 0), std::make_pair(vtkIdType(1), vtkIdType(3)));
  // Vertex 3's ring holds the reused ids 2 (0-3) and 0 (1-3), and no longer holds the deleted 2-3
  // edge.
  EXPECT_EQ(asSet(ring(s, 3)), std::set<vtkIdType>({ 0, 2 }));
  EXPECT_EQ(asSet(ring(s, 1)), std::set<vtkIdType>({ 0, 1 }));
  EXPECT_EQ(s->IsEdge(2, 3), -1);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
}

// ---------------------------------------------------------------------------
// Queries, against adjacency worked out from the face list itself

TEST(SurfaceBaseQueries, ClosedBoxAnswersLikeItsFaceList)
{
  const Tessarq record = fixtures::GridBox(2, 0.0).surface;
  // Reference adjacency built straight from the face list, to check every query against.
  const RecordAdjacency truth(record);
  Surface s = surfaceOf<vtkSurfaceBase>(record);
  const vtkIdType nV = static_cast<vtkIdType>(record.points.size());
  const vtkIdType nF = static_cast<vtkIdType>(record.faces.size());
  ASSERT_EQ(s->GetNumberOfPoints(), nV);
  ASSERT_EQ(s->GetNumberOfCells(), nF);
  EXPECT_EQ(s->GetNumberOfEdges(), static_cast<int>(truth.edgeFaces.size()));
  // V - E + F = 2, as for any closed surface with one component and no handles.
  EXPECT_EQ(nV - s->GetNumberOfEdges() + nF, 2);

  for (vtkIdType v = 0; v < nV; ++v)
  {
    SCOPED_TRACE(testing::Message() << "vertex " << v);
    EXPECT_EQ(s->GetValence(v), static_cast<int>(truth.neighbours[v].size()));
    vtkNew<vtkIdList> list;
    // GetVertexNeighbours fills the list with the vertices one edge away.
    s->GetVertexNeighbours(v, list);
    EXPECT_EQ(asSet(toIds(list)), truth.neighbours[v]);
    s->GetVertexNeighbourFaces(v, list);
    const Ids faces = toIds(list);
    EXPECT_EQ(asSet(faces), truth.faces[v]);
    // The neighbour-face list holds no repeats, even though every face appears in two of the
    // vertex's ring edges.
    EXPECT_EQ(faces.size(), truth.faces[v].size()) << "duplicates";
    EXPECT_TRUE(s->IsVertexManifold(v));
    EXPECT_EQ(s->GetNumberOfBoundaries(v), 0);
    const Ids r = ring(s, v);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(s->GetFirstEdge(v), r.front());
    // On a closed surface no ring edge has a single face, so GetBoundaryEdge falls back to the
    // ring's first edge.
    EXPECT_EQ(s->GetBoundaryEdge(v), r.front());
    vtkIdType n = 0;
    vtkIdType* edges = nullptr;
    // Count and pointer for the vertex's ring edges, in the same order that ring() reports.
    s->GetVertexNeighbourEdges(v, n, edges);
    EXPECT_EQ(Ids(edges, edges + n), r);

    vtkNew<vtkIdList> input;
    input->InsertNextId(v);
    // For a single input vertex, GetNeighbours includes the vertex itself along with its
    // neighbours, each once.
    s->GetNeighbours(input, list);
    std::set<vtkIdType> closed = truth.neighbours[v];
    closed.insert(v);
    EXPECT_EQ(asSet(toIds(list)), closed);
    EXPECT_EQ(static_cast<std::size_t>(list->GetNumberOfIds()), closed.size());
  }

  // Every record edge is found in both orders, is manifold, has the record's faces, and has the
  // record's ends in some order.
  for (const auto& [ends, faces] : truth.edgeFaces)
  {
    const vtkIdType e = s->IsEdge(ends.first, ends.second);
    ASSERT_GE(e, 0);
    EXPECT_EQ(s->IsEdge(ends.second, ends.first), e);
    EXPECT_TRUE(s->IsEdgeManifold(e));
    EXPECT_EQ(asSet(edgeFaces(s, e)), faces);
    const auto v = edgeVertices(s, e);
    EXPECT_EQ(sortedPair(v.first, v.second), ends);
  }

  for (vtkIdType f = 0; f < nF; ++f)
  {
    SCOPED_TRACE(testing::Message() << "face " << f);
    const auto& c = record.faces[f];
    const Ids x = { c[0], c[1], c[2] };
    // The box record is already consistent, so building keeps each face's corners in input order.
    EXPECT_EQ(face(s, f), x);
    vtkIdType a = -2, b = -2, t = -2;
    s->GetFaceVertices(f, a, b, t);
    EXPECT_EQ(Ids({ a, b, t }), x);
    Ids order = x;
    std::sort(order.begin(), order.end());
    // IsFace finds the face from any of the six orders of its corners.
    do
    {
      EXPECT_EQ(s->IsFace(order[0], order[1], order[2]), f);
    } while (std::next_permutation(order.begin(), order.end()));
    // GetThirdPoint returns the corner that is not among the two given, whichever order they come
    // in.
    EXPECT_EQ(s->GetThirdPoint(f, x[0], x[1]), x[2]);
    EXPECT_EQ(s->GetThirdPoint(f, x[2], x[1]), x[0]);

    std::set<vtkIdType> around = { f };
    // Crosses each edge p to q of face f. On the closed box exactly one other face g shares it.
    // Conquer returns g and g's corner off that edge, which cannot be f's own third corner r.
    for (int k = 0; k < 3; ++k)
    {
      const vtkIdType p = x[k];
      const vtkIdType q = x[(k + 1) % 3];
      const vtkIdType r = x[(k + 2) % 3];
      std::set<vtkIdType> other = truth.edgeFaces.at(sortedPair(p, q));
      other.erase(f);
      ASSERT_EQ(other.size(), 1u);
      const vtkIdType g = *other.begin();
      around.insert(g);
      vtkIdType f2 = -2, third = -2;
      s->Conquer(f, p, q, f2, third);
      EXPECT_EQ(f2, g);
      EXPECT_EQ(third, s->GetThirdPoint(g, p, q));
      EXPECT_NE(third, r);
      EXPECT_EQ(s->IsEdgeBetweenFaces(f, g), s->IsEdge(p, q));
    }
    vtkNew<vtkIdList> neighbours;
    // This overload gives f itself plus the three faces across its edges, 4 ids, so faces that
    // touch f only at a corner are left out.
    s->GetFaceNeighbours(f, neighbours);
    EXPECT_EQ(asSet(toIds(neighbours)), around);
    EXPECT_EQ(neighbours->GetNumberOfIds(), 4);

    vtkNew<vtkIdListCollection> lists;
    // The collection overload gives one list per edge, in the order (x0,x1), (x0,x2), (x1,x2),
    // each equal to that edge's full face list, f included.
    s->GetFaceNeighbours(f, lists);
    ASSERT_EQ(lists->GetNumberOfItems(), 3);
    const std::pair<int, int> order3[] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (int k = 0; k < 3; ++k)
    {
      const vtkIdType e = s->IsEdge(x[order3[k].first], x[order3[k].second]);
      EXPECT_EQ(toIds(lists->GetItem(k)), edgeFaces(s, e)) << "list " << k;
    }
  }

  // Pairs that are not joined.
  const int corner = fixtures::GridBox(2, 0.0).vertex(0, 0, 0);
  const int opposite = fixtures::GridBox(2, 0.0).vertex(2, 2, 2);
  EXPECT_EQ(s->IsEdge(corner, opposite), -1);
  const vtkIdType nb = *truth.neighbours[corner].begin();
  EXPECT_EQ(s->IsFace(corner, nb, opposite), -1);
  vtkIdType f2 = -2, third = -2;
  // Crossing from face 0 over a pair that is not an edge gives -1 for both the face and the
  // corner.
  s->Conquer(0, corner, opposite, f2, third);
  EXPECT_EQ(f2, -1);
  EXPECT_EQ(third, -1);
  // Two faces with one common vertex, and two with none.
  const vtkIdType fa = *truth.faces[corner].begin();
  // For each face g, counts how many of g's corners are corners of fa; fewer than two means no
  // shared edge, so IsEdgeBetweenFaces returns -1.
  for (vtkIdType g = 0; g < nF; ++g)
  {
    std::set<vtkIdType> common;
    for (vtkIdType v : face(s, g))
    {
      if (truth.faces[v].count(fa))
      {
        common.insert(v);
      }
    }
    if (common.size() < 2)
    {
      EXPECT_EQ(s->IsEdgeBetweenFaces(fa, g), -1) << "faces " << fa << " and " << g;
    }
  }

  // Several input vertices: their union, each once.
  vtkNew<vtkIdList> input;
  input->InsertNextId(corner);
  input->InsertNextId(nb);
  vtkNew<vtkIdList> output;
  // corner and nb are neighbours, so each lies in the other's set and the union already holds both
  // inputs; every id appears once.
  s->GetNeighbours(input, output);
  std::set<vtkIdType> expected = truth.neighbours[corner];
  expected.insert(truth.neighbours[nb].begin(), truth.neighbours[nb].end());
  EXPECT_EQ(asSet(toIds(output)), expected);
  EXPECT_EQ(static_cast<std::size_t>(output->GetNumberOfIds()), expected.size());
}

TEST(SurfaceBaseQueries, BoundaryEdgeCrossingHasNoFaceBeyond)
{
  // Face 0 is {0, 1, 2} and face 1 is {2, 1, 3}; they share only edge 1-2.
  Surface s = build(4, { { 0, 1, 2 }, { 2, 1, 3 } });
  vtkIdType f2 = -2, t = -2;
  s->Conquer(0, 1, 2, f2, t);
  EXPECT_EQ(f2, 1);
  EXPECT_EQ(t, 3);
  // The edge may be given in either order; crossing from face 1 reaches face 0 and its corner 0.
  s->Conquer(1, 2, 1, f2, t);
  EXPECT_EQ(f2, 0);
  EXPECT_EQ(t, 0);
  // Edge 0-1 borders face 0 alone, so no corner lies beyond it.
  s->Conquer(0, 0, 1, f2, t);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(s->IsFace(0, 1, 3), -1);
}


// Manifold and boundary answers at chosen vertices of small surfaces.
TEST(SurfaceBaseQueries, ManifoldAndBoundaryTestsOfVertices)
{
  Tessarq twoCubes = fixtures::cube();
  fixtures::append(twoCubes, fixtures::moved(fixtures::cube(), 1.0f, 1.0f, 1.0f));
  twoCubes = fixtures::mergeCoincidentPoints(twoCubes);
  // Merging coincident points leaves 8 + 8 - 1 = 15, so the two cubes share exactly one corner.
  ASSERT_EQ(twoCubes.points.size(), 15u);
  const vtkIdType pinch = 6; // (1, 1, 1): a corner of both cubes
  const Tessarq grid = fixtures::grid(2, 2);

  // Each case is a surface, a vertex on it, and the expected IsVertexManifold and
  // GetNumberOfBoundaries answers.
  struct Case
  {
    const char* what;
    Surface surface;
    vtkIdType vertex;
    bool manifold;
    int boundaries;
  };
  // A vertex with a single-face edge, a three-face edge, a pinch, or no faces at all is not
  // manifold. Boundaries are counted only where there are single-face edges: two at the tip where
  // two triangles meet, none at the pinch or at a faceless edge.
  const Case cases[] = {
    { "grid centre", surfaceOf<vtkSurfaceBase>(grid), 4, true, 0 },
    { "grid side", surfaceOf<vtkSurfaceBase>(grid), 1, false, 1 },
    { "grid corner", surfaceOf<vtkSurfaceBase>(grid), 0, false, 1 },
    { "tip of two triangles meeting at one vertex", build(5, { { 0, 1, 2 }, { 0, 3, 4 } }), 0,
      false, 2 },
    { "two closed cubes touching at a corner", surfaceOf<vtkSurfaceBase>(twoCubes), pinch, false, 0 },
    { "corner of one of the touching cubes", surfaceOf<vtkSurfaceBase>(twoCubes), 0, true, 0 },
    { "end of an edge with three faces", build(5, { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } }), 0,
      false, 1 },
    { "end of a lone faceless edge", [] {
        // A surface whose only element is an edge with no face.
        Surface s = build(2, {});
        s->AddEdge(0, 1);
        return s;
      }(),
      0, false, 0 },
    { "vertex without edges", build(4, { { 0, 1, 2 } }), 3, false, 0 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    vtkSurfaceBase* s = c.surface;
    EXPECT_EQ(s->IsVertexManifold(c.vertex), c.manifold);
    EXPECT_EQ(s->GetNumberOfBoundaries(c.vertex), c.boundaries);
    const Ids r = ring(s, c.vertex);
    // A vertex with an empty ring has -1 as its first edge, and there is no boundary edge to
    // check.
    if (r.empty())
    {
      EXPECT_EQ(s->GetFirstEdge(c.vertex), -1);
      continue;
    }
    // The boundary edge is a ring edge with a single face when there is one.
    const vtkIdType b = s->GetBoundaryEdge(c.vertex);
    bool hasSingle = false;
    for (vtkIdType e : r)
    {
      hasSingle = hasSingle || s->GetEdgeNumberOfAdjacentFaces(e) == 1;
    }
    if (hasSingle)
    {
      EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(b), 1);
      EXPECT_EQ(std::count(r.begin(), r.end(), b), 1);
    }
    else
    {
      EXPECT_EQ(b, r.front());
    }
  }
}

// ---------------------------------------------------------------------------
// Orientation

// A polygon that runs through a shared edge in the same direction as its
// already oriented neighbour is reversed in place (its vertex list read
// backwards); with orientation off it stays as given.
TEST(SurfaceBaseOrientation, NewPolygonTurnsToAgreeWithItsNeighbour)
{
  // For n corners, the first polygon is 0..n-1 and the second starts with 0, 1 followed by n-2 new
  // vertices, so it uses edge 0 to 1 in the same direction. With n = 3: {0,1,2} and {0,1,3}, and
  // the second becomes {3,1,0} when orientation is on.
  for (int n : { 3, 4, 5 })
  {
    for (bool orientation : { true, false })
    {
      SCOPED_TRACE(testing::Message() << n << " vertices, orientation " << orientation);
      Ids first;
      Ids second = { 0, 1 };
      for (int i = 0; i < n; ++i)
      {
        first.push_back(i);
      }
      for (int i = n; i < 2 * n - 2; ++i)
      {
        second.push_back(i);
      }
      Surface s = build(2 * n - 2, { first, second }, orientation);
      EXPECT_EQ(face(s, 0), first);
      EXPECT_EQ(face(s, 1), orientation ? reversed(second) : second);
      // Leaving the second polygon as given keeps the two faces in conflict, so conflicts appear
      // exactly when orientation is off.
      EXPECT_EQ(orientationConflicts(s).empty(), orientation);
      bool problem = true;
      EXPECT_EQ(structureReport(s, problem), "");
    }
  }
}

// A connected closed box given with some faces turned inward: building it
// turns every face to agree with the lowest active face id, by reversing
// the faces that disagree and leaving the others untouched.
TEST(SurfaceBaseOrientation, BuildingFollowsTheLowestActiveFace)
{
  const Tessarq box = fixtures::GridBox(2, 0.0).surface;
  const vtkIdType nF = static_cast<vtkIdType>(box.faces.size());
  std::set<vtkIdType> evenFaces;
  for (vtkIdType f = 0; f < nF; f += 2)
  {
    evenFaces.insert(f);
  }
  struct Case
  {
    const char* what;
    std::set<vtkIdType> inward;
    vtkIdType degenerate;
    bool orientation;
  };
  const Case cases[] = {
    { "a few faces inward", { 1, 5, 6, 17, 30, 47 }, -1, true },
    { "only face 0 inward", { 0 }, -1, true },
    { "every other face inward, face 0 among them", evenFaces, -1, true },
    { "face 0 degenerate, face 1 inward", { 1, 7, 20 }, 0, true },
    { "orientation off", { 1, 5 }, -1, false },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Swapping corners 1 and 2 turns a triangle over.
    std::vector<Ids> cells = cellsOf(box);
    for (vtkIdType f : c.inward)
    {
      std::swap(cells[f][1], cells[f][2]);
    }
    if (c.degenerate >= 0)
    {
      // Corners {a, a, b} repeat a vertex, so that cell becomes an inactive slot and face 1
      // becomes the lowest active face.
      cells[c.degenerate] = { cells[c.degenerate][0], cells[c.degenerate][0],
        cells[c.degenerate][1] };
    }
    Surface s = Surface::New();
    if (!c.orientation)
    {
      s->SetOrientationOff();
    }
    s->CreateFromPolyData(polyData(box, cells));
    // The face the rest must agree with: the lowest active id.
    const vtkIdType reference = c.degenerate == 0 ? 1 : 0;
    const bool referenceInward = c.inward.count(reference) > 0;
    for (vtkIdType f = 0; f < nF; ++f)
    {
      if (f == c.degenerate)
      {
        EXPECT_FALSE(s->IsFaceActive(f));
        continue;
      }
      ASSERT_TRUE(s->IsFaceActive(f)) << "face " << f;
      // A face keeps its given order when it sits on the same side as the reference, and is read
      // backwards otherwise.
      const bool agrees = (c.inward.count(f) > 0) == referenceInward;
      EXPECT_EQ(face(s, f), !c.orientation || agrees ? cells[f] : reversed(cells[f]))
        << "face " << f;
    }
    if (c.orientation)
    {
      EXPECT_EQ(orientationConflicts(s), "");
      const double volume = signedVolume(s);
      // The whole box ends up on the reference's side, so the signed volume is negative exactly
      // when the reference was turned inward.
      EXPECT_GT(referenceInward ? -volume : volume, 7.0) << volume;
    }
    else
    {
      // With orientation off, the swapped faces stay in conflict with their neighbours.
      EXPECT_NE(orientationConflicts(s), "");
    }
    bool problem = true;
    EXPECT_EQ(structureReport(s, problem), "");
  }
}

// Two separate cubes: each follows its own lowest face; switching turns over
// only the group of face 0.
TEST(SurfaceBaseOrientation, EachComponentFollowsItsOwnLowestFaceAndSwitchTurnsFaceZerosGroup)
{
  // The second cube is moved 3 along x, so the two share nothing. Faces 0-11 belong to the first
  // cube and 12-23 to the second.
  Tessarq cubes = fixtures::cube();
  fixtures::append(cubes, fixtures::moved(fixtures::cube(), 3.0f, 0.0f, 0.0f));
  std::vector<Ids> cells = cellsOf(cubes);
  for (vtkIdType f : { 0, 13, 20 })
  {
    std::swap(cells[f][1], cells[f][2]);
  }
  // Face 0 is turned over, so the whole first cube follows it inward (volume -1). The second cube
  // follows its untouched face 12, so faces 13 and 20 are turned back and its volume is +1.
  Surface s = surfaceOf<vtkSurfaceBase>(polyData(cubes, cells));
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_NEAR(signedVolume(s, 0, 12), -1.0, 1e-12);
  EXPECT_NEAR(signedVolume(s, 12, 24), 1.0, 1e-12);
  EXPECT_EQ(face(s, 0), cells[0]);
  EXPECT_EQ(face(s, 12), cells[12]);

  // SwitchOrientation turns over only the component that holds face 0; the second cube's volume
  // stays +1.
  s->SwitchOrientation();
  EXPECT_EQ(face(s, 0), reversed(cells[0]));
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_NEAR(signedVolume(s, 0, 12), 1.0, 1e-12);
  EXPECT_NEAR(signedVolume(s, 12, 24), 1.0, 1e-12);

  // A second switch restores the state from before the first.
  s->SwitchOrientation();
  EXPECT_EQ(face(s, 0), cells[0]);
  EXPECT_NEAR(signedVolume(s, 0, 12), -1.0, 1e-12);
  EXPECT_NEAR(signedVolume(s, 12, 24), 1.0, 1e-12);
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");
}

// Orientation is carried across manifold edges only: faces that meet just at
// an edge with three faces keep their own orientation.
TEST(SurfaceBaseOrientation, NonManifoldEdgeCarriesNoOrientation)
{
  Tessarq fan;
  fan.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 } };
  // All three triangles run 0 to 1 in the same direction. Because that edge has three faces,
  // orientation is not carried across it and none is turned over.
  const std::vector<Ids> cells = { { 0, 1, 2 }, { 0, 1, 3 }, { 0, 1, 4 } };
  Surface s = surfaceOf<vtkSurfaceBase>(polyData(fan, cells));
  for (vtkIdType f = 0; f < 3; ++f)
  {
    EXPECT_EQ(face(s, f), cells[f]) << "face " << f;
  }
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(s->IsEdge(0, 1)), 3);
}

// Adding triangles in bulk gives what adding them one by one gives: the same
// faces, edge records, rings and orientation (seen through a last triangle
// added to both that runs the same way as a face of the second component, or
// of face 0's), whether the bulk pass applies (two faces per edge running
// opposite ways) or hands over to AddFace (a face to turn over, three faces
// on an edge, a repeated vertex).
TEST(SurfaceBaseEdges, AddTrianglesInBulkMatchesAddingThemOneByOne)
{
  struct Case
  {
    const char* name;
    Ids corners;
    Ids last;
  };
  // corners lists triangles three ids at a time. last is one more triangle: whether it gets turned
  // over shows the orientation each build has reached.
  const std::vector<Case> cases = {
    { "closed tetrahedron", { 0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2 }, { 0, 2, 8 } },
    { "strip joined to face 0", { 0, 1, 2, 2, 1, 3, 3, 1, 4 }, { 3, 4, 8 } },
    { "pair not joined to face 0", { 0, 1, 2, 3, 4, 5, 4, 3, 6 }, { 5, 3, 8 } },
    { "bow tie meeting at a vertex", { 0, 1, 2, 2, 3, 4 }, { 2, 4, 8 } },
    { "second face running the same way", { 0, 1, 2, 1, 2, 3, 3, 4, 5 }, { 3, 4, 8 } },
    { "three faces on one edge", { 0, 1, 2, 1, 0, 3, 0, 1, 4 }, { 1, 2, 8 } },
    { "repeated vertex", { 0, 1, 2, 2, 2, 3 }, { 1, 2, 8 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<Ids> triangles;
    for (std::size_t i = 0; i < c.corners.size(); i += 3)
    {
      triangles.push_back({ c.corners[i], c.corners[i + 1], c.corners[i + 2] });
    }
    // Whatever building prints is captured and discarded, so only the resulting structure is
    // compared.
    testing::internal::CaptureStdout();
    Surface oneByOne = build(9, triangles);
    Surface bulk = build(9, {});
    bulk->AddTriangles(std::vector<vtkIdType>(c.corners.begin(), c.corners.end()));
    testing::internal::GetCapturedStdout();
    for (Surface* s : { &oneByOne, &bulk })
    {
      // The same probe triangle is added to both surfaces.
      Ids last = c.last;
      (*s)->AddPolygon(3, last.data());
    }
    ASSERT_EQ(bulk->GetNumberOfCells(), oneByOne->GetNumberOfCells());
    for (vtkIdType f = 0; f < oneByOne->GetNumberOfCells(); ++f)
    {
      // Faces, edge ids and their face lists, and rings must match in order as well as content.
      EXPECT_EQ(face(bulk, f), face(oneByOne, f)) << "face " << f;
    }
    ASSERT_EQ(bulk->GetNumberOfEdges(), oneByOne->GetNumberOfEdges());
    for (vtkIdType e = 0; e < oneByOne->GetNumberOfEdges(); ++e)
    {
      EXPECT_EQ(edgeVertices(bulk, e), edgeVertices(oneByOne, e)) << "edge " << e;
      EXPECT_EQ(edgeFaces(bulk, e), edgeFaces(oneByOne, e)) << "edge " << e;
    }
    for (vtkIdType v = 0; v < 9; ++v)
    {
      EXPECT_EQ(ring(bulk, v), ring(oneByOne, v)) << "vertex " << v;
    }
  }
}

// CheckNormals repairs a surface built with orientation off, and leaves
// orientation on for the polygons added after it.
TEST(SurfaceBaseOrientation, CheckNormalsRepairsAndSwitchesOrientationOn)
{
  // Orientation off: face 1 runs 0 to 1 like face 0, and face 2 shares 3-1 with face 1.
  Surface s = build(6, { { 0, 1, 2 }, { 0, 1, 3 }, { 3, 1, 4 } }, false);
  ASSERT_NE(orientationConflicts(s), "");
  s->CheckNormals();
  // Face 1 is turned over against face 0, giving {3,1,0}. Face 2 then runs 3 to 1 like the new
  // face 1, so it becomes {4,1,3}.
  EXPECT_EQ(face(s, 0), Ids({ 0, 1, 2 }));
  EXPECT_EQ(face(s, 1), Ids({ 3, 1, 0 }));
  EXPECT_EQ(face(s, 2), Ids({ 4, 1, 3 }));
  EXPECT_EQ(orientationConflicts(s), "");
  Ids added = { 4, 1, 5 };
  const vtkIdType f = s->AddPolygon(3, added.data());
  // {4,1,5} runs 4 to 1 like face 2 and is turned over to {5,1,4}, which shows orientation is now
  // on.
  EXPECT_EQ(face(s, f), Ids({ 5, 1, 4 }));
  EXPECT_EQ(orientationConflicts(s), "");
}

// ---------------------------------------------------------------------------
// Building from poly-data

TEST(SurfaceBaseFromPolyData, OnlyPolygonsStayAndKeepTheirOrder)
{
  const Tessarq cube = fixtures::cube();
  vtkSmartPointer<vtkPolyData> input = polyData(cube, cellsOf(cube));
  vtkNew<vtkCellArray> verts;
  const vtkIdType vertex[1] = { 3 };
  verts->InsertNextCell(1, vertex);
  vtkNew<vtkCellArray> lines;
  const vtkIdType line[2] = { 0, 6 };
  lines->InsertNextCell(2, line);
  vtkNew<vtkCellArray> strips;
  const vtkIdType strip[4] = { 0, 1, 3, 2 };
  strips->InsertNextCell(4, strip);
  input->SetVerts(verts);
  input->SetLines(lines);
  input->SetStrips(strips);

  Surface s = surfaceOf<vtkSurfaceBase>(input);
  // Only the polygon cells become faces, in their input order; vertex cells, lines and strips are
  // dropped.
  EXPECT_EQ(s->GetNumberOfCells(), 12);
  EXPECT_EQ(s->GetNumberOfVerts(), 0);
  EXPECT_EQ(s->GetNumberOfLines(), 0);
  EXPECT_EQ(s->GetNumberOfStrips(), 0);
  EXPECT_EQ(s->GetNumberOfPoints(), 8);
  const std::vector<Ids> cells = cellsOf(cube);
  for (vtkIdType f = 0; f < 12; ++f)
  {
    EXPECT_EQ(face(s, f), cells[f]) << "face " << f;
    EXPECT_EQ(s->GetCellType(f), VTK_TRIANGLE);
  }
  EXPECT_EQ(s->GetNumberOfEdges(), 18);
  EXPECT_EQ(s->IsEdge(0, 6), -1);
  EXPECT_NEAR(signedVolume(s), 1.0, 1e-12);
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");
  EXPECT_FALSE(problem);
}

// Cells that cannot be faces become deleted, reusable slots; the cube around
// them is untouched. A cell naming a point the input does not have is said
// once on standard error, however many there are.
struct BadCells
{
  // Label shown for the case.
  const char* what;
  // Cells appended after the cube's twelve triangles, so the first of them is id 12.
  std::vector<Ids> extra;
  // Ids expected to be inactive after building.
  Ids inactive;
  // Whether exactly one line on standard error is expected.
  bool message;
  // Id the next new triangle should get: a freed triangle slot if there is one, otherwise a new
  // id.
  vtkIdType nextTriangle;
};

// Lets the test framework show the case label instead of raw bytes.
void PrintTo(const BadCells& c, std::ostream* os)
{
  *os << c.what;
}

class SurfaceBaseBadCells : public testing::TestWithParam<BadCells>
{
};

TEST_P(SurfaceBaseBadCells, BecomeFreeSlotsAndLeaveTheRestWhole)
{
  const BadCells& c = GetParam();
  const Tessarq cube = fixtures::cube();
  // The plain cube, whose valences the repaired build must reproduce.
  const Surface plain = surfaceOf<vtkSurfaceBase>(cube);
  std::vector<Ids> cells = cellsOf(cube);
  cells.insert(cells.end(), c.extra.begin(), c.extra.end());
  testing::internal::CaptureStderr();
  Surface s = surfaceOf<vtkSurfaceBase>(polyData(cube, cells));
  const std::string errors = testing::internal::GetCapturedStderr();
  if (c.message)
  {
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
  // Bad cells still take ids, so the cell count includes them.
  ASSERT_EQ(s->GetNumberOfCells(), static_cast<vtkIdType>(cells.size()));
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    const bool inactive = std::count(c.inactive.begin(), c.inactive.end(), f) > 0;
    EXPECT_EQ(s->IsFaceActive(f) == 0, inactive) << "face " << f;
  }
  EXPECT_EQ(s->GetNumberOfEdges(), 18);
  for (vtkIdType v = 0; v < 8; ++v)
  {
    EXPECT_EQ(s->GetValence(v), plain->GetValence(v)) << "vertex " << v;
  }
  EXPECT_NEAR(signedVolume(s), 1.0, 1e-12);
  EXPECT_EQ(orientationConflicts(s), "");
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");

  // Three new points (ids 8, 9, 10) joined to nothing, so the new triangle has no neighbour to
  // orient against.
  Ids fresh = { s->AddVertex(5, 5, 5), s->AddVertex(6, 5, 5), s->AddVertex(5, 6, 5) };
  EXPECT_EQ(s->AddPolygon(3, fresh.data()), c.nextTriangle);
  // Read through the surface: the toolkit's own cell map cannot be built
  // over a polygon cell of one point.
  vtkIdType n = 0;
  vtkIdType* corners = nullptr;
  s->GetFaceVertices(c.nextTriangle, n, corners);
  EXPECT_EQ(Ids(corners, corners + n), fresh);
  EXPECT_EQ(structureReport(s, problem), "");
}

// The one-point cell leaves a slot that only a one-vertex polygon could reuse, so the triangle
// gets 13. In the two-cell case, 12 is freed first and is the id reused.
INSTANTIATE_TEST_SUITE_P(SurfaceBaseFromPolyData, SurfaceBaseBadCells,
  testing::Values(BadCells{ "RepeatedFirstVertex", { { 5, 5, 6 } }, { 12 }, false, 12 },
    BadCells{ "SingleVertex", { { 3 } }, { 12 }, false, 13 },
    BadCells{ "PointIdPastThePoints", { { 0, 1, 8 } }, { 12 }, true, 12 },
    BadCells{ "NegativePointId", { { 2, -4, 1 } }, { 12 }, true, 12 },
    BadCells{ "TwoCellsWithMissingPoints", { { 0, 1, 8 }, { 7, 100, 3 } }, { 12, 13 }, true, 12 }),
  [](const testing::TestParamInfo<BadCells>& info) { return std::string(info.param.what); });

// A real scan: one open component with two boundary loops (681 and 30 edges)
// and no non-manifold edge, consistently oriented. Its boundary vertices are
// checked against OpenMesh's half-edge answer.
TEST(SurfaceBaseFromPolyData, FaceScanBuildsTheRightTopology)
{
  const Tessarq scan = fixtures::readSample("face_facefuns_composite_m36.ply");
  ASSERT_EQ(scan.points.size(), 30204u);
  ASSERT_EQ(scan.faces.size(), 59697u);
  const TriMesh mesh = fixtures::toTriMesh(scan);
  // OpenMesh adds a face only when it fits an oriented manifold, so equal counts mean every face
  // was accepted.
  ASSERT_EQ(mesh.n_faces(), scan.faces.size()) << "the scan is not an oriented manifold";

  Surface s = surfaceOf<vtkSurfaceBase>(scan);
  const vtkIdType nV = s->GetNumberOfPoints();
  const vtkIdType nF = s->GetNumberOfCells();
  ASSERT_EQ(nV, 30204);
  ASSERT_EQ(nF, 59697);
  // One component with two boundaries: V - E + F = 0.
  EXPECT_EQ(s->GetNumberOfEdges(), nV + nF);
  bool problem = true;
  const std::string report = structureReport(s, problem);
  // Only the start of the report is shown, to keep failure output short.
  EXPECT_FALSE(problem) << report.substr(0, 1000);

  int boundaryEdges = 0;
  int nonManifoldEdges = 0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    const int n = s->GetEdgeNumberOfAdjacentFaces(e);
    boundaryEdges += n == 1 ? 1 : 0;
    nonManifoldEdges += n > 2 ? 1 : 0;
  }
  EXPECT_EQ(boundaryEdges, 681 + 30);
  EXPECT_EQ(nonManifoldEdges, 0);

  int mismatches = 0;
  int rim = 0;
  for (vtkIdType v = 0; v < nV; ++v)
  {
    const bool boundary = mesh.is_boundary(OpenMesh::VertexHandle(static_cast<int>(v)));
    rim += boundary ? 1 : 0;
    // A vertex disagrees if its boundary count is not 1 where OpenMesh sees a boundary (0
    // elsewhere), or if IsVertexManifold is not the opposite of that boundary flag.
    if (s->GetNumberOfBoundaries(v) != (boundary ? 1 : 0) || s->IsVertexManifold(v) == boundary)
    {
      // Only the first five mismatches are reported in detail.
      if (++mismatches <= 5)
      {
        ADD_FAILURE() << "vertex " << v << ": boundary " << boundary << ", GetNumberOfBoundaries "
                      << s->GetNumberOfBoundaries(v) << ", IsVertexManifold "
                      << s->IsVertexManifold(v);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Each boundary loop has as many vertices as edges, so the rim count equals the boundary edge
  // count.
  EXPECT_EQ(rim, 681 + 30);

  // Already consistent: orientation repair changes no face.
  int changed = 0;
  for (vtkIdType f = 0; f < nF; ++f)
  {
    const auto& c = scan.faces[f];
    // Counts faces whose stored corners differ from the scan's order.
    changed += face(s, f) == Ids({ c[0], c[1], c[2] }) ? 0 : 1;
  }
  EXPECT_EQ(changed, 0);
}

// ---------------------------------------------------------------------------
// Diagnostics

namespace
{
// A triangle whose third corner was rewritten behind the edge table's back.
Surface brokenTriangle()
{
  Surface s = build(4, { { 0, 1, 2 } });
  vtkIdType n = 0;
  vtkIdType* vertices = nullptr;
  // GetFaceVertices gives a pointer into the face's storage. Writing through it makes face 0 read
  // {0, 1, 3} while the edges still record {0, 1, 2}.
  s->GetFaceVertices(0, n, vertices);
  vertices[2] = 3;
  return s;
}

// Sends standard output to standard error, where a death test can read it.
void stdoutToStderr()
{
  // Both the C++ and the C buffers are flushed first, so nothing pending is written to the
  // redirected descriptor.
  std::cout.flush();
  std::fflush(stdout);
  // Descriptor 1 now refers to standard error for the rest of the process.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}
}

TEST(SurfaceBaseDiagnostics, CheckStructureNamesEachBrokenFaceAndEdge)
{
  Surface sound = build(4, { { 0, 1, 2 }, { 2, 1, 3 } });
  bool problem = true;
  EXPECT_EQ(structureReport(sound, problem), "");
  EXPECT_FALSE(problem);

  Surface s = brokenTriangle();
  // The face's edges 1-3 and 3-0 are missing, and edges 1 (1-2) and 2 (2-0) still list face 0
  // although vertex 2 is no longer in it. Edge 0-1 is still correct.
  EXPECT_EQ(structureReport(s, problem),
    "Problem ! Face 0 misses edge [1 3]\n"
    "Problem ! Face 0 misses edge [3 0]\n"
    "Problem ! In edge 1: Vertex 2 should be in face 0 but it is not.\n"
    "Problem ! In edge 2: Vertex 2 should be in face 0 but it is not.\n");
  EXPECT_TRUE(problem);
}

TEST(SurfaceBaseDiagnostics, DisplayInternalsListsCountsFacesAndEdges)
{
  Surface s = build(4, { { 0, 1, 2 }, { 2, 1, 3 } });
  // Edge cleaning off, so face 1's edges 1-3 (id 3) and 3-2 (id 4) stay without faces, while edge
  // 1 keeps only face 0.
  s->SetCleanEdges(0);
  s->DeleteFace(1);
  const std::string expected = std::string(kStars) +
    "*******    Internals:                  *****\n"
    "4 Vertices \n"
    "2 Polygons \n"
    "5 Edges \n" +
    kStars +
    "*******    Polygons:                  ******\n"
    "Face 0 vertices : 0 1 2\n"
    "Face 1 vertices : 2 2 2\n" +
    kStars +
    "*******    Edges:                     ******\n"
    "Edge 0 vertices :0 1, faces : 0\n"
    "Edge 1 vertices :1 2, faces : 0\n"
    "Edge 2 vertices :2 0, faces : 0\n"
    "Edge 3 vertices :1 3, no adjacent face\n"
    "Edge 4 vertices :3 2, no adjacent face\n";
  // The surface is sound, so requesting an exit on problems changes nothing in the output.
  for (bool exitOnProblem : { false, true })
  {
    testing::internal::CaptureStdout();
    s->DisplayInternals(exitOnProblem);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  }
}

TEST(SurfaceBaseDiagnosticsDeathTest, DisplayInternalsEndsTheProcessOnABrokenSurface)
{
  Surface s = brokenTriangle();
  // In the child process, DisplayInternals(true) prints the first problem and exits with code 1.
  EXPECT_EXIT(
    {
      stdoutToStderr();
      s->DisplayInternals(true);
    },
    testing::ExitedWithCode(1), "Problem ! Face 0 misses edge \\[1 3\\]");
  // Without the request to exit it only prints.
  testing::internal::CaptureStdout();
  s->DisplayInternals(false);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Problem ! In edge 2"), std::string::npos);
}

TEST(SurfaceBaseDiagnosticsDeathTest, PolygonNamingAMissingVertexEndsTheProcess)
{
  struct Case
  {
    Ids vertices;
    const char* message;
  };
  // The messages are regular expressions, hence the escaped dot. Id 3 or 40 is not below the 3
  // points created.
  const Case cases[] = {
    { { 0, 1, 3 },
      "ERROR : attempt to create the Cell with vertices : 0 1 3 \n"
      "But Only 3 vertices have been created\\. Exiting program\n" },
    { { 2, 40, 1, 0 },
      "ERROR : attempt to create the Cell with vertices : 2 40 1 0 \n"
      "But Only 3 vertices have been created\\. Exiting program\n" },
  };
  for (const Case& c : cases)
  {
    Surface s = build(3, {});
    Ids vertices = c.vertices;
    EXPECT_EXIT(
      {
        stdoutToStderr();
        s->AddPolygon(static_cast<int>(vertices.size()), vertices.data());
      },
      testing::ExitedWithCode(1), c.message);
  }
}

// Entropy of the faces-per-vertex histogram, every point counted.
TEST(SurfaceBaseDiagnostics, ValenceEntropyOfSmallSurfaces)
{
  struct Case
  {
    const char* what;
    Surface surface;
    double bits;
  };
  // Five points: vertices 1 and 2 lie in two faces, 0 and 3 in one, and 4 in none, so the shares
  // are 0.2, 0.4 and 0.4.
  const double fifths = -(0.2 * std::log2(0.2) + 2 * 0.4 * std::log2(0.4));
  const Case cases[] = {
    { "tetrahedron: all vertices alike",
      build(4, { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 1 }, { 1, 3, 2 } }), 0.0 },
    { "two triangles: half the vertices in two faces", build(4, { { 0, 1, 2 }, { 2, 1, 3 } }),
      1.0 },
    { "two triangles and a lone point", build(5, { { 0, 1, 2 }, { 2, 1, 3 } }), fifths },
  };
  for (const Case& c : cases)
  {
    // Every tetrahedron vertex lies in 3 faces, so the entropy is 0 bits; two triangles split the
    // four vertices evenly between 1 and 2 faces, which is 1 bit.
    EXPECT_NEAR(c.surface->GetValenceEntropy(), c.bits, 1e-12) << c.what;
  }
}

// The histogram file runs from the empty bin before the first run of
// non-empty bins (or 0) to one past the last; non-empty bins are written one
// above their count.
TEST(SurfaceBaseDiagnostics, ValenceTabWritesTheHistogramWindow)
{
  struct Case
  {
    const char* what;
    Surface surface;
    std::string printed;
    std::string file;
  };
  // Printed are the window's first bin and one past its last written bin. For example, the
  // tetrahedron has four vertices in bin 3, written as 5, in a window that runs from 2 to 4.
  const Case cases[] = {
    { "tetrahedron", build(4, { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 1 }, { 1, 3, 2 } }), "2\n5\n",
      "Degree 2 : 0\nDegree 3 : 5\nDegree 4 : 0\n" },
    { "two triangles", build(4, { { 0, 1, 2 }, { 2, 1, 3 } }), "0\n4\n",
      "Degree 0 : 0\nDegree 1 : 3\nDegree 2 : 3\nDegree 3 : 0\n" },
    { "two triangles and a lone point", build(5, { { 0, 1, 2 }, { 2, 1, 3 } }), "0\n4\n",
      "Degree 0 : 2\nDegree 1 : 3\nDegree 2 : 3\nDegree 3 : 0\n" },
    { "tetrahedron and a lone triangle: bin 2 empty",
      build(7, { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 1 }, { 1, 3, 2 }, { 4, 5, 6 } }), "0\n5\n",
      "Degree 0 : 0\nDegree 1 : 4\nDegree 2 : 0\nDegree 3 : 5\nDegree 4 : 0\n" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The file is removed before each case, so a stale file cannot pass, and removed again
    // afterwards.
    std::string path = testing::TempDir() + "lorandix_surface_valence_tab.txt";
    std::remove(path.c_str());
    testing::internal::CaptureStdout();
    c.surface->GetValenceTab(path.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(readFile(path), c.file);
    std::remove(path.c_str());
  }
}

// ---------------------------------------------------------------------------
// Storage

TEST(SurfaceBaseStorage, SQueezeKeepsIdsAndTheSurfaceGrowsAgain)
{
  const Tessarq cube = fixtures::cube();
  Surface s = surfaceOf<vtkSurfaceBase>(cube);
  s->DeleteFace(4);
  const Ids before = face(s, 7);
  // SQueeze keeps point and cell counts and ids: face 7 reads the same, and face 4 is still an
  // inactive slot.
  s->SQueeze();
  EXPECT_EQ(s->GetNumberOfPoints(), 8);
  EXPECT_EQ(s->GetNumberOfCells(), 12);
  EXPECT_EQ(face(s, 7), before);
  EXPECT_FALSE(s->IsFaceActive(4));
  bool problem = true;
  EXPECT_EQ(structureReport(s, problem), "");

  // The hole left by face 4 is (0, 1, 5); close it with a new apex, reusing
  // the free face id first.
  const vtkIdType apex = s->AddVertex(0.5, -0.5, 0.5);
  // No vertex was freed, so the apex is appended as 8.
  EXPECT_EQ(apex, 8);
  Ids t1 = { 0, 1, apex };
  Ids t2 = { 1, 5, apex };
  Ids t3 = { 5, 0, apex };
  // Only the first triangle reuses freed id 4; the others are appended as 12 and 13.
  EXPECT_EQ(s->AddPolygon(3, t1.data()), 4);
  EXPECT_EQ(s->AddPolygon(3, t2.data()), 12);
  EXPECT_EQ(s->AddPolygon(3, t3.data()), 13);
  EXPECT_EQ(structureReport(s, problem), "");
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_EQ(s->GetValence(apex), 3);
  // The added tetrahedron has the half-face hole as its base (area 0.5) and its apex 0.5 away from
  // that base, so it adds 0.5 * 0.5 / 3 to the unit volume.
  EXPECT_NEAR(signedVolume(s), 1.0 + 0.5 * 0.5 / 3.0, 1e-12);
}
