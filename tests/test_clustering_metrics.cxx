// Error quadrics and the two clustering metrics, checked against values
// computed independently (plane distances, direct solves, weighted sums).

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "vtkIsotropicMetricForClustering.h"
#include "vtkQEMetricForClustering.h"
#include "vtkQuadricTools.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Ten coefficients of a quadric. The tests read entries 0, 1, 2, 4, 5 and 7 as the upper triangle
// of the symmetric matrix A, entries 3, 6 and 8 as the linear vector b, and entry 9 as the
// constant. The minimiser therefore solves A x = -b.
typedef std::array<double, 10> Quadric;

// Sums one weighted plane quadric per entry. Each entry holds a point on the plane in slots 0 to
// 2, its normal in 3 to 5 and the weight in 6. An empty list leaves the quadric at zero, which the
// no-plane displacement case uses.
Quadric planes(const std::vector<std::array<double, 7>>& pointNormalWeight)
{
  Quadric q{};
  for (const auto& plane : pointNormalWeight)
  {
    vtkQuadricTools::AddPointWithNormalQuadric(q.data(), &plane[0], &plane[3], plane[6], true);
  }
  return q;
}

// Squares the signed distance to the plane through p. It is a true squared distance only for a
// unit normal n; otherwise it is scaled by the squared length of n.
double planeDistanceSquared(const double* x, const double* p, const double* n)
{
  const double d = (x[0] - p[0]) * n[0] + (x[1] - p[1]) * n[1] + (x[2] - p[2]) * n[2];
  return d * d;
}

/** Item positions and weights as the metrics should see them: vertex areas. */
struct VertexItems
{
  // Walks the points in id order, so index v here is item v of a metric built on vertices. The
  // tests rely on this when they compare against GetItemWeight(v).
  explicit VertexItems(vtkSurface* surface)
  {
    for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
    {
      std::array<double, 3> x;
      surface->GetPoint(v, x.data());
      positions.push_back(x);
      weights.push_back(surface->GetVertexArea(v));
    }
  }
  std::vector<std::array<double, 3>> positions;
  std::vector<double> weights;
};
}

TEST(QuadricTools, PlaneQuadricIsTheWeightedSquaredDistance)
{
  const double p[3] = { 0.5, -1, 2 };
  double n[3] = { 1, 2, 2 };
  // (1, 2, 2) has length 3, so n becomes (1/3, 2/3, 2/3), the unit normal that
  // planeDistanceSquared needs.
  vtkMath::Normalize(n);
  const Quadric q = planes({ { p[0], p[1], p[2], n[0], n[1], n[2], 3.0 } });
  EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), p, true), 0, 1e-12);
  // This point lies one unit along the normal, so its squared distance is 1 and the weight-3
  // quadric evaluates to 3.
  const double offset[3] = { p[0] + n[0], p[1] + n[1], p[2] + n[2] };
  EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), offset, true), 3.0, 1e-12);
  for (const std::array<double, 3>& x :
    { std::array<double, 3>{ 4, 0, -1 }, std::array<double, 3>{ -2, 7, 0.25 } })
  {
    EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), x.data(), true),
      3.0 * planeDistanceSquared(x.data(), p, n), 1e-9);
    // Without the constant the value differs by exactly the constant.
    EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), x.data(), false) + q[9],
      vtkQuadricTools::Evaluate(q.data(), x.data(), true), 1e-9);
  }
}

