// Iso-surface extraction and the surface reconstruction filter: the
// marching-cubes tables against the cube's geometry, the root fit, the
// iso-value and corner codes against closed-form B-splines, whole-tree and
// block-wise extraction on a tree built by hand and on solved spheres, and
// the filter on spheres, a torus and the shipped airway surface, with its
// failures.

#include "IsoSurface.h"
#include "MarchingCubes.h"
#include "MeshFixtures.h"
#include "Octree.h"
#include "PoissonFixtures.h"
#include "SurfaceFixtures.h"
#include "vtkPoissonReconstruction.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkCommand.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace poisson;

namespace
{
typedef Octree<2> Engine;
typedef IsoSurfaceExtractor<2> Extractor;
typedef std::array<int, 3> Triple;

const double Pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// The cube, written out from its documented numbering.

/** Corner c = x + 2y + 4z as a position. */
std::array<int, 3> cornerPosition(int c)
{
  return { c & 1, (c >> 1) & 1, (c >> 2) & 1 };
}

/** The two corners of each edge, first the one at 0 along the edge's axis. */
const int EdgeEnds[12][2] = { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 0, 2 }, { 1, 3 }, { 4, 6 },
  { 5, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };

/** Corner of each marching-cubes vertex. */
const int VertexCorners[8] = { 0, 1, 3, 2, 4, 5, 7, 6 };

bool below(int code, int corner)
{
  for (int v = 0; v < 8; ++v)
  {
    if (VertexCorners[v] == corner)
    {
      return (code >> v) & 1;
    }
  }
  return false;
}

/** Twice the edge's midpoint, in integers. */
std::array<int, 3> doubledMidpoint(int e)
{
  const std::array<int, 3> a = cornerPosition(EdgeEnds[e][0]);
  const std::array<int, 3> b = cornerPosition(EdgeEnds[e][1]);
  return { a[0] + b[0], a[1] + b[1], a[2] + b[2] };
}

bool edgeOnFace(int e, int axis, int side)
{
  return cornerPosition(EdgeEnds[e][0])[axis] == side &&
    cornerPosition(EdgeEnds[e][1])[axis] == side;
}

std::vector<Triple> trianglesOf(int code)
{
  std::vector<Triple> triangles;
  for (int k = 0; MarchingCubes::Triangles[code][k] >= 0; k += 3)
  {
    triangles.push_back({ MarchingCubes::Triangles[code][k], MarchingCubes::Triangles[code][k + 1],
      MarchingCubes::Triangles[code][k + 2] });
  }
  return triangles;
}

typedef std::pair<std::array<int, 3>, std::array<int, 3>> Segment;

/** Directed segments of a code's triangles lying on a face, as doubled midpoints. */
std::set<Segment> faceSegments(int code, int axis, int side)
{
  std::set<Segment> segments;
  for (const Triple& t : trianglesOf(code))
  {
    for (int k = 0; k < 3; ++k)
    {
      const int a = t[k];
      const int b = t[(k + 1) % 3];
      if (edgeOnFace(a, axis, side) && edgeOnFace(b, axis, side))
      {
        segments.insert({ doubledMidpoint(a), doubledMidpoint(b) });
      }
    }
  }
  return segments;
}

// ---------------------------------------------------------------------------
// Closed-form basis and implicit function.

/** The quadratic B-spline of binary-tree node i, value 1 at its centre. */
double basis(int i, double x)
{
  double c;
  double w;
  BinaryNode::CenterAndWidth(i, c, w);
  const double a = std::fabs((x - c) / w);
  return (a <= 0.5 ? 0.75 - a * a : (a < 1.5 ? 0.5 * (1.5 - a) * (1.5 - a) : 0.0)) / 0.75;
}

/**
 * The implicit function of a solved tree: the sum of the nodes' coefficients
 * times their basis functions, each node looked up by depth and offsets.
 */
class ClosedForm
{
public:
  explicit ClosedForm(OctNode& root)
  {
    for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
    {
      this->Depth = std::max<int>(this->Depth, node->depth);
      if (node->value != 0)
      {
        this->Coefficients[{ node->depth, node->offset(0), node->offset(1), node->offset(2) }] =
          node->value;
      }
    }
  }

  /** The function at p in the unit cube. */
  double operator()(const double p[3]) const
  {
    double sum = 0;
    for (int d = 0; d <= this->Depth; ++d)
    {
      // Only nodes within one position of the one containing p reach it.
      int base[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        base[axis] = static_cast<int>(std::floor(p[axis] * (1 << d)));
      }
      for (int i = -1; i <= 1; ++i)
      {
        for (int j = -1; j <= 1; ++j)
        {
          for (int k = -1; k <= 1; ++k)
          {
            const std::array<int, 3> o = { base[0] + i, base[1] + j, base[2] + k };
            const auto found = this->Coefficients.find({ d, o[0], o[1], o[2] });
            if (found != this->Coefficients.end())
            {
              sum += found->second * basis(BinaryNode::Index(d, o[0]), p[0]) *
                basis(BinaryNode::Index(d, o[1]), p[1]) * basis(BinaryNode::Index(d, o[2]), p[2]);
            }
          }
        }
      }
    }
    return sum;
  }

private:
  int Depth = 0;
  std::map<std::array<int, 4>, double> Coefficients;
};

// ---------------------------------------------------------------------------
// Inputs.

/** Points with their normals as poly-data, without cells. */
vtkSmartPointer<vtkPolyData> orientedCloud(vtkPoints* points, vtkDataArray* normals)
{
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->SetNormals(normals);
  return cloud;
}

/**
 * count points spread evenly over a sphere (a golden-angle spiral) with
 * their outward unit normals.
 */
vtkSmartPointer<vtkPolyData> sphere(
  double radius, const std::array<double, 3>& center, int count = 3000)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int i = 0; i < count; ++i)
  {
    const double z = 1 - 2 * (i + 0.5) / count;
    const double r = std::sqrt(1 - z * z);
    const double angle = i * Pi * (3 - std::sqrt(5.0));
    const double n[3] = { r * std::cos(angle), r * std::sin(angle), z };
    points->InsertNextPoint(
      center[0] + radius * n[0], center[1] + radius * n[1], center[2] + radius * n[2]);
    normals->InsertNextTuple(n);
  }
  return orientedCloud(points, normals);
}

/**
 * The vertices of the toolkit's latitude-longitude sphere with their normals:
 * far denser at the poles than at the equator.
 */
vtkSmartPointer<vtkPolyData> unevenSphere(double radius, const std::array<double, 3>& center)
{
  vtkNew<vtkSphereSource> source;
  source->SetRadius(radius);
  source->SetCenter(center[0], center[1], center[2]);
  source->SetThetaResolution(30);
  source->SetPhiResolution(30);
  source->Update();
  return source->GetOutput();
}

/** Points of a torus around z with radii R and r, with outward normals. */
vtkSmartPointer<vtkPolyData> torus(double R, double r)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  const int around = 90;
  const int across = 36;
  for (int i = 0; i < around; ++i)
  {
    const double u = 2 * Pi * i / around;
    for (int j = 0; j < across; ++j)
    {
      const double v = 2 * Pi * j / across;
      const double n[3] = { std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v) };
      points->InsertNextPoint(
        (R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u), r * n[2]);
      normals->InsertNextTuple(n);
    }
  }
  return orientedCloud(points, normals);
}

