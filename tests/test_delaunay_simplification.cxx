// Delaunay edge flips (vtkDelaunay) and manifold quadric simplification
// (vtkManifoldSimplification).

#include "MeshFixtures.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "SurfaceFixtures.h"
#include "WindowFixtures.h"
#include "vtkDelaunay.h"
#include "vtkManifoldSimplification.h"
#include "vtkRandomTriangulation.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPriorityQueue.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using fixtures::Ids;
typedef std::array<double, 3> Point;
typedef std::pair<vtkIdType, vtkIdType> Pair;

const double Pi = 3.141592653589793;

// A surface of the given points (in double precision) and polygons.
vtkSmartPointer<vtkSurface> polygonSurface(
  const std::vector<Point>& points, const std::vector<Ids>& faces)
{
  vtkNew<vtkPoints> coordinates;
  coordinates->SetDataTypeToDouble();
  for (const Point& p : points)
  {
    coordinates->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> cells;
  for (const Ids& face : faces)
  {
    cells->InsertNextCell(static_cast<vtkIdType>(face.size()), face.data());
  }
  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(coordinates);
  polyData->SetPolys(cells);
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

vtkSmartPointer<vtkSurface> own(vtkSurface* surface)
{
  vtkSmartPointer<vtkSurface> owned;
  owned.TakeReference(surface);
  return owned;
}

// A closed sphere of 2 + theta x (phi - 2) vertices, moved by repeatable noise.
vtkSmartPointer<vtkSurface> noisySphere(int theta, int phi, double noise)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(theta);
  sphere->SetPhiResolution(phi);
  sphere->Update();
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(sphere->GetOutput());
  surface->AddNoise(noise);
  return surface;
}

vtkSmartPointer<vtkSurface> airway()
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  EXPECT_TRUE(lorandix::readSurfaceFile(
    fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl"), surface));
  return surface;
}

Pair sorted(vtkIdType a, vtkIdType b)
{
  return a < b ? Pair(a, b) : Pair(b, a);
}

std::set<Pair> edgeSet(vtkSurface* s)
{
  std::set<Pair> edges;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    if (s->IsEdgeActive(e))
    {
      const Pair ends = fixtures::edgeVertices(s, e);
      edges.insert(sorted(ends.first, ends.second));
    }
  }
  return edges;
}

// Points, active faces and active edges as text, to compare two states.
std::string snapshot(vtkSurface* s)
{
  std::ostringstream text;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    double p[3];
    s->GetPointCoordinates(v, p);
    text << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f))
    {
      for (vtkIdType v : fixtures::face(s, f))
      {
        text << v << " ";
      }
      text << "\n";
    }
  }
  for (const Pair& edge : edgeSet(s))
  {
    text << edge.first << "-" << edge.second << " ";
  }
  return text.str();
}

vtkIdType usedVertices(vtkSurface* s)
{
  vtkIdType used = 0;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    used += s->GetValence(v) > 0 ? 1 : 0;
  }
  return used;
}

// Normal direction (not normalised) of every face, zero for inactive faces.
std::vector<Point> faceNormals(vtkSurface* s)
{
  std::vector<Point> normals(static_cast<std::size_t>(s->GetNumberOfCells()), Point{ 0, 0, 0 });
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType v[3];
    s->GetFaceVertices(f, v[0], v[1], v[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      s->GetPointCoordinates(v[k], p[k]);
    }
    double side1[3], side2[3];
    vtkMath::Subtract(p[1], p[0], side1);
    vtkMath::Subtract(p[2], p[0], side2);
    vtkMath::Cross(side1, side2, normals[f].data());
  }
  return normals;
}

// Faces still active whose normal now points against their normal before.
std::vector<vtkIdType> turnedFaces(vtkSurface* s, const std::vector<Point>& before)
{
  const std::vector<Point> after = faceNormals(s);
  std::vector<vtkIdType> turned;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f) && vtkMath::Dot(before[f].data(), after[f].data()) < 0)
    {
      turned.push_back(f);
    }
  }
  return turned;
}