TEST(QuadricTools, TriangleAndVertexQuadricsMeasureDistancesToTheirPlanes)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  // Each face's quadric vanishes on its own plane and grows as the squared distance.
  for (vtkIdType f = 0; f < cube->GetNumberOfCells(); ++f)
  {
    Quadric q{};
    // Each face gets a fresh zero quadric, so each check sees only that face's plane.
    vtkQuadricTools::AddTriangleQuadric(q.data(), cube, f, true);
    double normal[3];
    cube->GetTriangleNormal(f, normal);
    vtkIdType a;
    vtkIdType b;
    vtkIdType c;
    cube->GetFaceVertices(f, a, b, c);
    double corner[3];
    cube->GetPoint(a, corner);
    // One arbitrary point is shared by all faces; only its distance to each face's plane matters.
    const double x[3] = { 0.3, 1.7, -0.4 };
    EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), corner, true), 0, 1e-12);
    EXPECT_NEAR(vtkQuadricTools::Evaluate(q.data(), x, true),
      planeDistanceSquared(x, corner, normal), 1e-9);
  }
  // A cube corner lies on three planes: its quadric's unique minimum is the corner.
  vtkNew<vtkQuadricTools> tools;
  for (vtkIdType v = 0; v < cube->GetNumberOfPoints(); ++v)
  {
    Quadric q;
    // The quadric is prefilled with 7, so the corner check fails unless GetPointQuadric overwrites
    // these contents rather than adding to them.
    q.fill(7.0);
    tools->GetPointQuadric(cube, v, q.data(), true);
    double x[3] = { 0.5, 0.5, 0.5 };
    // The return value counts discarded directions. 0 means all three allowed by maxDirections = 3
    // were kept, because three independent planes meet at the corner. x starts at (0.5, 0.5, 0.5)
    // and is moved in place.
    EXPECT_EQ(vtkQuadricTools::ComputeRepresentativePoint(q.data(), x, 3, 0.001), 0);
    double corner[3];
    cube->GetPoint(v, corner);
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(x[i], corner[i], 1e-9) << "vertex " << v;
    }
  }
}

TEST(QuadricTools, DisplacementUsesOnlyTheWellConditionedDirections)
{
  // discarded is 3 minus the directions kept. Directions go when a case allows fewer, or when a
  // plane is too weak for the 0.001 threshold. In "two planes, one direction" only the weight-4
  // plane x = 1 is kept: 2 are discarded, x moves from 0.3 to 1 and y stays at 0.7.
  struct Case
  {
    const char* name;
    std::vector<std::array<double, 7>> planes;
    int maxDirections;
    int discarded;
    std::array<double, 3> expected;
  };
  const double p[3] = { 0.3, 0.7, 2 };
  const Case cases[] = {
    // One plane z = 0.5: p drops onto it along z only.
    { "one plane", { { 0, 0, 0.5, 0, 0, 1, 1 } }, 3, 2, { 0.3, 0.7, 0.5 } },
    // Planes x = 1 (weight 4) and y = 2 (weight 1), limited to the stronger.
    { "two planes, one direction", { { 1, 0, 0, 1, 0, 0, 4 }, { 0, 2, 0, 0, 1, 0, 1 } }, 1, 2,
      { 1, 0.7, 2 } },
    { "two planes", { { 1, 0, 0, 1, 0, 0, 4 }, { 0, 2, 0, 0, 1, 0, 1 } }, 3, 1, { 1, 2, 2 } },
    // A plane a ten-thousandth as strong as the other is below the threshold.
    { "a weak plane", { { 1, 0, 0, 1, 0, 0, 1 }, { 0, 2, 0, 0, 1, 0, 1e-4 } }, 3, 2,
      { 1, 0.7, 2 } },
    { "no optimisation", { { 1, 0, 0, 1, 0, 0, 1 } }, 0, 3, { 0.3, 0.7, 2 } },
    { "no plane at all", {}, 3, 3, { 0.3, 0.7, 2 } },
  };
  for (const Case& c : cases)
  {
    const Quadric q = planes(c.planes);
    // x restarts at p for each case. A discarded direction leaves that coordinate at p's value,
    // which is why the no-plane and zero-direction cases expect p unchanged.
    double x[3] = { p[0], p[1], p[2] };
    EXPECT_EQ(vtkQuadricTools::ComputeRepresentativePoint(q.data(), x, c.maxDirections, 0.001),
      c.discarded)
      << c.name;
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(x[i], c.expected[i], 1e-9) << c.name << " axis " << i;
    }
  }
}

