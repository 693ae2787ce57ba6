// The triangle store with in-core and out-of-core points, and the
// triangulation of iso-polygons.

#include "CoredMeshData.h"
#include "Triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

using namespace poisson;

namespace
{
// Builds a Point3D<float> by setting its three coordinates one at a time.
Point3D<float> point(float x, float y, float z)
{
  Point3D<float> p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// Returns count consecutive indices starting at first, each marked in-core. For example, inCore(4,
// 3) gives 4, 5 and 6, ready to be passed to AddPolygon as a polygon.
std::vector<CoredPointIndex> inCore(int first, int count)
{
  std::vector<CoredPointIndex> polygon(count);
  for (int i = 0; i < count; ++i)
  {
    polygon[i].index = first + i;
    polygon[i].inCore = true;
  }
  return polygon;
}

// Holds one triangle as ReadTriangle hands it back, together with the corner flags read beside it.
struct Read
{
  TriangleIndex triangle;
  int flags;
};

// Rewinds the readers first, so a cursor moved by earlier reads does not skip triangles. Then it
// reads until ReadTriangle returns 0.
std::vector<Read> readAll(CoredMeshData& store)
{
  store.RewindReaders();
  std::vector<Read> all;
  Read r;
  while (store.ReadTriangle(r.triangle, r.flags))
  {
    all.push_back(r);
  }
  return all;
}

// Returns the length of the cross product of b-a and c-a, computed in double, which is twice the
// triangle's area. For example, (0,0,0), (1,0,0), (0,1,0) gives 1.
double twiceArea(const Point3D<float>& a, const Point3D<float>& b, const Point3D<float>& c)
{
  const double u[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
  const double v[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
  const double x = u[1] * v[2] - u[2] * v[1];
  const double y = u[2] * v[0] - u[0] * v[2];
  const double z = u[0] * v[1] - u[1] * v[0];
  return std::sqrt(x * x + y * y + z * z);
}
}

TEST(PoissonTriangleStore, InCoreAndOutOfCoreIndicesStayApart)
{
  CoredVectorMeshData store;
  TriangleIndex t;
  t.idx[0] = 0;
  t.idx[1] = 1;
  t.idx[2] = 2;
  // With flags 0 every corner counts as out-of-core, and the store keeps index i as -(i+1), so 0,
  // 1, 2 become -1, -2, -3. In-core indices are kept as they are.
  EXPECT_EQ(store.AppendTriangle(t, 0), 0);
  EXPECT_EQ(store.Triangles[0].idx[0], -1);
  EXPECT_EQ(store.Triangles[0].idx[1], -2);
  EXPECT_EQ(store.Triangles[0].idx[2], -3);
  // This combination reads back below as 5, the value of the corner 0 and corner 2 bits together.
  const int firstAndLast = CoredMeshData::IN_CORE_FLAG_0 | CoredMeshData::IN_CORE_FLAG_2;
  EXPECT_EQ(store.AppendTriangle(t, firstAndLast), 1);
  EXPECT_EQ(store.Triangles[1].idx[0], 0);
  EXPECT_EQ(store.Triangles[1].idx[1], -2);
  EXPECT_EQ(store.Triangles[1].idx[2], 2);
  EXPECT_EQ(store.TriangleCount(), 2);

  TriangleIndex read;
  int flags = -1;
  // Reading undoes the negation, so both triangles come back as 0, 1, 2 whatever their flags were.
  ASSERT_EQ(store.ReadTriangle(read, flags), 1);
  EXPECT_EQ(read.idx[0], 0);
  EXPECT_EQ(read.idx[1], 1);
  EXPECT_EQ(read.idx[2], 2);
  EXPECT_EQ(flags, 0);
  ASSERT_EQ(store.ReadTriangle(read, flags), 1);
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(read.idx[1], 1);
  // A marker value, so the test can see that a failed read does not write the triangle even though
  // it sets flags to 0.
  read.idx[0] = 42;
  EXPECT_EQ(store.ReadTriangle(read, flags), 0) << "past the last triangle";
  EXPECT_EQ(read.idx[0], 42) << "the output is left alone";
  EXPECT_EQ(flags, 0);

  // Out-of-core points are numbered from 0 in their own list, in the order they are appended.
  EXPECT_EQ(store.AppendOutOfCorePoint(point(1, 2, 3)), 0);
  EXPECT_EQ(store.AppendOutOfCorePoint(point(4, 5, 6)), 1);
  EXPECT_EQ(store.OutOfCorePointCount(), 2);
  EXPECT_TRUE(store.InCorePoints.empty()) << "out-of-core points have their own list";
  Point3D<float> p;
  ASSERT_EQ(store.ReadOutOfCorePoint(p), 1);
  EXPECT_EQ(p[0], 1);
  ASSERT_EQ(store.ReadOutOfCorePoint(p), 1);
  EXPECT_EQ(p[2], 6);
  // Past the last point the read returns 0 and leaves p holding the last value read.
  EXPECT_EQ(store.ReadOutOfCorePoint(p), 0);
  EXPECT_EQ(p[2], 6);
  // RewindReaders returns 0 and restarts the point cursor. readAll rewinds again for the
  // triangles.
  EXPECT_EQ(store.RewindReaders(), 0);
  ASSERT_EQ(store.ReadOutOfCorePoint(p), 1);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(readAll(store).size(), 2u);
}

TEST(PoissonTriangulation, TrianglesAndShortPolygons)
{
  CoredVectorMeshData store;
  // A polygon with only two corners makes no triangle and returns 0.
  EXPECT_EQ(AddPolygon(store, inCore(0, 2), nullptr, 0), 0);
  std::vector<CoredPointIndex> triangle = inCore(4, 3);
  // The middle corner becomes out-of-core, which the flags 5 read back below reflect, while its
  // index 5 still reads back unchanged.
  triangle[1].inCore = false;
  // A triangle is stored as given, so the empty point list and the null block are never read.
  EXPECT_EQ(AddPolygon(store, triangle, nullptr, 0), 1) << "positions are not needed";
  const std::vector<Read> read = readAll(store);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].flags, 5);
  EXPECT_EQ(read[0].triangle.idx[1], 5);
}

TEST(PoissonTriangulation, FoldedQuadrilateralGetsACentreVertex)
{
  // Corners 0 and 2 share x = 0.
  CoredVectorMeshData store;
  store.InCorePoints = { point(0, 0, 0), point(1, 0.1f, 0.3f), point(0, 1, 0.7f),
    point(-1, 0.9f, 0.2f) };
  // Four triangles come back, fanned around an added centre whose coordinates are the corner
  // means. For x that is (0+1+0-1)/4 = 0, for y (0+0.1+1+0.9)/4 = 0.5, and for z (0+0.3+0.7+0.2)/4
  // = 0.3.
  EXPECT_EQ(AddPolygon(store, inCore(0, 4), nullptr, 0), 4);
  ASSERT_EQ(store.OutOfCorePointCount(), 1) << "even with every corner in-core";
  const Point3D<float>& centre = store.OutOfCorePoints[0];
  EXPECT_FLOAT_EQ(centre[0], 0);
  EXPECT_FLOAT_EQ(centre[1], 0.5f);
  EXPECT_FLOAT_EQ(centre[2], 0.3f);
  const std::vector<Read> read = readAll(store);
  ASSERT_EQ(read.size(), 4u);
  // Triangle k joins polygon side k to (k+1)%4 with the centre. Flags 3 mark the two polygon
  // corners as in-core and the third corner as out-of-core.
  for (int k = 0; k < 4; ++k)
  {
    EXPECT_EQ(read[k].triangle.idx[0], k);
    EXPECT_EQ(read[k].triangle.idx[1], (k + 1) % 4);
    EXPECT_EQ(read[k].triangle.idx[2], 0) << "the centre, out-of-core point 0";
    EXPECT_EQ(read[k].flags, 3);
  }
}

TEST(PoissonTriangulation, OutOfCoreCornersAreReadFromTheBlockPositions)
{
  CoredVectorMeshData store;
  store.InCorePoints = { point(0, 0, 0), point(0.5f, 2, 1) };
  // The block holds positions for out-of-core indices counted from the offset passed to
  // AddPolygon. With offset 10, index 10 reads block[0] and index 11 reads block[1].
  const std::vector<Point3D<float>> block = { point(1, 0.1f, 0.3f), point(0, 1, 0.7f) };
  std::vector<CoredPointIndex> polygon(4);
  polygon[0] = { 0, true };
  polygon[1] = { 10, false };
  polygon[2] = { 11, false };
  polygon[3] = { 1, true };
  // Block point 11 shares x = 0 with in-core point 0: a centre is added.
  EXPECT_EQ(AddPolygon(store, polygon, &block, 10), 4);
  ASSERT_EQ(store.OutOfCorePointCount(), 1);
  // The centre's y is the mean of the two in-core y values (0 and 2) and the two block y values
  // (0.1 and 1).
  EXPECT_FLOAT_EQ(store.OutOfCorePoints[0][1], (0 + 0.1f + 1 + 2) / 4);
  // With offset 20 the same indices no longer fall inside the two-entry block, so nothing is
  // added.
  EXPECT_EQ(AddPolygon(store, polygon, &block, 20), 0) << "positions outside the block list";
}

TEST(PoissonTriangulation, PentagonEndsWithNoAreaReducingFlip)
{
  // No two vertices share a coordinate; vertex 0 makes a poor fan.
  const std::vector<Point3D<float>> corners = { point(0.1f, -0.2f, 0.31f),
    point(1.7f, 0.05f, 0.02f), point(2.2f, 0.97f, 0.11f), point(1.45f, 1.6f, 0.47f),
    point(0.32f, 0.9f, 0.93f) };
  CoredVectorMeshData store;
  store.InCorePoints = corners;
  // Five in-core corners give three triangles with no added centre point.
  ASSERT_EQ(AddPolygon(store, inCore(0, 5), nullptr, 0), 3);
  EXPECT_EQ(store.OutOfCorePointCount(), 0);
  const std::vector<Read> read = readAll(store);
  ASSERT_EQ(read.size(), 3u);
  // Directed sides: polygon sides once, inner edges once each way.
  std::map<std::pair<int, int>, int> sides;
  std::map<std::pair<int, int>, std::pair<int, int>> apexes;
  // Counts each directed side and records, for that side, the triangle and the corner opposite it.
  for (int t = 0; t < 3; ++t)
  {
    // Flags 7 mark all three corners as in-core.
    EXPECT_EQ(read[t].flags, 7);
    for (int k = 0; k < 3; ++k)
    {
      const int a = read[t].triangle.idx[k];
      const int b = read[t].triangle.idx[(k + 1) % 3];
      ++sides[{ a, b }];
      apexes[{ a, b }] = { t, read[t].triangle.idx[(k + 2) % 3] };
    }
  }
  for (int i = 0; i < 5; ++i)
  {
    // Each side i to (i+1)%5 appears exactly once in its own direction, so the triangles keep the
    // polygon's orientation.
    EXPECT_EQ(sides[std::make_pair(i, (i + 1) % 5)], 1) << "polygon side " << i;
  }
  int inner = 0;
  for (const auto& side : sides)
  {
    const int a = side.first.first;
    const int b = side.first.second;
    // Skips the polygon sides and the reverse direction of each inner edge, so every inner edge is
    // checked once from its smaller end.
    if ((a + 1) % 5 == b || a > b)
    {
      continue;
    }
    ++inner;
    ASSERT_EQ(sides.count(std::make_pair(b, a)), 1u) << "an inner edge has a triangle on each side";
    // c and d are the corners opposite a-b on either side. "now" is the area of the current pair,
    // and "flipped" is the area of the pair split along c-d instead.
    const int c = apexes[{ a, b }].second;
    const int d = apexes[{ b, a }].second;
    const double now = twiceArea(corners[a], corners[b], corners[c]) +
      twiceArea(corners[b], corners[a], corners[d]);
    const double flipped = twiceArea(corners[c], corners[a], corners[d]) +
      twiceArea(corners[d], corners[b], corners[c]);
    EXPECT_LE(now, flipped + 1e-6) << "flipping " << a << "-" << b;
  }
  // Three triangles of a pentagon share exactly two inner diagonals.
  EXPECT_EQ(inner, 2);
}

TEST(PoissonTriangulation, FlipReplacesTheSharedEdgeWhenThatLowersTheArea)
{
  // A square folded along its diagonal 0-2: the other diagonal is shorter.
  Triangulation triangulation;
  triangulation.points = { point(0, 0, 0), point(1, 0, 0), point(1, 1, 1), point(0, 1, 0) };
  // addTriangle returns the new triangle's index in order of addition.
  EXPECT_EQ(triangulation.addTriangle(0, 1, 2), 0);
  EXPECT_EQ(triangulation.addTriangle(0, 2, 3), 1);
  const double before = triangulation.area(0, 1, 2) + triangulation.area(0, 2, 3);
  // Picks an edge that has a triangle on both sides (tIndex[1] >= 0). Only diagonal 0-2 qualifies
  // here.
  int shared = -1;
  for (int e = 0; e < static_cast<int>(triangulation.edges.size()); ++e)
  {
    shared = triangulation.edges[e].tIndex[1] >= 0 ? e : shared;
  }
  ASSERT_GE(shared, 0);
  // By the geometry the two triangle areas sum to about 0.707 + 0.707 = 1.414 before the flip, and
  // about 0.5 + 0.866 = 1.366 split along 1-3. So the flip is made and 1 is returned.
  EXPECT_EQ(triangulation.flipMinimize(shared), 1);
  int p[3];
  // factor gives triangle 0's three corners. After the flip it must contain both ends of the new
  // diagonal, 1 and 3.
  ASSERT_TRUE(triangulation.factor(0, p[0], p[1], p[2]));
  const double afterFirst = triangulation.area(p[0], p[1], p[2]);
  EXPECT_TRUE((p[0] == 1 || p[1] == 1 || p[2] == 1) && (p[0] == 3 || p[1] == 3 || p[2] == 3));
  ASSERT_TRUE(triangulation.factor(1, p[0], p[1], p[2]));
  EXPECT_LT(afterFirst + triangulation.area(p[0], p[1], p[2]), before);
  // Going back to diagonal 0-2 would return the total to about 1.414, so no flip is made.
  EXPECT_EQ(triangulation.flipMinimize(shared), 0) << "flipping back would raise the area";

  ::testing::internal::CaptureStderr();
  // Standard error is captured first so the rejection message can be compared in full.
  EXPECT_EQ(triangulation.addTriangle(1, 3, 2), 0) << "side 1-3 is taken in that direction";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Edge Triangle in use 1\n");
}