// True when the faces around v form one fan, closed or open, whose edges
// have at most two faces: the vertex is a disk or a half-disk.
bool isDiskVertex(vtkSurface* s, vtkIdType v)
{
  vtkNew<vtkIdList> faces;
  s->GetVertexNeighbourFaces(v, faces);
  if (faces->GetNumberOfIds() == 0)
  {
    return false;
  }
  int boundaryEdges = 0;
  for (vtkIdType e : fixtures::ring(s, v))
  {
    const int count = s->GetEdgeNumberOfAdjacentFaces(e);
    if (count > 2)
    {
      return false;
    }
    boundaryEdges += count == 1 ? 1 : 0;
  }
  if (boundaryEdges != 0 && boundaryEdges != 2)
  {
    return false;
  }
  // Walks from the first face across the ring edges' face pairs.
  std::set<vtkIdType> reached{ faces->GetId(0) };
  for (bool grown = true; grown;)
  {
    grown = false;
    for (vtkIdType e : fixtures::ring(s, v))
    {
      const Ids pair = fixtures::edgeFaces(s, e);
      if (pair.size() == 2 && reached.count(pair[0]) != reached.count(pair[1]))
      {
        reached.insert(pair.begin(), pair.end());
        grown = true;
      }
    }
  }
  return static_cast<vtkIdType>(reached.size()) == faces->GetNumberOfIds();
}

std::set<vtkIdType> nonManifoldVertices(vtkSurface* s)
{
  std::set<vtkIdType> vertices;
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    if (s->GetValence(v) > 0 && !s->IsVertexManifold(v))
    {
      vertices.insert(v);
    }
  }
  return vertices;
}

void simplify(vtkSurface* s, int vertices)
{
  vtkNew<vtkManifoldSimplification> simplification;
  simplification->SetInput(s);
  simplification->SetNumberOfOutputVertices(vertices);
  simplification->Simplify();
}

/** Counts the error events of the objects it observes. */
struct ErrorCounter
{
  ErrorCounter() { this->Callback->SetCallback(&ErrorCounter::Count); }
  void Observe(vtkObject* object)
  {
    this->Callback->SetClientData(this);
    object->AddObserver(vtkCommand::ErrorEvent, this->Callback);
  }
  static void Count(vtkObject*, unsigned long, void* counter, void*)
  {
    ++static_cast<ErrorCounter*>(counter)->Errors;
  }
  vtkNew<vtkCallbackCommand> Callback;
  int Errors = 0;
};

/** The filter, showing its queue and the edges given to its hook. */
class ProbedDelaunay : public vtkDelaunay
{
public:
  static ProbedDelaunay* New()
  {
    auto* probe = new ProbedDelaunay;
    probe->InitializeObjectBase();
    return probe;
  }
  void UpdateEdge(vtkIdType edge) override { this->Hooked.push_back(edge); }
  vtkIdType GetNumberOfQueuedEdges() { return this->EdgeQueue->GetNumberOfItems(); }

  Ids Hooked;
};

vtkSmartPointer<ProbedDelaunay> probedDelaunay(vtkSurface* s)
{
  vtkSmartPointer<ProbedDelaunay> delaunay;
  delaunay.TakeReference(ProbedDelaunay::New());
  delaunay->SetInputData(s);
  return delaunay;
}

// Two triangles on the edge (-1, 0)-(1, 0), with apexes (0, h1) and (0, -h2):
// the angles facing the edge are 2 atan(1 / h).
vtkSmartPointer<vtkSurface> kite(double h1, double h2)
{
  return polygonSurface({ { -1, 0, 0 }, { 1, 0, 0 }, { 0, h1, 0 }, { 0, -h2, 0 } },
    { { 0, 1, 2 }, { 1, 0, 3 } });
}

// 2D orientation of the triangle (a, b, c) in the z = 0 plane.
double turn(vtkSurface* s, vtkIdType a, vtkIdType b, vtkIdType c)
{
  double pa[3], pb[3], pc[3];
  s->GetPointCoordinates(a, pa);
  s->GetPointCoordinates(b, pb);
  s->GetPointCoordinates(c, pc);
  return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
}