vtkSmartPointer<vtkPolyData> airway()
{
  vtkNew<vtkSTLReader> reader;
  reader->SetFileName(
    fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl").c_str());
  reader->Update();
  return reader->GetOutput();
}

/** The surface's vertices with consistent area-weighted vertex normals. */
vtkSmartPointer<vtkPolyData> withVertexNormals(vtkPolyData* surface)
{
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(surface);
  normals->ComputePointNormalsOn();
  normals->ConsistencyOn();
  normals->SplittingOff();
  normals->Update();
  return normals->GetOutput();
}

// ---------------------------------------------------------------------------
// Shape of a triangle surface, computed from its triangles alone.

struct Shape
{
  /** Edges not used by exactly two triangles. */
  int openEdges = 0;
  /** Directed edges used twice: neighbours that disagree on orientation. */
  int misorientedEdges = 0;
  /** Vertices whose triangles do not form a single fan. */
  int pinchedVertices = 0;
  int components = 0;
  long long euler = 0;
  /** Signed enclosed volume, positive for outward triangles. */
  double volume = 0;

  bool closedManifold() const
  {
    return openEdges == 0 && misorientedEdges == 0 && pinchedVertices == 0;
  }
};

std::vector<Triple> trianglesOf(vtkPolyData* surface)
{
  std::vector<Triple> triangles;
  vtkCellArray* polys = surface->GetPolys();
  const vtkIdType* ids;
  vtkIdType size;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    EXPECT_EQ(size, 3);
    triangles.push_back(
      { static_cast<int>(ids[0]), static_cast<int>(ids[1]), static_cast<int>(ids[2]) });
  }
  return triangles;
}

int findRoot(std::vector<int>& parent, int v)
{
  while (parent[v] != v)
  {
    v = parent[v] = parent[parent[v]];
  }
  return v;
}

Shape shapeOf(vtkPolyData* surface)
{
  Shape shape;
  const std::vector<Triple> triangles = trianglesOf(surface);
  std::map<std::pair<int, int>, int> directed;
  std::map<int, std::map<int, int>> fans;
  std::vector<int> parent(surface->GetNumberOfPoints());
  std::iota(parent.begin(), parent.end(), 0);
  for (const Triple& t : triangles)
  {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      ++directed[{ t[k], t[(k + 1) % 3] }];
      fans[t[k]][t[(k + 1) % 3]] = t[(k + 2) % 3];
      parent[findRoot(parent, t[k])] = findRoot(parent, t[(k + 1) % 3]);
      surface->GetPoint(t[k], p[k]);
    }
    shape.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                      p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                      p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
      6;
  }
  std::map<std::pair<int, int>, int> undirected;
  for (const auto& edge : directed)
  {
    shape.misorientedEdges += edge.second > 1 ? 1 : 0;
    undirected[{ std::min(edge.first.first, edge.first.second),
      std::max(edge.first.first, edge.first.second) }] += edge.second;
  }
  for (const auto& edge : undirected)
  {
    shape.openEdges += edge.second != 2 ? 1 : 0;
  }
  std::set<int> components;
  for (const auto& fan : fans)
  {
    // Walk around the vertex from one neighbour to the next.
    const int start = fan.second.begin()->first;
    int at = start;
    std::size_t steps = 0;
    do
    {
      const auto next = fan.second.find(at);
      if (next == fan.second.end())
      {
        break;
      }
      at = next->second;
      ++steps;
    } while (at != start && steps <= fan.second.size());
    shape.pinchedVertices += (at != start || steps != fan.second.size()) ? 1 : 0;
    components.insert(findRoot(parent, fan.first));
  }
  shape.components = static_cast<int>(components.size());
  shape.euler = static_cast<long long>(fans.size()) - static_cast<long long>(undirected.size()) +
    static_cast<long long>(triangles.size());
  return shape;
}

/** The triangle store as poly-data: in-core points, then out-of-core ones. */
vtkSmartPointer<vtkPolyData> surfaceOf(CoredVectorMeshData& store)
{
  vtkNew<vtkPoints> points;
  for (const Point3D<float>& p : store.InCorePoints)
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  for (const Point3D<float>& p : store.OutOfCorePoints)
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> triangles;
  for (const TriangleIndex& t : store.Triangles)
  {
    vtkIdType ids[3];
    for (int k = 0; k < 3; ++k)
    {
      ids[k] =
        t.idx[k] >= 0 ? t.idx[k] : static_cast<vtkIdType>(store.InCorePoints.size()) + ~t.idx[k];
    }
    triangles->InsertNextCell(3, ids);
  }
  vtkSmartPointer<vtkPolyData> surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(triangles);
  return surface;
}

/** Whether the point is the mean of the other vertices of its triangles. */
bool isFanCentre(vtkPolyData* surface, const std::vector<Triple>& triangles, int id)
{
  std::set<int> ring;
  for (const Triple& t : triangles)
  {
    if (t[0] == id || t[1] == id || t[2] == id)
    {
      for (int v : t)
      {
        if (v != id)
        {
          ring.insert(v);
        }
      }
    }
  }
  if (ring.size() < 4)
  {
    return false;
  }
  double mean[3] = { 0, 0, 0 };
  for (int v : ring)
  {
    const double* p = surface->GetPoint(v);
    for (int axis = 0; axis < 3; ++axis)
    {
      mean[axis] += p[axis] / ring.size();
    }
  }
  const double* centre = surface->GetPoint(id);
  return std::fabs(mean[0] - centre[0]) + std::fabs(mean[1] - centre[1]) +
    std::fabs(mean[2] - centre[2]) <
    1e-4;
}

/** Number of coordinates of p on the lattice corner + k * spacing. */
int latticeCoordinates(const double p[3], const double corner[3], double spacing)
{
  int count = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    const double t = (p[axis] - corner[axis]) / spacing;
    count += std::fabs(t - std::round(t)) < 1e-3 ? 1 : 0;
  }
  return count;
}

struct ErrorRecorder
{
  std::vector<std::string> errors;
  void onError(vtkObject*, unsigned long, void* message)
  {
    this->errors.push_back(static_cast<const char*>(message));
  }
};
}

// ---------------------------------------------------------------------------
// Marching-cubes tables

TEST(PoissonMarchingCubes, TableHoldsTheListedRowsAnd820Triangles)
{
  std::size_t total = 0;
  for (int code = 0; code < 256; ++code)
  {
    total += trianglesOf(code).size();
  }
  EXPECT_EQ(total, 820u);
  const std::map<int, std::vector<Triple>> rows = { { 0, {} }, { 1, { { 0, 4, 8 } } },
    { 2, { { 5, 0, 9 } } }, { 3, { { 8, 9, 5 }, { 8, 5, 4 } } }, { 4, { { 1, 5, 11 } } },
    { 128, { { 10, 3, 6 } } }, { 254, { { 8, 4, 0 } } }, { 255, {} } };
  for (const auto& row : rows)
  {
    EXPECT_EQ(trianglesOf(row.first), row.second) << "code " << row.first;
  }
  const int firstMasks[5] = { 0, 0x111, 0x221, 0x330, 0x822 };
  for (int code = 0; code < 5; ++code)
  {
    EXPECT_EQ(MarchingCubes::EdgeMask(code), firstMasks[code]) << code;
  }
}