TEST(QuadricTools, FullRankDisplacementReachesTheDirectSolution)
{
  // The three normals are linearly independent, so the summed quadric's matrix A has full rank and
  // a unique minimum.
  double n1[3] = { 1, 0.2, 0 };
  double n2[3] = { -0.3, 1, 0.1 };
  double n3[3] = { 0.2, 0.4, 1 };
  vtkMath::Normalize(n1);
  vtkMath::Normalize(n2);
  vtkMath::Normalize(n3);
  const Quadric q = planes({ { 1, 2, 3, n1[0], n1[1], n1[2], 2 },
    { -1, 0, 4, n2[0], n2[1], n2[2], 1 }, { 0, 5, -2, n3[0], n3[1], n3[2], 0.5 } });
  // A is rebuilt from the layout of the quadric's entries, b is entries 3, 6 and 8, and the
  // optimum is A^-1 (-b).
  double a[3][3] = { { q[0], q[1], q[2] }, { q[1], q[4], q[5] }, { q[2], q[5], q[7] } };
  double inverse[3][3];
  vtkMath::Invert3x3(a, inverse);
  const double minusB[3] = { -q[3], -q[6], -q[8] };
  double optimum[3];
  vtkMath::Multiply3x3(inverse, minusB, optimum);
  // The start point lies far from the optimum; with full rank the result must not depend on where
  // p starts.
  const double p[3] = { 10, -3, 7 };
  double d[3];
  // ComputeDisplacement leaves p untouched and writes the move into d, so p + d is the placed
  // point.
  EXPECT_EQ(vtkQuadricTools::ComputeDisplacement(q.data(), p, d, 3, 0.001), 0);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(p[i] + d[i], optimum[i], 1e-9);
  }
}

TEST(IsotropicMetric, EnergyIsTheWeightedSpreadMinusAConstant)
{
  vtkSmartPointer<vtkSurface> box = fixtures::surfaceOf(fixtures::GridBox(3, 0.2).surface);
  vtkIsotropicMetricForClustering metric;
  metric.BuildMetric(box, 1);
  const VertexItems items(box);
  ASSERT_EQ(metric.GetNumberOfItems(), box->GetNumberOfPoints());

  // constant is the sum of w|x|^2. A singleton's spread about itself is 0, so its energy is
  // -w|x|^2 and the singletons must sum to -constant.
  double constant = 0;
  double singletons = 0;
  vtkIsotropicMetricForClustering::Cluster all;
  metric.ResetCluster(all);
  for (vtkIdType v = 0; v < metric.GetNumberOfItems(); ++v)
  {
    EXPECT_NEAR(metric.GetItemWeight(v), items.weights[v], 1e-12);
    constant += items.weights[v] * vtkMath::Dot(items.positions[v].data(), items.positions[v].data());
    // This Cluster is default-constructed and never passed to ResetCluster, so the check relies on
    // that state already being empty.
    vtkIsotropicMetricForClustering::Cluster single;
    metric.AddItemToCluster(v, single);
    metric.ComputeClusterEnergy(single);
    singletons += single.Energy;
    metric.AddItemToCluster(v, all);
  }
  // The tolerance scales with constant, since the energies are of its size.
  EXPECT_NEAR(singletons, -constant, 1e-9 * constant);

  // The whole surface as one cluster: centroid and spread computed directly.
  double centroid[3] = { 0, 0, 0 };
  double weight = 0;
  for (vtkIdType v = 0; v < metric.GetNumberOfItems(); ++v)
  {
    for (int i = 0; i < 3; ++i)
    {
      centroid[i] += items.weights[v] * items.positions[v][i];
    }
    weight += items.weights[v];
  }
  for (double& c : centroid)
  {
    c /= weight;
  }
  double spread = 0;
  for (vtkIdType v = 0; v < metric.GetNumberOfItems(); ++v)
  {
    spread += items.weights[v] *
      vtkMath::Distance2BetweenPoints(items.positions[v].data(), centroid);
  }
  // The centroid is computed before the energy, the order every cluster in these tests follows.
  metric.ComputeClusterCentroid(all);
  metric.ComputeClusterEnergy(all);
  EXPECT_NEAR(all.Energy, spread - constant, 1e-9 * constant);
  double x[3];
  metric.GetClusterCentroid(all, x);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(x[i], centroid[i], 1e-12);
  }

  // Removing every item again leaves an empty cluster of energy 0, not a NaN.
  for (vtkIdType v = 0; v < metric.GetNumberOfItems(); ++v)
  {
    metric.RemoveItemFromCluster(v, all);
  }
  // Removing weights by subtraction can leave a rounding residue in W, so W is set to exactly 0 to
  // reach the empty-cluster case.
  all.W = 0;
  metric.ComputeClusterEnergy(all);
  EXPECT_EQ(all.Energy, 0.0);
}

