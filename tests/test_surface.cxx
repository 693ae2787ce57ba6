// The surface's geometry: element measures and normals, the cached arrays and
// their staleness, connected components and their extraction, sharp vertices,
// orientation repair, noise, rescaling and quantization, edge splitting and
// 1-to-4 subdivision, the compact copy, joining components, and the
// statistics and property report. Results are checked against analytic
// values, topological invariants and the toolkit's own filters.

#include "vtkSurface.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkIdListCollection.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using fixtures::activeFaceCount;
using fixtures::eulerCharacteristic;
using fixtures::face;
using fixtures::Ids;
using fixtures::point;
using fixtures::signedVolume;
using fixtures::surfaceOf;
using fixtures::toIds;
typedef vtkSmartPointer<vtkSurface> Surface;
typedef std::array<double, 3> Point;

const double kPi = 3.14159265358979323846;

// Quality of the right triangle (0,0,0), (1,0,0), (0,1,0): area 1/2,
// perimeter 2 + sqrt(2), longest edge sqrt(2).
const double kRightTriangleQuality =
  (12.0 / std::sqrt(3.0)) * 0.5 / ((2.0 + std::sqrt(2.0)) * std::sqrt(2.0));

// A surface with the given points and polygons, added in order.
Surface build(const std::vector<Point>& points, const std::vector<Ids>& polygons)
{
  Surface s = Surface::New();
  for (Point p : points)
  {
    s->AddVertex(p.data());
  }
  for (Ids polygon : polygons)
  {
    s->AddPolygon(static_cast<int>(polygon.size()), polygon.data());
  }
  return s;
}

Surface adopt(vtkSurface* s)
{
  return Surface::Take(s);
}

int activeEdgeCount(vtkSurface* s)
{
  int count = 0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    count += s->IsEdgeActive(e) ? 1 : 0;
  }
  return count;
}

Point cross(const Point& a, const Point& b, const Point& c)
{
  const Point u = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
  const Point w = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
  return { u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0] };
}

double norm(const Point& p)
{
  return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

double distance(const Point& a, const Point& b)
{
  return norm({ a[0] - b[0], a[1] - b[1], a[2] - b[2] });
}

// Area of the active faces, fanned from their first vertex.
double area(vtkSurface* s)
{
  double total = 0.0;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    for (std::size_t j = 1; j + 1 < v.size(); ++j)
    {
      total += 0.5 * norm(cross(point(s, v[0]), point(s, v[j]), point(s, v[j + 1])));
    }
  }
  return total;
}

// Area by the toolkit's own filter.
double toolkitArea(vtkPolyData* data)
{
  vtkNew<vtkMassProperties> mass;
  mass->SetInputData(data);
  mass->Update();
  return mass->GetSurfaceArea();
}

// Number of face regions by the toolkit's own filter (isolated points are no region).
int toolkitRegions(vtkPolyData* data)
{
  vtkNew<vtkPolyDataConnectivityFilter> connectivity;
  connectivity->SetInputData(data);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return connectivity->GetNumberOfExtractedRegions();
}

// Directed uses of each undirected edge of the active faces.
std::map<std::pair<vtkIdType, vtkIdType>, std::pair<int, int>> edgeUses(vtkSurface* s)
{
  std::map<std::pair<vtkIdType, vtkIdType>, std::pair<int, int>> uses;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    for (std::size_t k = 0; k < v.size(); ++k)
    {
      const vtkIdType a = v[k];
      const vtkIdType b = v[(k + 1) % v.size()];
      auto& use = uses[{ std::min(a, b), std::max(a, b) }];
      (a < b ? use.first : use.second)++;
    }
  }
  return uses;
}

// Empty when every edge is crossed once each way (closed and consistently
// oriented); otherwise the offending edges.
std::string closedOrientedProblems(vtkSurface* s)
{
  std::ostringstream problems;
  for (const auto& [edge, use] : edgeUses(s))
  {
    if (use.first != 1 || use.second != 1)
    {
      problems << "[" << edge.first << " " << edge.second << ": " << use.first << "/"
               << use.second << "] ";
    }
  }
  return problems.str();
}

// Empty when no edge is crossed twice the same way (consistent orientation).
std::string orientationConflicts(vtkSurface* s)
{
  std::ostringstream problems;
  for (const auto& [edge, use] : edgeUses(s))
  {
    if (use.first > 1 || use.second > 1)
    {
      problems << "[" << edge.first << " " << edge.second << "] ";
    }
  }
  return problems.str();
}

int boundaryEdges(vtkSurface* s)
{
  int count = 0;
  for (const auto& [edge, use] : edgeUses(s))
  {
    count += use.first + use.second == 1 ? 1 : 0;
  }
  return count;
}

// The active triangles as coordinate triples, each turned to start at its
// smallest corner (so orientation is kept), sorted: equal for two surfaces
// with the same faces whatever their ids.
std::vector<std::array<Point, 3>> geometricTriangles(vtkSurface* s)
{
  std::vector<std::array<Point, 3>> triangles;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    std::array<Point, 3> t = { point(s, v[0]), point(s, v[1]), point(s, v[2]) };
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    triangles.push_back(t);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// The active faces as id triples turned to start at their smallest id.
std::multiset<Ids> cyclicFaces(vtkSurface* s)
{
  std::multiset<Ids> faces;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f))
    {
      Ids v = face(s, f);
      std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
      faces.insert(v);
    }
  }
  return faces;
}

Tessarq reversedFaces(Tessarq record)
{
  for (auto& f : record.faces)
  {
    std::swap(f[1], f[2]);
  }
  return record;
}

// Regular octahedron on the unit sphere, outward.
Tessarq octahedron()
{
  Tessarq o;
  o.points = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
  for (int sx : { 0, 1 })
  {
    for (int sy : { 2, 3 })
    {
      for (int sz : { 4, 5 })
      {
        const int negatives = (sx == 1) + (sy == 3) + (sz == 5);
        if (negatives % 2 == 0)
        {
          o.faces.push_back({ sx, sy, sz });
        }
        else
        {
          o.faces.push_back({ sx, sz, sy });
        }
      }
    }
  }
  return o;
}

// Regular tetrahedron with integer corners: all six edges sqrt(8) long.
Tessarq tetrahedron()
{
  Tessarq t;
  t.points = { { 1, 1, 1 }, { 1, -1, -1 }, { -1, 1, -1 }, { -1, -1, 1 } };
  t.faces = { { 0, 1, 2 }, { 0, 3, 1 }, { 0, 2, 3 }, { 1, 3, 2 } };
  return t;
}

// A triangle soup: every face of the record with three points of its own.
Tessarq soup(const Tessarq& record)
{
  Tessarq s;
  for (const auto& f : record.faces)
  {
    const int first = static_cast<int>(s.points.size());
    for (int k = 0; k < 3; ++k)
    {
      s.points.push_back(record.points[f[k]]);
    }
    s.faces.push_back({ first, first + 1, first + 2 });
  }
  return s;
}

std::vector<double> values(vtkDataArray* array)
{
  std::vector<double> result;
  for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
  {
    for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    {
      result.push_back(array->GetComponent(i, c));
    }
  }
  return result;
}

std::vector<std::string> lines(const std::string& text)
{
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
  {
    result.push_back(line);
  }
  return result;
}

std::vector<double> numbersInFile(const std::string& path)
{
  std::ifstream in(path);
  std::vector<double> numbers;
  for (std::string line; std::getline(in, line);)
  {
    numbers.push_back(std::stod(line));
  }
  return numbers;
}

std::string tempPath(const std::string& name)
{
  return testing::TempDir() + "lorandix_surface_" + name;
}

std::string formatted(double value)
{
  std::ostringstream out;
  out << value;
  return out.str();
}

struct Statistics
{
  double angleMin, averageMinAngle, qMin, qAverage, p30;
};

Statistics statistics(vtkSurface* s)
{
  Statistics r{};
  s->ComputeTrianglesStatistics(r.angleMin, r.averageMinAngle, r.qMin, r.qAverage, r.p30);
  return r;
}
}

// ---------------------------------------------------------------------------
// Object model

TEST(SurfaceObject, AnswersForItsClassAndItsBase)
{
  Surface s = Surface::New();
  EXPECT_STREQ(s->GetClassName(), "vtkSurface");
  EXPECT_TRUE(s->IsA("vtkSurface"));
  EXPECT_TRUE(s->IsA("vtkSurfaceBase"));
  EXPECT_TRUE(s->IsA("vtkPolyData"));
  EXPECT_EQ(vtkSurface::SafeDownCast(s.GetPointer()), s.GetPointer());
  auto other = adopt(s->MakeObject());
  EXPECT_STREQ(other->GetClassName(), "vtkSurface");
  EXPECT_NE(other.GetPointer(), s.GetPointer());
  EXPECT_EQ(other->GetNumberOfPoints(), 0);
}

// ---------------------------------------------------------------------------
// Geometry of single triangles

struct TriangleCase
{
  const char* name;
  std::vector<Point> points;
  double area;
  double quality;
  double minimumAngle;
  Point normal;
};

class SurfaceSingleTriangle : public testing::TestWithParam<TriangleCase>
{
};

