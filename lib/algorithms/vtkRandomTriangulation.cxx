/*
 * Builds synthetic triangulated surfaces, chosen by type, for testing. Random planar point sets go
 * through vtkDelaunay2D and are read into a new vtkSurface. The other shapes are built face by
 * face and refined with SubdivideInPlace. BuildRandomTriangulation maps the type onto one builder;
 * type 4 chains three steps: graded square, then quadrant removal, then bending. Each builder
 * returns a surface made with vtkSurface::New, which the caller deletes.
 */
#include "vtkRandomTriangulation.h"

#include "Messages.h"
#include "vtkSurface.h"

#include <vtkDelaunay2D.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <string>
#include <vector>

vtkObjectFactoryNewMacro(vtkRandomTriangulation);

namespace
{
// The Delaunay triangulation of the points, as a new surface.
vtkSurface* DelaunayOf(vtkPoints* points)
{
  // Only points are given. vtkDelaunay2D triangulates them in the x-y plane, and the result is
  // read into a new surface owned by the caller.
  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(points);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(cloud);
  delaunay->Update();
  vtkSurface* surface = vtkSurface::New();
  surface->CreateFromPolyData(delaunay->GetOutput());
  return surface;
}

vtkSmartPointer<vtkPoints> SinglePrecisionPoints()
{
  vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
  // Coordinates are stored as floats, so they are rounded to single precision before
  // triangulation.
  points->SetDataTypeToFloat();
  return points;
}

// count random points in the unit square (x drawn first); with `crowded`
// y is replaced by its cube.
vtkSurface* RandomSquare(int count, bool crowded)
{
  vtkSmartPointer<vtkPoints> points = SinglePrecisionPoints();
  for (int i = 0; i < count; ++i)
  {
    // x is drawn before y in each pair, so this order decides which surface a given seed produces.
    const double x = vtkMath::Random();
    const double y = vtkMath::Random();
    // Cubing y in [0, 1] pulls points towards y = 0: for example, 0.5 becomes 0.125.
    points->InsertNextPoint(x, crowded ? y * y * y : y, 0.0);
  }
  return DelaunayOf(points);
}

// 15 x count points over [-1, 1]^2: count in (+, +), twice as many in (-, +),
// four times in (+, -) and eight times in (-, -).
vtkSurface* GradedSquare(int count)
{
  vtkSmartPointer<vtkPoints> points = SinglePrecisionPoints();
  const double quadrants[4][2] = { { 1, 1 }, { -1, 1 }, { 1, -1 }, { -1, -1 } };
  for (int q = 0; q < 4; ++q)
  {
    // count << q gives count, 2 count, 4 count and 8 count points for the four quadrants in table
    // order. That is 15 count in all, for example 150 for count 10.
    for (int i = 0; i < (count << q); ++i)
    {
      const double r1 = vtkMath::Random();
      const double r2 = vtkMath::Random();
      points->InsertNextPoint(quadrants[q][0] * r1, quadrants[q][1] * r2, 0.0);
    }
  }
  return DelaunayOf(points);
}

// Bends the sheet onto a cylinder: (x, y, 0) -> (cos 1.4x, 4y, sin 1.4x).
void Bend(vtkSurface* surface)
{
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double p[3];
    surface->GetPointCoordinates(v, p);
    // x in [-1, 1] becomes an angle of 1.4 x radians, about 80 degrees each way on the unit
    // circle. y is stretched fourfold to [-4, 4].
    double bent[3] = { std::cos(1.4 * p[0]), 4.0 * p[1], std::sin(1.4 * p[0]) };
    surface->SetPointCoordinates(v, bent);
  }
}

// The points of the surface outside x < 0 and y < 0, with the triangles
// whose three points remain.
vtkSurface* WithoutLowerLeftQuadrant(vtkSurface* surface)
{
  vtkSurface* kept = vtkSurface::New();
  kept->Init(10000, 10000, 10000);
  // Dropped points keep -1 here. Points with x or y exactly 0 are kept, because only strictly
  // negative pairs are removed.
  std::vector<vtkIdType> newId(static_cast<std::size_t>(surface->GetNumberOfPoints()), -1);
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double p[3];
    surface->GetPointCoordinates(v, p);
    if (!(p[0] < 0.0 && p[1] < 0.0))
    {
      newId[v] = kept->AddVertex(p);
    }
  }
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    vtkIdType a, b, c;
    surface->GetFaceVertices(f, a, b, c);
    // A face survives only when it is active and all three of its corners were kept.
    if (surface->IsFaceActive(f) && newId[a] != -1 && newId[b] != -1 && newId[c] != -1)
    {
      kept->AddFace(newId[a], newId[b], newId[c]);
    }
  }
  return kept;
}