TEST(PoissonMarchingCubes, TrianglesCrossTheRightEdgesFacingUpwards)
{
  for (int code = 0; code < 256; ++code)
  {
    int crossed = 0;
    for (int e = 0; e < 12; ++e)
    {
      crossed |= (below(code, EdgeEnds[e][0]) != below(code, EdgeEnds[e][1]) ? 1 : 0) << e;
    }
    ASSERT_EQ(MarchingCubes::EdgeMask(code), crossed) << code;
    int used = 0;
    for (const Triple& t : trianglesOf(code))
    {
      // The normal points to where the function rises: along each crossed
      // edge from its corner below the iso-value to its corner above.
      std::array<int, 3> rise = { 0, 0, 0 };
      for (int e : t)
      {
        used |= 1 << e;
        const int axis = e / 4;
        rise[axis] += below(code, EdgeEnds[e][0]) ? 1 : -1;
      }
      const std::array<int, 3> a = doubledMidpoint(t[0]);
      const std::array<int, 3> b = doubledMidpoint(t[1]);
      const std::array<int, 3> c = doubledMidpoint(t[2]);
      const int u[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
      const int v[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
      const int normal[3] = { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
        u[0] * v[1] - u[1] * v[0] };
      EXPECT_GT(normal[0] * rise[0] + normal[1] * rise[1] + normal[2] * rise[2], 0)
        << "code " << code;
    }
    EXPECT_EQ(used, crossed) << "code " << code;
  }
}

TEST(PoissonMarchingCubes, CellsSharingAFaceMeetAlongTheSameSegments)
{
  for (int axis = 0; axis < 3; ++axis)
  {
    std::array<int, 3> step = { 0, 0, 0 };
    step[axis] = 2;
    for (int low = 0; low < 256; ++low)
    {
      // Each cell's segments on its faces close into loops through its roots.
      std::map<std::array<int, 3>, int> balance;
      for (int a = 0; a < 3 && axis == 0; ++a)
      {
        for (int side = 0; side < 2; ++side)
        {
          for (const Segment& s : faceSegments(low, a, side))
          {
            ++balance[s.first];
            --balance[s.second];
          }
        }
      }
      for (const auto& root : balance)
      {
        ASSERT_EQ(root.second, 0) << "code " << low;
      }
      // The cell above along the axis shares the low cell's high face: its
      // segments there are the low cell's, run the other way.
      const std::set<Segment> shared = faceSegments(low, axis, 1);
      for (int high = 0; high < 256; ++high)
      {
        bool sameCorners = true;
        for (int c = 0; c < 8; ++c)
        {
          if (cornerPosition(c)[axis] == 1)
          {
            sameCorners = sameCorners && below(low, c) == below(high, c ^ (1 << axis));
          }
        }
        if (!sameCorners)
        {
          continue;
        }
        std::set<Segment> reversed;
        for (const Segment& s : faceSegments(high, axis, 0))
        {
          std::array<int, 3> from = s.second;
          std::array<int, 3> to = s.first;
          for (int k = 0; k < 3; ++k)
          {
            from[k] += step[k];
            to[k] += step[k];
          }
          reversed.insert({ from, to });
        }
        ASSERT_EQ(reversed, shared) << "axis " << axis << ", codes " << low << " and " << high;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Roots

TEST(PoissonIsoSurface, RootsFollowTheFittedQuadraticOrTheLineOffTheEdgesEnds)
{
  // f(u) = (u - 0.3)(u + 2) + 5 along the edge: the fit recovers the
  // quadratic exactly, whatever the slopes' common scale; the line through
  // the end values would put the root at 0.6 / 2.7.
  EXPECT_NEAR(Extractor::EdgeRootPosition(4.4, 7.1, 1.7, 3.7, 5), 0.3, 1e-9);
  EXPECT_NEAR(Extractor::EdgeRootPosition(4.4, 7.1, 3.4, 7.4, 5), 0.3, 1e-9);
  EXPECT_NEAR(Extractor::EdgeRootPosition(7.1, 4.4, -3.7, -1.7, 5), 0.7, 1e-9);
  // A linear function: its root.
  EXPECT_NEAR(Extractor::EdgeRootPosition(-1, 3, 4, 4, 0), 0.25, 1e-12);
  // Slopes that cancel give no quadratic, and no root of it: the line.
  EXPECT_DOUBLE_EQ(Extractor::EdgeRootPosition(-1, 3, 1, -1, 0), 0.25);
  // Roots at an end or beyond it stay 1/64 of the edge inside: the points of
  // two edges meeting at a corner never coincide.
  const struct
  {
    double valueA, valueB, slopeA, slopeB, expected;
  } ends[] = {
    { 2, 3, 1, -1, 1.0 / 64 },
    { 0, 1, 1, 1, 1.0 / 64 },
    { -1, 0, 1, 1, 1 - 1.0 / 64 },
    { -1, 1e-12, 1, 1, 1 - 1.0 / 64 },
    { -3, -1, 1, -1, 1 - 1.0 / 64 },
  };
  for (const auto& end : ends)
  {
    EXPECT_DOUBLE_EQ(
      Extractor::EdgeRootPosition(end.valueA, end.valueB, end.slopeA, end.slopeB, 0), end.expected)
      << end.valueA << " " << end.valueB;
  }
}

// ---------------------------------------------------------------------------
// Extraction by the engine

namespace
{
class PoissonIsoSurfaceEngine : public fixtures::PoissonEngineRun
{
protected:

  /** The filter's steps up to the solve, with its default settings. */
  std::unique_ptr<Engine> solved(vtkPolyData* input, int depth, float cubeScale = 1.25f)
  {
    std::unique_ptr<Engine> engine(new Engine);
    engine->InitBasis(QuadraticBSpline(), depth);
    this->scale = 1;
    EXPECT_TRUE(engine->SplatSamples(
      input, depth, depth - 2, 1, cubeScale, this->corner, this->scale, true, false));
    engine->PruneTree();
    engine->RefineAroundSamples(0);
    engine->ComputeDivergence();
    engine->RefineAroundDivergence(0);
    EXPECT_GE(engine->SolveLaplacian(8), 0);
    return engine;
  }

  /**
   * A tree of depth 4 built by hand: complete to depth 2, with the depth-2
   * node B at offsets (2, 1, 1) complete to depth 4 and every other leaf of
   * depth 2. Its only coefficient is -1 on the depth-4 node at offsets
   * (8, 5, 5), whose low x face lies on the face B shares with its depth-2
   * neighbour A at (1, 1, 1). Below an iso-value of -0.2 the function has a
   * small blob around that node which crosses into A without reaching any
   * of A's corners.
   */
  std::unique_ptr<Engine> blobAcrossADepthChange()
  {
    std::unique_ptr<Engine> engine(new Engine);
    engine->InitBasis(QuadraticBSpline(), 4);
    auto refine = [](OctNode* node, int depth)
    {
      std::function<void(OctNode*)> split = [&](OctNode* n)
      {
        if (n->depth < depth)
        {
          n->initChildren();
          for (int c = 0; c < 8; ++c)
          {
            split(&n->children[c]);
          }
        }
      };
      split(node);
    };
    refine(&engine->tree, 2);
    OctNode* b = nodeAt(engine->tree, 2, { 2, 1, 1 });
    refine(b, 4);
    nodeAt(engine->tree, 4, { 8, 5, 5 })->value = -1;
    return engine;
  }

  static OctNode* nodeAt(OctNode& root, int depth, const std::array<int, 3>& offset)
  {
    for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
    {
      if (node->depth == depth && node->offset(0) == offset[0] && node->offset(1) == offset[1] &&
        node->offset(2) == offset[2])
      {
        return node;
      }
    }
    return nullptr;
  }

  float corner[3] = { 0, 0, 0 };
  float scale = 1;
};
}

TEST_F(PoissonIsoSurfaceEngine, IsoValueIsTheWeightedMeanOfTheFunctionAtTheSamples)
{
  std::unique_ptr<Engine> engine = this->solved(sphere(1, { 0.3, -0.2, 0.5 }, 1000), 5);
  const ClosedForm function(engine->tree);
  double weighted = 0;
  double weights = 0;
  for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
  {
    if (node->weight > 1e-6)
    {
      Point3D<double> center;
      double width;
      node->centerAndWidth(center, width);
      weighted += node->weight * function(center.coords);
      weights += node->weight;
    }
  }
  ASSERT_GT(weights, 0);
  const float isoValue = engine->ComputeIsoValue();
  EXPECT_NEAR(isoValue, weighted / weights, 1e-4 * std::fabs(weighted / weights));
  EXPECT_FALSE(engine->Failed());
}

TEST_F(PoissonIsoSurfaceEngine, CornerCodesAndRootsFollowTheFunction)
{
  const int depth = 5;
  std::unique_ptr<Engine> engine = this->solved(sphere(1, { 0.3, -0.2, 0.5 }, 1000), depth);
  const float isoValue = engine->ComputeIsoValue();
  CoredVectorMeshData store;
  ASSERT_TRUE(engine->ExtractIsoSurface(isoValue, store));
  EXPECT_FALSE(OctNode::UseIndex) << "codes replace the node indices";
  const ClosedForm function(engine->tree);

  // Every leaf's code has the bit of each corner where the function lies
  // below the iso-value (corners within rounding of it are left out).
  int leavesWithRoots = 0;
  for (OctNode* leaf = engine->tree.nextLeaf(); leaf; leaf = engine->tree.nextLeaf(leaf))
  {
    Point3D<double> center;
    double width;
    leaf->centerAndWidth(center, width);
    for (int c = 0; c < 8; ++c)
    {
      const std::array<int, 3> at = cornerPosition(c);
      double p[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        p[axis] = center[axis] + (at[axis] - 0.5) * width;
      }
      const double value = function(p);
      if (std::fabs(value - isoValue) > 1e-5 * std::fabs(isoValue))
      {
        ASSERT_EQ((leaf->index & MarchingCubes::CornerBit(c)) != 0, value < isoValue)
          << "leaf at depth " << leaf->depth << ", corner " << c;
      }
    }
    leavesWithRoots += MarchingCubes::HasRoots(leaf->index) ? 1 : 0;
  }
  EXPECT_GT(leavesWithRoots, 100);

  // Whole-tree extraction: every root is in-core, on a line of the finest
  // grid, near where the function crosses the iso-value along that line. The
  // fit uses gradients smoothed over a cell, so a root may sit up to a
  // quarter of a cell from the crossing where the function bends.
  ASSERT_FALSE(store.InCorePoints.empty());
  const double cell = 1.0 / (1 << depth);
  const double origin[3] = { 0, 0, 0 };
  double farthest = 0;
  for (const Point3D<float>& root : store.InCorePoints)
  {
    double p[3] = { root[0], root[1], root[2] };
    ASSERT_GE(latticeCoordinates(p, origin, cell), 2);
    int along = 0;
    while (along < 2 && std::fabs(p[along] / cell - std::round(p[along] / cell)) < 1e-3)
    {
      ++along;
    }
    const double start = p[along];
    const double step = cell / 256;
    double crossing = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= 512 && !std::isfinite(crossing); ++k)
    {
      for (int direction : { -1, 1 })
      {
        p[along] = start + direction * k * step;
        const double a = function(p) - isoValue;
        p[along] += direction * step;
        if ((a < 0) != (function(p) - isoValue < 0))
        {
          crossing = k * step;
        }
      }
    }
    farthest = std::max(farthest, crossing);
  }
  EXPECT_LT(farthest, cell / 3);

  // Out-of-core points are the centres of fanned polygons, always a
  // triangle's third vertex.
  for (const TriangleIndex& t : store.Triangles)
  {
    EXPECT_GE(t.idx[0], 0);
    EXPECT_GE(t.idx[1], 0);
  }
  const vtkSmartPointer<vtkPolyData> surface = surfaceOf(store);
  const std::vector<Triple> triangles = trianglesOf(surface);
  const int inCore = static_cast<int>(store.InCorePoints.size());
  for (int i = inCore; i < surface->GetNumberOfPoints(); ++i)
  {
    EXPECT_TRUE(isFanCentre(surface, triangles, i)) << i;
  }
  const Shape shape = shapeOf(surface);
  EXPECT_TRUE(shape.closedManifold());
  EXPECT_EQ(shape.euler, 2);
  EXPECT_GT(shape.volume, 0) << "triangles face outwards";
}

TEST_F(PoissonIsoSurfaceEngine, SurfaceCutByTheCubeIsClosedInsideIt)
{
  // A cube scale below 1 cuts the sphere at the cube's faces: the solid is
  // closed just inside them, whole or as one block (whose only in-core
  // points would be on the cube's faces).
  const int depth = 5;
  for (int blockDepth : { 0, depth })
  {
    std::unique_ptr<Engine> engine =
      this->solved(sphere(1, { 0.3, -0.2, 0.5 }, 1000), depth, 0.9f);
    CoredVectorMeshData store;
    const float isoValue = engine->ComputeIsoValue();
    ASSERT_TRUE(blockDepth ? engine->ExtractIsoSurface(isoValue, blockDepth, store)
                           : engine->ExtractIsoSurface(isoValue, store));
    const vtkSmartPointer<vtkPolyData> surface = surfaceOf(store);
    ASSERT_GT(surface->GetNumberOfCells(), 0);
    const Shape shape = shapeOf(surface);
    EXPECT_TRUE(shape.closedManifold()) << "block depth " << blockDepth;
    EXPECT_EQ(shape.components, 1);
    EXPECT_EQ(shape.euler, 2);
    EXPECT_GT(shape.volume, 0);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
    {
      const double* p = surface->GetPoint(i);
      for (int axis = 0; axis < 3; ++axis)
      {
        ASSERT_GT(p[axis], 0) << i;
        ASSERT_LT(p[axis], 1) << i;
      }
    }
    if (blockDepth)
    {
      EXPECT_TRUE(store.InCorePoints.empty());
    }
  }
}

TEST_F(PoissonIsoSurfaceEngine, CoarseLeafClosesTheSurfaceAFinerNeighbourBringsIn)
{
  // Whole and in blocks of depth 1 (B's face towards A then lies on a block
  // boundary, and A is subdivided to meet B there).
  for (int blockDepth : { 0, 4, 3 })
  {
    std::unique_ptr<Engine> engine = this->blobAcrossADepthChange();
    OctNode* a = nodeAt(engine->tree, 2, { 1, 1, 1 });
    CoredVectorMeshData store;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(blockDepth ? engine->ExtractIsoSurface(-0.2f, blockDepth, store)
                           : engine->ExtractIsoSurface(-0.2f, store));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const vtkSmartPointer<vtkPolyData> surface = surfaceOf(store);
    const Shape shape = shapeOf(surface);
    EXPECT_TRUE(shape.closedManifold()) << "block depth " << blockDepth;
    EXPECT_EQ(shape.components, 1);
    EXPECT_EQ(shape.euler, 2);
    EXPECT_GT(shape.volume, 0);
    // The blob reaches x = 0.5 - 0.45 / 16 inside A, whose corners all lie
    // outside it; A closes it on their shared face, or its children do.
    double xMin = 1;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
    {
      xMin = std::min(xMin, surface->GetPoint(i)[0]);
    }
    if (blockDepth == 3)
    {
      EXPECT_NE(a->children, nullptr) << "A is subdivided at the block boundary";
      EXPECT_LT(xMin, 0.5);
    }
    else
    {
      EXPECT_EQ(a->children, nullptr);
      EXPECT_EQ(a->index, 0) << "no corner of A lies below the iso-value";
      EXPECT_FLOAT_EQ(xMin, 0.5) << "the surface is closed on the face";
    }
  }
}

TEST_F(PoissonIsoSurfaceEngine, AdaptiveTreesGiveClosedSurfacesWholeAndInBlocks)
{
  // Denser sampling at the poles gives leaves of several depths at the surface.
  const int depth = 5;
  vtkSmartPointer<vtkPolyData> input = unevenSphere(1, { 0.3, -0.2, 0.5 });
  for (int blockDepth : { 0, 5, 3, 2 })
  {
    std::unique_ptr<Engine> engine = this->solved(input, depth);
    const float isoValue = engine->ComputeIsoValue();
    CoredVectorMeshData store;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(blockDepth ? engine->ExtractIsoSurface(isoValue, blockDepth, store)
                           : engine->ExtractIsoSurface(isoValue, store));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::set<int> depths;
    for (OctNode* leaf = engine->tree.nextLeaf(); leaf; leaf = engine->tree.nextLeaf(leaf))
    {
      if (MarchingCubes::HasRoots(leaf->index))
      {
        depths.insert(leaf->depth);
      }
    }
    EXPECT_GE(depths.size(), 2u) << "roots in leaves of several depths";
    const Shape shape = shapeOf(surfaceOf(store));
    EXPECT_TRUE(shape.closedManifold()) << "block depth " << blockDepth;
    EXPECT_EQ(shape.components, 1);
    EXPECT_EQ(shape.euler, 2);
    EXPECT_GT(shape.volume, 0);
  }
}

TEST_F(PoissonIsoSurfaceEngine, TreeWithoutSamplesHasNoSurface)
{
  Engine engine;
  ASSERT_TRUE(engine.InitBasis(QuadraticBSpline(), 4));
  const float isoValue = engine.ComputeIsoValue();
  EXPECT_TRUE(std::isnan(isoValue)) << "0 / 0";
  CoredVectorMeshData store;
  EXPECT_TRUE(engine.ExtractIsoSurface(isoValue, store));
  EXPECT_TRUE(engine.ExtractIsoSurface(isoValue, 2, store));
  EXPECT_TRUE(store.InCorePoints.empty());
  EXPECT_EQ(store.TriangleCount(), 0);
}

// ---------------------------------------------------------------------------
// The filter

namespace
{
class PoissonReconstructionFilter : public ::testing::Test
{
protected:
  void TearDown() override { OctNode::NodeAllocator.setMaximumBlockCount(0); }

  static void usePipelineSettings(vtkPoissonReconstruction* filter)
  {
    filter->SetUseNormalMagnitude(1);
    filter->SetUniformSplatting(1);
    filter->SetRefineLevelGap(5);
    filter->SetNodeSampleTarget(1.2f);
    filter->SetBoundingCubeScale(1.35f);
  }

  /** The filter's output for input, after configure; fails the test on messages. */
  static vtkSmartPointer<vtkPolyData> reconstruct(
    vtkPolyData* input, const std::function<void(vtkPoissonReconstruction*)>& configure = {})
  {
    vtkNew<vtkPoissonReconstruction> filter;
    if (configure)
    {
      configure(filter);
    }
    filter->SetInputData(input);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int updated = filter->GetExecutive()->Update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(updated, 1);
    return filter->GetOutput();
  }
};

/** The same points, to the bit, and the same triangles. */
void expectIdentical(vtkPolyData* surface, vtkPolyData* expected)
{
  ASSERT_GT(expected->GetNumberOfPoints(), 0);
  ASSERT_EQ(surface->GetNumberOfPoints(), expected->GetNumberOfPoints());
  for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i)
  {
    ASSERT_EQ(std::memcmp(surface->GetPoint(i), expected->GetPoint(i), 3 * sizeof(double)), 0)
      << "point " << i;
  }
  EXPECT_EQ(trianglesOf(surface), trianglesOf(expected));
}

double largestRadialError(vtkPolyData* surface, const std::array<double, 3>& center, double radius)
{
  double largest = 0;
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    const double* p = surface->GetPoint(i);
    const double r = std::sqrt(std::pow(p[0] - center[0], 2) + std::pow(p[1] - center[1], 2) +
      std::pow(p[2] - center[2], 2));
    largest = std::max(largest, std::fabs(r - radius));
  }
  return largest;
}
}

TEST_F(PoissonReconstructionFilter, SphereBecomesOneClosedOutwardSurfaceOnTheSphere)
{
  const std::array<double, 3> center = { 0.3, -0.2, 0.5 };
  vtkSmartPointer<vtkPolyData> output = reconstruct(sphere(2, center));
  const Shape shape = shapeOf(output);
  EXPECT_TRUE(shape.closedManifold());
  EXPECT_EQ(shape.components, 1);
  EXPECT_EQ(shape.euler, 2);
  EXPECT_NEAR(shape.volume, 4 * Pi / 3 * 8, 0.01 * 4 * Pi / 3 * 8);
  // Measured: 0.86% of the radius at most, 0.16% on average.
  EXPECT_LT(largestRadialError(output, center, 2), 0.015 * 2);
  EXPECT_EQ(output->GetPointData()->GetNumberOfArrays(), 0) << "no normals, no scalars";
  EXPECT_EQ(output->GetNumberOfCells(), output->GetNumberOfPolys());
}

TEST_F(PoissonReconstructionFilter, TorusKeepsItsHoleAndSeparateSpheresStaySeparate)
{
  const Shape ring =
    shapeOf(reconstruct(torus(1, 0.35), [](vtkPoissonReconstruction* f) { f->SetDepth(5); }));
  EXPECT_TRUE(ring.closedManifold());
  EXPECT_EQ(ring.components, 1);
  EXPECT_EQ(ring.euler, 0) << "genus one";
  EXPECT_NEAR(ring.volume, 2 * Pi * Pi * 1 * 0.35 * 0.35, 0.03 * 2 * Pi * Pi * 0.35 * 0.35);

  vtkNew<vtkAppendPolyData> both;
  both->AddInputData(sphere(1, { 0, 0, 0 }, 1500));
  both->AddInputData(sphere(1, { 3, 0.5, 0 }, 1500));
  both->Update();
  const Shape pair =
    shapeOf(reconstruct(both->GetOutput(), [](vtkPoissonReconstruction* f) { f->SetDepth(5); }));
  EXPECT_TRUE(pair.closedManifold());
  EXPECT_EQ(pair.components, 2);
  EXPECT_EQ(pair.euler, 4);
}

namespace
{
enum class SampleKind
{
  Sphere,
  Torus,
  FlatSheet,
  BentSheet
};

/**
 * count random points of a shape with its unit normals, at a random place,
 * size and attitude. Sheets are open: a square, and a strip of a cylinder
 * bent by up to 145 degrees each way. noise moves each point by a normal
 * deviate of noise times the size per axis and tilts its normal as much.
 */
vtkSmartPointer<vtkPolyData> randomSample(
  SampleKind kind, int count, double noise, std::mt19937& random)
{
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> gauss;
  const double size = std::pow(10, -1 + 3 * uniform(random));
  const double center[3] = { 100 * uniform(random) - 50, 100 * uniform(random) - 50,
    100 * uniform(random) - 50 };
  // A random right-handed frame (u, v, w) gives the shape its attitude.
  double u[3] = { gauss(random), gauss(random), gauss(random) };
  double v[3] = { gauss(random), gauss(random), gauss(random) };
  double w[3];
  vtkMath::Normalize(u);
  vtkMath::Cross(u, v, w);
  vtkMath::Normalize(w);
  vtkMath::Cross(w, u, v);
  const double minorRadius = size * (0.2 + 0.25 * uniform(random));
  const double bend = 0.5 + 2 * uniform(random);
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int i = 0; i < count; ++i)
  {
    double local[3];
    double normal[3];
    const double a = 2 * Pi * uniform(random);
    const double b = uniform(random);
    switch (kind)
    {
      case SampleKind::Sphere:
      {
        const double z = 2 * b - 1;
        const double r = std::sqrt(1 - z * z);
        normal[0] = r * std::cos(a);
        normal[1] = r * std::sin(a);
        normal[2] = z;
        for (int k = 0; k < 3; ++k)
        {
          local[k] = size * normal[k];
        }
        break;
      }
      case SampleKind::Torus:
      {
        const double t = 2 * Pi * b;
        normal[0] = std::cos(t) * std::cos(a);
        normal[1] = std::cos(t) * std::sin(a);
        normal[2] = std::sin(t);
        local[0] = size * std::cos(a) + minorRadius * normal[0];
        local[1] = size * std::sin(a) + minorRadius * normal[1];
        local[2] = minorRadius * normal[2];
        break;
      }
      case SampleKind::FlatSheet:
        local[0] = size * (a / Pi - 1);
        local[1] = size * (2 * b - 1);
        local[2] = 0;
        normal[0] = 0;
        normal[1] = 0;
        normal[2] = 1;
        break;
      case SampleKind::BentSheet:
      {
        const double angle = bend * (a / Pi - 1);
        normal[0] = std::sin(angle);
        normal[1] = 0;
        normal[2] = std::cos(angle);
        local[0] = size * normal[0];
        local[1] = size * (2 * b - 1);
        local[2] = size * normal[2];
        break;
      }
    }
    double p[3];
    double n[3];
    for (int k = 0; k < 3; ++k)
    {
      p[k] = center[k] + local[0] * u[k] + local[1] * v[k] + local[2] * w[k] +
        noise * size * gauss(random);
      n[k] = normal[0] * u[k] + normal[1] * v[k] + normal[2] * w[k] + noise * gauss(random);
    }
    vtkMath::Normalize(n);
    points->InsertNextPoint(p);
    normals->InsertNextTuple(n);
  }
  return orientedCloud(points, normals);
}
}

TEST_F(PoissonReconstructionFilter, EveryResultIsClosedAndFacesOutwards)
{
  // Random closed and open shapes, clean and noisy, sparse and dense, at
  // depths 5 to 10, with the filter's defaults and the pipeline's settings:
  // many small cases and a few large ones.
  struct Case
  {
    SampleKind kind;
    int count;
    double noise;
    int depth;
    bool pipeline;
  };
  const char* const kindNames[] = { "sphere", "torus", "flat sheet", "bent sheet" };
  std::mt19937 random(16);
  std::vector<Case> cases;
  for (int i = 0; i < 24; ++i)
  {
    const double countExponent = std::uniform_real_distribution<double>(2, 3.5)(random);
    cases.push_back({ static_cast<SampleKind>(i % 4),
      static_cast<int>(std::pow(10, countExponent)), (i / 4) % 3 * 0.01,
      std::uniform_int_distribution<int>(5, 8)(random), i % 3 == 0 });
  }
  cases.push_back({ SampleKind::Sphere, 100000, 0.002, 6, false });
  cases.push_back({ SampleKind::BentSheet, 20000, 0.005, 9, false });
  cases.push_back({ SampleKind::Torus, 3000, 0.01, 10, false });
  // The pipeline's settings grow leaves several depths apart along one edge
  // (edges holding three roots), and at depth 10 extraction runs in blocks.
  cases.push_back({ SampleKind::Sphere, 300, 0, 9, true });
  cases.push_back({ SampleKind::Sphere, 3000, 0, 10, true });
  for (const Case& c : cases)
  {
    std::ostringstream name;
    name << kindNames[static_cast<int>(c.kind)] << ", " << c.count << " points, noise "
         << c.noise << ", depth " << c.depth << (c.pipeline ? ", pipeline settings" : "");
    SCOPED_TRACE(name.str());
    const vtkSmartPointer<vtkPolyData> output =
      reconstruct(randomSample(c.kind, c.count, c.noise, random),
        [&c](vtkPoissonReconstruction* f)
        {
          if (c.pipeline)
          {
            usePipelineSettings(f);
          }
          f->SetDepth(c.depth);
        });
    ASSERT_GT(output->GetNumberOfCells(), 0);
    const Shape shape = shapeOf(output);
    EXPECT_EQ(shape.openEdges, 0);
    EXPECT_EQ(shape.misorientedEdges, 0);
    EXPECT_EQ(shape.pinchedVertices, 0);
    EXPECT_GT(shape.volume, 0);
  }
}

namespace
{
/** Points beyond the first at a place already taken, compared in single precision. */
int pointsCoincidingInFloats(vtkPolyData* surface)
{
  std::set<std::array<float, 3>> places;
  int coinciding = 0;
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    const double* p = surface->GetPoint(i);
    const std::array<float, 3> place = { static_cast<float>(p[0]), static_cast<float>(p[1]),
      static_cast<float>(p[2]) };
    coinciding += places.insert(place).second ? 0 : 1;
  }
  return coinciding;
}

/** An n x n grid of points on the square [-1, 1]^2 of the plane z = 0, normals up. */
vtkSmartPointer<vtkPolyData> flatSquare(int n)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int i = 0; i < n; ++i)
  {
    for (int j = 0; j < n; ++j)
    {
      points->InsertNextPoint(-1 + 2.0 * i / (n - 1), -1 + 2.0 * j / (n - 1), 0);
      normals->InsertNextTuple3(0, 0, 1);
    }
  }
  return orientedCloud(points, normals);
}
}

