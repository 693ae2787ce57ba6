// Synthetic test surfaces.

#include "SurfaceFixtures.h"
#include "vtkRandomTriangulation.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkSmartPointer.h>

#include <cmath>

namespace
{
// TakeReference adopts the surface returned by BuildRandomTriangulation without adding a
// reference, so the smart pointer alone releases it.
vtkSmartPointer<vtkSurface> built(int count, int type)
{
  vtkSmartPointer<vtkSurface> surface;
  surface.TakeReference(vtkRandomTriangulation::BuildRandomTriangulation(count, type));
  return surface;
}

// Counts edges whose second face is -1, that is, edges with a face on one side only.
int boundaryEdges(vtkSurface* surface)
{
  int open = 0;
  for (vtkIdType e = 0; e < surface->GetNumberOfEdges(); ++e)
  {
    vtkIdType f1;
    vtkIdType f2;
    surface->GetEdgeFaces(e, f1, f2);
    open += f2 == -1 ? 1 : 0;
  }
  return open;
}
}

TEST(RandomTriangulation, SubdividedSquaresHaveTheirCounts)
{
  struct Case
  {
    int count;
    vtkIdType vertices;
    vtkIdType faces;
  };
  // For type 7 the count n gives (2^n+1)^2 vertices and 2·4^n faces. For example, n = 2 gives 25
  // vertices and 32 faces.
  for (Case c : { Case{ 0, 4, 2 }, Case{ 1, 9, 8 }, Case{ 2, 25, 32 } })
  {
    vtkSmartPointer<vtkSurface> square = built(c.count, 7);
    EXPECT_EQ(square->GetNumberOfPoints(), c.vertices) << c.count;
    EXPECT_EQ(square->GetNumberOfCells(), c.faces) << c.count;
    EXPECT_EQ(fixtures::eulerCharacteristic(square), 1) << "a disk";
    // A false result from CheckStructure is what every well-formed surface in these tests is
    // expected to give.
    EXPECT_FALSE(square->CheckStructure());
    for (vtkIdType f = 0; f < square->GetNumberOfCells(); ++f)
    {
      double normal[3];
      square->GetTriangleNormal(f, normal);
      // Each normal lies along the z axis, so the square is flat in a plane of constant z.
      EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-12);
      // The lambda reads face 0's normal each time, so every face must point to the same side as
      // the first.
      EXPECT_EQ(normal[2] > 0, [&] {
        double first[3];
        square->GetTriangleNormal(0, first);
        return first[2] > 0;
      }()) << "the second triangle follows the first";
    }
  }
}

TEST(RandomTriangulation, RandomTypesAreRepeatableDiskTriangulations)
{
  // The list also covers -4 and 9, and each must still build a repeatable disk.
  for (int type : { 0, 1, 2, 3, -4, 9 })
  {
    vtkSmartPointer<vtkSurface> first = built(200, type);
    vtkSmartPointer<vtkSurface> second = built(200, type);
    // Two builds with the same arguments must agree point by point in x and y, so the random
    // placement does not vary between calls.
    ASSERT_EQ(first->GetNumberOfPoints(), second->GetNumberOfPoints()) << type;
    ASSERT_EQ(first->GetNumberOfCells(), second->GetNumberOfCells()) << type;
    for (vtkIdType v = 0; v < first->GetNumberOfPoints(); ++v)
    {
      double p[3];
      double q[3];
      first->GetPointCoordinates(v, p);
      second->GetPointCoordinates(v, q);
      ASSERT_EQ(p[0], q[0]) << type;
      ASSERT_EQ(p[1], q[1]) << type;
    }
    EXPECT_FALSE(first->CheckStructure()) << type;
    EXPECT_EQ(fixtures::eulerCharacteristic(first), 1) << type << ": a Delaunay triangulation is a disk";
  }
  // For type 0 the count is the number of vertices.
  EXPECT_EQ(built(200, 0)->GetNumberOfPoints(), 200);
  EXPECT_EQ(built(100, 2)->GetNumberOfPoints(), 1500);
}

TEST(RandomTriangulation, PointsStayInTheirRanges)
{
  // Type 1 keeps y in [0, 1) but crowds points toward small y.
  vtkSmartPointer<vtkSurface> crowded = built(500, 1);
  int lowerHalf = 0;
  for (vtkIdType v = 0; v < crowded->GetNumberOfPoints(); ++v)
  {
    double p[3];
    crowded->GetPointCoordinates(v, p);
    EXPECT_GE(p[1], 0.0);
    EXPECT_LT(p[1], 1.0);
    lowerHalf += p[1] < 0.5 ? 1 : 0;
  }
  // y cubed is below 1/2 for y below 0.79: about four points in five.
  EXPECT_GT(lowerHalf, 350);

  // Type 3 places every vertex on the cylinder x² + z² = 1.
  vtkSmartPointer<vtkSurface> bent = built(100, 3);
  for (vtkIdType v = 0; v < bent->GetNumberOfPoints(); ++v)
  {
    double p[3];
    bent->GetPointCoordinates(v, p);
    EXPECT_NEAR(p[0] * p[0] + p[2] * p[2], 1.0, 1e-6) << "on the unit cylinder";
  }
}

TEST(RandomTriangulation, TheCutSheetHasNoLowerLeftQuadrant)
{
  // Before bending x < 0 and y < 0 would give 4y < 0 and sin 1.4x < 0.
  vtkSmartPointer<vtkSurface> cut = built(100, 4);
  ASSERT_GT(cut->GetNumberOfPoints(), 0);
  EXPECT_LT(cut->GetNumberOfPoints(), 1500);
  for (vtkIdType v = 0; v < cut->GetNumberOfPoints(); ++v)
  {
    double p[3];
    cut->GetPointCoordinates(v, p);
    // After bending, no vertex may have both y and z negative.
    EXPECT_FALSE(p[1] < 0.0 && p[2] < 0.0) << v;
  }
  EXPECT_FALSE(cut->CheckStructure());
}

TEST(RandomTriangulation, TheRoundedCubeIsClosed)
{
  // Standard output is captured because building the cube prints its point count.
  testing::internal::CaptureStdout();
  vtkSmartPointer<vtkSurface> cube = built(0, 5);
  // 12 triangles split in four six times: 49,152 faces on 24,578 vertices.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "24578 points\n");
  EXPECT_EQ(cube->GetNumberOfCells(), 49152);
  // With 24,578 vertices and 49,152 faces, a closed surface has 3·49,152/2 = 73,728 edges, and
  // 24,578 - 73,728 + 49,152 = 2. That matches a closed sphere-like surface with no boundary edge.
  EXPECT_EQ(fixtures::eulerCharacteristic(cube), 2);
  EXPECT_EQ(boundaryEdges(cube), 0);
  EXPECT_FALSE(cube->CheckStructure());
}

TEST(RandomTriangulation, TheSubdividedTriangleGainsThreePoints)
{
  vtkSmartPointer<vtkSurface> triangle = built(0, 6);
  // 17 rows of a triangle split in four four times (153 points) and three more.
  EXPECT_EQ(triangle->GetNumberOfPoints(), 156);
  // Euler characteristic 1 with a clean structure means a single disk.
  EXPECT_EQ(fixtures::eulerCharacteristic(triangle), 1);
  EXPECT_FALSE(triangle->CheckStructure());
}
