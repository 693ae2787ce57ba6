// Local edits of the editable surface: flipping an edge between two
// triangles (with blocking edges resolved first on request), bisecting an
// edge, merging two vertices and moving one corner of a face; checked on
// small hand-built cases, then along a long seeded sequence of random edits
// on a closed box that must stay a closed, consistently oriented manifold.

#include "vtkSurfaceBase.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <queue>
#include <random>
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
using fixtures::point;
using fixtures::ring;
using fixtures::signedVolume;
using fixtures::Surface;
using fixtures::surfaceOf;
using fixtures::toIds;
typedef std::pair<vtkIdType, vtkIdType> Pair;






std::set<vtkIdType> neighbours(vtkSurfaceBase* s, vtkIdType v)
{
  vtkNew<vtkIdList> list;
  s->GetVertexNeighbours(v, list);
  const Ids ids = toIds(list);
  return std::set<vtkIdType>(ids.begin(), ids.end());
}

Pair sortedPair(vtkIdType a, vtkIdType b)
{
  return { std::min(a, b), std::max(a, b) };
}


std::string structureReport(vtkSurfaceBase* s)
{
  testing::internal::CaptureStdout();
  const bool problem = s->CheckStructure();
  std::string printed = testing::internal::GetCapturedStdout();
  if (problem && printed.empty())
  {
    printed = "CheckStructure answered true without printing";
  }
  return printed;
}


struct Counts
{
  vtkIdType vertices = 0; // vertices with at least one edge
  vtkIdType edges = 0;    // active edges
  vtkIdType faces = 0;    // active faces
};

Counts counts(vtkSurfaceBase* s)
{
  Counts c;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    c.vertices += s->GetValence(v) > 0 ? 1 : 0;
  }
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    c.edges += s->IsEdgeActive(e) ? 1 : 0;
  }
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    c.faces += s->IsFaceActive(f) ? 1 : 0;
  }
  return c;
}

// Everything that makes the surface a closed, consistently and outward
// oriented triangle manifold of genus 0 whose edge table and rings match its
// faces, worked out from the faces alone; empty when all holds.
std::string closedSurfaceProblems(vtkSurfaceBase* s)
{
  std::ostringstream problems;
  std::map<Pair, int> directed;
  std::map<Pair, std::set<vtkIdType>> facesOfPair;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    if (v.size() != 3 || v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
    {
      problems << "face " << f << " is not a proper triangle; ";
      continue;
    }
    for (int k = 0; k < 3; ++k)
    {
      ++directed[{ v[k], v[(k + 1) % 3] }];
      facesOfPair[sortedPair(v[k], v[(k + 1) % 3])].insert(f);
    }
  }
  for (const auto& [ends, faces] : facesOfPair)
  {
    if (faces.size() != 2)
    {
      problems << "pair [" << ends.first << " " << ends.second << "] has " << faces.size()
               << " faces; ";
    }
    if (directed[ends] != 1 || directed[{ ends.second, ends.first }] != 1)
    {
      problems << "pair [" << ends.first << " " << ends.second << "] is not run once each way; ";
    }
    const vtkIdType e = s->IsEdge(ends.first, ends.second);
    if (e < 0 || !s->IsEdgeActive(e))
    {
      problems << "no active edge for [" << ends.first << " " << ends.second << "]; ";
      continue;
    }
    const Ids listed = edgeFaces(s, e);
    if (std::set<vtkIdType>(listed.begin(), listed.end()) != faces || listed.size() != faces.size())
    {
      problems << "edge " << e << " lists the wrong faces; ";
    }
  }
  vtkIdType activeEdges = 0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    const Pair ends = edgeVertices(s, e);
    if (!s->IsEdgeActive(e))
    {
      if (ends.first != ends.second)
      {
        problems << "deleted edge " << e << " still joins two vertices; ";
      }
      continue;
    }
    ++activeEdges;
    if (!facesOfPair.count(sortedPair(ends.first, ends.second)))
    {
      problems << "edge " << e << " belongs to no face; ";
    }
    for (vtkIdType v : { ends.first, ends.second })
    {
      const Ids r = ring(s, v);
      if (std::count(r.begin(), r.end(), e) != 1)
      {
        problems << "edge " << e << " is not once in the ring of " << v << "; ";
      }
    }
  }
  if (activeEdges != static_cast<vtkIdType>(facesOfPair.size()))
  {
    problems << activeEdges << " active edges for " << facesOfPair.size() << " joined pairs; ";
  }
  vtkIdType ringEntries = 0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    for (vtkIdType e : ring(s, v))
    {
      ++ringEntries;
      const Pair ends = edgeVertices(s, e);
      if (!s->IsEdgeActive(e) || (ends.first != v && ends.second != v))
      {
        problems << "ring of " << v << " holds edge " << e << "; ";
      }
    }
  }
  if (ringEntries != 2 * activeEdges)
  {
    problems << ringEntries << " ring entries for " << activeEdges << " edges; ";
  }
  const Counts c = counts(s);
  if (c.vertices - c.edges + c.faces != 2)
  {
    problems << "V - E + F = " << c.vertices - c.edges + c.faces << "; ";
  }
  const std::string report = structureReport(s);
  if (!report.empty())
  {
    problems << "CheckStructure: " << report.substr(0, 300);
  }
  const double volume = signedVolume(s);
  if (!(volume > 0.0))
  {
    problems << "signed volume " << volume << "; ";
  }
  return problems.str();
}