// Area (cached formula, fan sum, mass properties), normal, quality and
// minimum angle of one triangle against values worked out by hand.
TEST_P(SurfaceSingleTriangle, MeasuresMatchTheAnalyticValues)
{
  const TriangleCase& c = GetParam();
  // Coordinates are stored in single precision: tolerances allow for that.
  Surface s = build(c.points, { { 0, 1, 2 } });

  EXPECT_NEAR(s->GetTrianglesAreas()->GetValue(0), c.area, 1e-7);
  EXPECT_NEAR(s->GetFaceArea(0), c.area, 1e-7);
  double massArea = -1.0;
  double centroid[3];
  s->GetCellMassProperties(0, massArea, centroid);
  EXPECT_NEAR(massArea, c.area, 1e-7);
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_NEAR(centroid[k], (c.points[0][k] + c.points[1][k] + c.points[2][k]) / 3.0, 1e-7);
  }

  double normal[3];
  s->GetTriangleNormal(0, normal);
  double cached[3];
  s->GetTrianglesNormals()->GetTuple(0, cached);
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_NEAR(normal[k], c.normal[k], 1e-7);
    EXPECT_NEAR(cached[k], c.normal[k], 1e-7);
  }

  // Each corner takes a third of the only face.
  for (vtkIdType v = 0; v < 3; ++v)
  {
    EXPECT_NEAR(s->GetVertexArea(v), c.area / 3.0, 1e-7);
    EXPECT_NEAR(s->GetVerticesAreas()->GetValue(v), c.area / 3.0, 1e-7);
  }

  const Statistics r = statistics(s);
  EXPECT_NEAR(r.qMin, c.quality, 1e-7);
  EXPECT_NEAR(r.qAverage, c.quality, 1e-7);
  EXPECT_NEAR(r.angleMin, c.minimumAngle, 1e-5);
  EXPECT_NEAR(r.averageMinAngle, c.minimumAngle, 1e-5);
  EXPECT_NEAR(r.p30, c.minimumAngle < 30.0 ? 100.0 / 3.0 : 0.0, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Triangles, SurfaceSingleTriangle,
  testing::Values(
    TriangleCase{ "right", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, 0.5, kRightTriangleQuality,
      45.0, { 0, 0, 1 } },
    TriangleCase{ "equilateral",
      { { 0, 0, 0 }, { 2, 0, 0 }, { 1, std::sqrt(3.0), 0 } }, std::sqrt(3.0), 1.0, 60.0,
      { 0, 0, 1 } },
    // Upright in the x = 0 plane, turning clockwise seen from +x: normal -x.
    TriangleCase{ "thinFacingMinusX", { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0.1, 0 } }, 0.05,
      (12.0 / std::sqrt(3.0)) * 0.05 / ((1.1 + std::sqrt(1.01)) * std::sqrt(1.01)),
      std::atan(0.1) * 180.0 / kPi, { -1, 0, 0 } }),
  [](const testing::TestParamInfo<TriangleCase>& info) { return std::string(info.param.name); });

// Faces of more than three vertices: the fan sum and the area-weighted centroid.
TEST(SurfaceGeometry, PolygonAreaCentroidAndVertexShares)
{
  // A unit square (quad), a triangle on its right side, and an L-shaped hexagon
  // above it (area 3 of a 2 x 2 square missing its top-right quarter).
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 2, 0.5, 0 },
                      { 2, 1, 0 }, { 2, 2, 0 }, { 1, 2, 0 }, { 1, 3, 0 }, { 0, 3, 0 } },
    { { 0, 1, 2, 3 }, { 1, 4, 2 }, { 3, 2, 5, 6, 7, 8, 9 } });
  EXPECT_NEAR(s->GetFaceArea(0), 1.0, 1e-12);
  EXPECT_NEAR(s->GetFaceArea(1), 0.5, 1e-12);
  double a;
  double c[3];
  s->GetCellMassProperties(0, a, c);
  EXPECT_NEAR(a, 1.0, 1e-12);
  EXPECT_NEAR(c[0], 0.5, 1e-12);
  EXPECT_NEAR(c[1], 0.5, 1e-12);
  EXPECT_NEAR(c[2], 0.0, 1e-12);
  // Heptagon (0,1) (1,1) (2,1) (2,2) (1,2) (1,3) (0,3): a 2 x 1 block plus a
  // 1 x 2 block overlapping in one unit square: area 3, centroid of the
  // three unit squares (0.5,1.5), (1.5,1.5), (0.5,2.5).
  s->GetCellMassProperties(2, a, c);
  EXPECT_NEAR(a, 3.0, 1e-12);
  EXPECT_NEAR(c[0], 2.5 / 3.0, 1e-12);
  EXPECT_NEAR(c[1], 5.5 / 3.0, 1e-12);
  // Vertex 2 shares the square (1/4), the triangle (1/3) and the heptagon (1/7).
  EXPECT_NEAR(s->GetVertexArea(2), 1.0 / 4.0 + 0.5 / 3.0 + 3.0 / 7.0, 1e-12);
  // The shares add up to the whole area.
  double sum = 0.0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    sum += s->GetVerticesAreas()->GetValue(v);
  }
  EXPECT_NEAR(sum, 4.5, 1e-12);

  // A face of zero area keeps its centroid at the origin.
  Surface flat = build({ { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 } }, { { 0, 1, 2 } });
  flat->GetCellMassProperties(0, a, c);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
}

// The cube's lengths, face normals and bounding box; the vertex normal
// points into the solid (area-weighted, sign reversed).
TEST(SurfaceGeometry, CubeLengthsNormalsAndInwardVertexNormals)
{
  const Tessarq cube = fixtures::cube();
  Surface s = surfaceOf(cube);
  EXPECT_NEAR(s->GetBoundingBoxDiagonalLength(), std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(s->GetDistanceBetweenVertices(0, 6), std::sqrt(3.0), 1e-12);

  // 12 sides of length 1 and 6 face diagonals of length sqrt(2).
  vtkDoubleArray* lengths = s->GetEdgeLengths();
  ASSERT_EQ(lengths->GetNumberOfValues(), 18);
  int sides = 0;
  int diagonals = 0;
  for (vtkIdType e = 0; e < 18; ++e)
  {
    vtkIdType a;
    vtkIdType b;
    s->GetEdgeVertices(e, a, b);
    const double expected = distance(point(s, a), point(s, b));
    EXPECT_NEAR(lengths->GetValue(e), expected, 1e-12);
    EXPECT_NEAR(s->GetEdgeLength(e), expected, 1e-12);
    sides += std::fabs(expected - 1.0) < 1e-12 ? 1 : 0;
    diagonals += std::fabs(expected - std::sqrt(2.0)) < 1e-12 ? 1 : 0;
  }
  EXPECT_EQ(sides, 12);
  EXPECT_EQ(diagonals, 6);

  // Each face normal is the outward axis of its side of the cube.
  vtkDoubleArray* normals = s->GetTrianglesNormals();
  ASSERT_EQ(normals->GetNumberOfTuples(), 12);
  for (vtkIdType f = 0; f < 12; ++f)
  {
    const Ids v = face(s, f);
    Point centre = { 0, 0, 0 };
    for (vtkIdType id : v)
    {
      for (int k = 0; k < 3; ++k)
      {
        centre[k] += point(s, id)[k] / 3.0;
      }
    }
    double n[3];
    normals->GetTuple(f, n);
    // The outward axis is where the face centre sits at 0 or 1.
    for (int k = 0; k < 3; ++k)
    {
      const double expected =
        std::fabs(centre[k] - 1.0) < 1e-12 ? 1.0 : (std::fabs(centre[k]) < 1e-12 ? -1.0 : 0.0);
      EXPECT_NEAR(n[k], expected, 1e-12) << "face " << f << " axis " << k;
    }
  }

  // Every corner normal points along the diagonal towards the centre; its
  // weights show through on a box stretched along x (below).
  for (vtkIdType v = 0; v < 8; ++v)
  {
    double n[3];
    s->GetVertexNormal(v, n);
    const Point p = point(s, v);
    const Point towardsCentre = { 0.5 - p[0], 0.5 - p[1], 0.5 - p[2] };
    const double dot = (n[0] * towardsCentre[0] + n[1] * towardsCentre[1] +
                         n[2] * towardsCentre[2]) /
      norm(towardsCentre);
    EXPECT_GT(dot, 0.0) << "vertex " << v;
    EXPECT_NEAR(norm({ n[0], n[1], n[2] }), 1.0, 1e-12);
  }
}

TEST(SurfaceGeometry, VertexNormalIsAreaWeightedAndPointsInwards)
{
  // Apex of a square pyramid whose faces turn outwards: straight down into it.
  Surface pyramid = build(
    { { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 }, { 0, 0, 1 } },
    { { 0, 1, 4 }, { 1, 2, 4 }, { 2, 3, 4 }, { 3, 0, 4 }, { 0, 2, 1 }, { 0, 3, 2 } });
  ASSERT_GT(signedVolume(pyramid), 0.0);
  double n[3];
  pyramid->GetVertexNormal(4, n);
  EXPECT_NEAR(n[0], 0.0, 1e-12);
  EXPECT_NEAR(n[1], 0.0, 1e-12);
  EXPECT_NEAR(n[2], -1.0, 1e-12);

  // Corner 0 of the cube stretched to x in [0, 2]: its faces are one triangle
  // of area 1/2 facing -x, two of area 1 facing -y and two of area 1 facing
  // -z. Weighted by area the reversed normal is (0.5, 2, 2) / |.|; by face
  // count it would be (1, 2, 2) / 3.
  Tessarq box = fixtures::cube();
  for (auto& p : box.points)
  {
    p[0] *= 2.0f;
  }
  Surface s = surfaceOf(box);
  s->GetVertexNormal(0, n);
  const double length = std::sqrt(0.25 + 4.0 + 4.0);
  EXPECT_NEAR(n[0], 0.5 / length, 1e-12);
  EXPECT_NEAR(n[1], 2.0 / length, 1e-12);
  EXPECT_NEAR(n[2], 2.0 / length, 1e-12);
}

// On a real surface the cached areas add up to the toolkit's area, face by
// face (cached formula) and vertex by vertex (thirds).
TEST(SurfaceGeometry, FaceScanAreasAgreeWithTheToolkit)
{
  Surface s = surfaceOf(fixtures::readSample("face_facefuns_composite_m36.ply"));
  ASSERT_EQ(s->GetNumberOfCells(), 59697);
  const double expected = toolkitArea(s);
  vtkDoubleArray* faces = s->GetTrianglesAreas();
  vtkDoubleArray* vertices = s->GetVerticesAreas();
  double faceSum = 0.0;
  double largestDifference = 0.0;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    faceSum += faces->GetValue(f);
    largestDifference = std::max(largestDifference, std::fabs(faces->GetValue(f) - s->GetFaceArea(f)));
  }
  double vertexSum = 0.0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    vertexSum += vertices->GetValue(v);
  }
  EXPECT_NEAR(faceSum, expected, 1e-9 * expected);
  EXPECT_NEAR(vertexSum, expected, 1e-9 * expected);
  EXPECT_LT(largestDifference, 1e-6);
}