TEST_F(PoissonReconstructionFilter, FlatSheetGivesAClosedSurfaceWithoutCoincidingPoints)
{
  // A sheet of no thickness: the function crosses the iso-value at the
  // corners of many cells, where the roots of several edges meet. Each root
  // stays off its edge's ends, so no two points of the surface fall on one
  // place once stored in single precision, and no triangles fold there.
  for (int n : { 5, 101 })
  {
    for (int depth : { 6, 8 })
    {
      SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + " points, depth " +
        std::to_string(depth));
      const vtkSmartPointer<vtkPolyData> output = reconstruct(flatSquare(n),
        [depth](vtkPoissonReconstruction* f)
        {
          usePipelineSettings(f);
          f->SetDepth(depth);
        });
      ASSERT_GT(output->GetNumberOfCells(), 0);
      EXPECT_EQ(pointsCoincidingInFloats(output), 0);
      const Shape shape = shapeOf(output);
      EXPECT_TRUE(shape.closedManifold()) << shape.openEdges << " open, "
                                          << shape.misorientedEdges << " misoriented, "
                                          << shape.pinchedVertices << " pinched";
      EXPECT_GT(shape.volume, 0);
    }
  }
}

TEST_F(PoissonReconstructionFilter, PipelineSettingsCloseTheAirwayCloseToTheScan)
{
  vtkSmartPointer<vtkPolyData> scan = airway();
  ASSERT_GT(scan->GetNumberOfPoints(), 0);
  vtkSmartPointer<vtkPolyData> output = reconstruct(withVertexNormals(scan), usePipelineSettings);
  const Shape shape = shapeOf(output);
  EXPECT_TRUE(shape.closedManifold());
  EXPECT_EQ(shape.components, 1);
  EXPECT_EQ(shape.euler, 2);
  // Measured: the enclosed volume 2.7% above the scan's 743,485; from the
  // output to the scan at most 1.73% of the diagonal (where the scan's flat
  // cap closes the trachea) and 0.059% on average; from the scan to the
  // output at most 0.65% and 0.052% on average.
  EXPECT_NEAR(shape.volume, 743485, 0.05 * 743485);
  double bounds[6];
  scan->GetBounds(bounds);
  const double diagonal = std::sqrt(std::pow(bounds[1] - bounds[0], 2) +
    std::pow(bounds[3] - bounds[2], 2) + std::pow(bounds[5] - bounds[4], 2));
  auto distances = [&](vtkPolyData* from, vtkPolyData* to)
  {
    const std::pair<double, double> absolute = fixtures::distancesToSurface(from, to);
    return std::make_pair(absolute.first / diagonal, absolute.second / diagonal);
  };
  const std::pair<double, double> outputToScan = distances(output, scan);
  EXPECT_LT(outputToScan.first, 0.02);
  EXPECT_LT(outputToScan.second, 0.001);
  const std::pair<double, double> scanToOutput = distances(scan, output);
  EXPECT_LT(scanToOutput.first, 0.01);
  EXPECT_LT(scanToOutput.second, 0.001);
}