// Every face and edge record, to see that an edit changed nothing.
std::string snapshot(vtkSurfaceBase* s)
{
  std::ostringstream text;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    text << "f" << f << (s->IsFaceActive(f) ? "" : "x") << ":";
    for (vtkIdType v : face(s, f))
    {
      text << " " << v;
    }
    text << "\n";
  }
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    const Pair ends = edgeVertices(s, e);
    text << "e" << e << (s->IsEdgeActive(e) ? "" : "x") << ": " << ends.first << " "
         << ends.second << " |";
    for (vtkIdType f : edgeFaces(s, e))
    {
      text << " " << f;
    }
    text << "\n";
  }
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    Ids r = ring(s, v);
    std::sort(r.begin(), r.end());
    text << "v" << v << ":";
    for (vtkIdType e : r)
    {
      text << " " << e;
    }
    text << "\n";
  }
  return text.str();
}
}

// ---------------------------------------------------------------------------
// FlipEdge

// Edge a-b (a = 0, b = 1) between f1, holding a and b at the positions of the
// row, and f2, with p1 = 2 and p2 = 3 their third points. The edge is made
// first so that its ends are a then b whatever f1's order. With wings, every
// outer side of the two triangles already has another face, so f1 and f2 sit
// in the second face slot of those edges.
TEST(FlipEdge, RewritesBothTrianglesByThePositionsOfTheEdgeInTheFirst)
{
  struct Row
  {
    int positionOfA;
    int positionOfB;
    const char* newF1; // a, b, 1 = p1, 2 = p2
    const char* newF2;
  };
  const Row rows[] = {
    { 0, 1, "a21", "2b1" },
    { 0, 2, "a12", "21b" },
    { 1, 2, "a21", "12b" },
    { 1, 0, "12a", "21b" },
    { 2, 1, "a12", "b21" },
    { 2, 0, "a21", "12b" },
  };
  const vtkIdType a = 0, b = 1, p1 = 2, p2 = 3;
  auto spell = [&](const char* corners) {
    Ids ids;
    for (const char* c = corners; *c; ++c)
    {
      ids.push_back(*c == 'a' ? a : *c == 'b' ? b : *c == '1' ? p1 : p2);
    }
    return ids;
  };
  for (const Row& row : rows)
  {
    for (bool wings : { false, true })
    {
      SCOPED_TRACE(testing::Message() << "a at " << row.positionOfA << ", b at "
                                      << row.positionOfB << (wings ? ", with wings" : ""));
      Ids f1(3);
      f1[row.positionOfA] = a;
      f1[row.positionOfB] = b;
      f1[3 - row.positionOfA - row.positionOfB] = p1;
      const bool aThenB = f1[(row.positionOfA + 1) % 3] == b;
      const Ids f2 = aThenB ? Ids({ b, a, p2 }) : Ids({ a, b, p2 });

      std::vector<Ids> polygons;
      if (wings)
      {
        vtkIdType tip = 4;
        for (const Ids& t : { f1, f2 })
        {
          for (int k = 0; k < 3; ++k)
          {
            const vtkIdType x = t[k];
            const vtkIdType y = t[(k + 1) % 3];
            if (sortedPair(x, y) != sortedPair(a, b))
            {
              polygons.push_back({ y, x, tip++ });
            }
          }
        }
      }
      const vtkIdType id1 = static_cast<vtkIdType>(polygons.size());
      const vtkIdType id2 = id1 + 1;
      polygons.push_back(f1);
      polygons.push_back(f2);

      Surface s = build(8, {});
      const vtkIdType e = s->AddEdge(a, b);
      for (Ids polygon : polygons)
      {
        s->AddPolygon(3, polygon.data());
      }
      ASSERT_EQ(face(s, id1), f1);
      ASSERT_EQ(face(s, id2), f2);
      ASSERT_EQ(edgeVertices(s, e), Pair(a, b));
      ASSERT_EQ(edgeFaces(s, e), Ids({ id1, id2 }));
      const vtkIdType ap2 = s->IsEdge(a, p2);
      const vtkIdType bp1 = s->IsEdge(b, p1);
      const vtkIdType ap1 = s->IsEdge(a, p1);
      const vtkIdType bp2 = s->IsEdge(b, p2);
      Ids ap2Faces = edgeFaces(s, ap2);
      Ids bp1Faces = edgeFaces(s, bp1);
      const Ids ap1Faces = edgeFaces(s, ap1);
      const Ids bp2Faces = edgeFaces(s, bp2);
      ASSERT_EQ(ap2Faces.size(), wings ? 2u : 1u);
      std::replace(ap2Faces.begin(), ap2Faces.end(), id2, id1);
      std::replace(bp1Faces.begin(), bp1Faces.end(), id1, id2);

      EXPECT_EQ(s->FlipEdge(e), -1);
      EXPECT_EQ(face(s, id1), spell(row.newF1));
      EXPECT_EQ(face(s, id2), spell(row.newF2));
      EXPECT_EQ(edgeVertices(s, e), Pair(p1, p2));
      EXPECT_EQ(edgeFaces(s, e), Ids({ id1, id2 }));
      EXPECT_EQ(s->IsEdge(a, b), -1);
      EXPECT_EQ(s->IsEdge(p2, p1), e);
      for (vtkIdType v : { a, b, p1, p2 })
      {
        const Ids r = ring(s, v);
        EXPECT_EQ(std::count(r.begin(), r.end(), e), v == p1 || v == p2 ? 1 : 0) << "vertex " << v;
      }
      // The side a-p2 now bounds f1 in the slot f2 held, b-p1 bounds f2.
      EXPECT_EQ(edgeFaces(s, ap2), ap2Faces);
      EXPECT_EQ(edgeFaces(s, bp1), bp1Faces);
      EXPECT_EQ(edgeFaces(s, ap1), ap1Faces);
      EXPECT_EQ(edgeFaces(s, bp2), bp2Faces);
      EXPECT_EQ(structureReport(s), "");
      EXPECT_EQ(orientationConflicts(s), "");
    }
  }
}

