// The curvature indicator of vtkCurvatureMeasure and vtkSinglePolynomialMeasure
// against analytic curvatures (plane 0, sphere sqrt(2)/R, cylinder 1/R along
// a direction across the axis), the small-neighbourhood and thread-count
// rules, the normal analysis across a crease, the directions' poly-data, and
// inputs that the measure must refuse without crashing.

#include "vtkCurvatureMeasure.h"
#include "vtkNeighbourhoodComputation.h"
#include "vtkSinglePolynomialMeasure.h"
#include "vtkSurface.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "RenderWindow.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkDataArrayCollection.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
const double pi = 3.14159265358979323846;
// These are the values passed to SetElementsType: 0 measures faces and 1 vertices.
// numberOfElements and elementPosition branch on the same values.
const int Faces = 0;
const int Vertices = 1;

typedef vtkSmartPointer<vtkSurface> Surface;
typedef std::array<double, 3> Vec;

// The toolkit's UV sphere of radius R centred at the origin.
Surface sphere(double radius, int resolution)
{
  vtkNew<vtkSphereSource> source;
  source->SetRadius(radius);
  // Theta and phi resolution are equal, and the face count grows with both, which the progress
  // test uses to size its spheres.
  source->SetThetaResolution(resolution);
  source->SetPhiResolution(resolution);
  source->Update();
  return fixtures::surfaceOf(source->GetOutput());
}

// A square grid of (2n + 1)^2 points at spacing h in the tangent plane of the
// sphere of radius R at R * axis, each lifted along the axis onto the sphere.
// The centre vertex, n (2n + 1) + n, has a neighbourhood symmetric through the
// axis, so the mean normal there is the axis itself.
Surface sphericalCap(double radius, Vec axis, int n, double spacing)
{
  // e3 is the unit axis and e1, e2 span its tangent plane, so each grid point (x, y) maps to x e1
  // + y e2 + z e3.
  double e3[3] = { axis[0], axis[1], axis[2] };
  vtkMath::Normalize(e3);
  double e1[3], e2[3];
  vtkMath::Perpendiculars(e3, e1, e2, 0.0);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (int j = -n; j <= n; ++j)
  {
    for (int i = -n; i <= n; ++i)
    {
      const double x = i * spacing;
      const double y = j * spacing;
      // The height on the sphere needs x^2 + y^2 at most R^2, or sqrt yields NaN. With n = 6 and
      // spacing 0.1, the largest value is 0.72 against R^2 = 4.
      const double z = std::sqrt(radius * radius - x * x - y * y);
      points->InsertNextPoint(x * e1[0] + y * e2[0] + z * e3[0], x * e1[1] + y * e2[1] + z * e3[1],
        x * e1[2] + y * e2[2] + z * e3[2]);
    }
  }
  vtkNew<vtkCellArray> triangles;
  const int side = 2 * n + 1;
  // Grid point (i, j) has index (j + n)(2n + 1) + (i + n). Each square is split along its diagonal
  // from p00 to p00 + side + 1 into two triangles.
  for (int j = 0; j + 1 < side; ++j)
  {
    for (int i = 0; i + 1 < side; ++i)
    {
      const vtkIdType p00 = j * side + i;
      const vtkIdType lower[3] = { p00, p00 + 1, p00 + side + 1 };
      const vtkIdType upper[3] = { p00, p00 + side + 1, p00 + side };
      triangles->InsertNextCell(3, lower);
      triangles->InsertNextCell(3, upper);
    }
  }
  vtkNew<vtkPolyData> cap;
  cap->SetPoints(points);
  cap->SetPolys(triangles);
  return fixtures::surfaceOf(cap);
}

// A grid of nx x ny unit squares folded along x = nx / 2: the half beyond the
// fold rises at the given angle.
Tessarq foldedGrid(int nx, int ny, double angle)
{
  Tessarq grid = fixtures::grid(nx, ny);
  // Points with x beyond the fold are rotated about the line x = fold, z = 0; points on or before
  // the fold stay flat. For nx = 12 and angle pi/3, a point at x = 7 goes to x = 6.5, z ≈ 0.866.
  const float fold = 0.5f * static_cast<float>(nx);
  for (auto& point : grid.points)
  {
    if (point[0] > fold)
    {
      const double beyond = point[0] - fold;
      point[0] = static_cast<float>(fold + beyond * std::cos(angle));
      point[2] = static_cast<float>(beyond * std::sin(angle));
    }
  }
  return grid;
}

vtkSmartPointer<vtkCurvatureMeasure> measureOf(vtkSurface* surface, int elementsType)
{
  // Every other setting stays at the measure's defaults, which the analytic and cylinder tests
  // measure with.
  auto measure = vtkSmartPointer<vtkCurvatureMeasure>::New();
  measure->SetInputData(surface);
  measure->SetElementsType(elementsType);
  return measure;
}