TEST_F(PoissonReconstructionFilter, RunsRepeatIdentically)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1, { 0.3, -0.2, 0.5 }, 1500);
  vtkNew<vtkPoissonReconstruction> filter;
  usePipelineSettings(filter);
  filter->SetDepth(6);
  filter->SetInputData(input);
  filter->Update();
  vtkNew<vtkPolyData> first;
  first->DeepCopy(filter->GetOutput());
  filter->Modified();
  filter->Update();
  expectIdentical(filter->GetOutput(), first);
}

TEST_F(PoissonReconstructionFilter, OneAndTwoThreadsGiveTheSameSurfaceToTheBit)
{
  // Uneven density spreads the samples over several depths; the solve runs
  // whole and in blocks.
  vtkSmartPointer<vtkPolyData> input = unevenSphere(1, { 0.3, -0.2, 0.5 });
  for (int solverBlockDepth : { 8, 4 })
  {
    std::vector<vtkSmartPointer<vtkPolyData>> outputs;
    for (int threads : { 1, 2 })
    {
      vtkSMPTools::Initialize(threads);
      outputs.push_back(reconstruct(input,
        [solverBlockDepth](vtkPoissonReconstruction* f)
        {
          f->SetDepth(7);
          f->SetSolverBlockDepth(solverBlockDepth);
        }));
    }
    vtkSMPTools::Initialize(0);
    SCOPED_TRACE("solver block depth " + std::to_string(solverBlockDepth));
    expectIdentical(outputs[1], outputs[0]);
  }
}