TEST(SurfaceGeometry, VertexAreasAreTheSameOnOneAndTwoThreadsAndEqualOneVertexAtATime)
{
  // Subdivided, the scan has enough faces for the areas to be shared out
  // over two threads.
  Surface scan = surfaceOf(fixtures::readSample("face_facefuns_composite_m36.ply"));
  std::vector<vtkSmartPointer<vtkDoubleArray>> areas;
  for (const int threads : { 1, 2 })
  {
    vtkSmartPointer<vtkSurface> fine;
    fine.TakeReference(scan->Subdivide(nullptr, nullptr));
    vtkSMPTools::Initialize(threads);
    areas.push_back(fine->GetVerticesAreas());
    if (threads == 2)
    {
      for (vtkIdType v = 0; v < fine->GetNumberOfPoints(); ++v)
      {
        ASSERT_EQ(areas.back()->GetValue(v), fine->GetVertexArea(v)) << v;
      }
    }
  }
  vtkSMPTools::Initialize(0);
  ASSERT_EQ(areas[0]->GetNumberOfValues(), areas[1]->GetNumberOfValues());
  for (vtkIdType v = 0; v < areas[0]->GetNumberOfValues(); ++v)
  {
    ASSERT_EQ(areas[0]->GetValue(v), areas[1]->GetValue(v)) << v;
  }
}

// ---------------------------------------------------------------------------
// Caches

// Each cached array stays as first computed through edits until its Delete
// operation runs; then it is computed again from the current surface.
TEST(SurfaceCaches, StayStaleUntilDeleted)
{
  struct Cache
  {
    const char* name;
    std::function<std::vector<double>(vtkSurface*)> read;
    std::function<void(vtkSurface*)> drop;
  };
  const std::vector<Cache> caches = {
    { "edge lengths", [](vtkSurface* s) { return values(s->GetEdgeLengths()); },
      [](vtkSurface* s) { s->DeleteEdgeLengths(); } },
    { "triangle areas", [](vtkSurface* s) { return values(s->GetTrianglesAreas()); },
      [](vtkSurface* s) { s->DeleteTrianglesAreas(); } },
    { "triangle normals", [](vtkSurface* s) { return values(s->GetTrianglesNormals()); },
      [](vtkSurface* s) { s->DeleteTrianglesNormals(); } },
    { "vertex areas", [](vtkSurface* s) { return values(s->GetVerticesAreas()); },
      [](vtkSurface* s) { s->DeleteVerticesAreas(); } },
    { "components",
      [](vtkSurface* s) {
        std::vector<double> sizes;
        vtkIdListCollection* components = s->GetConnectedComponents();
        for (int i = 0; i < components->GetNumberOfItems(); ++i)
        {
          sizes.push_back(static_cast<double>(components->GetItem(i)->GetNumberOfIds()));
        }
        return sizes;
      },
      [](vtkSurface* s) { s->DeleteConnectedComponents(); } },
  };
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 1, 2 } });
  std::vector<std::vector<double>> before;
  for (const Cache& cache : caches)
  {
    before.push_back(cache.read(s));
  }
  // Lift a corner (new lengths, areas and normal) and add a loose vertex
  // (a new component and a new vertex area).
  double lifted[3] = { 0, 1, 1 };
  s->SetPointCoordinates(2, lifted);
  s->AddVertex(5, 5, 5);
  Surface fresh = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 1 }, { 5, 5, 5 } }, { { 0, 1, 2 } });
  for (std::size_t i = 0; i < caches.size(); ++i)
  {
    SCOPED_TRACE(caches[i].name);
    EXPECT_EQ(caches[i].read(s), before[i]);
    caches[i].drop(s);
    const std::vector<double> after = caches[i].read(s);
    EXPECT_NE(after, before[i]);
    const std::vector<double> expected = caches[i].read(fresh);
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t k = 0; k < after.size(); ++k)
    {
      EXPECT_NEAR(after[k], expected[k], 1e-12);
    }
  }
  // Deleting a cache that does not exist does nothing.
  s->DeleteEdgeLengths();
  s->DeleteEdgeLengths();
  s->DeleteSharpVertices();
}

// Arrays cover every id, deleted ones included: a deleted edge has length 0
// and a deleted face area 0.
TEST(SurfaceCaches, CoverDeletedElements)
{
  Surface s = surfaceOf(fixtures::grid(1, 1));
  s->DeleteFace(1);
  ASSERT_FALSE(s->IsFaceActive(1));
  vtkDoubleArray* lengths = s->GetEdgeLengths();
  ASSERT_EQ(lengths->GetNumberOfValues(), s->GetNumberOfEdges());
  int deleted = 0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    if (!s->IsEdgeActive(e))
    {
      ++deleted;
      EXPECT_EQ(lengths->GetValue(e), 0.0);
    }
  }
  EXPECT_EQ(deleted, 2);
  ASSERT_EQ(s->GetTrianglesAreas()->GetNumberOfValues(), 2);
  EXPECT_NEAR(s->GetTrianglesAreas()->GetValue(0), 0.5, 1e-12);
  EXPECT_EQ(s->GetTrianglesAreas()->GetValue(1), 0.0);
}

// ---------------------------------------------------------------------------
// Connected components

TEST(SurfaceComponents, IsolatedVertexIsAComponentOfItsOwn)
{
  // Triangle A on ids 0-2, a loose vertex 3, triangle B on ids 4-6.
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 9, 9, 9 }, { 5, 0, 0 },
                      { 6, 0, 0 }, { 5, 1, 0 } },
    { { 0, 1, 2 }, { 4, 5, 6 } });
  vtkIdListCollection* components = s->GetConnectedComponents();
  ASSERT_EQ(components->GetNumberOfItems(), 3);
  const std::vector<std::set<vtkIdType>> expected = { { 0, 1, 2 }, { 3 }, { 4, 5, 6 } };
  for (int i = 0; i < 3; ++i)
  {
    const Ids ids = toIds(components->GetItem(i));
    EXPECT_EQ(std::set<vtkIdType>(ids.begin(), ids.end()), expected[i]) << "component " << i;
    EXPECT_EQ(ids.size(), expected[i].size()) << "component " << i;
    // Each component starts with the lowest id it holds.
    EXPECT_EQ(ids.front(), *expected[i].begin());
  }
  // The toolkit sees the two face regions; the loose vertex makes the third.
  EXPECT_EQ(toolkitRegions(s), 2);
  // A second request returns the cached collection.
  EXPECT_EQ(s->GetConnectedComponents(), components);
}

TEST(SurfaceComponents, ListsAreBreadthFirstAndCountsMatchTheToolkit)
{
  // A 4 x 3 grid: along each list the hop distance from its first vertex
  // (counted on the face list) never decreases.
  const Tessarq gridRecord = fixtures::grid(4, 3);
  Surface grid = surfaceOf(gridRecord);
  vtkIdListCollection* components = grid->GetConnectedComponents();
  ASSERT_EQ(components->GetNumberOfItems(), 1);
  const Ids order = toIds(components->GetItem(0));
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(order.front(), 0);
  std::map<vtkIdType, std::set<vtkIdType>> neighbours;
  for (const auto& f : gridRecord.faces)
  {
    for (int k = 0; k < 3; ++k)
    {
      neighbours[f[k]].insert(f[(k + 1) % 3]);
      neighbours[f[(k + 1) % 3]].insert(f[k]);
    }
  }
  std::map<vtkIdType, int> hops = { { 0, 0 } };
  std::queue<vtkIdType> pending;
  pending.push(0);
  while (!pending.empty())
  {
    const vtkIdType v = pending.front();
    pending.pop();
    for (vtkIdType n : neighbours[v])
    {
      if (hops.emplace(n, hops[v] + 1).second)
      {
        pending.push(n);
      }
    }
  }
  for (std::size_t i = 1; i < order.size(); ++i)
  {
    EXPECT_LE(hops[order[i - 1]], hops[order[i]]) << "position " << i;
  }

  // Four separate pieces: two cubes, a grid and a triangle.
  Tessarq pieces = fixtures::cube();
  fixtures::append(pieces, fixtures::moved(fixtures::cube(), 3, 0, 0));
  fixtures::append(pieces, fixtures::moved(fixtures::grid(3, 2), 0, 4, 0));
  fixtures::append(pieces, fixtures::moved(fixtures::triangle(), 0, 0, 5));
  Surface s = surfaceOf(pieces);
  EXPECT_EQ(s->GetConnectedComponents()->GetNumberOfItems(), 4);
  EXPECT_EQ(toolkitRegions(s), 4);

  // The closed airway is one piece.
  Surface airway =
    surfaceOf(fixtures::readSample("airway_rat26_pharynx_to_upper_trachea_closed.stl"));
  int sizeSum = 0;
  vtkIdListCollection* airwayComponents = airway->GetConnectedComponents();
  int withFaces = 0;
  for (int i = 0; i < airwayComponents->GetNumberOfItems(); ++i)
  {
    const vtkIdType size = airwayComponents->GetItem(i)->GetNumberOfIds();
    sizeSum += static_cast<int>(size);
    withFaces += size > 1 ? 1 : 0;
  }
  EXPECT_EQ(sizeSum, airway->GetNumberOfPoints());
  EXPECT_EQ(withFaces, toolkitRegions(airway));
}

// Three pieces: a triangle (ids 0-2), a unit cube (ids 3-10), a loose vertex (11).
Surface triangleCubeAndVertex()
{
  Tessarq record = fixtures::moved(fixtures::triangle(), 5, 5, 5);
  fixtures::append(record, fixtures::cube());
  record.points.push_back({ -7, -7, -7 });
  return surfaceOf(record);
}

TEST(SurfaceComponents, BiggestComponentIsACopyOfTheCube)
{
  Surface s = triangleCubeAndVertex();
  Surface cube = surfaceOf(fixtures::cube());
  auto biggest = adopt(s->GetBiggestConnectedComponent());
  EXPECT_EQ(biggest->GetNumberOfPoints(), 8);
  EXPECT_EQ(activeFaceCount(biggest), 12);
  EXPECT_EQ(geometricTriangles(biggest), geometricTriangles(cube));
  EXPECT_EQ(closedOrientedProblems(biggest), "");
  EXPECT_NEAR(signedVolume(biggest), 1.0, 1e-12);
  // Vertices come in component order: the cube's lowest id first.
  EXPECT_EQ(point(biggest, 0), point(s, 3));
  // The source is unchanged.
  EXPECT_EQ(s->GetNumberOfPoints(), 12);
  EXPECT_EQ(activeFaceCount(s), 13);

  // A deleted face of the component is not copied.
  s->DeleteFace(5);
  auto holed = adopt(s->GetBiggestConnectedComponent());
  EXPECT_EQ(holed->GetNumberOfPoints(), 8);
  EXPECT_EQ(holed->GetNumberOfCells(), 11);
  EXPECT_EQ(activeFaceCount(holed), 11);
  EXPECT_EQ(boundaryEdges(holed), 3);

  // Equal sizes: the component with the lower index wins.
  Tessarq twins = fixtures::triangle();
  fixtures::append(twins, fixtures::moved(fixtures::triangle(), 4, 0, 0));
  auto first = adopt(surfaceOf(twins)->GetBiggestConnectedComponent());
  ASSERT_EQ(first->GetNumberOfPoints(), 3);
  for (vtkIdType v = 0; v < 3; ++v)
  {
    EXPECT_LT(point(first, v)[0], 2.0);
  }
}