// Flips every interior edge of a planar triangulation, in id order, whose
// quadrilateral is strictly convex; returns the number of flips.
int scramble(vtkSurface* s)
{
  int flips = 0;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    vtkIdType a, b, f1, f2;
    s->GetEdgeVertices(e, a, b);
    s->GetEdgeFaces(e, f1, f2);
    if (f2 == -1)
    {
      continue;
    }
    const vtkIdType p = s->GetThirdPoint(f1, a, b);
    const vtkIdType q = s->GetThirdPoint(f2, a, b);
    const bool crossing = turn(s, p, q, a) * turn(s, p, q, b) < 0;
    if (crossing && s->IsEdge(p, q) == -1)
    {
      EXPECT_EQ(s->FlipEdge(e), -1);
      ++flips;
    }
  }
  return flips;
}

std::vector<vtkIdType> violatingEdges(vtkSurface* s)
{
  std::vector<vtkIdType> violating;
  for (vtkIdType e = 0; e < s->GetNumberOfEdges(); ++e)
  {
    if (s->IsEdgeActive(e) && vtkDelaunay::ComputeDelaunayConformingCriterion(s, e) > 1e-5)
    {
      violating.push_back(e);
    }
  }
  return violating;
}
}

// ---------------------------------------------------------------------------
// vtkDelaunay

TEST(Delaunay, CriterionIsTheSumOfTheFacingAnglesMinusPi)
{
  struct Case
  {
    const char* name;
    double h1;
    double h2;
    int flips;
  };
  const Case cases[] = {
    { "flat kite: both angles obtuse", 0.3, 0.3, 1 },
    { "one sharp, one very obtuse angle", 2.0, 0.3, 1 },
    { "four points on a circle", 1.0, 1.0, 0 },
    { "both angles acute", 2.0, 2.0, 0 },
  };
  for (const Case& c : cases)
  {
    vtkSmartPointer<vtkSurface> s = kite(c.h1, c.h2);
    const vtkIdType e = s->IsEdge(0, 1);
    const double expected = 2 * std::atan(1 / c.h1) + 2 * std::atan(1 / c.h2) - Pi;
    EXPECT_NEAR(vtkDelaunay::ComputeDelaunayConformingCriterion(s, e), expected, 1e-12) << c.name;
    EXPECT_EQ(vtkDelaunay::ComputeDelaunayConformingCriterion(s, s->IsEdge(0, 2)), -1) << c.name;

    vtkSmartPointer<ProbedDelaunay> delaunay = probedDelaunay(s);
    delaunay->DelaunayConform();
    EXPECT_EQ(delaunay->GetNumberOfFlipedEdges(), c.flips) << c.name;
    EXPECT_EQ(delaunay->Hooked, Ids(c.flips, e)) << c.name << ": the hook sees every flip";
    EXPECT_EQ(s->IsEdge(2, 3) == e, c.flips == 1) << c.name;
    EXPECT_LE(vtkDelaunay::ComputeDelaunayConformingCriterion(s, e), 1e-5) << c.name;
  }
}

TEST(Delaunay, ConvexQuadrilateralIsFlippedOnceThenNever)
{
  vtkSmartPointer<vtkSurface> s = kite(0.3, 0.3);
  const vtkIdType e = s->IsEdge(0, 1);
  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(s);
  delaunay->DelaunayConform();
  EXPECT_EQ(delaunay->GetNumberOfFlipedEdges(), 1);
  EXPECT_EQ(s->IsEdge(0, 1), -1);
  EXPECT_EQ(s->IsEdge(2, 3), e);
  EXPECT_EQ(fixtures::orientationConflicts(s), "");
  const std::string flipped = snapshot(s);

  delaunay->DelaunayConform();
  EXPECT_EQ(delaunay->GetNumberOfFlipedEdges(), 0);
  EXPECT_EQ(snapshot(s), flipped);
}