TEST_F(PoissonReconstructionFilter, SmallObjectSitsInACubeFittedToItsExtent)
{
  // Extent 0.6 < 1: the cube's edge is 0.6 * 1.25, centred on the object, so
  // the octree is as fine around it as its depth says. Every surface point
  // lies on that cube's grid (two coordinates on its lines) unless it is the
  // centre of a fanned polygon; the cube of edge 1.25 would put the grid
  // elsewhere.
  const std::array<double, 3> center = { 5, -3, 2 };
  const int depth = 6;
  vtkSmartPointer<vtkPolyData> input = sphere(0.3, center, 1500);
  vtkSmartPointer<vtkPolyData> output =
    reconstruct(input, [&](vtkPoissonReconstruction* f) { f->SetDepth(depth); });
  ASSERT_GT(output->GetNumberOfPoints(), 0);
  const std::vector<Triple> triangles = trianglesOf(output);
  double bounds[6];
  input->GetBounds(bounds);
  const double extent = std::max({ bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4] });
  const double edge = 1.25 * extent;
  double corner[3];
  double unitCorner[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    const double middle = (bounds[2 * axis] + bounds[2 * axis + 1]) / 2;
    corner[axis] = middle - edge / 2;
    unitCorner[axis] = middle - 1.25 / 2;
  }
  int onUnitGrid = 0;
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i)
  {
    const double* p = output->GetPoint(i);
    EXPECT_TRUE(latticeCoordinates(p, corner, edge / (1 << depth)) >= 2 ||
      isFanCentre(output, triangles, static_cast<int>(i)))
      << i;
    onUnitGrid += latticeCoordinates(p, unitCorner, 1.25 / (1 << depth)) >= 2 ? 1 : 0;
  }
  EXPECT_LT(onUnitGrid, output->GetNumberOfPoints() / 2);
  EXPECT_LT(largestRadialError(output, center, 0.3), 0.05 * 0.3);
}

