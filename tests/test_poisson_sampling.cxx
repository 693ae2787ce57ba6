// The oriented samples a Poisson reconstruction takes from a mesh: a vertex
// stands for its faces where they lie within a finest cell, larger faces add
// samples at most once per cell, whatever the number of faces crossing it.

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "PoissonSamples.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

namespace
{
// The surface of the record with unit area-weighted vertex normals pointing out.
vtkSmartPointer<vtkSurface> orientedSurface(const Tessarq& record)
{
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(lorandix::tessarqToPolyData(record));
  lorandix::addAreaWeightedNormals(surface);
  return surface;
}

// An n x n x n block of unit-cube cells, each with its own six walls as
// quadrilaterals split in two: the inner walls lie twice over, and most
// edges have four faces (an input whose faces cross the same cells many times).
Tessarq cellsWithTheirWalls(int n)
{
  Tessarq block;
  const auto corner = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; };
  for (int k = 0; k <= n; ++k)
  {
    for (int j = 0; j <= n; ++j)
    {
      for (int i = 0; i <= n; ++i)
      {
        block.points.push_back({ float(i) / n, float(j) / n, float(k) / n });
      }
    }
  }
  const auto addQuad = [&](int a, int b, int c, int d)
  {
    block.faces.push_back({ a, b, c });
    block.faces.push_back({ a, c, d });
  };
  for (int k = 0; k < n; ++k)
  {
    for (int j = 0; j < n; ++j)
    {
      for (int i = 0; i < n; ++i)
      {
        const auto at = [&](int di, int dj, int dk) { return corner(i + di, j + dj, k + dk); };
        addQuad(at(0, 0, 0), at(0, 1, 0), at(1, 1, 0), at(1, 0, 0));
        addQuad(at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1));
        addQuad(at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1));
        addQuad(at(0, 1, 0), at(0, 1, 1), at(1, 1, 1), at(1, 1, 0));
        addQuad(at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0));
        addQuad(at(1, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 0, 1));
      }
    }
  }
  return block;
}

// Samples per cell of a grid of edge `spacing` from the origin, counting only
// the samples that are not points of the input (its first `inputPoints`).
std::map<std::array<long, 3>, int> addedSamplesPerCell(
  vtkPolyData* samples, vtkIdType inputPoints, double spacing)
{
  std::map<std::array<long, 3>, int> perCell;
  for (vtkIdType i = inputPoints; i < samples->GetNumberOfPoints(); ++i)
  {
    const double* p = samples->GetPoint(i);
    ++perCell[{ std::lround(std::floor(p[0] / spacing)), std::lround(std::floor(p[1] / spacing)),
      std::lround(std::floor(p[2] / spacing)) }];
  }
  return perCell;
}

// Calls visit(point, distance to the nearest edge of the cube) for a grid of
// points over the unit cube's surface.
template <class Visit>
void forEachPointOnTheCube(const Visit& visit)
{
  const int steps = 97;
  for (int axis = 0; axis < 3; ++axis)
  {
    for (double side : { 0.0, 1.0 })
    {
      for (int a = 0; a <= steps; ++a)
      {
        for (int b = 0; b <= steps; ++b)
        {
          double p[3];
          p[axis] = side;
          p[(axis + 1) % 3] = double(a) / steps;
          p[(axis + 2) % 3] = double(b) / steps;
          const double toEdge = std::min({ p[(axis + 1) % 3], 1 - p[(axis + 1) % 3],
            p[(axis + 2) % 3], 1 - p[(axis + 2) % 3] });
          visit(p, toEdge);
        }
      }
    }
  }
}
}

TEST(PoissonSampling, CoarseCubeIsSampledDenselyAtItsEdgesAndSparselyInsideItsFaces)
{
  // Twelve triangles far larger than a cell of edge 1/256: samples about a
  // cell apart along the cube's edges, where it bends, sparser towards the
  // middle of its faces, where the diagonals of the faces, along which two
  // triangles lie in one plane, ask nothing finer; on the cube, with the
  // faces' own normals, at most one per cell.
  const double spacing = 1.0 / 256;
  vtkSmartPointer<vtkSurface> cube = orientedSurface(fixtures::cube());
  vtkSmartPointer<vtkPolyData> samples = lorandix::sampleFaces(cube, spacing);
  const vtkIdType count = samples->GetNumberOfPoints();
  // Far fewer than the 6 x 256 x 256 cells of the faces; more than a row of
  // cells along each side of each of the 12 edges.
  EXPECT_LT(count, 6 * 256 * 256 / 3);
  EXPECT_GT(count, 2 * 12 * 256);
  for (vtkIdType v = 0; v < 8; ++v)
  {
    EXPECT_EQ(samples->GetPoint(v)[0], cube->GetPoint(v)[0]) << "the vertices come first";
  }
  for (const auto& [cell, samplesInIt] : addedSamplesPerCell(samples, 8, spacing))
  {
    ASSERT_EQ(samplesInIt, 1) << cell[0] << " " << cell[1] << " " << cell[2];
  }
  vtkDataArray* normals = samples->GetPointData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  int offTheCube = 0, notFacingOut = 0;
  for (vtkIdType i = 8; i < count; ++i)
  {
    const double* p = samples->GetPoint(i);
    const double* n = normals->GetTuple3(i);
    // On a face, the sample's normal is that face's outward axis.
    int onFaces = 0;
    bool facesOut = false;
    for (int axis = 0; axis < 3; ++axis)
    {
      for (double side : { 0.0, 1.0 })
      {
        if (std::abs(p[axis] - side) < 1e-6)
        {
          ++onFaces;
          facesOut = facesOut || n[axis] * (side > 0 ? 1 : -1) > 0.999;
        }
      }
    }
    offTheCube += onFaces == 0 ? 1 : 0;
    notFacingOut += facesOut ? 0 : 1;
  }
  EXPECT_EQ(offTheCube, 0);
  EXPECT_EQ(notFacingOut, 0);
  // The gap to the nearest sample: within two cells near the edges, within
  // the widest spacing (8 cells) anywhere, and wider than a cell and a half
  // in the middle of a face, across its diagonal, where samples a cell apart
  // would leave less than a cell.
  vtkNew<vtkStaticPointLocator> locator;
  locator->SetDataSet(samples);
  locator->BuildLocator();
  double nearEdges = 0, anywhere = 0, middle = 0;
  forEachPointOnTheCube(
    [&](const double p[3], double toEdge)
    {
      const double gap = std::sqrt(
        vtkMath::Distance2BetweenPoints(p, samples->GetPoint(locator->FindClosestPoint(p))));
      anywhere = std::max(anywhere, gap);
      nearEdges = toEdge < spacing ? std::max(nearEdges, gap) : nearEdges;
      middle = toEdge > 0.4 ? std::max(middle, gap) : middle;
    });
  EXPECT_LT(nearEdges, 2 * spacing);
  EXPECT_LT(anywhere, 8 * spacing);
  EXPECT_GT(middle, 1.5 * spacing);
}

