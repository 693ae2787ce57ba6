// Normals estimated for point clouds: against the analytic outward normals
// of sampled spheres and tori (clean and noisy, dense and sparse), the same
// whatever the number of threads, and refusals of clouds without a surface.

#include "vtkPointCloudNormals.h"

#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkAppendPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSphereSource.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Builds point clouds sampled on spheres and tori whose true outward normals are known, runs
// vtkPointCloudNormals on them through estimate, and scores each estimated normal by its dot
// product with the true one. Sample keeps points and outward normals in matching order, and
// cloud() turns the points into a polydata with no cells, so output normal i is compared with
// outward[i]. Further tests rerun one noisy torus under 1, 2 and 8 SMP threads and require
// identical floats, feed degenerate clouds and expect a failed update with an error message and no
// normals, double every point, and call OrientPartsOutwards on surfaces whose normals are known.
typedef std::array<double, 3> Vector;
const double Pi = 3.14159265358979323846;

/** Points of a sampled surface with the surface's outward unit normal at each. */
struct Sample
{
  std::vector<Vector> points;
  std::vector<Vector> outward;

  // Only the points go into the polydata; outward stays in the Sample, so the filter sees no
  // normals or cells, and index i of its output matches points[i] and outward[i].
  vtkSmartPointer<vtkPolyData> cloud() const
  {
    vtkNew<vtkPoints> positions;
    for (const Vector& p : this->points)
    {
      positions->InsertNextPoint(p.data());
    }
    vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(positions);
    return cloud;
  }
};

/**
 * count random points of a sphere, each moved along its normal by a normal
 * deviate of noise times the radius.
 */
Sample sphere(int count, double radius, const Vector& center, double noise, unsigned seed)
{
  // Each shape is drawn from its own seeded generator, so every case gets the same points on every
  // run.
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss;
  Sample sample;
  for (int i = 0; i < count; ++i)
  {
    // Three independent standard normals scaled to unit length give a direction uniform over the
    // sphere, and that unit vector is also the exact outward normal of the point before noise.
    Vector n = { gauss(random), gauss(random), gauss(random) };
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // With noise 0 the radius is exactly radius; noise 0.005 at radius 20, for example, gives a
    // standard deviation of 0.1 along the normal.
    const double r = radius * (1 + noise * gauss(random));
    for (double& c : n)
    {
      c /= length;
    }
    sample.points.push_back(
      { center[0] + r * n[0], center[1] + r * n[1], center[2] + r * n[2] });
    sample.outward.push_back(n);
  }
  return sample;
}

/** The same on a torus around z with radii R and r, area-uniform. */
Sample torus(int count, double R, double r, const Vector& center, double noise, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> gauss;
  Sample sample;
  while (static_cast<int>(sample.points.size()) < count)
  {
    // The candidate is kept with probability (R + r cos v) / (R + r), the relative area element;
    // for R = 2, r = 0.6 that is 1 on the outer equator (v = 0) and 1.4 / 2.6, about 0.54, on the
    // inner one (v = π).
    const double u = 2 * Pi * uniform(random);
    const double v = 2 * Pi * uniform(random);
    // The outer side has more area: keep points in proportion to it.
    if (uniform(random) * (R + r) > R + r * std::cos(v))
    {
      continue;
    }
    // n points from the tube's centre circle at angle u towards the surface, so the point is that
    // circle point plus the noised tube radius along n.
    const Vector n = { std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v) };
    const double tube = r * (1 + noise * gauss(random));
    sample.points.push_back({ center[0] + R * std::cos(u) + tube * n[0],
      center[1] + R * std::sin(u) + tube * n[1], center[2] + tube * n[2] });
    sample.outward.push_back(n);
  }
  return sample;
}

/** The filter's output for cloud; the request's result in updated. */
vtkSmartPointer<vtkPolyData> estimate(vtkPolyData* cloud, int& updated)
{
  vtkNew<vtkPointCloudNormals> filter;
  filter->SetInputData(cloud);
  // Updating through the executive exposes its return value: the tests expect 1 when the filter
  // accepts the cloud and 0 when it refuses it.
  updated = filter->GetExecutive()->Update();
  return filter->GetOutput();
}

// Flattens the output normals into x, y, z floats per point; an output without a normals array
// yields an empty vector, which then fails the size check.
std::vector<float> normalsOf(vtkPolyData* output)
{
  vtkDataArray* normals = output->GetPointData()->GetNormals();
  std::vector<float> values;
  for (vtkIdType i = 0; normals && i < normals->GetNumberOfTuples(); ++i)
  {
    for (int c = 0; c < 3; ++c)
    {
      values.push_back(static_cast<float>(normals->GetComponent(i, c)));
    }
  }
  return values;
}
}