TEST(SurfaceComponents, BiggestComponentsArePrintedAndCopiedLargestFirst)
{
  Surface s = triangleCubeAndVertex();
  testing::internal::CaptureStdout();
  auto both = adopt(s->GetBiggestConnectedComponents(5));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1:8\n0:3\n2:1\n");
  // All three components are asked for and kept: cube vertices first, then the
  // triangle's, then the loose vertex; the faces of both pieces are there.
  ASSERT_EQ(both->GetNumberOfPoints(), 12);
  EXPECT_EQ(point(both, 0), point(s, 3));
  EXPECT_EQ(point(both, 8), point(s, 0));
  EXPECT_EQ(point(both, 11), point(s, 11));
  EXPECT_EQ(geometricTriangles(both), geometricTriangles(s));

  testing::internal::CaptureStdout();
  auto two = adopt(s->GetBiggestConnectedComponents(2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1:8\n0:3\n2:1\n");
  EXPECT_EQ(two->GetNumberOfPoints(), 11);
  EXPECT_EQ(geometricTriangles(two), geometricTriangles(s));

  testing::internal::CaptureStdout();
  auto one = adopt(s->GetBiggestConnectedComponents(1));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(one->GetNumberOfPoints(), 8);
  EXPECT_EQ(activeFaceCount(one), 12);

  // Equal sizes keep their index order: sizes 3, 8, 3.
  Tessarq record = fixtures::triangle();
  fixtures::append(record, fixtures::moved(fixtures::cube(), 3, 0, 0));
  fixtures::append(record, fixtures::moved(fixtures::triangle(), 6, 0, 0));
  testing::internal::CaptureStdout();
  auto ordered = adopt(surfaceOf(record)->GetBiggestConnectedComponents(2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1:8\n0:3\n2:3\n");
  ASSERT_EQ(ordered->GetNumberOfPoints(), 11);
  EXPECT_LT(point(ordered, 8)[0], 2.0);
}

// ---------------------------------------------------------------------------
// Compact copy

TEST(SurfaceCleanMemory, DropsUnusedVerticesAndDeletedFaces)
{
  // A 2 x 1 grid (6 vertices, 4 faces) with a loose vertex; deleting the
  // face at the far corner leaves vertex 2 with an empty ring.
  Tessarq record = fixtures::grid(2, 1);
  record.points.push_back({ 7, 7, 7 });
  Surface s = surfaceOf(record);
  s->DeleteFace(2);
  ASSERT_EQ(s->GetValence(2), 0);
  const auto expectedTriangles = geometricTriangles(s);

  auto compact = adopt(s->CleanMemory());
  EXPECT_EQ(compact->GetNumberOfPoints(), 5);
  EXPECT_EQ(compact->GetNumberOfCells(), 3);
  EXPECT_EQ(activeFaceCount(compact), 3);
  EXPECT_EQ(activeEdgeCount(compact), compact->GetNumberOfEdges());
  for (vtkIdType v = 0; v < compact->GetNumberOfPoints(); ++v)
  {
    EXPECT_GT(compact->GetValence(v), 0) << "vertex " << v;
  }
  EXPECT_EQ(geometricTriangles(compact), expectedTriangles);
  // Kept vertices keep their order.
  EXPECT_EQ(point(compact, 2), point(s, 3));

  // The source is unchanged.
  EXPECT_EQ(s->GetNumberOfPoints(), 7);
  EXPECT_EQ(s->GetNumberOfCells(), 4);
  EXPECT_FALSE(s->IsFaceActive(2));
  EXPECT_EQ(geometricTriangles(s), expectedTriangles);
}

// ---------------------------------------------------------------------------
// Sharp vertices

TEST(SurfaceSharpVertices, BoxEdgesAndBoundariesAreSharp)
{
  // On a 4 x 4 box the vertices on the box's edges (two lattice coordinates
  // at an end) are sharp; the flat parts are not, diagonals included.
  fixtures::GridBox box(4, 0.0);
  Surface s = surfaceOf(box.surface);
  s->ComputeSharpVertices(0.1);
  for (const auto& [lattice, id] : box.index)
  {
    int ends = 0;
    for (int c : lattice)
    {
      ends += (c == 0 || c == 4) ? 1 : 0;
    }
    EXPECT_EQ(s->IsSharpVertex(id), ends >= 2 ? 1 : 0)
      << "lattice " << lattice[0] << " " << lattice[1] << " " << lattice[2];
  }
  // The array is the point scalars while it exists.
  EXPECT_NE(s->GetPointData()->GetScalars(), nullptr);
  EXPECT_EQ(s->GetPointData()->GetScalars()->GetNumberOfTuples(), s->GetNumberOfPoints());
  s->DeleteSharpVertices();
  EXPECT_EQ(s->GetPointData()->GetScalars(), nullptr);

  // Boundary vertices are sharp whatever the threshold (a sine never exceeds 1).
  Surface grid = surfaceOf(fixtures::grid(3, 3));
  grid->ComputeSharpVertices(2.0);
  for (int j = 0; j <= 3; ++j)
  {
    for (int i = 0; i <= 3; ++i)
    {
      const bool onBoundary = i == 0 || j == 0 || i == 3 || j == 3;
      EXPECT_EQ(grid->IsSharpVertex(j * 4 + i), onBoundary ? 1 : 0) << i << " " << j;
    }
  }
  // Computed once: a crease made later and another threshold change nothing
  // until the array is deleted.
  double raised[3] = { 1, 1, 1 };
  grid->SetPointCoordinates(5, raised);
  grid->ComputeSharpVertices(0.1);
  EXPECT_EQ(grid->IsSharpVertex(5), 0);
  grid->DeleteSharpVertices();
  grid->ComputeSharpVertices(0.1);
  EXPECT_EQ(grid->IsSharpVertex(5), 1);
  EXPECT_EQ(grid->IsSharpVertex(0), 1);
}

TEST(SurfaceSharpVertices, FaceScanRimsAreExactlyTheSharpVerticesAtAnyThreshold)
{
  const Tessarq scan = fixtures::readSample("face_facefuns_composite_m36.ply");
  Surface s = surfaceOf(scan);
  std::set<std::array<float, 3>> rim;
  for (const auto& p : fixtures::boundaryPositions(scan))
  {
    rim.insert(p);
  }
  ASSERT_EQ(rim.size(), 711u);
  s->ComputeSharpVertices(1.5);
  int sharp = 0;
  int sharpOnRim = 0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    if (s->IsSharpVertex(v))
    {
      ++sharp;
      sharpOnRim += rim.count(scan.points[v]) ? 1 : 0;
    }
  }
  EXPECT_EQ(sharp, 711);
  EXPECT_EQ(sharpOnRim, 711);
}

// ---------------------------------------------------------------------------
// Orientation, noise, rescaling, quantization

TEST(SurfaceOrientation, InwardCubeIsTurnedOutwardsAndOutwardCubeIsLeft)
{
  Surface inward = surfaceOf(reversedFaces(fixtures::cube()));
  ASSERT_NEAR(signedVolume(inward), -1.0, 1e-12);
  inward->EnsureOutwardsNormals();
  EXPECT_NEAR(signedVolume(inward), 1.0, 1e-12);
  EXPECT_EQ(closedOrientedProblems(inward), "");
  EXPECT_EQ(geometricTriangles(inward), geometricTriangles(surfaceOf(fixtures::cube())));

  Surface outward = surfaceOf(fixtures::cube());
  const auto before = cyclicFaces(outward);
  outward->EnsureOutwardsNormals();
  EXPECT_EQ(cyclicFaces(outward), before);
}

TEST(SurfaceNoise, SameSurfaceGetsTheSameBoundedNoise)
{
  const Tessarq tube = fixtures::tube(12, 4);
  Surface a = surfaceOf(tube);
  Surface b = surfaceOf(tube);
  const double diagonal = a->GetBoundingBoxDiagonalLength();
  const double amplitude = 0.01;
  a->AddNoise(amplitude);
  vtkMath::Random(); // the global generator moves on in between
  b->AddNoise(amplitude);
  double largest = 0.0;
  for (vtkIdType v = 0; v < a->GetNumberOfPoints(); ++v)
  {
    EXPECT_EQ(point(a, v), point(b, v)) << "vertex " << v;
    for (int k = 0; k < 3; ++k)
    {
      const double moved = std::fabs(point(a, v)[k] - tube.points[v][k]);
      EXPECT_LE(moved, diagonal * amplitude + 1e-6) << "vertex " << v;
      largest = std::max(largest, moved);
    }
  }
  EXPECT_GT(largest, 0.5 * diagonal * amplitude);
  // The displacement is the toolkit's sequence seeded with 10, vertex by
  // vertex, x then y then z.
  vtkMath::RandomSeed(10);
  for (vtkIdType v = 0; v < a->GetNumberOfPoints(); ++v)
  {
    for (int k = 0; k < 3; ++k)
    {
      const double expected = tube.points[v][k] + (vtkMath::Random() - 0.5) * 2 * diagonal * amplitude;
      EXPECT_NEAR(point(a, v)[k], expected, 1e-6) << "vertex " << v << " coordinate " << k;
    }
  }
  // The toolkit sees the moved points.
  EXPECT_NE(a->GetBoundingBoxDiagonalLength(), diagonal);
}

TEST(SurfaceRescale, LongestSideFitsMinusHalfToHalf)
{
  // Box [2, 6] x [1, 3] x [-1, 0]: the x extent 4 sets the scale.
  Tessarq box = fixtures::cube();
  for (auto& p : box.points)
  {
    p = { 2 + 4 * p[0], 1 + 2 * p[1], -1 + p[2] };
  }
  Surface s = surfaceOf(box);
  s->SetScalingFactors(3.0, 1.0, 2.0, 3.0);
  s->RescaleCoordinates();
  for (vtkIdType v = 0; v < 8; ++v)
  {
    const auto& p = box.points[v];
    const Point q = point(s, v);
    EXPECT_DOUBLE_EQ(q[0], (p[0] - 2.0) / 4.0 - 0.5);
    EXPECT_DOUBLE_EQ(q[1], (p[1] - 1.0) / 4.0 - 0.5);
    EXPECT_DOUBLE_EQ(q[2], (p[2] + 1.0) / 4.0 - 0.5);
  }
  // The toolkit's bounds follow: [-0.5, 0.5] x [-0.5, 0] x [-0.5, -0.25].
  EXPECT_NEAR(s->GetBoundingBoxDiagonalLength(), std::sqrt(1.0 + 0.25 + 0.0625), 1e-12);
  double factor, x, y, z;
  s->GetScalingFactors(factor, x, y, z);
  EXPECT_EQ(factor, 3.0);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 2.0);
  EXPECT_EQ(z, 3.0);
}

TEST(SurfaceQuantization, UnitCubeCornersGoToZeroAnd1023AndBack)
{
  Surface s = surfaceOf(fixtures::cube());
  const vtkMTimeType before = s->GetMTime();
  testing::internal::CaptureStdout();
  s->QuantizeCoordinates(10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  EXPECT_GT(s->GetMTime(), before);
  const Tessarq cube = fixtures::cube();
  for (vtkIdType v = 0; v < 8; ++v)
  {
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_EQ(point(s, v)[k], cube.points[v][k] * 1023.0) << v << " " << k;
    }
  }
  double factor, x, y, z;
  s->GetScalingFactors(factor, x, y, z);
  EXPECT_EQ(factor, 1023.0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(z, 0.0);
  s->UnQuantizeCoordinates();
  for (vtkIdType v = 0; v < 8; ++v)
  {
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_EQ(point(s, v)[k], cube.points[v][k]) << v << " " << k;
    }
  }
}

TEST(SurfaceQuantization, RoundTripOnAirwayIsWithinHalfAStep)
{
  const Tessarq tube = fixtures::readSample("airway_rat26_trachea_tube.stl");
  Surface s = surfaceOf(tube);
  testing::internal::CaptureStdout();
  s->QuantizeCoordinates(12);
  testing::internal::GetCapturedStdout();
  double factor, x, y, z;
  s->GetScalingFactors(factor, x, y, z);
  // The z extent (about 606.4 units) is the longest: 4095 steps across it.
  double low = 1e300;
  double high = -1e300;
  for (const auto& p : tube.points)
  {
    low = std::min(low, double(p[2]));
    high = std::max(high, double(p[2]));
  }
  EXPECT_NEAR(factor, 4095.0 / (high - low), 1e-9 * factor);
  EXPECT_EQ(z, low);
  double top = 0.0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    const Point q = point(s, v);
    for (int k = 0; k < 3; ++k)
    {
      ASSERT_EQ(q[k], std::floor(q[k])) << "vertex " << v;
      ASSERT_GE(q[k], 0.0);
      ASSERT_LE(q[k], 4095.0);
      top = std::max(top, q[k]);
    }
  }
  EXPECT_EQ(top, 4095.0);

  // A second surface quantized like the first lands on the same integers.
  Surface like = surfaceOf(tube);
  like->QuantizeCoordinatesLike(s);
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); v += 97)
  {
    EXPECT_EQ(point(like, v), point(s, v));
  }

  s->UnQuantizeCoordinates();
  double largest = 0.0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    for (int k = 0; k < 3; ++k)
    {
      largest = std::max(largest, std::fabs(point(s, v)[k] - tube.points[v][k]));
    }
  }
  EXPECT_LE(largest, 0.5 / factor + 1e-4); // plus single-precision rounding
}