TEST(Delaunay, OnlyFlippableEdgesBetweenTwoTrianglesAreQueued)
{
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkSurface> surface;
    Pair edge;
    vtkIdType queued;
  };
  // A tetrahedron: every edge's opposite vertices are already joined.
  const std::vector<Point> tetrahedron = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
  // The flat kite with a quadrilateral in place of its lower triangle: the
  // shared edge would violate the criterion.
  vtkSmartPointer<vtkSurface> withQuad =
    polygonSurface({ { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0.3, 0 }, { -0.5, -0.3, 0 }, { 0.5, -0.3, 0 } },
      { { 0, 1, 2 }, { 1, 0, 3, 4 } });
  ASSERT_GT(vtkDelaunay::ComputeDelaunayConformingCriterion(withQuad, withQuad->IsEdge(0, 1)), 1);
  const std::vector<Case> cases = {
    { "violating interior edge", kite(0.3, 0.3), { 0, 1 }, 1 },
    { "boundary edge", kite(0.3, 0.3), { 0, 2 }, 0 },
    { "other boundary edge", kite(0.3, 0.3), { 1, 3 }, 0 },
    { "opposite vertices already joined",
      polygonSurface(tetrahedron, { { 0, 2, 1 }, { 0, 1, 3 }, { 1, 2, 3 }, { 0, 3, 2 } }), { 0, 1 }, 0 },
    { "edge of a quadrilateral", withQuad, { 0, 1 }, 0 },
  };
  for (const Case& c : cases)
  {
    vtkSmartPointer<ProbedDelaunay> delaunay = probedDelaunay(c.surface);
    delaunay->PushEdge(c.surface->IsEdge(c.edge.first, c.edge.second));
    EXPECT_EQ(delaunay->GetNumberOfQueuedEdges(), c.queued) << c.name;
  }
}

TEST(Delaunay, SurfacesWithNothingToFlipStayAsTheyAre)
{
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkSurface> surface;
  };
  const std::vector<Case> cases = {
    { "closed tetrahedron", polygonSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
                              { { 0, 2, 1 }, { 0, 1, 3 }, { 1, 2, 3 }, { 0, 3, 2 } }) },
    { "single triangle", polygonSurface({ { 0, 0, 0 }, { 5, 0, 0 }, { 0, 0.1, 0 } }, { { 0, 1, 2 } }) },
    { "empty surface", polygonSurface({}, {}) },
  };
  for (const Case& c : cases)
  {
    const std::string before = snapshot(c.surface);
    vtkNew<vtkDelaunay> delaunay;
    delaunay->SetInputData(c.surface);
    delaunay->DelaunayConform();
    EXPECT_EQ(delaunay->GetNumberOfFlipedEdges(), 0) << c.name;
    EXPECT_EQ(snapshot(c.surface), before) << c.name;
  }
}

// A planar Delaunay triangulation, scrambled by flips, is flipped back: no
// interior edge violates the criterion any more and, the random points being
// in general position, the edges are those of the toolkit's triangulation.
TEST(Delaunay, ScrambledRandomPlanarTriangulationGoesBackToDelaunay)
{
  vtkSmartPointer<vtkSurface> s = own(vtkRandomTriangulation::BuildRandomTriangulation(400, 0));
  const std::set<Pair> delaunayEdges = edgeSet(s);
  const std::vector<Point> upright = faceNormals(s);
  ASSERT_GT(scramble(s), 200);
  ASSERT_GT(violatingEdges(s).size(), 100u);

  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(s);
  delaunay->DelaunayConform();
  EXPECT_GT(delaunay->GetNumberOfFlipedEdges(), 100);
  EXPECT_EQ(violatingEdges(s), std::vector<vtkIdType>());
  EXPECT_TRUE(edgeSet(s) == delaunayEdges);
  EXPECT_EQ(turnedFaces(s, upright), std::vector<vtkIdType>());
  EXPECT_FALSE(s->CheckStructure());
  EXPECT_EQ(fixtures::orientationConflicts(s), "");
}

TEST(Delaunay, CurvedSurfaceEndsWithoutViolatingEdges)
{
  vtkSmartPointer<vtkSurface> s = own(vtkRandomTriangulation::BuildRandomTriangulation(30, 4));
  const vtkIdType euler = fixtures::eulerCharacteristic(s);
  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(s);
  delaunay->DelaunayConform();
  EXPECT_GT(delaunay->GetNumberOfFlipedEdges(), 0);
  EXPECT_EQ(violatingEdges(s), std::vector<vtkIdType>());
  EXPECT_EQ(fixtures::eulerCharacteristic(s), euler);
  EXPECT_FALSE(s->CheckStructure());
  EXPECT_EQ(fixtures::orientationConflicts(s), "");
}