std::vector<double> valuesOf(vtkDataArray* array)
{
  std::vector<double> values;
  // Values are flattened tuple by tuple, with each tuple's components side by side; direction()
  // depends on this order.
  const vtkIdType n = array->GetNumberOfTuples() * array->GetNumberOfComponents();
  for (vtkIdType i = 0; i < n; ++i)
  {
    values.push_back(array->GetComponent(i / array->GetNumberOfComponents(),
      static_cast<int>(i % array->GetNumberOfComponents())));
  }
  return values;
}

// What one run gives: the arrays' values, their count and what was printed.
struct Result
{
  std::vector<double> indicator;
  std::vector<double> directions;
  int arrays = 0;
  std::string output;
};

Result compute(vtkCurvatureMeasure* measure)
{
  Result result;
  // Both streams are captured around GetCurvatureIndicator, which runs the computation. output
  // holds stdout followed by stderr, so the order between the two streams is lost.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vtkDataArrayCollection* collection = measure->GetCurvatureIndicator();
  result.output = testing::internal::GetCapturedStdout();
  result.output += testing::internal::GetCapturedStderr();
  // Item 0 is the indicator; item 1, when present, holds the principal directions, six values per
  // element.
  result.arrays = collection->GetNumberOfItems();
  result.indicator = valuesOf(collection->GetItem(0));
  if (result.arrays > 1)
  {
    result.directions = valuesOf(collection->GetItem(1));
  }
  return result;
}

Vec pointOf(vtkSurface* surface, vtkIdType v)
{
  Vec p;
  surface->GetPointCoordinates(v, p.data());
  return p;
}

// Mean of the face's three vertices.
Vec faceCentre(vtkSurface* surface, vtkIdType f)
{
  vtkIdType a, b, c;
  surface->GetFaceVertices(f, a, b, c);
  const Vec pa = pointOf(surface, a), pb = pointOf(surface, b), pc = pointOf(surface, c);
  return { (pa[0] + pb[0] + pc[0]) / 3, (pa[1] + pb[1] + pc[1]) / 3, (pa[2] + pb[2] + pc[2]) / 3 };
}

Vec elementPosition(vtkSurface* surface, int elementsType, vtkIdType element)
{
  // This gives the position an element's results belong to: a vertex's own point or a face's
  // centroid, the same centre the directions poly-data test checks.
  return elementsType == Vertices ? pointOf(surface, element) : faceCentre(surface, element);
}

vtkIdType numberOfElements(vtkSurface* surface, int elementsType)
{
  return elementsType == Vertices ? surface->GetNumberOfPoints() : surface->GetNumberOfCells();
}

Vec direction(const Result& result, vtkIdType element, int j)
{
  // Each element has six values, the first direction then the second: element 2 with j = 1 reads
  // entries 15 to 17.
  const double* d = &result.directions[6 * element + 3 * j];
  return { d[0], d[1], d[2] };
}