TEST(SurfaceQuantization, ExplicitFactorsAndOrigin)
{
  Surface s = surfaceOf(fixtures::cube());
  s->QuantizeCoordinates(10.0, 1.0, 0.5, -0.04);
  // floor((c - origin) * 10 + 0.5) for c in {0, 1}.
  const double expected[3][2] = { { -10, 0 }, { -5, 5 }, { 0, 10 } };
  const Tessarq cube = fixtures::cube();
  for (vtkIdType v = 0; v < 8; ++v)
  {
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_EQ(point(s, v)[k], expected[k][cube.points[v][k] > 0.5f ? 1 : 0]) << v << " " << k;
    }
  }
  double factor, x, y, z;
  s->GetScalingFactors(factor, x, y, z);
  EXPECT_EQ(factor, 10.0);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 0.5);
  EXPECT_EQ(z, -0.04);
  Surface copy = Surface::New();
  copy->SetScalingFactors(s);
  copy->GetScalingFactors(factor, x, y, z);
  EXPECT_EQ(factor, 10.0);
  EXPECT_EQ(z, -0.04);
}

// The bounds are those of the points: a vertex outside the faces' box (left
// over after its faces were deleted) still lands in 0 .. 2^bits - 1, and
// counts in the bounding-box diagonal.
TEST(SurfaceQuantization, LooseVertexCountsInTheBounds)
{
  Tessarq record = fixtures::triangle();
  record.points.push_back({ 10, 10, 10 });
  Surface s = surfaceOf(record);
  EXPECT_NEAR(s->GetBoundingBoxDiagonalLength(), std::sqrt(300.0), 1e-9);
  testing::internal::CaptureStdout();
  s->QuantizeCoordinates(8);
  testing::internal::GetCapturedStdout();
  const Point loose = point(s, 3);
  EXPECT_EQ(loose[0], 255.0);
  EXPECT_EQ(loose[1], 255.0);
  EXPECT_EQ(loose[2], 255.0);
}

// ---------------------------------------------------------------------------
// Splitting long edges

// Names in the face (P, Q, R): 0 P, 1 Q, 2 R, 3 mPQ, 4 mQR, 5 mRP.
struct SplitCase
{
  const char* name;
  std::vector<Point> corners; // A, B, C
  double ratio;
  int rotation;               // P = corner rotation, Q, R follow
  std::vector<std::array<int, 3>> triangles;
};

class SurfaceSplitPattern : public testing::TestWithParam<SplitCase>
{
};

// One triangle whose long edges (longer than ratio x mean length) are those
// of the case: it is replaced by exactly the triangles of its split pattern,
// all facing the same way, with the same area, in a single pass.
TEST_P(SurfaceSplitPattern, ReplacesTheTriangleByItsPattern)
{
  const SplitCase& c = GetParam();
  Ids order = { 0, 1, 2 };
  std::rotate(order.begin(), order.begin() + c.rotation, order.end());
  Surface s = build(c.corners, { order });
  const double before = area(s);

  s->SplitLongEdges(c.ratio);

  // Locate P, Q, R and the midpoints by position (points are stored in single precision).
  std::vector<Point> named = { point(s, order[0]), point(s, order[1]), point(s, order[2]) };
  for (int k = 0; k < 3; ++k)
  {
    const Point a = named[k];
    const Point b = named[(k + 1) % 3];
    named.push_back({ (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2 });
  }
  auto idAt = [&s](const Point& p) {
    for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
    {
      if (distance(point(s, v), p) < 1e-6)
      {
        return v;
      }
    }
    return vtkIdType(-1);
  };
  std::set<int> used;
  for (const auto& t : c.triangles)
  {
    used.insert(t.begin(), t.end());
  }
  EXPECT_EQ(s->GetNumberOfPoints(), static_cast<vtkIdType>(used.size()));
  std::multiset<Ids> expected;
  for (const auto& t : c.triangles)
  {
    Ids ids;
    for (int name : t)
    {
      ids.push_back(idAt(named[name]));
      ASSERT_NE(ids.back(), -1) << "no vertex for name " << name;
    }
    std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
    expected.insert(ids);
  }
  EXPECT_EQ(cyclicFaces(s), expected);
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f))
    {
      double n[3];
      s->GetTriangleNormal(f, n);
      EXPECT_NEAR(n[2], 1.0, 1e-12) << "face " << f;
    }
  }
  EXPECT_NEAR(area(s), before, 1e-6);
  EXPECT_EQ(orientationConflicts(s), "");
}

const std::vector<Point> kOneLong = { { 0, 0, 0 }, { 1, 0, 0 }, { 0.5, 0.2, 0 } };  // AB
const std::vector<Point> kTwoLong = { { 0, 0, 0 }, { 1, 0, 0 }, { 0.5, 3, 0 } };    // BC, CA
const std::vector<Point> kThreeLong = { { 0, 0, 0 }, { 2, 0, 0 }, { 1, 1.7, 0 } };  // all

INSTANTIATE_TEST_SUITE_P(Patterns, SurfaceSplitPattern,
  testing::Values(
    SplitCase{ "midPQ", kOneLong, 1.2, 0, { { 0, 3, 2 }, { 3, 1, 2 } } },
    SplitCase{ "midQR", kOneLong, 1.2, 2, { { 1, 4, 0 }, { 4, 2, 0 } } },
    SplitCase{ "midRP", kOneLong, 1.2, 1, { { 2, 5, 1 }, { 5, 0, 1 } } },
    SplitCase{ "midQRandRP", kTwoLong, 1.0, 0, { { 2, 5, 4 }, { 5, 0, 1 }, { 1, 4, 5 } } },
    SplitCase{ "midPQandQR", kTwoLong, 1.0, 1, { { 1, 4, 3 }, { 4, 2, 0 }, { 0, 3, 4 } } },
    SplitCase{ "midPQandRP", kTwoLong, 1.0, 2, { { 0, 3, 5 }, { 3, 1, 2 }, { 2, 5, 3 } } },
    SplitCase{ "allThree", kThreeLong, 0.75, 0,
      { { 0, 3, 5 }, { 3, 1, 4 }, { 4, 2, 5 }, { 3, 4, 5 } } },
    SplitCase{ "allThreeTurned", kThreeLong, 0.75, 1,
      { { 0, 3, 5 }, { 3, 1, 4 }, { 4, 2, 5 }, { 3, 4, 5 } } }),
  [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SurfaceSplitLongEdges, EqualEdgesAndEdgesBesideAQuadAreNotSplit)
{
  for (const Tessarq& record : { tetrahedron(), octahedron() })
  {
    Surface s = surfaceOf(record);
    const auto before = cyclicFaces(s);
    s->SplitLongEdges(1.0);
    EXPECT_EQ(s->GetNumberOfPoints(), static_cast<vtkIdType>(record.points.size()));
    EXPECT_EQ(cyclicFaces(s), before);
  }

  // The long sides 1-2 and 3-0 of a 1 x 4 quad are not split: one of their
  // faces is not a triangle. The triangle's own sides are below the mean.
  Surface mixed = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 4, 0 }, { 0, 4, 0 }, { 1.5, 2, 0 } },
    { { 0, 1, 2, 3 }, { 1, 4, 2 } });
  mixed->SplitLongEdges(1.0);
  EXPECT_EQ(mixed->GetNumberOfPoints(), 5);
  EXPECT_EQ(mixed->GetNumberOfCells(), 2);
  EXPECT_EQ(face(mixed, 0), (Ids{ 0, 1, 2, 3 }));
}