// Edge 0-1 between (0, 1, 2) and (1, 0, 3), whose far corners 2 and 3 are
// already joined by the edge between (2, 3, 4) and (3, 2, 5).
namespace
{
Surface blockedPair(bool blockerHasTwoFaces)
{
  std::vector<Ids> polygons = { { 0, 1, 2 }, { 1, 0, 3 }, { 2, 3, 4 } };
  if (blockerHasTwoFaces)
  {
    polygons.push_back({ 3, 2, 5 });
  }
  return build(6, polygons);
}
}

TEST(FlipEdge, RefusesBoundaryEdgesAndBlockedDiagonalsWithoutChange)
{
  Surface s = blockedPair(true);
  const vtkIdType e = s->IsEdge(0, 1);
  const vtkIdType blocker = s->IsEdge(2, 3);
  const vtkIdType boundary = s->IsEdge(1, 2);
  const std::string before = snapshot(s);
  EXPECT_EQ(s->FlipEdge(e), blocker);
  EXPECT_EQ(snapshot(s), before);
  EXPECT_EQ(s->FlipEdge(boundary), boundary);
  EXPECT_EQ(snapshot(s), before);
}

TEST(FlipEdge, SureFlipClearsTheBlockingEdgeFirst)
{
  Surface s = blockedPair(true);
  const vtkIdType e = s->IsEdge(0, 1);
  const vtkIdType blocker = s->IsEdge(2, 3);
  const int records = s->GetNumberOfEdges();
  EXPECT_EQ(s->FlipEdgeSure(e), -1);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  EXPECT_EQ(s->IsEdge(2, 3), e);
  EXPECT_EQ(s->IsEdge(4, 5), blocker);
  EXPECT_EQ(s->GetNumberOfEdges(), records);
  EXPECT_EQ(face(s, 0), Ids({ 0, 3, 2 }));
  EXPECT_EQ(face(s, 1), Ids({ 3, 1, 2 }));
  EXPECT_EQ(face(s, 2), Ids({ 2, 5, 4 }));
  EXPECT_EQ(face(s, 3), Ids({ 5, 3, 4 }));
  EXPECT_EQ(structureReport(s), "");
  EXPECT_EQ(orientationConflicts(s), "");
}

// One of the flipped pair's outer edges is non-manifold and holds the second
// face among its further faces: the flip must rename it there too.
TEST(FlipEdge, NextToANonManifoldEdgeKeepsTheEdgeTableSound)
{
  // Edge (0, 3) gets faces (0, 3, 4) and (3, 0, 5) first, so the face
  // (1, 0, 3) flipped below is one of its further faces.
  Surface s = build(6, { { 0, 3, 4 }, { 3, 0, 5 }, { 0, 1, 2 }, { 1, 0, 3 } }, false);
  ASSERT_EQ(s->GetEdgeNumberOfAdjacentFaces(s->IsEdge(0, 3)), 3);
  EXPECT_EQ(s->FlipEdge(s->IsEdge(0, 1)), -1);
  EXPECT_EQ(structureReport(s), "");
  EXPECT_EQ(s->GetEdgeNumberOfAdjacentFaces(s->IsEdge(0, 3)), 3);
}