double norm(const Vec& v)
{
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int occurrences(const std::string& text, const std::string& part)
{
  int count = 0;
  // The search restarts one past each match, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
  {
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Analytic curvatures

struct AnalyticCase
{
  const char* name;
  std::function<Surface()> build;
  int elementsType;
  // Which elements to check, from their position.
  std::function<bool(const Vec&)> checked;
  // The expected indicator for every checked element, with an absolute tolerance below.
  double expected;
  double tolerance;
};

TEST(CurvatureMeasure, MatchesAnalyticCurvatures)
{
  const double radius = 2.0;
  // everywhere checks each element; awayFromPoles keeps only |z| < 1.4 for radius 2.
  const auto everywhere = [](const Vec&) { return true; };
  // The toolkit's sphere crowds thin triangles around its poles.
  const auto awayFromPoles = [radius](const Vec& p) { return std::fabs(p[2]) < 0.7 * radius; };
  const auto plane = [] { return fixtures::surfaceOf(fixtures::grid(12, 10, 0.5f)); };
  const auto ball = [radius] { return sphere(radius, 48); };
  // The expected values equal sqrt(k1^2 + k2^2) of the analytic principal curvatures. On a sphere
  // both are 1/R, giving about 0.707 for R = 2; on a plane it is 0.
  const double sphereValue = std::sqrt(2.0) / radius;
  // A quadratic fitted over a neighbourhood of a few edges also takes up the
  // quartic term of the sphere's height: a few percent above the curvature.
  const double fitBias = 0.05;
  const AnalyticCase cases[] = {
    { "plane, vertices", plane, Vertices, everywhere, 0.0, 1e-9 },
    { "plane, faces", plane, Faces, everywhere, 0.0, 1e-9 },
    { "sphere, vertices", ball, Vertices, awayFromPoles, sphereValue, fitBias * sphereValue },
    { "sphere, faces", ball, Faces, awayFromPoles, sphereValue, fitBias * sphereValue },
  };
  for (const AnalyticCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Surface surface = c.build();
    auto measure = measureOf(surface, c.elementsType);
    const Result result = compute(measure);
    ASSERT_EQ(static_cast<vtkIdType>(result.indicator.size()),
      numberOfElements(surface, c.elementsType));
    int checked = 0;
    for (size_t e = 0; e < result.indicator.size(); ++e)
    {
      if (c.checked(elementPosition(surface, c.elementsType, static_cast<vtkIdType>(e))))
      {
        EXPECT_NEAR(result.indicator[e], c.expected, c.tolerance) << "element " << e;
        ++checked;
      }
    }
    // More than a third of the elements must pass the filter, so the pole cut cannot leave the
    // check nearly empty.
    EXPECT_GT(checked, static_cast<int>(result.indicator.size()) / 3);
    EXPECT_EQ(measure->GetNumberOfBadMatrices(), 0);
    EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), 0);
    // rfind at position 0 checks that the output starts with this banner.
    EXPECT_EQ(0u, result.output.rfind("Computing Curvature ........\n", 0)) << result.output;
    // The timing line must be the last thing printed, with its number in any floating-point
    // notation.
    EXPECT_TRUE(std::regex_search(result.output,
      std::regex("The curvature indicator calculation took :[0-9.e+-]+ seconds\\.\n$")))
      << result.output;
  }
}

// The local frame crosses the mean normal with a permutation of itself, which
// is parallel to it when the normal points along (1, 1, 1); the measure must
// still find the curvature of a sphere there.
TEST(CurvatureMeasure, MeasuresWhateverTheNormalDirection)
{
  const double radius = 2.0;
  const int n = 6;
  // The list includes (1, 1, 1) and its opposite, where the frame construction degenerates; the
  // other axes are ordinary directions for comparison.
  const Vec axes[] = { { 0, 0, 1 }, { 1, 1, 1 }, { -1, -1, -1 }, { 1, -1, 0 }, { 0, 1, 1 } };
  for (const Vec& axis : axes)
  {
    SCOPED_TRACE("axis " + std::to_string(axis[0]) + " " + std::to_string(axis[1]) + " " +
      std::to_string(axis[2]));
    // n = 6 at spacing 0.1 gives a 13 × 13 grid covering 1.2 × 1.2 on the radius-2 sphere.
    Surface cap = sphericalCap(radius, axis, n, 0.1);
    auto measure = measureOf(cap, Vertices);
    const Result result = compute(measure);
    // The index of grid point (0, 0) is 6 × 13 + 6 = 84.
    const vtkIdType centre = n * (2 * n + 1) + n;
    // The result must lie within 2% of sqrt(2)/2 ≈ 0.707, that is about 0.014.
    EXPECT_NEAR(result.indicator[centre], std::sqrt(2.0) / radius, 0.02 * std::sqrt(2.0) / radius);
    EXPECT_EQ(measure->GetNumberOfBadMatrices(), 0);
  }
}

// ---------------------------------------------------------------------------
// Neighbourhoods too small to fit

TEST(SinglePolynomialMeasure, NeedsSevenFaces)
{
  Surface ball = sphere(1.0, 24);
  vtkNew<vtkNeighbourhoodComputation> neighbourhood;
  neighbourhood->SetInputData(ball);
  vtkNew<vtkIdList> around;
  neighbourhood->ComputeNRingCells(100, 1, around);
  // around must hold at least seven cells, so that both its first six and its first seven can be
  // fed to the measure.
  ASSERT_GE(around->GetNumberOfIds(), 7);

  vtkNew<vtkSinglePolynomialMeasure> measure;
  measure->SetInputData(ball);
  vtkNew<vtkIdList> faces;
  double directions[6];
  for (vtkIdType k = 0; k < 6; ++k)
  {
    faces->InsertNextId(around->GetId(k));
  }
  // The directions are filled with 1, so clearing them on a refused neighbourhood is visible.
  std::fill(directions, directions + 6, 1.0);
  // Six faces are refused: the indicator is 0, the small-neighbourhood count becomes 1 and the
  // directions are zeroed.
  EXPECT_EQ(measure->ComputeCurvature(faces, directions), 0.0);
  EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), 1);
  EXPECT_EQ(std::vector<double>(directions, directions + 6), std::vector<double>(6, 0.0));

  faces->InsertNextId(around->GetId(6));
  // Seven faces are enough. On the unit sphere the value is near sqrt(2) ≈ 1.41, well above 0.5.
  EXPECT_GT(measure->ComputeCurvature(faces, directions), 0.5);
  EXPECT_GT(measure->ComputeCurvature(faces), 0.5) << "directions are optional";
  // Successful calls leave the count at 1.
  EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), 1);
  EXPECT_EQ(measure->GetNumberOfBadMatrices(), 0);
}