TEST(SurfaceSplitLongEdges, CubeDiagonalsSplitAndTheSolidStaysWhole)
{
  // Mean length (12 + 6 sqrt 2) / 18 = 1.138: only the diagonals are longer.
  Surface s = surfaceOf(fixtures::cube());
  s->SetCleanVertices(1);
  s->SetCleanEdges(0);
  s->SplitLongEdges(1.0);
  EXPECT_EQ(s->GetCleanVerticesState(), 1);
  EXPECT_EQ(s->GetCleanEdgesState(), 0);
  EXPECT_EQ(s->GetNumberOfPoints(), 14);
  EXPECT_EQ(activeFaceCount(s), 24);
  EXPECT_EQ(closedOrientedProblems(s), "");
  EXPECT_EQ(eulerCharacteristic(s), 2);
  EXPECT_NEAR(signedVolume(s), 1.0, 1e-12);
  EXPECT_NEAR(area(s), 6.0, 1e-12);
  // The caches were dropped: fresh arrays cover the new elements.
  EXPECT_EQ(s->GetEdgeLengths()->GetNumberOfValues(), s->GetNumberOfEdges());
  EXPECT_EQ(s->GetTrianglesAreas()->GetNumberOfValues(), s->GetNumberOfCells());
  EXPECT_EQ(s->GetVerticesAreas()->GetNumberOfValues(), 14);
}

TEST(SurfaceSplitLongEdges, CachesComputedBeforeAreDropped)
{
  Surface s = surfaceOf(fixtures::cube());
  s->GetTrianglesAreas();
  s->GetTrianglesNormals();
  s->GetVerticesAreas();
  s->GetConnectedComponents();
  s->ComputeSharpVertices(0.5);
  s->SplitLongEdges(1.0);
  EXPECT_EQ(s->GetPointData()->GetScalars(), nullptr);
  EXPECT_EQ(s->GetTrianglesAreas()->GetNumberOfValues(), s->GetNumberOfCells());
  EXPECT_EQ(s->GetTrianglesNormals()->GetNumberOfTuples(), s->GetNumberOfCells());
  EXPECT_EQ(s->GetVerticesAreas()->GetNumberOfValues(), 14);
  vtkIdListCollection* components = s->GetConnectedComponents();
  ASSERT_EQ(components->GetNumberOfItems(), 1);
  EXPECT_EQ(components->GetItem(0)->GetNumberOfIds(), 14);
  s->ComputeSharpVertices(0.5);
  EXPECT_EQ(s->GetPointData()->GetScalars()->GetNumberOfTuples(), 14);
}

TEST(SurfaceSplitLongEdges, AirwayTubeEndsWithNoEdgeAboveTheThreshold)
{
  Surface s = surfaceOf(fixtures::readSample("airway_rat26_trachea_tube.stl"));
  double sum = 0.0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    sum += s->GetEdgeLength(e);
  }
  const double ratio = 1.2;
  const double threshold = ratio * sum / s->GetNumberOfEdges();
  const double areaBefore = area(s);
  const long long euler = eulerCharacteristic(s);
  const vtkIdType facesBefore = s->GetNumberOfCells();

  s->SplitLongEdges(ratio);

  EXPECT_GT(s->GetNumberOfCells(), facesBefore);
  double longest = 0.0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    if (s->IsEdgeActive(e) && s->GetEdgeNumberOfAdjacentFaces(e) > 0)
    {
      longest = std::max(longest, s->GetEdgeLength(e));
    }
  }
  EXPECT_LE(longest, threshold);
  EXPECT_NEAR(area(s), areaBefore, 1e-6 * areaBefore);
  EXPECT_NEAR(toolkitArea(s), areaBefore, 1e-6 * areaBefore);
  EXPECT_EQ(eulerCharacteristic(s), euler);
  EXPECT_EQ(orientationConflicts(s), "");
  EXPECT_EQ(s->GetConnectedComponents()->GetNumberOfItems(), 1);
}

// Deleted face slots are skipped: only the active faces are split.
TEST(SurfaceSplitLongEdges, DeletedFaceStaysOut)
{
  Surface s = surfaceOf(fixtures::grid(2, 2));
  s->DeleteFace(0);
  const double before = area(s);
  s->SplitLongEdges(1.0);
  EXPECT_NEAR(area(s), before, 1e-12);
  EXPECT_EQ(orientationConflicts(s), "");
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f))
    {
      const Ids v = face(s, f);
      EXPECT_EQ(std::set<vtkIdType>(v.begin(), v.end()).size(), 3u) << "face " << f;
      EXPECT_GT(s->GetFaceArea(f), 0.0) << "face " << f;
    }
  }
}

// ---------------------------------------------------------------------------
// Subdivision

TEST(SurfaceSubdivide, ClosedBoxGivesVPlusEVerticesAnd4FFacesAndKeepsItsSolid)
{
  fixtures::GridBox box(3, 0.4);
  Surface s = surfaceOf(box.surface);
  const vtkIdType v = s->GetNumberOfPoints();
  const vtkIdType e = s->GetNumberOfEdges();
  const vtkIdType f = s->GetNumberOfCells();
  const double areaBefore = toolkitArea(s);
  const double volumeBefore = signedVolume(s);
  ASSERT_EQ(v - e + f, 2);

  vtkNew<vtkIntArray> parent1;
  vtkNew<vtkIntArray> parent2;
  auto fine = adopt(s->Subdivide(parent1, parent2));
  EXPECT_EQ(fine->GetNumberOfPoints(), v + e);
  EXPECT_EQ(fine->GetNumberOfCells(), 4 * f);
  EXPECT_EQ(activeFaceCount(fine), 4 * f);
  EXPECT_EQ(closedOrientedProblems(fine), "");
  EXPECT_EQ(eulerCharacteristic(fine), 2);
  EXPECT_NEAR(area(fine), areaBefore, 1e-6 * areaBefore);
  EXPECT_NEAR(toolkitArea(fine), areaBefore, 1e-6 * areaBefore);
  EXPECT_NEAR(signedVolume(fine), volumeBefore, 1e-6 * volumeBefore);
  // Old vertices keep their ids; each new one sits halfway along its parents' edge.
  for (vtkIdType id = 0; id < v; ++id)
  {
    EXPECT_EQ(point(fine, id), point(s, id));
  }
  ASSERT_EQ(parent1->GetNumberOfValues(), v + e);
  ASSERT_EQ(parent2->GetNumberOfValues(), v + e);
  std::set<std::pair<vtkIdType, vtkIdType>> parentEdges;
  for (vtkIdType id = v; id < v + e; ++id)
  {
    const vtkIdType a = parent1->GetValue(id);
    const vtkIdType b = parent2->GetValue(id);
    ASSERT_NE(s->IsEdge(a, b), -1) << "vertex " << id;
    parentEdges.insert({ std::min(a, b), std::max(a, b) });
    const Point pa = point(s, a);
    const Point pb = point(s, b);
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_NEAR(point(fine, id)[k], (pa[k] + pb[k]) / 2, 1e-6);
    }
  }
  EXPECT_EQ(static_cast<vtkIdType>(parentEdges.size()), e);
  // The source is unchanged.
  EXPECT_EQ(s->GetNumberOfPoints(), v);
  EXPECT_EQ(s->GetNumberOfCells(), f);
}

TEST(SurfaceSubdivide, ProjectedOctahedronAreaApproachesTheSphere)
{
  Surface s = surfaceOf(octahedron());
  double previous = area(s);
  for (int level = 1; level <= 5; ++level)
  {
    s = adopt(s->Subdivide());
    for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
    {
      Point p = point(s, v);
      const double r = norm(p);
      for (double& c : p)
      {
        c /= r;
      }
      s->SetPointCoordinates(v, p.data());
    }
    const double a = area(s);
    EXPECT_GT(a, previous) << "level " << level;
    EXPECT_LT(a, 4 * kPi) << "level " << level;
    EXPECT_NEAR(toolkitArea(s), a, 1e-9 * a);
    previous = a;
  }
  EXPECT_EQ(s->GetNumberOfCells(), 8 * 1024);
  EXPECT_EQ(closedOrientedProblems(s), "");
  EXPECT_NEAR(previous, 4 * kPi, 0.005 * 4 * kPi);
  EXPECT_NEAR(signedVolume(s), 4 * kPi / 3, 0.01 * 4 * kPi / 3);
}

TEST(SurfaceSubdivide, InPlaceAgreesWithTheCopy)
{
  for (const char* name : { "box", "airway tube" })
  {
    SCOPED_TRACE(name);
    const Tessarq record = std::string(name) == "box"
      ? fixtures::GridBox(2, 0.3).surface
      : fixtures::readSample("airway_rat26_trachea_tube.stl");
    Surface s = surfaceOf(record);
    const vtkIdType v = s->GetNumberOfPoints();
    const vtkIdType e = s->GetNumberOfEdges();
    const vtkIdType f = s->GetNumberOfCells();
    const int boundary = boundaryEdges(s);
    const long long euler = eulerCharacteristic(s);
    auto copy = adopt(s->Subdivide());

    vtkNew<vtkIntArray> parent1;
    vtkNew<vtkIntArray> parent2;
    s->SubdivideInPlace(parent1, parent2);
    EXPECT_EQ(s->GetNumberOfPoints(), v + e);
    EXPECT_EQ(activeFaceCount(s), 4 * f);
    EXPECT_EQ(geometricTriangles(s), geometricTriangles(copy));
    EXPECT_NEAR(area(s), area(copy), 1e-9 * area(copy));
    EXPECT_EQ(orientationConflicts(s), "");
    EXPECT_EQ(boundaryEdges(s), 2 * boundary);
    EXPECT_EQ(eulerCharacteristic(s), euler);
    ASSERT_EQ(parent1->GetNumberOfValues(), v + e);
    for (vtkIdType id = v; id < v + e; id += 7)
    {
      const Point pa = point(s, parent1->GetValue(id));
      const Point pb = point(s, parent2->GetValue(id));
      for (int k = 0; k < 3; ++k)
      {
        EXPECT_NEAR(point(s, id)[k], (pa[k] + pb[k]) / 2, 1e-4) << "vertex " << id;
      }
    }
    if (boundary == 0)
    {
      EXPECT_EQ(closedOrientedProblems(s), "");
    }
  }
}