// The blocking edge has a single face and cannot be flipped: the sure flip
// must still come back, leaving a sound surface with at most one edge per
// pair of vertices. Run in a child process with an alarm so that a loop
// fails the test instead of hanging it.
TEST(FlipEdgeDeathTest, SureFlipStopsWhenTheBlockerIsABoundaryEdge)
{
  Surface s = blockedPair(false);
  const vtkIdType e = s->IsEdge(0, 1);
  EXPECT_EXIT(
    {
      alarm(20);
      s->FlipEdgeSure(e);
      int status = s->CheckStructure() ? 3 : 0;
      std::set<Pair> pairs;
      for (vtkIdType k = 0; k < s->GetNumberOfEdges(); ++k)
      {
        const Pair ends = edgeVertices(s, k);
        if (s->IsEdgeActive(k) && !pairs.insert(sortedPair(ends.first, ends.second)).second)
        {
          status = 4;
        }
      }
      _exit(status);
    },
    testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// BisectEdge

// Each face of the edge becomes two with its orientation; the edge keeps its
// faces and now runs from the new middle vertex to its second end.
TEST(BisectEdge, SplitsEveryFaceOfTheEdgeAtItsMiddle)
{
  struct Case
  {
    const char* what;
    Surface surface;
    Pair edge;
    bool closed;
  };
  const Case cases[] = {
    { "diagonal of a cube side", surfaceOf<vtkSurfaceBase>(fixtures::cube()), { 0, 2 }, true },
    { "cube edge", surfaceOf<vtkSurfaceBase>(fixtures::cube()), { 5, 1 }, true },
    { "side of a lone triangle", build(3, { { 0, 1, 2 } }), { 0, 1 }, false },
    { "edge with three faces", build(5, { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } }), { 0, 1 },
      false },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    vtkSurfaceBase* s = c.surface;
    const vtkIdType e = s->IsEdge(c.edge.first, c.edge.second);
    ASSERT_GE(e, 0);
    const Pair ends = edgeVertices(s, e);
    const vtkIdType a = ends.first;
    const vtkIdType b = ends.second;
    const Ids faces = edgeFaces(s, e);
    std::vector<Ids> old;
    for (vtkIdType f : faces)
    {
      old.push_back(face(s, f));
    }
    const Counts before = counts(s);
    const vtkIdType points = s->GetNumberOfPoints();
    const vtkIdType cells = s->GetNumberOfCells();
    const int records = s->GetNumberOfEdges();
    const double volume = signedVolume(s);

    const vtkIdType m = s->BisectEdge(e);
    EXPECT_EQ(m, points);
    EXPECT_TRUE(s->IsVertexActive(m));
    const auto pa = point(s, a);
    const auto pb = point(s, b);
    const auto pm = point(s, m);
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_DOUBLE_EQ(pm[k], (pa[k] + pb[k]) / 2.0);
    }
    const vtkIdType n = static_cast<vtkIdType>(faces.size());
    EXPECT_EQ(s->GetNumberOfCells(), cells + n);
    EXPECT_EQ(s->GetNumberOfEdges(), records + 1 + n);
    const Counts after = counts(s);
    EXPECT_EQ(after.vertices, before.vertices + 1);
    EXPECT_EQ(after.faces, before.faces + n);
    EXPECT_EQ(after.edges, before.edges + 1 + n);

    EXPECT_EQ(edgeVertices(s, e), Pair(m, b));
    EXPECT_EQ(edgeFaces(s, e), faces);
    Ids newFaces;
    for (vtkIdType i = 0; i < n; ++i)
    {
      const vtkIdType f = faces[i];
      const vtkIdType added = cells + i;
      newFaces.push_back(added);
      const Ids& x = old[i];
      const vtkIdType t = s->GetThirdPoint(added, a, m);
      bool aThenB = false;
      for (int k = 0; k < 3; ++k)
      {
        aThenB = aThenB || (x[k] == a && x[(k + 1) % 3] == b);
      }
      SCOPED_TRACE(testing::Message() << "face " << f);
      EXPECT_EQ(face(s, added), aThenB ? Ids({ a, m, t }) : Ids({ t, m, a }));
      EXPECT_EQ(face(s, f), aThenB ? Ids({ m, b, t }) : Ids({ m, t, b }));
      const Ids middle = edgeFaces(s, s->IsEdge(t, m));
      EXPECT_EQ(std::set<vtkIdType>(middle.begin(), middle.end()),
        std::set<vtkIdType>({ f, added }));
    }
    const Ids am = edgeFaces(s, s->IsEdge(a, m));
    EXPECT_EQ(std::set<vtkIdType>(am.begin(), am.end()),
      std::set<vtkIdType>(newFaces.begin(), newFaces.end()));
    EXPECT_EQ(s->IsEdge(a, b), -1);
    EXPECT_EQ(structureReport(s), "");
    if (c.closed)
    {
      EXPECT_EQ(closedSurfaceProblems(s), "");
      EXPECT_NEAR(signedVolume(s), volume, 1e-12);
    }
    else if (n < 3)
    {
      EXPECT_EQ(orientationConflicts(s), "");
    }
  }
}