vtkSurface* RoundedCube()
{
  vtkSurface* cube = vtkSurface::New();
  cube->Init(1000, 1000, 1000);
  const double corners[8][3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 1, 0, 0 },
    { 1, 0, 1 }, { 1, 1, 1 }, { 1, 1, 0 } };
  for (const auto& corner : corners)
  {
    cube->AddVertex(corner[0], corner[1], corner[2]);
  }
  // Twelve triangles, two per side of the unit cube, built over the eight corners.
  const vtkIdType triangles[12][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 1, 2, 6 }, { 1, 6, 5 },
    { 0, 1, 4 }, { 1, 5, 4 }, { 4, 5, 6 }, { 4, 6, 7 }, { 0, 3, 7 }, { 0, 7, 4 }, { 3, 2, 6 },
    { 3, 6, 7 } };
  for (const auto& triangle : triangles)
  {
    cube->AddFace(triangle[0], triangle[1], triangle[2]);
  }
  for (int level = 0; level < 6; ++level)
  {
    cube->SubdivideInPlace();
  }
  lorandix::printMessage(std::to_string(cube->GetNumberOfPoints()) + " points\n");
  for (vtkIdType v = 0; v < cube->GetNumberOfPoints(); ++v)
  {
    double p[3];
    cube->GetPointCoordinates(v, p);
    // The shift depends on y only: about 0.70 at y = 0.5 and about 0.53 at y = 0 or 1. It is added
    // to both x and z.
    const double a = 0.9 * std::sqrt(0.6 - (p[1] - 0.5) * (p[1] - 0.5));
    p[0] += a;
    p[2] += a;
    cube->SetPointCoordinates(v, p);
  }
  return cube;
}

vtkSurface* SubdividedTriangleWithExtraPoints()
{
  vtkSurface* triangle = vtkSurface::New();
  triangle->AddVertex(0.0, 0.0, 0.0);
  triangle->AddVertex(1.0, 0.0, 0.0);
  triangle->AddVertex(0.5, 0.866, 0.0);
  triangle->AddFace(0, 1, 2);
  for (int level = 0; level < 4; ++level)
  {
    triangle->SubdivideInPlace();
  }
  vtkNew<vtkPoints> points;
  // The points are copied before the triangle is deleted. Its faces are discarded, and the points
  // are triangulated anew.
  points->DeepCopy(triangle->GetPoints());
  triangle->Delete();
  // (0.5, 0.289) lies near the triangle's centroid. (0, 1) and (1, 1) lie outside it, widening the
  // Delaunay hull.
  points->InsertNextPoint(0.5, 0.289, 0.0);
  points->InsertNextPoint(0.0, 1.0, 0.0);
  points->InsertNextPoint(1.0, 1.0, 0.0);
  return DelaunayOf(points);
}

vtkSurface* SubdividedSquare(int count)
{
  vtkSurface* square = vtkSurface::New();
  square->AddVertex(0.0, 0.0, 0.0);
  square->AddVertex(1.0, 0.0, 0.0);
  square->AddVertex(0.0, 1.0, 0.0);
  square->AddVertex(1.0, 1.0, 0.0);
  // Two triangles sharing the diagonal from (1, 0) to (0, 1).
  square->AddFace(0, 1, 2);
  square->AddFace(1, 2, 3);
  for (int level = 0; level < count; ++level)
  {
    square->SubdivideInPlace();
  }
  return square;
}
}

vtkSurface* vtkRandomTriangulation::BuildRandomTriangulation(int count, int type)
{
  // Example: type 9 becomes 2, and type -3 becomes 0.
  const int kind = type < 0 ? 0 : (type > 7 ? 2 : type);
  // Types 0 to 4 reseed with 1000 on every call, so a type and count repeat the same surface.
  // Types 5 to 7 make no random draws here.
  if (kind <= 4)
  {
    vtkMath::RandomSeed(1000);
  }
  switch (kind)
  {
    case 0:
    case 1:
      return RandomSquare(count, kind == 1);
    case 2:
      return GradedSquare(count);
    case 3:
    {
      vtkSurface* surface = GradedSquare(count);
      Bend(surface);
      return surface;
    }
    case 4:
    {
      vtkSurface* graded = GradedSquare(count);
      vtkSurface* surface = WithoutLowerLeftQuadrant(graded);
      // The graded square is deleted once its kept part has been copied out; only the remainder is
      // bent.
      graded->Delete();
      Bend(surface);
      return surface;
    }
    case 5:
      return RoundedCube();
    case 6:
      return SubdividedTriangleWithExtraPoints();
    default:
      // Type 7, the only kind left, subdivides the unit square count times.
      return SubdividedSquare(count);
  }
}