// With no ring around them, the vertices of a grid have at most six faces:
// every one is counted, the counts add up over runs and are reported.
TEST(CurvatureMeasure, CountsSmallNeighbourhoodsOverRuns)
{
  Surface grid = fixtures::surfaceOf(fixtures::grid(4, 3));
  auto measure = measureOf(grid, Vertices);
  // Ring size 0 leaves each vertex too few faces, so every vertex is refused.
  measure->SetRingSize(0);
  const vtkIdType vertices = grid->GetNumberOfPoints();
  for (int run = 1; run <= 2; ++run)
  {
    const Result result = compute(measure);
    EXPECT_EQ(result.indicator, std::vector<double>(vertices, 0.0));
    // The count is not reset between runs: after run 2 it is twice the vertex count, and the
    // printed line shows that running total.
    EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), run * vertices);
    EXPECT_NE(result.output.find(
                "\n" + std::to_string(run * vertices) + " cells with too small neighbourhood.\n"),
      std::string::npos)
      << result.output;
    // Only small neighbourhoods occurred, so no bad-matrix line may appear.
    EXPECT_EQ(result.output.find("bad matrices"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Threads

struct ThreadCase
{
  const char* name;
  int elementsType;
  int neighbourhoodMethod;
};

TEST(CurvatureMeasure, ResultsDoNotDependOnTheNumberOfThreads)
{
  Surface ball = sphere(2.0, 32);
  // Noise is added once, before the loop, so every thread count measures the same points.
  ball->AddNoise(0.005);
  const ThreadCase cases[] = { { "vertices, rings", Vertices, 0 }, { "faces, rings", Faces, 0 },
    { "faces, distance", Faces, 1 } };
  for (const ThreadCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<Result> results;
    std::vector<int> smallCounts;
    for (int threads = 1; threads <= 3; ++threads)
    {
      auto measure = measureOf(ball, c.elementsType);
      // Method 0 builds neighbourhoods from rings of size 2, and method 1 from a distance of 0.5.
      // The distance method is run on faces only, the one element type it accepts.
      measure->SetNeighbourhoodComputationMethod(c.neighbourhoodMethod);
      measure->SetNeighbourhoodSize(0.5);
      measure->SetRingSize(2);
      measure->SetNumberOfThreads(threads);
      results.push_back(compute(measure));
      smallCounts.push_back(measure->GetNumberOfSmallNeighbourhoods());
    }
    for (int k = 1; k < 3; ++k)
    {
      // Equality is exact, not within a tolerance: splitting the work over threads must not change
      // a single value.
      EXPECT_EQ(results[0].indicator, results[k].indicator) << k + 1 << " threads";
      EXPECT_EQ(results[0].directions, results[k].directions) << k + 1 << " threads";
      EXPECT_EQ(smallCounts[0], smallCounts[k]) << k + 1 << " threads";
    }
    // This guards against the three runs agreeing only because all of them are zero.
    EXPECT_GT(*std::max_element(results[0].indicator.begin(), results[0].indicator.end()), 0.5);
  }
}

// One progress line for every element index that is a nonzero multiple of
// 10000, and none for a smaller surface.
TEST(CurvatureMeasure, PrintsProgressEveryTenThousandElements)
{
  // Each progress line starts with a carriage return and ends with ten spaces; the times may be
  // negative.
  const std::regex progress(
    "\r-?[0-9]+ s remaining\\. Total time: -?[0-9]+ s\\. [^ ]+ Cells/second {10}");
  // Each pair gives a sphere resolution and the expected line count: resolution 20 stays below
  // 10000 faces, and resolution 104 has two full 10000s.
  const std::pair<int, int> cases[] = { { 20, 0 }, { 104, 2 } };
  for (const auto& c : cases)
  {
    Surface ball = sphere(1.0, c.first);
    SCOPED_TRACE(std::to_string(ball->GetNumberOfCells()) + " faces");
    auto measure = measureOf(ball, Faces);
    measure->SetRingSize(1);
    measure->SetNumberOfThreads(1);
    const Result result = compute(measure);
    const auto lines = std::distance(
      std::sregex_iterator(result.output.begin(), result.output.end(), progress),
      std::sregex_iterator());
    EXPECT_EQ(lines, c.second);
    // This ties the expected line count to the face count: one line per full 10000 faces.
    EXPECT_EQ(ball->GetNumberOfCells() / 10000, c.second);
  }
}

// ---------------------------------------------------------------------------
// Principal directions

// Tube of radius 2 around the z axis with nearly square faces.
Surface cylinder(double radius)
{
  const int sides = 48;
  return fixtures::surfaceOf(fixtures::tube(sides, 24, static_cast<float>(radius), 0.25f));
}

bool awayFromTubeEnds(const Vec& p)
{
  // Only elements with 1.5 < z < 4.5 are kept for the checks.
  return p[2] > 1.5 && p[2] < 4.5;
}

TEST(CurvatureMeasure, PrincipalDirectionsOfACylinder)
{
  const double radius = 2.0;
  // The first direction's expected length is the square root of the larger curvature 1/R:
  // sqrt(0.5) ≈ 0.707 for R = 2.
  const double firstLength = std::sqrt(1.0 / radius);
  Surface tube = cylinder(radius);
  for (int elementsType : { Vertices, Faces })
  {
    SCOPED_TRACE(elementsType == Vertices ? "vertices" : "faces");
    auto measure = measureOf(tube, elementsType);
    const Result result = compute(measure);
    ASSERT_EQ(result.arrays, 2);
    ASSERT_EQ(result.directions.size(), 6 * result.indicator.size());
    int checked = 0;
    for (size_t e = 0; e < result.indicator.size(); ++e)
    {
      const Vec p = elementPosition(tube, elementsType, static_cast<vtkIdType>(e));
      if (!awayFromTubeEnds(p))
      {
        continue;
      }
      ++checked;
      const Vec first = direction(result, static_cast<vtkIdType>(e), 0);
      const Vec second = direction(result, static_cast<vtkIdType>(e), 1);
      // The same few percent of fitting bias as on a sphere, halved by the
      // square root in the lengths.
      EXPECT_NEAR(result.indicator[e], 1.0 / radius, 0.05 / radius) << "element " << e;
      EXPECT_NEAR(norm(first), firstLength, 0.025 * firstLength) << "element " << e;
      // Across the axis, and tangent to the tube, whatever the turn of the
      // element around the axis.
      EXPECT_NEAR(first[2], 0.0, 0.01 * firstLength) << "element " << e;
      // A zero horizontal dot product with the position means the direction has no radial part, so
      // it is tangent. The tolerance scales with |p|.
      EXPECT_NEAR(first[0] * p[0] + first[1] * p[1], 0.0, 0.01 * firstLength * norm(p))
        << "element " << e;
      // The curvature along the axis is 0, so the second direction is nearly the zero vector.
      EXPECT_LT(norm(second), 0.1 * firstLength) << "element " << e;
    }
    EXPECT_GT(checked, 100);
  }
}

TEST(CurvatureMeasure, CollectionHoldsTheDirectionsOnlyWhenAsked)
{
  Surface tube = cylinder(2.0);
  auto measure = measureOf(tube, Faces);
  // Directions are switched off before the first run, so the collection holds the indicator alone.
  measure->SetComputePrincipalDirections(0);
  Result result = compute(measure);
  EXPECT_EQ(result.arrays, 1);
  EXPECT_EQ(static_cast<vtkIdType>(result.indicator.size()), tube->GetNumberOfCells());

  measure->SetComputePrincipalDirections(1);
  result = compute(measure);
  EXPECT_EQ(result.arrays, 2);
  EXPECT_EQ(static_cast<vtkIdType>(result.directions.size()), 6 * tube->GetNumberOfCells());

  // Switching back off must also drop the directions array the previous run produced.
  measure->SetComputePrincipalDirections(0);
  EXPECT_EQ(compute(measure).arrays, 1) << "a run without directions returns none";
}

// Mean length of the record's edges, each counted once.
double meanEdgeLength(const Tessarq& record)
{
  // Edges are keyed by their sorted vertex pair, so an edge shared by two faces is counted once.
  std::set<std::pair<int, int>> edges;
  for (const auto& face : record.faces)
  {
    for (int k = 0; k < 3; ++k)
    {
      const int a = static_cast<int>(face[k]), b = static_cast<int>(face[(k + 1) % 3]);
      edges.insert({ std::min(a, b), std::max(a, b) });
    }
  }
  double sum = 0.0;
  for (const auto& edge : edges)
  {
    const auto& p = record.points[edge.first];
    const auto& q = record.points[edge.second];
    sum += std::sqrt(
      std::pow(p[0] - q[0], 2.0) + std::pow(p[1] - q[1], 2.0) + std::pow(p[2] - q[2], 2.0));
  }
  return sum / static_cast<double>(edges.size());
}

TEST(CurvatureMeasure, DirectionsPolyDataCentresTwoSegmentsOnEachElement)
{
  const Tessarq record = fixtures::tube(16, 6, 1.0f, 0.4f);
  Surface tube = fixtures::surfaceOf(record);
  // Each segment's half-length is 0.1 × the mean edge length × the direction's length. The base is
  // derived from the fixture's own edges.
  const double halfLength = 0.1 * meanEdgeLength(record);
  for (int elementsType : { Vertices, Faces })
  {
    SCOPED_TRACE(elementsType == Vertices ? "vertices" : "faces");
    auto measure = measureOf(tube, elementsType);
    const Result result = compute(measure);
    vtkSmartPointer<vtkPolyData> segments;
    segments.TakeReference(measure->GetPrincipalDirectionsPolyData());
    const vtkIdType n = numberOfElements(tube, elementsType);
    // There are two segments per element, each with its own two points: 4n points and 2n line
    // cells, all lines.
    ASSERT_EQ(segments->GetNumberOfPoints(), 4 * n);
    ASSERT_EQ(segments->GetNumberOfLines(), 2 * n);
    ASSERT_EQ(segments->GetNumberOfCells(), 2 * n);
    auto* scalars = vtkIntArray::SafeDownCast(segments->GetCellData()->GetScalars());
    ASSERT_NE(scalars, nullptr);
    ASSERT_EQ(scalars->GetNumberOfValues(), 2 * n);

    vtkNew<vtkIdList> line;
    for (vtkIdType e = 0; e < n; ++e)
    {
      const Vec centre = elementPosition(tube, elementsType, e);
      for (int j = 0; j < 2; ++j)
      {
        // Cell 2e holds the first direction of element e and cell 2e + 1 the second; the cell
        // scalar is the direction index j.
        const vtkIdType cell = 2 * e + j;
        EXPECT_EQ(scalars->GetValue(cell), j);
        segments->GetCellPoints(cell, line);
        ASSERT_EQ(line->GetNumberOfIds(), 2);
        Vec a, b;
        segments->GetPoint(line->GetId(0), a.data());
        segments->GetPoint(line->GetId(1), b.data());
        for (int axis = 0; axis < 3; ++axis)
        {
          // Each segment is centred on its element's position.
          EXPECT_NEAR(0.5 * (a[axis] + b[axis]), centre[axis], 1e-5) << "element " << e;
        }
        const Vec d = direction(result, e, j);
        const Vec span = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
        // The segment's full length is twice the half-length, scaled by the direction's length.
        EXPECT_NEAR(norm(span), 2.0 * halfLength * norm(d), 1e-5) << "element " << e;
      }
    }
  }
}

TEST(CurvatureMeasure, DirectionsPolyDataNeedsARunWithDirections)
{
  Surface tube = cylinder(2.0);
  auto measure = measureOf(tube, Vertices);
  // Asks for the poly-data and expects an empty one plus a message on stderr.
  const auto emptyPolyData = [&measure] {
    testing::internal::CaptureStderr();
    vtkSmartPointer<vtkPolyData> segments;
    segments.TakeReference(measure->GetPrincipalDirectionsPolyData());
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(segments->GetNumberOfPoints(), 0);
    EXPECT_EQ(segments->GetNumberOfCells(), 0);
    EXPECT_NE(output.find("No principal directions"), std::string::npos) << output;
  };
  // The first check comes before any run.
  emptyPolyData();

  measure->SetComputePrincipalDirections(0);
  compute(measure);
  // Next comes a run made without directions.
  emptyPolyData();

  // Directions of vertices do not describe the faces.
  measure->SetComputePrincipalDirections(1);
  compute(measure);
  // Last, a run with directions on vertices, followed by a switch to faces, which those directions
  // do not describe.
  measure->SetElementsType(Faces);
  emptyPolyData();
}

// ---------------------------------------------------------------------------
// Normal analysis

TEST(CurvatureMeasure, NormalAnalysisSeesCreasesOnly)
{
  const double angle = pi / 3;
  const int nx = 12;
  const int rings = 2;
  Surface plane = fixtures::surfaceOf(fixtures::grid(nx, 6));
  Surface folded = fixtures::surfaceOf(foldedGrid(nx, 6, angle));
  for (vtkSurface* surface : { plane.Get(), folded.Get() })
  {
    auto measure = measureOf(surface, Faces);
    // Method 0 is the normal analysis. It still returns a directions array, but all of it is zero.
    measure->SetComputationMethod(0);
    measure->SetRingSize(rings);
    const Result result = compute(measure);
    ASSERT_EQ(static_cast<vtkIdType>(result.indicator.size()), surface->GetNumberOfCells());
    EXPECT_EQ(result.arrays, 2);
    EXPECT_EQ(result.directions, std::vector<double>(result.directions.size(), 0.0));
    int creaseFaces = 0;
    for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
    {
      // Position along the unfolded grid: faces come two per square, row by row.
      const int column = static_cast<int>((f / 2) % nx);
      // Columns are counted outward from the fold at nx / 2 = 6: columns 5 and 6 are 0 from it,
      // and columns 0 and 11 are 5.
      const int fromFold = column < nx / 2 ? nx / 2 - 1 - column : column - nx / 2;
      const double value = result.indicator[f];
      // The plane is flat everywhere. On the folded grid, faces more than rings + 1 = 3 columns
      // from the fold must read 0, while columns 1 to 3 away are left unchecked.
      if (surface == plane.Get() || fromFold > rings + 1)
      {
        EXPECT_NEAR(value, 0.0, 1e-7) << "face " << f;
      }
      else if (fromFold == 0)
      {
        // Two normals with weights w and 1 - w: the smaller eigenvalue is at
        // most (1 - cos angle) / 2, reached for equal weights.
        EXPECT_GT(value, 0.01) << "face " << f;
        // For angle pi/3 the bound is (1 - 0.5) / 2 = 0.25.
        EXPECT_LE(value, (1.0 - std::cos(angle)) / 2 + 1e-9) << "face " << f;
        ++creaseFaces;
      }
    }
    // Two columns at the fold, two faces per square and six rows give 24.
    EXPECT_EQ(creaseFaces, surface == plane.Get() ? 0 : 2 * 2 * 6);
  }
}

// ---------------------------------------------------------------------------
// Combinations and inputs the measure refuses

struct UnavailableCase
{
  const char* name;
  int computationMethod;
  int neighbourhoodMethod;
  const char* message;
};

TEST(CurvatureMeasure, UnavailableCombinationsLeaveZerosWithOneMessage)
{
  Surface ball = sphere(1.0, 16);
  // Both combinations are refused for vertices: computation method 0, and neighbourhood method 1
  // with computation method 1.
  const UnavailableCase cases[] = {
    { "normal analysis of vertices", 0, 0, "The normal analysis measures faces only" },
    { "distance neighbourhood of vertices", 1, 1,
      "The distance neighbourhood is available for face elements only" },
  };
  for (const UnavailableCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto measure = measureOf(ball, Vertices);
    measure->SetComputationMethod(c.computationMethod);
    measure->SetNeighbourhoodComputationMethod(c.neighbourhoodMethod);
    const Result result = compute(measure);
    // The refusal still returns zero-filled arrays of full size, with six direction values per
    // point.
    EXPECT_EQ(result.indicator, std::vector<double>(ball->GetNumberOfPoints(), 0.0));
    EXPECT_EQ(result.directions, std::vector<double>(6 * ball->GetNumberOfPoints(), 0.0));
    // The message appears once per run, not once per element.
    EXPECT_EQ(occurrences(result.output, c.message), 1) << result.output;
    EXPECT_EQ(result.output.find("NOT IMPLEMENTED"), std::string::npos);
    EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), 0);
    EXPECT_EQ(measure->GetNumberOfBadMatrices(), 0);
  }
}