TEST(PointCloudNormals, SpheresAndToriGetOutwardNormalsAcrossTheirSurfaces)
{
  struct Case
  {
    const char* name;
    Sample sample;
    /** Smallest |n . outward| allowed: how far the noise may tilt a normal. */
    double alignment;
  };
  const Vector offCenter = { 12.5, -3, 40 };
  // The cases vary centre, scale (radius 0.01 with only 150 points), noise and tube thickness;
  // alignment is loosest where noise or sparsity tilts local fits most.
  const std::vector<Case> cases = {
    { "sphere", sphere(2000, 1.5, offCenter, 0, 1), 0.97 },
    { "sparse small sphere", sphere(150, 0.01, { 0, 0, 0 }, 0, 2), 0.9 },
    { "noisy sphere", sphere(4000, 20, offCenter, 0.005, 3), 0.8 },
    { "torus", torus(5000, 2, 0.6, offCenter, 0, 4), 0.95 },
    { "thin torus", torus(8000, 3, 0.3, { 0, 0, 0 }, 0, 5), 0.9 },
    { "noisy torus", torus(6000, 2, 0.6, offCenter, 0.01, 6), 0.8 },
  };
  for (const Case& c : cases)
  {
    int updated = 0;
    const vtkSmartPointer<vtkPolyData> output = estimate(c.sample.cloud(), updated);
    ASSERT_EQ(updated, 1) << c.name;
    vtkDataArray* normals = output->GetPointData()->GetNormals();
    ASSERT_NE(normals, nullptr) << c.name;
    ASSERT_EQ(normals->GetNumberOfTuples(), static_cast<vtkIdType>(c.sample.points.size()));
    // inward counts normals on the wrong side, a tangent one (dot = 0) included, while worst and
    // mean use |dot| to score the normal's line apart from its sign.
    int inward = 0;
    double worst = 1;
    double mean = 0;
    for (std::size_t i = 0; i < c.sample.points.size(); ++i)
    {
      double n[3];
      normals->GetTuple(static_cast<vtkIdType>(i), n);
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5) << c.name;
      const Vector& truth = c.sample.outward[i];
      const double dot = n[0] * truth[0] + n[1] * truth[1] + n[2] * truth[2];
      inward += dot <= 0 ? 1 : 0;
      worst = std::min(worst, std::fabs(dot));
      mean += std::fabs(dot) / c.sample.points.size();
    }
    EXPECT_EQ(inward, 0) << c.name << ": normals pointing into the shape";
    EXPECT_GT(worst, c.alignment) << c.name;
    // The 0.98 mean bound is shared by every case, so noise may pull a few normals down to
    // alignment but not most of them.
    EXPECT_GT(mean, 0.98) << c.name;
  }
}

TEST(PointCloudNormals, SameNormalsWhateverTheNumberOfThreads)
{
  const vtkSmartPointer<vtkPolyData> cloud = torus(6000, 2, 0.6, { 1, 2, 3 }, 0.01, 7).cloud();
  std::vector<std::vector<float>> results;
  for (int threads : { 1, 2, 8 })
  {
    // Initialize sets the SMP thread count used by the next Update; Initialize(0) afterwards
    // returns to the default so later tests do not run pinned to 8 threads.
    vtkSMPTools::Initialize(threads);
    int updated = 0;
    results.push_back(normalsOf(estimate(cloud, updated)));
    EXPECT_EQ(updated, 1);
  }
  vtkSMPTools::Initialize(0);
  ASSERT_EQ(results[0].size(), 3u * 6000);
  // The comparison is exact, element for element, so the result must not depend at all on how
  // points are split among threads.
  EXPECT_TRUE(results[1] == results[0]);
  EXPECT_TRUE(results[2] == results[0]);
}

TEST(PointCloudNormals, CloudsWithoutASurfaceFailWithAMessage)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only the y coordinate of point 40 becomes NaN; the other 99 points form a valid sphere, so the
  // refusal must come from the coordinate check and not from too few points.
  Sample withNaN = sphere(100, 1, { 0, 0, 0 }, 0, 8);
  withNaN.points[40][1] = nan;
  struct Case
  {
    const char* name;
    std::vector<Vector> points;
    const char* message;
  };
  const std::vector<Case> cases = {
    { "no points", {}, "A cloud of 0 points" },
    { "two points", { { 0, 0, 0 }, { 1, 0, 0 } }, "A cloud of 2 points" },
    { "a coordinate not a number", withNaN.points, "not finite" },
  };
  for (const Case& c : cases)
  {
    Sample sample;
    sample.points = c.points;
    vtkNew<vtkPointCloudNormals> filter;
    std::string message;
    vtkNew<vtkCallbackCommand> observer;
    observer->SetClientData(&message);
    // For ErrorEvent the call data is the error text; the lambda appends it to the string passed
    // as client data, so message gathers every error raised during the update.
    observer->SetCallback([](vtkObject*, unsigned long, void* clientData, void* text)
      { *static_cast<std::string*>(clientData) += static_cast<const char*>(text); });
    filter->AddObserver(vtkCommand::ErrorEvent, observer);
    filter->SetInputData(sample.cloud());
    EXPECT_EQ(filter->GetExecutive()->Update(), 0) << c.name;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    // A refused input must leave the output without any normals array, not a partial one.
    EXPECT_EQ(filter->GetOutput()->GetPointData()->GetNormals(), nullptr) << c.name;
  }
}