// ---------------------------------------------------------------------------
// vtkManifoldSimplification

TEST(ManifoldSimplification, NothingChangesAtOrBelowTheTarget)
{
  vtkSmartPointer<vtkSurface> s = noisySphere(8, 6, 0.01);
  const int vertices = static_cast<int>(usedVertices(s));
  for (int target : { vertices, vertices + 1, vertices * 2 })
  {
    const std::string before = snapshot(s);
    simplify(s, target);
    EXPECT_EQ(snapshot(s), before) << "target " << target;
  }
}

TEST(ManifoldSimplification, ReachesTheTargetOnARealClosedSurface)
{
  vtkSmartPointer<vtkSurface> s = airway();
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->DeepCopy(s);
  const vtkIdType euler = fixtures::eulerCharacteristic(s);
  // The airway touches itself at a few vertices; a collapse may carry such a
  // pinch to a neighbour but must not make a new one.
  const std::size_t pinched = nonManifoldVertices(s).size();
  ASSERT_GT(pinched, 0u);

  simplify(s, 2000);
  EXPECT_EQ(usedVertices(s), 2000);
  EXPECT_EQ(fixtures::eulerCharacteristic(s), euler);
  EXPECT_LE(nonManifoldVertices(s).size(), pinched);
  EXPECT_FALSE(s->CheckStructure());
  EXPECT_EQ(fixtures::orientationConflicts(s), "");

  // Every input vertex stays near the simplified surface.
  vtkSmartPointer<vtkSurface> result = own(s->CleanMemory());
  EXPECT_LT(fixtures::distancesToSurface(input, result).first, 0.005 * input->GetLength());
}

// One collapse per run, down to a tetrahedron: after each, the surface is
// still a closed manifold of the same genus with consistent orientation, and
// no remaining face points against its normal before the collapse. The
// sphere is crumpled so that cheap collapses would fold faces over or pinch.
TEST(ManifoldSimplification, ClosedSurfaceShrinksWithoutPinchesOrTurnedFaces)
{
  vtkSmartPointer<vtkSurface> s = noisySphere(10, 8, 0.3);
  for (vtkIdType vertices = usedVertices(s); vertices > 4; --vertices)
  {
    const std::vector<Point> before = faceNormals(s);
    simplify(s, static_cast<int>(vertices - 1));
    const std::string where = std::to_string(vertices - 1) + " vertices";
    ASSERT_EQ(usedVertices(s), vertices - 1) << where << ": a collapse is left";
    ASSERT_EQ(turnedFaces(s, before), std::vector<vtkIdType>()) << where;
    ASSERT_EQ(nonManifoldVertices(s), std::set<vtkIdType>()) << where;
    ASSERT_EQ(fixtures::eulerCharacteristic(s), 2) << where;
    ASSERT_FALSE(s->CheckStructure()) << where;
    ASSERT_EQ(fixtures::orientationConflicts(s), "") << where;
  }
  EXPECT_EQ(fixtures::activeFaceCount(s), 4);
}

// A strip of 2 x 12 vertices in a plane: every vertex is on the boundary, so
// collapsing any inner edge would join the two sides at one vertex.
TEST(ManifoldSimplification, StripIsShortenedWithoutJoiningItsSides)
{
  std::vector<Point> points;
  std::vector<Ids> triangles;
  const int length = 12;
  for (int i = 0; i < length; ++i)
  {
    points.push_back({ static_cast<double>(i), 0, 0 });
    points.push_back({ static_cast<double>(i), 1, 0 });
  }
  for (vtkIdType i = 0; i + 1 < length; ++i)
  {
    triangles.push_back({ 2 * i, 2 * i + 2, 2 * i + 3 });
    triangles.push_back({ 2 * i, 2 * i + 3, 2 * i + 1 });
  }
  vtkSmartPointer<vtkSurface> s = polygonSurface(points, triangles);
  simplify(s, 4);
  EXPECT_LT(usedVertices(s), 2 * length);
  EXPECT_EQ(fixtures::eulerCharacteristic(s), 1);
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    if (s->GetValence(v) > 0)
    {
      EXPECT_TRUE(isDiskVertex(s, v)) << "vertex " << v;
    }
  }
}