// Deleted face slots are skipped by both forms: only active faces are quartered.
TEST(SurfaceSubdivide, DeletedFacesAreSkipped)
{
  Surface s = surfaceOf(fixtures::grid(2, 2));
  s->DeleteFace(0);
  const int activeEdges = activeEdgeCount(s);
  auto copy = adopt(s->Subdivide());
  EXPECT_EQ(activeFaceCount(copy), 28);
  EXPECT_NEAR(area(copy), 3.5, 1e-12);

  s->SubdivideInPlace();
  EXPECT_EQ(s->GetNumberOfPoints(), 9 + activeEdges);
  EXPECT_EQ(activeFaceCount(s), 28);
  EXPECT_NEAR(area(s), 3.5, 1e-12);
  EXPECT_EQ(geometricTriangles(s), geometricTriangles(copy));
  EXPECT_EQ(orientationConflicts(s), "");
}

// A midpoint may take a freed vertex id below the old count; its parents are
// recorded at that id, and the cleaning flags come back as they were.
TEST(SurfaceSubdivide, InPlaceMidpointReusesAFreedVertexId)
{
  Surface s = surfaceOf(fixtures::grid(1, 1));
  s->SetCleanVertices(1);
  s->DeleteFace(1); // (0, 3, 2): vertex 2 loses its last edge and is freed
  ASSERT_EQ(s->GetValence(2), 0);
  s->SetCleanVertices(0);
  s->SetCleanEdges(0);
  const Point p0 = point(s, 0);
  const Point p1 = point(s, 1);
  const Point p3 = point(s, 3);
  vtkNew<vtkIntArray> parent1;
  vtkNew<vtkIntArray> parent2;
  s->SubdivideInPlace(parent1, parent2);
  EXPECT_EQ(s->GetCleanVerticesState(), 0);
  EXPECT_EQ(s->GetCleanEdgesState(), 0);
  EXPECT_EQ(activeFaceCount(s), 4);
  EXPECT_NEAR(area(s), 0.5, 1e-12);
  // Three midpoints: one in the freed slot 2, two appended.
  EXPECT_EQ(s->GetNumberOfPoints(), 6);
  EXPECT_GT(s->GetValence(2), 0);
  std::set<std::pair<vtkIdType, vtkIdType>> parents;
  for (vtkIdType m : { vtkIdType(2), vtkIdType(4), vtkIdType(5) })
  {
    ASSERT_LT(m, parent1->GetNumberOfValues());
    const vtkIdType a = parent1->GetValue(m);
    const vtkIdType b = parent2->GetValue(m);
    parents.insert({ std::min(a, b), std::max(a, b) });
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_NEAR(point(s, m)[k], (point(s, a)[k] + point(s, b)[k]) / 2, 1e-12) << "vertex " << m;
    }
  }
  EXPECT_EQ(parents, (std::set<std::pair<vtkIdType, vtkIdType>>{ { 0, 1 }, { 1, 3 }, { 0, 3 } }));
  EXPECT_EQ(point(s, 0), p0);
  EXPECT_EQ(point(s, 1), p1);
  EXPECT_EQ(point(s, 3), p3);
  EXPECT_EQ(orientationConflicts(s), "");
}

// ---------------------------------------------------------------------------
// Joining components

TEST(SurfaceCleanConnectivity, TwoBoxesAreJoinedByTheirShortestGap)
{
  Tessarq record = fixtures::cube();
  fixtures::append(record, fixtures::moved(fixtures::cube(), 3, 0, 0));
  Surface s = surfaceOf(record);
  testing::internal::CaptureStdout();
  auto joined = adopt(s->CleanConnectivity(0.0));
  const std::string output = testing::internal::GetCapturedStdout();
  const std::vector<std::string> printed = lines(output);
  EXPECT_EQ(output.find("PROBLEM"), std::string::npos) << output;
  ASSERT_GE(printed.size(), 4u) << output;
  EXPECT_NE(printed[0].find(" Tetras"), std::string::npos);
  EXPECT_EQ(printed[1], "16 Points in the tetras");
  EXPECT_NE(printed[2].find(" edges for the tetraedral mesh"), std::string::npos);
  EXPECT_EQ(printed.back(), "pro");

  EXPECT_EQ(joined->GetNumberOfPoints(), 16);
  EXPECT_EQ(activeFaceCount(joined), 24);
  EXPECT_EQ(joined->GetNumberOfEdges(), 37);
  EXPECT_EQ(joined->GetConnectedComponents()->GetNumberOfItems(), 1);
  std::vector<vtkIdType> faceless;
  for (vtkIdType e = 0; e < joined->GetNumberOfEdges(); ++e)
  {
    if (joined->GetEdgeNumberOfAdjacentFaces(e) == 0)
    {
      faceless.push_back(e);
    }
  }
  ASSERT_EQ(faceless.size(), 1u);
  vtkIdType a;
  vtkIdType b;
  joined->GetEdgeVertices(faceless[0], a, b);
  EXPECT_NEAR(joined->GetEdgeLength(faceless[0]), 2.0, 1e-12);
  EXPECT_EQ(std::min(point(joined, a)[0], point(joined, b)[0]), 1.0);
  EXPECT_EQ(std::max(point(joined, a)[0], point(joined, b)[0]), 3.0);
  // The faces are still two closed outward boxes.
  EXPECT_EQ(closedOrientedProblems(joined), "");
  EXPECT_NEAR(signedVolume(joined), 2.0, 1e-12);
  // The source is unchanged.
  EXPECT_EQ(s->GetNumberOfEdges(), 36);
  EXPECT_EQ(s->GetConnectedComponents()->GetNumberOfItems(), 2);
}

TEST(SurfaceCleanConnectivity, ThreeBoxesAreJoinedByAMinimumSpanningForest)
{
  // Gaps: A-B 2, A-C 4, B-C sqrt(4 + 16): the two shortest join all three.
  Tessarq record = fixtures::cube();
  fixtures::append(record, fixtures::moved(fixtures::cube(), 3, 0, 0));
  fixtures::append(record, fixtures::moved(fixtures::cube(), 0, 5, 0));
  Surface s = surfaceOf(record);
  testing::internal::CaptureStdout();
  auto joined = adopt(s->CleanConnectivity(0.0));
  const std::string output = testing::internal::GetCapturedStdout();
  std::multiset<double> gaps;
  for (vtkIdType e = 0; e < joined->GetNumberOfEdges(); ++e)
  {
    if (joined->GetEdgeNumberOfAdjacentFaces(e) == 0)
    {
      gaps.insert(std::round(joined->GetEdgeLength(e) * 1e9) / 1e9);
    }
  }
  EXPECT_EQ(gaps, (std::multiset<double>{ 2.0, 4.0 })) << output;
  EXPECT_EQ(joined->GetConnectedComponents()->GetNumberOfItems(), 1);
}

TEST(SurfaceCleanConnectivity, SingleComponentGainsNoEdgeAndASoupIsMerged)
{
  testing::internal::CaptureStdout();
  auto same = adopt(surfaceOf(fixtures::cube())->CleanConnectivity(0.0));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(same->GetNumberOfEdges(), 18);
  EXPECT_EQ(closedOrientedProblems(same), "");

  // Each of the 12 faces with points of its own: the close points merge
  // back into the cube's 8 corners.
  Surface loose = surfaceOf(soup(fixtures::cube()));
  ASSERT_EQ(loose->GetConnectedComponents()->GetNumberOfItems(), 12);
  testing::internal::CaptureStdout();
  auto merged = adopt(loose->CleanConnectivity(1e-6));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(merged->GetNumberOfPoints(), 8);
  EXPECT_EQ(activeFaceCount(merged), 12);
  EXPECT_EQ(merged->GetNumberOfEdges(), 18);
  EXPECT_EQ(closedOrientedProblems(merged), "");
  EXPECT_NEAR(signedVolume(merged), 1.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Edge and vertex poly-data

TEST(SurfacePolyDataViews, OneLinePerEdgeRecordAndOneVertexPerPoint)
{
  Surface s = surfaceOf(fixtures::grid(2, 1));
  s->DeleteFace(2);
  vtkSmartPointer<vtkPolyData> edges = vtkSmartPointer<vtkPolyData>::Take(s->GetEdgesPolyData());
  EXPECT_EQ(edges->GetPoints(), s->GetPoints());
  ASSERT_EQ(edges->GetNumberOfLines(), s->GetNumberOfEdges());
  EXPECT_EQ(edges->GetNumberOfPolys(), 0);
  vtkNew<vtkIdList> ends;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    edges->GetCellPoints(e, ends);
    vtkIdType a;
    vtkIdType b;
    s->GetEdgeVertices(e, a, b);
    EXPECT_EQ(toIds(ends), (Ids{ a, b })) << "edge " << e;
  }
  vtkSmartPointer<vtkPolyData> vertices =
    vtkSmartPointer<vtkPolyData>::Take(s->GetVerticesPolyData());
  EXPECT_EQ(vertices->GetPoints(), s->GetPoints());
  ASSERT_EQ(vertices->GetNumberOfVerts(), s->GetNumberOfPoints());
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    vertices->GetCellPoints(v, ends);
    EXPECT_EQ(toIds(ends), (Ids{ v }));
  }
}

// ---------------------------------------------------------------------------
// Statistics