TEST(PoissonSampling, DenseSphereGivesItsVerticesAlone)
{
  // 40,000 vertices closer than a cell of edge 0.05: the vertices stand for
  // their faces, with their own normals, in their order.
  vtkNew<vtkSphereSource> source;
  source->SetRadius(1);
  source->SetThetaResolution(200);
  source->SetPhiResolution(200);
  source->Update();
  vtkPolyData* sphere = source->GetOutput();
  ASSERT_GT(sphere->GetNumberOfPoints(), 39000);
  vtkSmartPointer<vtkPolyData> samples = lorandix::sampleFaces(sphere, 0.05);
  ASSERT_EQ(samples->GetNumberOfPoints(), sphere->GetNumberOfPoints());
  vtkDataArray* normals = samples->GetPointData()->GetNormals();
  for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      ASSERT_EQ(samples->GetPoint(i)[axis], sphere->GetPoint(i)[axis]) << i;
    }
    ASSERT_EQ(normals->GetTuple3(i)[2],
      static_cast<float>(sphere->GetPointData()->GetNormals()->GetTuple3(i)[2]));
  }

  // A finer cell than its faces (edge 0.005): the faces add samples, all on
  // the sphere within what its flat faces leave (1 - cos of half a face's
  // angle, about 1.3e-4 of the radius).
  vtkSmartPointer<vtkPolyData> finer = lorandix::sampleFaces(sphere, 0.005);
  EXPECT_GT(finer->GetNumberOfPoints(), 3 * sphere->GetNumberOfPoints());
  // The sphere's area covered by cells of that edge: some 4 pi / 0.005^2.
  EXPECT_LT(finer->GetNumberOfPoints(), 2 * 4 * vtkMath::Pi() / (0.005 * 0.005));
  double farthest = 0;
  for (vtkIdType i = 0; i < finer->GetNumberOfPoints(); ++i)
  {
    const double* p = finer->GetPoint(i);
    farthest = std::max(farthest, std::abs(1 - std::sqrt(vtkMath::Dot(p, p))));
  }
  EXPECT_LT(farthest, 2.5e-4);
}

TEST(PoissonSampling, FacesCrossingOneCellManyTimesAddOneSampleToIt)
{
  // The walls of 10 x 10 x 10 cells, inner walls twice: 33 planes of
  // 64 x 64 cells at a cell edge of 1/64, whatever the 12,000 triangles.
  const int n = 10;
  const double spacing = 1.0 / 64;
  const Tessarq block = cellsWithTheirWalls(n);
  vtkSmartPointer<vtkSurface> surface = orientedSurface(block);
  vtkSmartPointer<vtkPolyData> samples = lorandix::sampleFaces(surface, spacing);
  const vtkIdType vertices = static_cast<vtkIdType>(block.points.size());
  const std::map<std::array<long, 3>, int> perCell =
    addedSamplesPerCell(samples, vertices, spacing);
  EXPECT_LE(static_cast<long>(perCell.size()), 3 * (n + 1) * 64 * 64);
  for (const auto& [cell, samplesInIt] : perCell)
  {
    ASSERT_EQ(samplesInIt, 1) << cell[0] << " " << cell[1] << " " << cell[2];
  }
}

TEST(PoissonSampling, WithoutNormalsOrSpacingTheSamplesSayHowLittleThereIs)
{
  // No point normals: no samples. A spacing of 0, negative or NaN: the
  // points alone, as a cell edge that asks no cut of any face.
  vtkSmartPointer<vtkPolyData> bare = lorandix::tessarqToPolyData(fixtures::cube());
  EXPECT_EQ(lorandix::sampleFaces(bare, 0.1)->GetNumberOfPoints(), 0);
  vtkSmartPointer<vtkSurface> cube = orientedSurface(fixtures::cube());
  for (double spacing : { 0.0, -1.0, std::nan("") })
  {
    EXPECT_EQ(lorandix::sampleFaces(cube, spacing)->GetNumberOfPoints(), 8) << spacing;
  }
}