// The new vertex, faces and edges take the ids freed before, first in first out.
TEST(BisectEdge, ReusesFreedIds)
{
  Surface s = surfaceOf<vtkSurfaceBase>(fixtures::cube());
  Ids lone = { s->AddVertex(5, 5, 5), s->AddVertex(6, 5, 5), s->AddVertex(5, 6, 5) };
  ASSERT_EQ(lone, Ids({ 8, 9, 10 }));
  ASSERT_EQ(s->AddPolygon(3, lone.data()), 12);
  s->SetCleanVertices(1);
  s->DeleteFace(12);
  ASSERT_EQ(counts(s).edges, 18);

  const vtkIdType m = s->BisectEdge(s->IsEdge(0, 2));
  EXPECT_EQ(m, 9);
  EXPECT_TRUE(s->IsVertexActive(m));
  const auto pm = point(s, m);
  EXPECT_DOUBLE_EQ(pm[0], 0.5);
  EXPECT_DOUBLE_EQ(pm[1], 0.5);
  EXPECT_DOUBLE_EQ(pm[2], 0.0);
  EXPECT_EQ(s->GetNumberOfPoints(), 11);
  EXPECT_EQ(s->GetNumberOfCells(), 14);
  EXPECT_EQ(s->GetNumberOfEdges(), 21);
  EXPECT_TRUE(s->IsFaceActive(12));
  EXPECT_TRUE(s->IsFaceActive(13));
  EXPECT_EQ(closedSurfaceProblems(s), "");
  EXPECT_NEAR(signedVolume(s), 1.0, 1e-12);
}

// ---------------------------------------------------------------------------
// MergeVertices

// Collapsing the cube edge 0-1 either way: its two faces, three edges and one
// vertex go, the faces of the removed vertex take the kept one in place, and
// the kept vertex does not move.
TEST(MergeVertices, CollapsingAnEdgeOfAClosedSurfaceKeepsItClosedAndOriented)
{
  const Pair directions[] = { { 0, 1 }, { 1, 0 } };
  for (const Pair& d : directions)
  {
    const vtkIdType kept = d.first;
    const vtkIdType removed = d.second;
    SCOPED_TRACE(testing::Message() << "keep " << kept << ", remove " << removed);
    Surface s = surfaceOf<vtkSurfaceBase>(fixtures::cube());
    std::set<vtkIdType> shared;
    const std::set<vtkIdType> nk = neighbours(s, kept);
    for (vtkIdType v : neighbours(s, removed))
    {
      if (nk.count(v))
      {
        shared.insert(v);
      }
    }
    ASSERT_EQ(shared.size(), 2u);
    const Ids gone = edgeFaces(s, s->IsEdge(kept, removed));
    std::vector<Ids> old;
    for (vtkIdType f = 0; f < 12; ++f)
    {
      old.push_back(face(s, f));
    }
    const std::set<vtkIdType> removedNeighbours = neighbours(s, removed);
    const auto keptPoint = point(s, kept);
    const Counts before = counts(s);

    s->MergeVertices(kept, removed);
    const Counts after = counts(s);
    EXPECT_EQ(after.vertices, before.vertices - 1);
    EXPECT_EQ(after.edges, before.edges - 3);
    EXPECT_EQ(after.faces, before.faces - 2);
    EXPECT_EQ(point(s, kept), keptPoint);
    EXPECT_FALSE(s->IsVertexActive(removed));
    EXPECT_TRUE(ring(s, removed).empty());
    for (vtkIdType f = 0; f < 12; ++f)
    {
      const bool deleted = std::count(gone.begin(), gone.end(), f) > 0;
      EXPECT_EQ(s->IsFaceActive(f) == 0, deleted) << "face " << f;
      if (!deleted)
      {
        Ids expected = old[f];
        std::replace(expected.begin(), expected.end(), removed, kept);
        EXPECT_EQ(face(s, f), expected) << "face " << f;
      }
    }
    for (vtkIdType v : removedNeighbours)
    {
      if (v != kept)
      {
        EXPECT_GE(s->IsEdge(kept, v), 0) << "vertex " << v;
      }
    }
    EXPECT_EQ(closedSurfaceProblems(s), "");
    EXPECT_EQ(s->AddVertex(2, 2, 2), removed);
  }
}