TEST(ClusteringMetrics, WeightsFollowTheDensityAndAreClamped)
{
  // 300 x 200 squares: 120,000 face items, more than either clamp factor, so
  // one item can weigh more than the factor times the mean.
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf(fixtures::grid(300, 200, 0.01f));
  const vtkIdType n = grid->GetNumberOfCells();
  vtkNew<vtkDoubleArray> density;
  density->SetNumberOfValues(n);
  // Every face gets density 2, except face 0 with a huge 1e7 and face 1 with zero. With exponent
  // 1, these push faces 0 and 1 past the upper and lower clamps.
  density->FillValue(2.0);
  density->SetValue(0, 1e7);
  density->SetValue(1, 0.0);
  double sum = 0;
  for (vtkIdType f = 0; f < n; ++f)
  {
    sum += grid->GetFaceArea(f) * density->GetValue(f);
  }
  // mean is the unclamped weight, area times density, averaged over all faces. The clamps are mean
  // times the factor and mean divided by it.
  const double mean = sum / static_cast<double>(n);
  struct Case
  {
    const char* name;
    double clamp;
  };
  // Each metric class is paired with its clamp factor, and the branch below picks the class by
  // that factor.
  for (const Case& c : { Case{ "isotropic", 100000 }, Case{ "quadric", 10000 } })
  {
    std::vector<double> weights;
    // A generic lambda runs the same steps on both metric classes. The 0 builds one item per face,
    // matching the loop over n cells.
    auto build = [&](auto& metric) {
      metric.SetCustomDensity(density);
      metric.SetDensityExponent(1.0);
      metric.BuildMetric(grid, 0);
      for (vtkIdType f = 0; f < n; ++f)
      {
        weights.push_back(metric.GetItemWeight(f));
      }
    };
    if (c.clamp == 100000)
    {
      vtkIsotropicMetricForClustering metric;
      build(metric);
    }
    else
    {
      vtkQEMetricForClustering metric;
      build(metric);
    }
    // Face 0 is clamped down to mean times clamp, and face 1 is raised from 0 to mean over clamp.
    // Face 2, density 2 with exponent 1, keeps twice its area.
    EXPECT_NEAR(weights[0] / (mean * c.clamp), 1.0, 1e-9) << c.name;
    EXPECT_NEAR(weights[1] / (mean / c.clamp), 1.0, 1e-9) << c.name;
    EXPECT_NEAR(weights[2] / (2 * grid->GetFaceArea(2)), 1.0, 1e-9) << c.name;
  }
}