// The arrays are reused from run to run, but follow the number of elements
// when the elements type or the input changes.
TEST(CurvatureMeasure, ArraysFollowTheNumberOfElements)
{
  Surface small = sphere(1.0, 12);
  Surface large = sphere(1.0, 20);
  auto measure = measureOf(small, Vertices);
  const struct
  {
    vtkSurface* surface;
    int elementsType;
  } runs[] = { { small, Vertices }, { small, Faces }, { large, Faces }, { small, Vertices } };
  for (const auto& run : runs)
  {
    measure->SetInputData(run.surface);
    measure->SetElementsType(run.elementsType);
    const Result result = compute(measure);
    const vtkIdType n = numberOfElements(run.surface, run.elementsType);
    EXPECT_EQ(static_cast<vtkIdType>(result.indicator.size()), n);
    EXPECT_EQ(static_cast<vtkIdType>(result.directions.size()), 6 * n);
  }
}

struct ErrorRecorder
{
  std::vector<std::string> errors;
  void onError(vtkObject*, unsigned long, void* callData)
  {
    // For ErrorEvent, VTK passes the error text as callData.
    errors.emplace_back(static_cast<const char*>(callData));
  }
};

TEST(CurvatureMeasure, WithoutInputTheIndicatorIsEmpty)
{
  Surface ball = sphere(1.0, 12);
  auto measure = measureOf(ball, Faces);
  // A successful run comes first, so stale arrays would show if a null input kept them.
  compute(measure);
  measure->SetInputData(nullptr);
  ErrorRecorder recorder;
  // The error is caught through the observer rather than stderr, and exactly one is expected.
  measure->AddObserver(vtkCommand::ErrorEvent, &recorder, &ErrorRecorder::onError);
  const Result result = compute(measure);
  EXPECT_TRUE(result.indicator.empty());
  EXPECT_TRUE(result.directions.empty());
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_NE(recorder.errors[0].find("No input surface"), std::string::npos) << recorder.errors[0];
}