// Two triangles apart, (0, 1, 2) and (2, 3, 4), welded by merging 3 into 1:
// the side 2-3 joins the existing edge 1-2, the side 3-4 is re-pointed.
TEST(MergeVertices, WeldingVerticesWithoutAnEdgeJoinsTheirSides)
{
  Surface s = build(5, { { 0, 1, 2 }, { 2, 3, 4 } });
  const vtkIdType e12 = s->IsEdge(1, 2);
  const vtkIdType e34 = s->IsEdge(3, 4);
  s->MergeVertices(1, 3);
  EXPECT_EQ(face(s, 0), Ids({ 0, 1, 2 }));
  EXPECT_EQ(face(s, 1), Ids({ 2, 1, 4 }));
  EXPECT_EQ(edgeFaces(s, e12), Ids({ 0, 1 }));
  EXPECT_EQ(s->IsEdge(1, 4), e34);
  EXPECT_EQ(s->IsEdge(2, 3), -1);
  EXPECT_EQ(counts(s).edges, 5);
  EXPECT_TRUE(ring(s, 3).empty());
  EXPECT_FALSE(s->IsVertexActive(3));
  EXPECT_EQ(structureReport(s), "");
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_EQ(s->AddVertex(1, 1, 1), 3);
  EXPECT_EQ(s->AddVertex(1, 1, 1), 5);
}

// With CleanVertices on, the removed vertex is freed by the deletion of its
// last edge; it must still be queued only once.
TEST(MergeVertices, RemovedVertexIsFreedOnceWhenCleaningVertices)
{
  Surface s = build(5, { { 0, 1, 2 }, { 2, 1, 3 }, { 0, 2, 4 } });
  s->SetCleanVertices(1);
  s->MergeVertices(0, 1);
  EXPECT_FALSE(s->IsFaceActive(0));
  EXPECT_EQ(face(s, 1), Ids({ 2, 0, 3 }));
  EXPECT_EQ(face(s, 2), Ids({ 0, 2, 4 }));
  EXPECT_EQ(edgeFaces(s, s->IsEdge(0, 2)), Ids({ 2, 1 }));
  EXPECT_GE(s->IsEdge(0, 3), 0);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  EXPECT_FALSE(s->IsVertexActive(1));
  EXPECT_EQ(structureReport(s), "");
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_EQ(s->AddVertex(1, 1, 1), 1);
  EXPECT_EQ(s->AddVertex(1, 1, 1), 5);
}

// ---------------------------------------------------------------------------
// ChangeFaceVertex

// A corner of a lone triangle moved to a fresh vertex: both sides at that
// corner have no other face, so the same edge records are re-pointed.
TEST(ChangeFaceVertex, MovingACornerOfALoneTriangleRepointsItsEdges)
{
  for (int cleanVertices : { 0, 1 })
  {
    SCOPED_TRACE(testing::Message() << "CleanVertices " << cleanVertices);
    Surface s = build(4, { { 0, 1, 2 } });
    s->SetCleanVertices(cleanVertices);
    const vtkIdType e12 = s->IsEdge(1, 2);
    const vtkIdType e20 = s->IsEdge(2, 0);
    s->ChangeFaceVertex(0, 2, 3);
    EXPECT_EQ(face(s, 0), Ids({ 0, 1, 3 }));
    EXPECT_EQ(s->GetNumberOfEdges(), 3);
    EXPECT_EQ(edgeVertices(s, e20), Pair(3, 0));
    EXPECT_EQ(edgeVertices(s, e12), Pair(3, 1));
    EXPECT_EQ(s->IsEdge(0, 3), e20);
    EXPECT_EQ(s->IsEdge(1, 3), e12);
    EXPECT_TRUE(ring(s, 2).empty());
    const Ids r3 = ring(s, 3);
    EXPECT_EQ(std::set<vtkIdType>(r3.begin(), r3.end()), std::set<vtkIdType>({ e12, e20 }));
    EXPECT_EQ(s->IsVertexActive(2) != 0, cleanVertices == 0);
    EXPECT_EQ(structureReport(s), "");
    EXPECT_EQ(s->AddVertex(1, 1, 1), cleanVertices ? 2 : 4);
  }
}