TEST(PointCloudNormals, DuplicatedPointsStillGetTheirSurfaceNormal)
{
  // Scanners repeat points; a duplicate must not hide the point's other neighbours.
  Sample doubled = sphere(1500, 1, { 0, 0, 0 }, 0, 9);
  // count is read before the loop so the appended copies are not copied again; afterwards points i
  // and i + count coincide and share outward[i].
  const std::size_t count = doubled.points.size();
  for (std::size_t i = 0; i < count; ++i)
  {
    doubled.points.push_back(doubled.points[i]);
    doubled.outward.push_back(doubled.outward[i]);
  }
  int updated = 0;
  const vtkSmartPointer<vtkPolyData> output = estimate(doubled.cloud(), updated);
  ASSERT_EQ(updated, 1);
  vtkDataArray* normals = output->GetPointData()->GetNormals();
  for (std::size_t i = 0; i < doubled.points.size(); ++i)
  {
    double n[3];
    normals->GetTuple(static_cast<vtkIdType>(i), n);
    const Vector& truth = doubled.outward[i];
    EXPECT_GT(n[0] * truth[0] + n[1] * truth[1] + n[2] * truth[2], 0.9) << i;
  }
}

TEST(PointCloudNormals, PartsWhoseNormalsPointInwardsAreTurnedOver)
{
  // Two separate spheres with their toolkit normals, the second turned
  // inwards: only that part is turned over. Without faces the points form
  // one part.
  auto sphereSurface = [](double x, bool inwards)
  {
    vtkNew<vtkSphereSource> source;
    source->SetCenter(x, 0, 0);
    source->Update();
    vtkSmartPointer<vtkPolyData> surface = source->GetOutput();
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    for (vtkIdType i = 0; inwards && i < normals->GetNumberOfTuples(); ++i)
    {
      double n[3];
      normals->GetTuple(i, n);
      normals->SetTuple3(i, -n[0], -n[1], -n[2]);
    }
    return surface;
  };
  vtkNew<vtkAppendPolyData> pair;
  pair->AddInputData(sphereSurface(0, false));
  pair->AddInputData(sphereSurface(5, true));
  pair->Update();
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  // Points and normals come from two separate, identically built inward spheres at the origin, so
  // normal i still belongs to point i.
  cloud->SetPoints(sphereSurface(0, true)->GetPoints());
  cloud->GetPointData()->SetNormals(sphereSurface(0, true)->GetPointData()->GetNormals());
  vtkSmartPointer<vtkPolyData> bare = vtkSmartPointer<vtkPolyData>::New();
  bare->SetPoints(cloud->GetPoints());
  // A lone triangle faces neither way as seen from its centroid: it keeps
  // its normals whichever way they point.
  vtkNew<vtkPoints> corners;
  corners->InsertNextPoint(0.1, 0.2, 3);
  corners->InsertNextPoint(7.3, 0.4, 3);
  corners->InsertNextPoint(0.5, 9.7, 3);
  vtkNew<vtkCellArray> one;
  const vtkIdType ids[3] = { 0, 1, 2 };
  one->InsertNextCell(3, ids);
  vtkNew<vtkFloatArray> down;
  down->SetNumberOfComponents(3);
  for (int k = 0; k < 3; ++k)
  {
    down->InsertNextTuple3(0, 0, -1);
  }
  vtkSmartPointer<vtkPolyData> triangle = vtkSmartPointer<vtkPolyData>::New();
  triangle->SetPoints(corners);
  triangle->SetPolys(one);
  triangle->GetPointData()->SetNormals(down);
  struct Case
  {
    const char* name;
    vtkPolyData* input;
    int turned;
  };
  // turned is the number of parts OrientPartsOutwards should report turning over: 1 for the inward
  // sphere of the pair and for the inward cloud, 0 with no normals or for the lone triangle.
  const Case cases[] = {
    { "two spheres, the second inwards", pair->GetOutput(), 1 },
    { "an inward cloud", cloud, 1 },
    { "no normals", bare, 0 },
    { "a lone triangle facing down", triangle, 0 },
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(vtkPointCloudNormals::OrientPartsOutwards(c.input), c.turned) << c.name;
    vtkDataArray* normals = c.input->GetPointData()->GetNormals();
    for (vtkIdType i = 0; normals && i < normals->GetNumberOfTuples(); ++i)
    {
      double p[3];
      double n[3];
      c.input->GetPoint(i, p);
      normals->GetTuple(i, n);
      if (c.input == triangle)
      {
        EXPECT_EQ(n[2], -1) << "kept";
        continue;
      }
      // The spheres are centred at x = 0 and x = 5 with the source's default radius 0.5, so x >
      // 2.5 picks the second; the dot with the offset from the centre is positive only for an
      // outward normal.
      const double centerX = p[0] > 2.5 ? 5 : 0;
      EXPECT_GT(n[0] * (p[0] - centerX) + n[1] * p[1] + n[2] * p[2], 0) << c.name << " " << i;
    }
  }
}