TEST(CurvatureMeasure, EmptySurfacesGiveEmptyIndicators)
{
  for (int elementsType : { Vertices, Faces })
  {
    for (int method : { 0, 1 })
    {
      auto empty = Surface::New();
      auto measure = measureOf(empty, elementsType);
      measure->SetComputationMethod(method);
      const Result result = compute(measure);
      EXPECT_TRUE(result.indicator.empty());
      EXPECT_NE(result.output.find("The surface has no element to measure.\n"), std::string::npos)
        << result.output;
    }
  }
}

// Points without faces, a face with repeated vertices and one naming a point
// the surface does not have: the deleted faces and the bare points give 0.
TEST(CurvatureMeasure, DeletedElementsAndBarePointsGiveZero)
{
  auto polyData = lorandix::tessarqToPolyData(fixtures::grid(6, 6));
  // One face repeats vertex 5, and the other names point 4000, which the grid lacks.
  const vtkIdType repeated[3] = { 5, 5, 6 };
  const vtkIdType missing[3] = { 0, 1, 4000 };
  polyData->GetPolys()->InsertNextCell(3, repeated);
  polyData->GetPolys()->InsertNextCell(3, missing);
  // This extra point belongs to no face.
  polyData->GetPoints()->InsertNextPoint(10.0, 10.0, 10.0);
  testing::internal::CaptureStderr();
  Surface surface = fixtures::surfaceOf(polyData);
  // The warnings printed while the surface is built are discarded.
  testing::internal::GetCapturedStderr();
  const vtkIdType faces = surface->GetNumberOfCells();
  // The two bad faces were appended last and are left inactive.
  ASSERT_FALSE(surface->IsFaceActive(faces - 1));
  ASSERT_FALSE(surface->IsFaceActive(faces - 2));

  for (int method : { 0, 1 })
  {
    auto measure = measureOf(surface, Faces);
    measure->SetComputationMethod(method);
    const Result result = compute(measure);
    ASSERT_EQ(static_cast<vtkIdType>(result.indicator.size()), faces);
    EXPECT_EQ(result.indicator[faces - 1], 0.0);
    EXPECT_EQ(result.indicator[faces - 2], 0.0);
    vtkSmartPointer<vtkPolyData> segments;
    segments.TakeReference(measure->GetPrincipalDirectionsPolyData());
    // The poly-data keeps four points per face, deleted faces included.
    EXPECT_EQ(segments->GetNumberOfPoints(), 4 * faces);
  }

  auto measure = measureOf(surface, Vertices);
  const Result result = compute(measure);
  // The bare point is the last vertex; it yields 0 and counts as the one small neighbourhood.
  EXPECT_EQ(result.indicator.back(), 0.0);
  EXPECT_EQ(measure->GetNumberOfSmallNeighbourhoods(), 1) << "the bare point";
}