// A corner on an edge shared with another face: that edge stays with the
// other face and the moved face gets a new edge; the lone side is re-pointed.
TEST(ChangeFaceVertex, SharedSideStaysWithTheOtherFace)
{
  Surface s = build(5, { { 0, 1, 2 }, { 1, 0, 3 } });
  const vtkIdType e01 = s->IsEdge(0, 1);
  const vtkIdType e03 = s->IsEdge(0, 3);
  const int records = s->GetNumberOfEdges();
  s->ChangeFaceVertex(1, 0, 4);
  EXPECT_EQ(face(s, 1), Ids({ 1, 4, 3 }));
  EXPECT_EQ(edgeFaces(s, e01), Ids({ 0 }));
  EXPECT_EQ(s->IsEdge(4, 3), e03);
  EXPECT_EQ(s->IsEdge(0, 3), -1);
  const vtkIdType e14 = s->IsEdge(1, 4);
  ASSERT_GE(e14, 0);
  EXPECT_EQ(edgeFaces(s, e14), Ids({ 1 }));
  EXPECT_EQ(s->GetNumberOfEdges(), records + 1);
  EXPECT_EQ(s->GetValence(0), 2);
  EXPECT_EQ(structureReport(s), "");
  EXPECT_EQ(orientationConflicts(s), "");
}

// Moving a corner so that the face now meets its neighbour along an edge in
// the same direction turns the face over, whether orientation is on or off;
// the side that lands on an existing edge is joined to it.
TEST(ChangeFaceVertex, MovedFaceTurnsToAgreeWithItsNewNeighbour)
{
  for (bool orientation : { true, false })
  {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    Surface s = build(5, { { 0, 1, 2 }, { 3, 1, 4 } }, orientation);
    const vtkIdType e01 = s->IsEdge(0, 1);
    const vtkIdType e34 = s->IsEdge(3, 4);
    s->ChangeFaceVertex(1, 3, 0);
    EXPECT_EQ(face(s, 1), Ids({ 4, 1, 0 }));
    EXPECT_EQ(edgeFaces(s, e01), Ids({ 0, 1 }));
    EXPECT_EQ(s->IsEdge(0, 4), e34);
    EXPECT_EQ(s->IsEdge(1, 3), -1);
    EXPECT_TRUE(ring(s, 3).empty());
    EXPECT_EQ(counts(s).edges, 5);
    EXPECT_EQ(structureReport(s), "");
    EXPECT_EQ(orientationConflicts(s), "");
  }
}