TEST(SurfaceStatistics, ActiveFacesOnlyAndDegenerateTriangles)
{
  // Right triangle, equilateral triangle, and a flat one (corners 0, 0, 180 degrees).
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 3, 0, 0 }, { 5, 0, 0 },
                      { 4, std::sqrt(3.0), 0 }, { 0, 0, 5 }, { 1, 0, 5 }, { 2, 0, 5 } },
    { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 } });
  Statistics r = statistics(s);
  EXPECT_NEAR(r.angleMin, 0.0, 1e-5);
  EXPECT_NEAR(r.averageMinAngle, (45.0 + 60.0 + 0.0) / 3, 1e-5);
  EXPECT_NEAR(r.qMin, 0.0, 1e-7);
  EXPECT_NEAR(r.qAverage, (kRightTriangleQuality + 1.0) / 3, 1e-7);
  EXPECT_NEAR(r.p30, 100.0 / 9.0, 1e-5);

  s->DeleteFace(2);
  r = statistics(s);
  EXPECT_NEAR(r.angleMin, 45.0, 1e-5);
  EXPECT_NEAR(r.averageMinAngle, 52.5, 1e-5);
  EXPECT_NEAR(r.qMin, kRightTriangleQuality, 1e-7);
  EXPECT_NEAR(r.qAverage, (kRightTriangleQuality + 1.0) / 2, 1e-7);
  EXPECT_EQ(r.p30, 0.0);

  // Two corners at one place: the undefined angle counts as 0, the quality as 0.
  Surface pinched = build({ { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 1, 2 } });
  r = statistics(pinched);
  EXPECT_EQ(r.angleMin, 0.0);
  EXPECT_EQ(r.qMin, 0.0);
  EXPECT_NEAR(r.p30, 100.0 / 3.0, 1e-5);
}

TEST(SurfaceStatistics, QualityHistogramPutsEachTriangleInItsHundredth)
{
  // Right triangle (Q 0.7174: bin 71), equilateral (Q 1: top bin), flat (Q 0: bin 0),
  // and a thin triangle with Q of about 0.164 (bin 16).
  const double thin = (12.0 / std::sqrt(3.0)) * 0.05 / ((1.1 + std::sqrt(1.01)) * std::sqrt(1.01));
  ASSERT_EQ(static_cast<int>(std::floor(100 * thin)), 16);
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 3, 0, 0 }, { 5, 0, 0 },
                      { 4, std::sqrt(3.0), 0 }, { 0, 0, 5 }, { 1, 0, 5 }, { 2, 0, 5 },
                      { 9, 0, 0 }, { 9, 0, 1 }, { 9, 0.1, 0 } },
    { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 }, { 9, 10, 11 } });
  const std::string path = tempPath("histogram.txt");
  {
    std::ofstream previous(path);
    previous << "old content that must go\n";
  }
  s->ComputeQualityHistogram(path.c_str());
  const std::vector<double> bins = numbersInFile(path);
  ASSERT_EQ(bins.size(), 100u);
  std::vector<double> expected(100, 0.0);
  expected[0] = 1;
  expected[16] = 1;
  expected[71] = 1;
  expected[99] = 1;
  EXPECT_EQ(bins, expected);
  std::remove(path.c_str());
}

TEST(SurfaceStatistics, StatisticsFilesListEveryFaceAndVertex)
{
  Surface s = surfaceOf(fixtures::cube());
  s->DeleteFace(11);
  const std::string areas = tempPath("areas.txt");
  const std::string qualities = tempPath("qualities.txt");
  const std::string angles = tempPath("angles.txt");
  const std::string valences = tempPath("valences.txt");
  s->WriteMeshStatisticsFile(areas.c_str(), qualities.c_str(), angles.c_str(), valences.c_str());

  const std::vector<double> a = numbersInFile(areas);
  const std::vector<double> q = numbersInFile(qualities);
  const std::vector<double> m = numbersInFile(angles);
  ASSERT_EQ(a.size(), 12u);
  ASSERT_EQ(q.size(), 12u);
  ASSERT_EQ(m.size(), 12u);
  for (int f = 0; f < 11; ++f)
  {
    EXPECT_NEAR(a[f], 0.5, 1e-5) << "face " << f;
    EXPECT_NEAR(q[f], kRightTriangleQuality, 1e-5) << "face " << f;
    EXPECT_NEAR(m[f], 45.0, 1e-4) << "face " << f;
  }
  // The deleted face reads as a single point.
  EXPECT_EQ(a[11], 0.0);

  // Valences: each corner has its three sides plus its face diagonals.
  const std::vector<double> v = numbersInFile(valences);
  ASSERT_EQ(v.size(), 8u);
  const Tessarq cube = fixtures::cube();
  std::vector<std::set<int>> neighbours(8);
  for (std::size_t f = 0; f < cube.faces.size(); ++f)
  {
    for (int k = 0; k < 3; ++k)
    {
      neighbours[cube.faces[f][k]].insert(cube.faces[f][(k + 1) % 3]);
      neighbours[cube.faces[f][(k + 1) % 3]].insert(cube.faces[f][k]);
    }
  }
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_EQ(v[i], static_cast<double>(neighbours[i].size())) << "vertex " << i;
  }
  for (const std::string& path : { areas, qualities, angles, valences })
  {
    std::remove(path.c_str());
  }
}

// Compares report lines: numeric lines (expected value not NaN) must start
// with the text and end in a number close to the value.
struct ReportLine
{
  std::string text;
  double value = std::numeric_limits<double>::quiet_NaN();
};

void expectReport(const std::string& report, const std::vector<ReportLine>& expected)
{
  const std::vector<std::string> got = lines(report);
  ASSERT_EQ(got.size(), expected.size()) << report;
  EXPECT_EQ(report.back(), '\n');
  for (std::size_t i = 0; i < got.size(); ++i)
  {
    if (std::isnan(expected[i].value))
    {
      EXPECT_EQ(got[i], expected[i].text) << "line " << i + 1;
    }
    else
    {
      ASSERT_EQ(got[i].substr(0, expected[i].text.size()), expected[i].text) << "line " << i + 1;
      EXPECT_NEAR(std::stod(got[i].substr(expected[i].text.size())), expected[i].value, 1e-5)
        << "line " << i + 1;
    }
  }
}

TEST(SurfaceReport, UnitCubePropertiesLineByLine)
{
  Surface s = surfaceOf(fixtures::cube());
  const std::string stars(77, '*');
  std::stringstream report;
  report << "before\n";
  s->GetMeshProperties(report);
  ASSERT_EQ(report.str().substr(0, 7), "before\n");
  // Corner valences 5, 4, 5, 4, 5, 4, 5, 4: none is regular.
  expectReport(report.str().substr(7),
    { { stars }, { "Mesh with 12 polygons, 8 points, 18 edges" }, { "Bounding Box: [0, 0, 0]" },
      { "              [1, 1, 1] " }, { "The mesh is made only of 12 triangles" },
      { "0 non-manifold edges and 0 boundary edges" }, { "The mesh has 1 connected components" },
      { " Valences entropy: " + formatted(s->GetValenceEntropy()) },
      { "0 disconnected vertices, 8 connected vertices" },
      { "100 percent of irregular vertices" }, { "Mesh geometry quality:" },
      { "  AngleMin=", 45.0 }, { "  AverageMinAngle=", 45.0 }, { "  Qmin=", kRightTriangleQuality },
      { "  Qav=", kRightTriangleQuality }, { "  P30=", 0.0 }, { stars } });

  // The same text on standard output.
  std::stringstream again;
  s->GetMeshProperties(again);
  testing::internal::CaptureStdout();
  s->DisplayMeshProperties();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), again.str());
}

TEST(SurfaceReport, MixedPolygonsUnusedElementsAndLooseVertices)
{
  // Unit square quad 0-3, triangle (1, 4, 2) beside it, vertex 5 loose inside
  // the box, and triangle (4, 6, 2) deleted: its two own edges go and vertex 6
  // keeps no edge.
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 2, 0.5, 0 },
                      { 0.5, 0.5, 0 }, { 1.5, 0.9, 0 } },
    { { 0, 1, 2, 3 }, { 1, 4, 2 }, { 4, 6, 2 } });
  s->DeleteFace(2);
  const std::string stars(77, '*');
  std::stringstream report;
  s->GetConnectedComponents();
  s->GetMeshProperties(report);
  expectReport(report.str(),
    { { stars }, { "Mesh with 3 polygons, 7 points, 8 edges" }, { "Bounding Box: [0, 0, 0]" },
      { "              [2, 1, 0] " },
      { "The mesh is made of 1 triangles, 1 quads and 0 other polygons" },
      { "1 cells are not used (not active)" }, { "5 non-manifold edges and 5 boundary edges" },
      { "2 edges cells are not used (not active)" }, { "The mesh has 3 connected components" },
      { " Valences entropy: " + formatted(s->GetValenceEntropy()) },
      { "2 disconnected vertices, 5 connected vertices" },
      { "100 percent of irregular vertices" }, { stars } });
  // The report dropped the component cache: a new vertex shows at once.
  s->AddVertex(0.2, 0.2, 0);
  EXPECT_EQ(s->GetConnectedComponents()->GetNumberOfItems(), 4);

  // An edge with three faces is non-manifold without being a boundary edge.
  Surface book = build({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, -1, 0 } },
    { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } });
  std::stringstream bookReport;
  book->GetMeshProperties(bookReport);
  const std::vector<std::string> bookLines = lines(bookReport.str());
  EXPECT_NE(std::find(bookLines.begin(), bookLines.end(),
              "7 non-manifold edges and 6 boundary edges"),
    bookLines.end())
    << bookReport.str();

  // A regular interior: on a 2 x 2 grid the centre has valence 6 and the
  // other eight vertices are irregular.
  Surface grid = surfaceOf(fixtures::grid(2, 2));
  std::stringstream gridReport;
  grid->GetMeshProperties(gridReport);
  const std::vector<std::string> gridLines = lines(gridReport.str());
  EXPECT_NE(std::find(gridLines.begin(), gridLines.end(),
              "88.8889 percent of irregular vertices"),
    gridLines.end())
    << gridReport.str();
}

TEST(SurfaceReport, EmptySurfaceHasNoTriangles)
{
  Surface s = Surface::New();
  std::stringstream report;
  s->GetMeshProperties(report);
  const std::vector<std::string> got = lines(report.str());
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[1], "Mesh with 0 polygons, 0 points, 0 edges");
  EXPECT_EQ(got[4], "The mesh is made only of 0 triangles");
}

TEST(SurfaceReport, PointsAloneHaveNoIrregularVertexFigure)
{
  Surface s = build({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, {});
  EXPECT_EQ(s->ComputeMeshProperties().IrregularVertexPercentage, 0.0);
  std::stringstream report;
  s->GetMeshProperties(report);
  const std::vector<std::string> got = lines(report.str());
  EXPECT_NE(std::find(got.begin(), got.end(), "3 disconnected vertices, 0 connected vertices"),
    got.end())
    << report.str();
  for (const std::string& line : got)
  {
    EXPECT_EQ(line.find("irregular"), std::string::npos) << report.str();
    EXPECT_EQ(line.find("nan"), std::string::npos) << report.str();
  }
}