// In a plane every collapse costs nothing, so the order is left to ties and
// many candidates would fold the triangulation over or join two stretches of
// its boundary at one vertex; none of them may be taken.
TEST(ManifoldSimplification, PlanarTriangulationStaysAnUprightDisk)
{
  vtkSmartPointer<vtkSurface> s = own(vtkRandomTriangulation::BuildRandomTriangulation(300, 0));
  const std::vector<Point> upright = faceNormals(s);
  simplify(s, 40);
  EXPECT_LE(usedVertices(s), 100);
  EXPECT_EQ(fixtures::eulerCharacteristic(s), 1);
  const std::vector<Point> after = faceNormals(s);
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (s->IsFaceActive(f))
    {
      EXPECT_GT(after[f][2] * upright[0][2], 0) << "face " << f;
    }
  }
  for (vtkIdType v = 0; v < s->GetNumberOfPoints(); ++v)
  {
    if (s->GetValence(v) > 0)
    {
      EXPECT_TRUE(isDiskVertex(s, v)) << "vertex " << v;
    }
  }
  EXPECT_FALSE(s->CheckStructure());
}

TEST(ManifoldSimplification, DisplayStopsAtEachThresholdAndAtTheEnd)
{
  fixtures::NonBlockingInteraction interaction;
  // 100 vertices down to 40: stops at 100, 70 and 49 vertices, then at the end.
  vtkSmartPointer<vtkSurface> shown = noisySphere(14, 9, 0.01);
  vtkSmartPointer<vtkSurface> hidden = noisySphere(14, 9, 0.01);
  ASSERT_EQ(usedVertices(shown), 100);
  vtkNew<vtkManifoldSimplification> simplification;
  simplification->SetInput(shown);
  simplification->SetNumberOfOutputVertices(40);
  simplification->SetDisplay(1);
  testing::internal::CaptureStdout();
  simplification->Simplify();
  const std::string printed = testing::internal::GetCapturedStdout();

  RenderWindow* window = simplification->GetDisplayWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetInput(), shown.Get());
  EXPECT_STREQ(window->GetvtkRenderWindow()->GetWindowName(), "Final Simplification");
  EXPECT_EQ(interaction.GetNumberOfLoops(), 4);
  std::size_t reports = 0;
  for (std::size_t at = printed.find("Mesh with"); at != std::string::npos;
       at = printed.find("Mesh with", at + 1))
  {
    ++reports;
  }
  EXPECT_EQ(reports, 4u);

  simplify(hidden, 40);
  EXPECT_EQ(snapshot(shown), snapshot(hidden)) << "the display changes nothing";
}

TEST(ManifoldSimplification, RefusesAMissingInputAndFacesOtherThanTriangles)
{
  ErrorCounter errors;
  vtkNew<vtkManifoldSimplification> simplification;
  errors.Observe(simplification);
  simplification->Simplify();
  EXPECT_EQ(errors.Errors, 1);

  vtkSmartPointer<vtkSurface> withQuad = polygonSurface(
    { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 2, 0.5, 0 } },
    { { 0, 1, 2, 3 }, { 1, 4, 2 } });
  const std::string before = snapshot(withQuad);
  simplification->SetInput(withQuad);
  simplification->SetNumberOfOutputVertices(3);
  simplification->Simplify();
  EXPECT_EQ(errors.Errors, 2);
  EXPECT_EQ(snapshot(withQuad), before);

  vtkNew<vtkDelaunay> delaunay;
  errors.Observe(delaunay);
  delaunay->DelaunayConform();
  EXPECT_EQ(errors.Errors, 3);
  EXPECT_EQ(delaunay->GetNumberOfFlipedEdges(), 0);
}