// ---------------------------------------------------------------------------
// A seeded sequence of random flips, bisections and merges on a closed box.
// Merges are drawn only among edges whose ends share exactly two neighbours
// (the collapse then keeps a closed manifold). After every edit the surface
// must be a closed, consistently outward oriented manifold of Euler
// characteristic 2 whose edge table and rings match its faces; freed vertex
// and face ids must come back first in first out.
TEST(RandomLocalEdits, KeepAClosedBoxClosedAndOriented)
{
  Surface s = surfaceOf<vtkSurfaceBase>(fixtures::GridBox(3, 0.0).surface);
  ASSERT_EQ(closedSurfaceProblems(s), "");
  std::mt19937 random(20240611u);
  std::queue<vtkIdType> freeVertices;
  std::queue<vtkIdType> freeFaces;
  int flips = 0, blocked = 0, bisections = 0, merges = 0;
  // Id reuse is reported once, at its first miss, so that a miss does not
  // hide the structural checks of the steps after it.
  std::string firstIdMiss;

  for (int step = 0; step < 450; ++step)
  {
    Ids edges;
    for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
    {
      if (s->IsEdgeActive(e))
      {
        edges.push_back(e);
      }
    }
    const Counts before = counts(s);
    std::ostringstream what;
    const unsigned kind = random() % 3;
    if (kind == 0)
    {
      const vtkIdType e = edges[random() % edges.size()];
      const Pair ends = edgeVertices(s, e);
      vtkIdType f1 = -1, f2 = -1;
      s->GetEdgeFaces(e, f1, f2);
      const vtkIdType p1 = s->GetThirdPoint(f1, ends.first, ends.second);
      const vtkIdType p2 = s->GetThirdPoint(f2, ends.first, ends.second);
      const vtkIdType existing = s->IsEdge(p1, p2);
      what << "FlipEdge(" << e << ") of [" << ends.first << " " << ends.second << "]";
      const std::string unchanged = snapshot(s);
      const vtkIdType result = s->FlipEdge(e);
      if (existing >= 0)
      {
        ++blocked;
        ASSERT_EQ(result, existing) << what.str();
        ASSERT_EQ(snapshot(s), unchanged) << what.str();
      }
      else
      {
        ++flips;
        ASSERT_EQ(result, -1) << what.str();
        ASSERT_EQ(s->IsEdge(p1, p2), e) << what.str();
        ASSERT_EQ(s->IsEdge(ends.first, ends.second), -1) << what.str();
      }
      const Counts after = counts(s);
      ASSERT_EQ(after.vertices, before.vertices) << what.str();
      ASSERT_EQ(after.edges, before.edges) << what.str();
      ASSERT_EQ(after.faces, before.faces) << what.str();
    }
    else if (kind == 1)
    {
      ++bisections;
      const vtkIdType e = edges[random() % edges.size()];
      const Pair ends = edgeVertices(s, e);
      what << "BisectEdge(" << e << ") of [" << ends.first << " " << ends.second << "]";
      vtkIdType expectedVertex = s->GetNumberOfPoints();
      if (!freeVertices.empty())
      {
        expectedVertex = freeVertices.front();
        freeVertices.pop();
      }
      const Ids faces = edgeFaces(s, e);
      Ids expectedFaces;
      vtkIdType nextCell = s->GetNumberOfCells();
      for (std::size_t i = 0; i < faces.size(); ++i)
      {
        if (!freeFaces.empty())
        {
          expectedFaces.push_back(freeFaces.front());
          freeFaces.pop();
        }
        else
        {
          expectedFaces.push_back(nextCell++);
        }
      }
      const auto pa = point(s, ends.first);
      const auto pb = point(s, ends.second);
      const vtkIdType m = s->BisectEdge(e);
      if (m != expectedVertex && firstIdMiss.empty())
      {
        firstIdMiss = "step " + std::to_string(step) + ", " + what.str() + ": new vertex " +
          std::to_string(m) + ", expected the freed id " + std::to_string(expectedVertex);
      }
      ASSERT_TRUE(s->IsVertexActive(m)) << what.str();
      const auto pm = point(s, m);
      for (int k = 0; k < 3; ++k)
      {
        // The box's points are stored in single precision.
        ASSERT_FLOAT_EQ(static_cast<float>(pm[k]), static_cast<float>((pa[k] + pb[k]) / 2.0))
          << what.str();
      }
      for (std::size_t i = 0; i < faces.size(); ++i)
      {
        const vtkIdType t = s->GetThirdPoint(faces[i], m, ends.second);
        const vtkIdType added = s->IsFace(ends.first, m, t);
        ASSERT_GE(added, 0) << what.str();
        if (added != expectedFaces[i] && firstIdMiss.empty())
        {
          firstIdMiss = "step " + std::to_string(step) + ", " + what.str() + ": new face " +
            std::to_string(added) + ", expected " + std::to_string(expectedFaces[i]);
        }
      }
      const Counts after = counts(s);
      ASSERT_EQ(after.vertices, before.vertices + 1) << what.str();
      ASSERT_EQ(after.edges, before.edges + 3) << what.str();
      ASSERT_EQ(after.faces, before.faces + 2) << what.str();
    }
    else
    {
      Ids candidates;
      if (before.vertices > 6)
      {
        for (vtkIdType e : edges)
        {
          const Pair ends = edgeVertices(s, e);
          const std::set<vtkIdType> na = neighbours(s, ends.first);
          int shared = 0;
          for (vtkIdType v : neighbours(s, ends.second))
          {
            shared += na.count(v) ? 1 : 0;
          }
          if (shared == 2)
          {
            candidates.push_back(e);
          }
        }
      }
      if (candidates.empty())
      {
        continue;
      }
      ++merges;
      const vtkIdType e = candidates[random() % candidates.size()];
      Pair ends = edgeVertices(s, e);
      if (random() % 2)
      {
        std::swap(ends.first, ends.second);
      }
      const vtkIdType kept = ends.first;
      const vtkIdType removed = ends.second;
      what << "MergeVertices(" << kept << ", " << removed << ")";
      for (vtkIdType f : edgeFaces(s, e))
      {
        freeFaces.push(f);
      }
      freeVertices.push(removed);
      const auto keptPoint = point(s, kept);
      s->MergeVertices(kept, removed);
      ASSERT_EQ(point(s, kept), keptPoint) << what.str();
      ASSERT_FALSE(s->IsVertexActive(removed)) << what.str();
      ASSERT_EQ(s->GetValence(removed), 0) << what.str();
      const Counts after = counts(s);
      ASSERT_EQ(after.vertices, before.vertices - 1) << what.str();
      ASSERT_EQ(after.edges, before.edges - 3) << what.str();
      ASSERT_EQ(after.faces, before.faces - 2) << what.str();
    }
    ASSERT_EQ(closedSurfaceProblems(s), "") << "step " << step << ", " << what.str();
  }
  EXPECT_EQ(firstIdMiss, "");
  // The sequence did exercise every edit.
  EXPECT_GT(flips, 50);
  EXPECT_GT(blocked, 0);
  EXPECT_GT(bisections, 100);
  EXPECT_GT(merges, 100);
}