TEST(ClusteringMetrics, ShortDensityIsIgnoredWithAMessage)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  vtkNew<vtkDoubleArray> density;
  // Three values are given for the cube's eight vertex items, as the expected message states.
  density->SetNumberOfValues(3);
  density->FillValue(5.0);
  vtkIsotropicMetricForClustering metric;
  metric.SetCustomDensity(density);
  metric.SetDensityExponent(2.0);
  ::testing::internal::CaptureStderr();
  metric.BuildMetric(cube, 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("3 values for 8 items"),
    std::string::npos);
  // The short density is dropped entirely: the weight is the bare vertex area even with exponent
  // 2.
  EXPECT_NEAR(metric.GetItemWeight(0), cube->GetVertexArea(0), 1e-12);
}

TEST(QEMetric, PointsSettleOnCornersAndAnchorsPinThem)
{
  const fixtures::GridBox grid(3, 0);
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(grid.surface);
  vtkQEMetricForClustering metric;
  metric.BuildMetric(cube, 1);
  const VertexItems items(cube);

  // A cluster of a box corner and its neighbours, whose faces all lie in the
  // corner's three side planes: the point goes to the corner, where the
  // planes meet, not to the centroid.
  const vtkIdType cornerVertex = grid.vertex(0, 0, 0);
  vtkQEMetricForClustering::Cluster cluster;
  std::vector<vtkIdType> members{ cornerVertex };
  vtkNew<vtkIdList> neighbours;
  cube->GetVertexNeighbours(cornerVertex, neighbours);
  for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
  {
    members.push_back(neighbours->GetId(i));
  }
  for (vtkIdType v : members)
  {
    // Only the corner and its direct neighbours are added, so every contributing face lies in one
    // of the corner's side planes.
    metric.AddItemToCluster(v, cluster);
  }
  metric.ComputeClusterCentroid(cluster);
  metric.ComputeClusterEnergy(cluster);
  double corner[3];
  cube->GetPoint(cornerVertex, corner);
  double p[3];
  metric.GetClusterCentroid(cluster, p);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(p[i], corner[i], 1e-9);
  }
  // No direction is discarded, because the three side planes give a full-rank quadric.
  EXPECT_EQ(cluster.DiscardedDirections, 0);
  // The energy has the isotropic form, weighted spread minus the sum of w|x|^2, but is taken about
  // the quadric point p instead of the centroid.
  double spread = 0;
  double constant = 0;
  for (vtkIdType v : members)
  {
    spread += items.weights[v] * vtkMath::Distance2BetweenPoints(items.positions[v].data(), p);
    constant += items.weights[v] * vtkMath::Dot(items.positions[v].data(), items.positions[v].data());
  }
  EXPECT_NEAR(cluster.Energy, spread - constant, 1e-9);

  // Without quadric placement the point is the weighted centroid.
  metric.SetQuadricPlacement(0);
  metric.ComputeClusterCentroid(cluster);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(cluster.P[i], cluster.S[i] / cluster.W, 1e-12);
  }

  // Pinned to vertex 5, the point stays there until vertex 5 leaves.
  cluster.AnchorItem = 5;
  metric.AddItemToCluster(5, cluster);
  metric.ComputeClusterCentroid(cluster);
  double pinned[3];
  cube->GetPoint(5, pinned);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(cluster.P[i], pinned[i]);
  }
  metric.RemoveItemFromCluster(5, cluster);
  // Removing the anchor item turns AnchorItem into -2, and the energy then reads 1e100 instead of
  // a spread.
  EXPECT_EQ(cluster.AnchorItem, -2);
  metric.ComputeClusterEnergy(cluster);
  EXPECT_EQ(cluster.Energy, 1e100);

  // Resetting keeps the anchor and the discarded count.
  cluster.DiscardedDirections = 2;
  metric.ResetCluster(cluster);
  EXPECT_EQ(cluster.AnchorItem, -2);
  EXPECT_EQ(cluster.DiscardedDirections, 2);
  EXPECT_EQ(cluster.W, 0.0);
  // A new Cluster starts with AnchorItem -1, unlike the -2 left after its anchor leaves.
  EXPECT_EQ(vtkQEMetricForClustering::Cluster().AnchorItem, -1);
}