TEST_F(PoissonReconstructionFilter, InputWithoutNormalsLeavesTheOutputEmpty)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1, { 0, 0, 0 });
  input->GetPointData()->SetNormals(nullptr);
  vtkNew<vtkPoissonReconstruction> filter;
  filter->SetInputData(input);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(filter->GetExecutive()->Update(), 1) << "the request succeeds";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "The data set does not contain normals! This is a fatal error!\n");
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfCells(), 0);
}

TEST_F(PoissonReconstructionFilter, OddSettingsAndInputsGiveClosedOrEmptyOutput)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    const char* name;
    std::function<void(vtkPoissonReconstruction*)> configure;
    bool empty;
  };
  const std::vector<Case> cases = {
    { "depth 0", [](vtkPoissonReconstruction* f) { f->SetDepth(0); }, true },
    { "depth 1", [](vtkPoissonReconstruction* f) { f->SetDepth(1); }, false },
    { "depth 2, uniform",
      [](vtkPoissonReconstruction* f)
      {
        f->SetDepth(2);
        f->SetUniformSplatting(1);
      },
      false },
    { "cube scale 0", [](vtkPoissonReconstruction* f) { f->SetBoundingCubeScale(0); }, true },
    { "cube scale NaN", [nan](vtkPoissonReconstruction* f) { f->SetBoundingCubeScale(nan); },
      true },
    { "cube inside the points", [](vtkPoissonReconstruction* f) { f->SetBoundingCubeScale(0.5f); },
      true },
    { "negative block depths",
      [](vtkPoissonReconstruction* f)
      {
        f->SetDepth(5);
        f->SetExtractionBlockDepth(-5);
        f->SetSolverBlockDepth(-5);
      },
      false },
    { "block depths beyond the depth",
      [](vtkPoissonReconstruction* f)
      {
        f->SetDepth(5);
        f->SetExtractionBlockDepth(1000);
        f->SetSolverBlockDepth(1000);
      },
      false },
    { "every leaf refined",
      [](vtkPoissonReconstruction* f)
      {
        f->SetDepth(4);
        f->SetRefineLevelGap(-1234);
      },
      false },
    { "empty branches kept",
      [](vtkPoissonReconstruction* f)
      {
        f->SetDepth(5);
        f->SetKeepEmptyBranches(1);
      },
      false },
  };
  vtkSmartPointer<vtkPolyData> input = sphere(1, { 0, 0, 0 }, 500);
  for (const Case& c : cases)
  {
    const vtkSmartPointer<vtkPolyData> output = reconstruct(input, c.configure);
    EXPECT_EQ(output->GetNumberOfPoints() == 0, c.empty) << c.name;
    EXPECT_TRUE(shapeOf(output).closedManifold()) << c.name;
  }
  vtkNew<vtkPolyData> nothing;
  vtkNew<vtkPoints> noPoints;
  vtkNew<vtkFloatArray> noNormals;
  noNormals->SetNumberOfComponents(3);
  nothing->SetPoints(noPoints);
  nothing->GetPointData()->SetNormals(noNormals);
  EXPECT_EQ(reconstruct(nothing)->GetNumberOfPoints(), 0) << "no points";
}

TEST_F(PoissonReconstructionFilter, DepthsSixEightAndTenAllWork)
{
  const std::array<double, 3> center = { 0.3, -0.2, 0.5 };
  vtkSmartPointer<vtkPolyData> input = sphere(1, center, 1000);
  for (int depth : { 6, 8, 10 })
  {
    const vtkSmartPointer<vtkPolyData> output =
      reconstruct(input, [depth](vtkPoissonReconstruction* f) { f->SetDepth(depth); });
    const Shape shape = shapeOf(output);
    EXPECT_TRUE(shape.closedManifold()) << depth;
    EXPECT_EQ(shape.euler, 2) << depth;
    EXPECT_LT(largestRadialError(output, center, 1), 0.02) << depth;
  }
}

TEST_F(PoissonReconstructionFilter, OutputTakesInCorePointsThenOutOfCorePoints)
{
  // The engine run as the filter runs it, in blocks of depth 1 so that both
  // kinds of points exist: the sphere crosses the blocks' boundaries.
  vtkSmartPointer<vtkPolyData> input = sphere(1, { 0.3, -0.2, 0.5 }, 1000);
  const int depth = 5;
  CoredVectorMeshData store;
  float corner[3] = { 0, 0, 0 };
  float scale = 1;
  {
    OctNode::SetAllocator(4096);
    OctNode::UseIndex = true;
    Engine engine;
    engine.InitBasis(QuadraticBSpline(), depth);
    engine.SplatSamples(input, depth, depth - 2, 1, 1.25f, corner, scale, true, false);
    engine.PruneTree();
    engine.RefineAroundSamples(0);
    engine.ComputeDivergence();
    engine.RefineAroundDivergence(0);
    engine.SolveLaplacian(8);
    engine.ExtractIsoSurface(engine.ComputeIsoValue(), depth - 1, store);
  }
  OctNode::SetAllocator(0);
  ASSERT_FALSE(store.InCorePoints.empty());
  ASSERT_FALSE(store.OutOfCorePoints.empty());

  const vtkSmartPointer<vtkPolyData> output = reconstruct(input,
    [&](vtkPoissonReconstruction* f)
    {
      f->SetDepth(depth);
      f->SetExtractionBlockDepth(depth - 1);
    });
  const std::size_t inCore = store.InCorePoints.size();
  ASSERT_EQ(
    output->GetNumberOfPoints(), static_cast<vtkIdType>(inCore + store.OutOfCorePoints.size()));
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i)
  {
    const Point3D<float>& p = static_cast<std::size_t>(i) < inCore
      ? store.InCorePoints[i]
      : store.OutOfCorePoints[i - inCore];
    for (int axis = 0; axis < 3; ++axis)
    {
      ASSERT_EQ(output->GetPoint(i)[axis], static_cast<float>(p[axis] * scale + corner[axis])) << i;
    }
  }
  const std::vector<Triple> triangles = trianglesOf(output);
  ASSERT_EQ(triangles.size(), store.Triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t)
  {
    for (int k = 0; k < 3; ++k)
    {
      const int stored = store.Triangles[t].idx[k];
      EXPECT_EQ(triangles[t][k], stored >= 0 ? stored : static_cast<int>(inCore) + ~stored);
    }
  }
}