// ---------------------------------------------------------------------------
// Display

// Without a screen the window refuses to render, so the display runs through
// without waiting for the user; the window keeps the copy it shows.
TEST(CurvatureMeasureDisplay, ShowsTheIndicatorScaledIntoZeroOne)
{
  // The threadsafe style re-runs the test binary for the child instead of forking the running
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole check runs in the child, which reports only through its exit code. DISPLAY is unset
  // there, so the parent keeps it.
  EXPECT_EXIT(
    {
      unsetenv("DISPLAY");
      Surface ball = sphere(1.0, 16);
      ball->AddNoise(0.01);
      auto measure = measureOf(ball, Faces);
      measure->SetDisplay(1);
      measure->GetCurvatureIndicator();
      RenderWindow* window = measure->GetIndicatorWindow();
      bool ok = window && measure->GetAnchorRenderWindow() == window &&
        std::string(window->GetvtkRenderWindow()->GetWindowName()) == "Curvature Measure";
      vtkDataArray* shown = ok ? window->GetInput()->GetCellData()->GetScalars() : nullptr;
      ok = ok && shown && !window->GetInput()->GetPointData()->GetScalars() &&
        shown->GetNumberOfTuples() == ball->GetNumberOfCells();
      if (ok)
      {
        double range[2];
        shown->GetRange(range);
        // The shown copy is scaled into [0, 1]: nothing falls below 0 and its maximum is exactly
        // 1.
        ok = range[0] >= 0.0 && range[1] == 1.0;
      }
      std::exit(ok ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
}
}