TEST_F(PoissonReconstructionFilter, RunningOutOfMemoryFailsTheRequestAndNotTheProcess)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1, { 0, 0, 0 });
  const vtkIdType expected = reconstruct(input)->GetNumberOfPoints();

  // Two blocks of 4096 nodes are too few for this tree.
  OctNode::NodeAllocator.setMaximumBlockCount(2);
  vtkNew<vtkPoissonReconstruction> filter;
  filter->SetInputData(input);
  ErrorRecorder recorder;
  ErrorRecorder executive;
  filter->AddObserver(vtkCommand::ErrorEvent, &recorder, &ErrorRecorder::onError);
  filter->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, &executive, &ErrorRecorder::onError);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(filter->GetExecutive()->Update(), 0);
  const std::string engineErrors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(engineErrors.find("Failed to allocate memory\n"), std::string::npos);
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_NE(recorder.errors[0].find(
              "Out of memory: the surface reconstruction was abandoned and the output is empty."),
    std::string::npos);
  EXPECT_NE(recorder.errors[0].find("vtkPoissonReconstruction"), std::string::npos);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfCells(), 0);
  EXPECT_FALSE(OctNode::UseAllocator) << "the run's state is released";
  EXPECT_EQ(OctNode::NodeAllocator.blockCount(), 0);

  OctNode::NodeAllocator.setMaximumBlockCount(0);
  EXPECT_EQ(reconstruct(input)->GetNumberOfPoints(), expected) << "the next run is unaffected";
}

TEST_F(PoissonReconstructionFilter, UnsupportedDepthsFailTheRequest)
{
  for (int depth : { -1, 15 })
  {
    vtkNew<vtkPoissonReconstruction> filter;
    filter->SetDepth(depth);
    filter->SetInputData(sphere(1, { 0, 0, 0 }, 10));
    ErrorRecorder recorder;
    ErrorRecorder executive;
    filter->AddObserver(vtkCommand::ErrorEvent, &recorder, &ErrorRecorder::onError);
    filter->GetExecutive()->AddObserver(
      vtkCommand::ErrorEvent, &executive, &ErrorRecorder::onError);
    EXPECT_EQ(filter->GetExecutive()->Update(), 0) << depth;
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find(
                "Depth " + std::to_string(depth) + " is outside the supported depths 0..14"),
      std::string::npos);
    EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  }
}

TEST_F(PoissonReconstructionFilter, ReportsProgressStepByStep)
{
  struct Recorder
  {
    std::vector<double> progress;
    void onProgress(vtkObject*, unsigned long, void* fraction)
    {
      this->progress.push_back(*static_cast<double*>(fraction));
    }
  } recorder;
  vtkNew<vtkPoissonReconstruction> filter;
  filter->SetDepth(5);
  filter->SetInputData(sphere(1, { 0, 0, 0 }, 500));
  filter->AddObserver(vtkCommand::ProgressEvent, &recorder, &Recorder::onProgress);
  filter->Update();
  const std::vector<double> steps = { 0.2, 0.4, 0.6, 0.8, 1.0 };
  std::vector<double> reported;
  std::copy_if(recorder.progress.begin(), recorder.progress.end(), std::back_inserter(reported),
    [](double fraction) { return fraction > 0; });
  EXPECT_EQ(reported, steps);
}

TEST_F(PoissonReconstructionFilter, SettersMarkTheFilterModifiedOnlyOnChange)
{
  struct Case
  {
    const char* name;
    std::function<void(vtkPoissonReconstruction*)> sameAsDefault;
    std::function<void(vtkPoissonReconstruction*)> change;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
    { "KeepEmptyBranches", [](vtkPoissonReconstruction* f) { f->SetKeepEmptyBranches(0); },
      [](vtkPoissonReconstruction* f) { f->SetKeepEmptyBranches(1); } },
    { "UseNormalMagnitude", [](vtkPoissonReconstruction* f) { f->SetUseNormalMagnitude(0); },
      [](vtkPoissonReconstruction* f) { f->SetUseNormalMagnitude(1); } },
    { "Depth", [](vtkPoissonReconstruction* f) { f->SetDepth(8); },
      [](vtkPoissonReconstruction* f) { f->SetDepth(7); } },
    { "UniformSplatting", [](vtkPoissonReconstruction* f) { f->SetUniformSplatting(0); },
      [](vtkPoissonReconstruction* f) { f->SetUniformSplatting(1); } },
    { "RefineLevelGap", [](vtkPoissonReconstruction* f) { f->SetRefineLevelGap(0); },
      [](vtkPoissonReconstruction* f) { f->SetRefineLevelGap(5); } },
    { "NodeSampleTarget", [](vtkPoissonReconstruction* f) { f->SetNodeSampleTarget(1.0f); },
      [nan](vtkPoissonReconstruction* f) { f->SetNodeSampleTarget(nan); } },
    { "BoundingCubeScale", [](vtkPoissonReconstruction* f) { f->SetBoundingCubeScale(1.25f); },
      [](vtkPoissonReconstruction* f) { f->SetBoundingCubeScale(1.35f); } },
    { "ExtractionBlockDepth", [](vtkPoissonReconstruction* f) { f->SetExtractionBlockDepth(8); },
      [](vtkPoissonReconstruction* f) { f->SetExtractionBlockDepth(0); } },
    { "SolverBlockDepth", [](vtkPoissonReconstruction* f) { f->SetSolverBlockDepth(8); },
      [](vtkPoissonReconstruction* f) { f->SetSolverBlockDepth(0); } },
  };
  for (const Case& c : cases)
  {
    vtkNew<vtkPoissonReconstruction> filter;
    const vtkMTimeType created = filter->GetMTime();
    c.sameAsDefault(filter);
    EXPECT_EQ(filter->GetMTime(), created) << c.name << ": the default again";
    c.change(filter);
    const vtkMTimeType changed = filter->GetMTime();
    EXPECT_GT(changed, created) << c.name;
    c.change(filter);
    if (std::string(c.name) == "NodeSampleTarget")
    {
      EXPECT_GT(filter->GetMTime(), changed) << "a NaN differs even from a NaN";
    }
    else
    {
      EXPECT_EQ(filter->GetMTime(), changed) << c.name << ": the same value again";
    }
  }
  vtkNew<vtkPoissonReconstruction> filter;
  EXPECT_STREQ(filter->GetClassName(), "vtkPoissonReconstruction");
  EXPECT_TRUE(filter->IsA("vtkPolyDataAlgorithm"));
  vtkSmartPointer<vtkPoissonReconstruction> other;
  other.TakeReference(filter->NewInstance());
  EXPECT_STREQ(other->GetClassName(), "vtkPoissonReconstruction");
}
