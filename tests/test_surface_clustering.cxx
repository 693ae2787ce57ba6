// Clustering the vertices of surfaces: input preparation, the vertex
// connexity test, whole runs on a real airway surface, and the display.

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "WindowFixtures.h"
#include "vtkIsotropicMetricForClustering.h"
#include "vtkQEMetricForClustering.h"
#include "vtkSurface.h"
#include "vtkSurfaceClustering.h"
#include "vtkVerticesProcessing.h"
#include "vtkVerticesProcessing.txx"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <filesystem>
#include <queue>
#include <vector>

namespace fs = std::filesystem;

namespace
{
/**
 * The vertex clustering with a view inside: the energy right after the
 * initial sampling, and the connexity state for the local test.
 */
template <class Metric>
class ProbedClustering : public vtkVerticesProcessing<vtkSurfaceClustering<Metric>>
{
public:
  // Built with plain new rather than through a factory, so InitializeObjectBase is called to
  // finish the VTK object setup. The caller receives the one reference and hands it to
  // TakeReference, so it is not counted twice.
  static ProbedClustering* New()
  {
    auto* created = new ProbedClustering;
    created->InitializeObjectBase();
    return created;
  }

  // The statistics are rebuilt before the energy is read, so the value matches the current
  // Clustering array whenever this is called, including after the run has ended.
  double EnergyNow()
  {
    this->ReComputeStatistics();
    return this->ComputeGlobalEnergy();
  }

  // Installs a clustering array and a constraint flag directly, without running any step, so the
  // local connexity test can be set up by hand. The same object can be reused with a new array for
  // each case.
  void UseClustering(vtkIntArray* clustering, int connexityConstraint)
  {
    this->Clustering = clustering;
    this->ConnexityConstraint = connexityConstraint;
  }

  // Written only by MinimizeEnergy below; it stays 0 if a run never reaches minimization.
  double InitialEnergy = 0;

protected:
  // Holes are filled first so that every vertex has a cluster before the energy is measured. The
  // energy is then recorded, and only after that does the inherited minimization run, so
  // InitialEnergy is the baseline that the final energy is compared against.
  void MinimizeEnergy() override
  {
    this->FillHolesInClustering(this->Clustering);
    this->InitialEnergy = this->EnergyNow();
    this->vtkVerticesProcessing<vtkSurfaceClustering<Metric>>::MinimizeEnergy();
  }
};

// A failed read is an EXPECT rather than an ASSERT, so the test goes on with whatever the surface
// then holds.
vtkSmartPointer<vtkSurface> airway()
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  EXPECT_TRUE(lorandix::readSurfaceFile(
    fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl"), surface));
  return surface;
}

// A null array gives an empty vector, so results can still be compared with == and printed.
std::vector<int> valuesOf(vtkIntArray* array)
{
  std::vector<int> values;
  for (vtkIdType i = 0; array && i < array->GetNumberOfValues(); ++i)
  {
    values.push_back(array->GetValue(i));
  }
  return values;
}

/** Clusters whose vertices do not form one edge-connected piece. */
std::vector<int> splitClusters(vtkSurface* surface, const std::vector<int>& clustering, int n)
{
  // pieces[c] counts the breadth-first floods started in cluster c. Each flood covers one
  // edge-connected piece. On a path 0-1-2 with clustering {0, 1, 0}, cluster 0 gets two floods and
  // is reported. Every value in clustering must lie in [0, n).
  std::vector<int> pieces(n, 0);
  std::vector<char> seen(clustering.size(), 0);
  vtkNew<vtkIdList> neighbours;
  for (vtkIdType start = 0; start < static_cast<vtkIdType>(clustering.size()); ++start)
  {
    // A vertex already reached belongs to a piece that was counted before; only unseen vertices
    // start a new flood.
    if (seen[start])
    {
      continue;
    }
    const int cluster = clustering[start];
    pieces[cluster]++;
    std::queue<vtkIdType> front;
    front.push(start);
    seen[start] = 1;
    while (!front.empty())
    {
      // The front vertex is read before it is popped, because the neighbour list is filled from
      // it.
      surface->GetVertexNeighbours(front.front(), neighbours);
      front.pop();
      for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
      {
        const vtkIdType u = neighbours->GetId(i);
        // Only neighbours in the same cluster are followed, so a flood never crosses into another
        // cluster.
        if (!seen[u] && clustering[u] == cluster)
        {
          seen[u] = 1;
          front.push(u);
        }
      }
    }
  }
  std::vector<int> split;
  for (int c = 0; c < n; ++c)
  {
    // A count of 0 is also listed, so a cluster with no vertex fails the connectivity check as
    // well as the emptiness check.
    if (pieces[c] != 1)
    {
      split.push_back(c);
    }
  }
  return split;
}

/** Sum over clusters of w |x - centroid|^2, with vertex areas as weights. */
double weightedSpread(vtkSurface* surface, const std::vector<int>& clustering, int n)
{
  // Per cluster: the area-weighted coordinate sums in slots 0 to 2 and the total area in slot 3.
  // Each centroid is then sum / total.
  std::vector<std::array<double, 4>> sums(n, { 0, 0, 0, 0 });
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double x[3];
    surface->GetPoint(v, x);
    const double w = surface->GetVertexArea(v);
    auto& sum = sums[clustering[v]];
    for (int i = 0; i < 3; ++i)
    {
      sum[i] += w * x[i];
    }
    sum[3] += w;
  }
  // Second pass: each vertex adds its area times its squared distance to the centroid of its own
  // cluster.
  double spread = 0;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double x[3];
    surface->GetPoint(v, x);
    const auto& sum = sums[clustering[v]];
    const double centroid[3] = { sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3] };
    spread += surface->GetVertexArea(v) * vtkMath::Distance2BetweenPoints(x, centroid);
  }
  return spread;
}

// This is the sum of w |x|^2 over all vertices. The weighted spread equals this sum minus the sum
// over clusters of |Σwx|^2 / Σw, which is why it serves as the constant offset in the energy test
// below.
double squaredNormSum(vtkSurface* surface)
{
  double sum = 0;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double x[3];
    surface->GetPoint(v, x);
    sum += surface->GetVertexArea(v) * vtkMath::Dot(x, x);
  }
  return sum;
}

template <class Metric>
struct ClusteringRun
{
  std::vector<int> clustering;
  double initialEnergy;
  double finalEnergy;
};

// Runs one whole clustering. TakeReference adopts the reference returned by New. The initial
// energy comes from the MinimizeEnergy override, and the final energy is recomputed once
// ProcessClustering returns.
template <class Metric>
ClusteringRun<Metric> cluster(vtkSurface* surface, int clusters)
{
  vtkSmartPointer<ProbedClustering<Metric>> clustering;
  clustering.TakeReference(ProbedClustering<Metric>::New());
  clustering->SetInput(surface);
  clustering->SetNumberOfClusters(clusters);
  ClusteringRun<Metric> run;
  // The result is copied into a vector before the clustering object, which the array comes from,
  // is released at the end of this function.
  run.clustering = valuesOf(clustering->ProcessClustering());
  run.initialEnergy = clustering->InitialEnergy;
  run.finalEnergy = clustering->EnergyNow();
  return run;
}

// Checks one run of 1500 clusters on the airway: one label per vertex, each label in range, no
// empty cluster, every cluster connected, and energy not raised by minimization. A second run on
// the same surface must then give the same labels.
template <class Metric>
void expectGoodClustering(const char* name)
{
  vtkSmartPointer<vtkSurface> surface = airway();
  const int n = 1500;
  const ClusteringRun<Metric> first = cluster<Metric>(surface, n);
  ASSERT_EQ(first.clustering.size(), static_cast<std::size_t>(surface->GetNumberOfPoints()))
    << name;
  std::vector<int> sizes(n, 0);
  for (int c : first.clustering)
  {
    // ASSERT returns from this helper at the first label out of range, so sizes[c] is never
    // indexed out of bounds.
    ASSERT_GE(c, 0) << name;
    ASSERT_LT(c, n) << name << ": every vertex is assigned";
    sizes[c]++;
  }
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 0), 0) << name << ": no empty cluster";
  EXPECT_EQ(splitClusters(surface, first.clustering, n), std::vector<int>())
    << name << ": every cluster is one piece";
  EXPECT_LE(first.finalEnergy, first.initialEnergy) << name;
  // The second run reuses the same surface object, so equal labels show that a run is repeatable
  // on identical input.
  const ClusteringRun<Metric> second = cluster<Metric>(surface, n);
  EXPECT_EQ(second.clustering, first.clustering) << name << ": the same clustering twice";
}
}

TEST(SurfaceClustering, NonTriangleInputsAreTriangulated)
{
  // Only the points of this fixture are used; they are copied into vtkPoints below.
  Tessarq quads;
  quads.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 2, 0, 0 }, { 2, 1, 0 } };
  vtkNew<vtkPoints> points;
  for (const auto& p : quads.points)
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> cells;
  const vtkIdType square[4] = { 0, 1, 2, 3 };
  const vtkIdType triangle[3] = { 1, 4, 5 };
  // One square over points 0 to 3 and one triangle over 1, 4 and 5. After triangulation this
  // should give 2 + 1 = 3 triangles on the same 6 points.
  cells->InsertNextCell(4, square);
  cells->InsertNextCell(3, triangle);
  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetPolys(cells);
  vtkNew<vtkSurface> mixed;
  mixed->CreateFromPolyData(polyData);

  vtkSmartPointer<ProbedClustering<vtkIsotropicMetricForClustering>> clustering;
  clustering.TakeReference(ProbedClustering<vtkIsotropicMetricForClustering>::New());
  clustering->SetInput(mixed);
  vtkSurface* used = clustering->GetInput();
  // For the mixed input, the object being processed is a distinct surface, not the caller's.
  ASSERT_NE(used, mixed.Get());
  EXPECT_EQ(used->GetNumberOfCells(), 3);
  EXPECT_EQ(used->GetNumberOfPoints(), 6);
  EXPECT_EQ(mixed->GetNumberOfCells(), 2) << "the caller's surface is left as it was";

  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  // The cube is already all triangles, and here the very same object is kept as the input.
  clustering->SetInput(cube);
  EXPECT_EQ(clustering->GetInput(), cube.Get());
  EXPECT_EQ(clustering->GetClusteringType(), 1);
  // The items are the cube's 8 vertices, the dual items its 12 triangles and the edges its 18
  // edges.
  EXPECT_EQ(clustering->GetNumberOfItems(), 8);
  EXPECT_EQ(clustering->GetNumberOfDualItems(), 12);
  EXPECT_EQ(clustering->GetNumberOfEdges(), 18);
  vtkNew<vtkIdList> items;
  clustering->GetEdgeItemsSure(0, items);
  vtkIdType v1;
  vtkIdType v2;
  cube->GetEdgeVertices(0, v1, v2);
  // The items of edge 0 are that edge's two vertices, in the order the surface gives them.
  ASSERT_EQ(items->GetNumberOfIds(), 2);
  EXPECT_EQ(items->GetId(0), v1);
  EXPECT_EQ(items->GetId(1), v2);
}

TEST(SurfaceClustering, NoInputGivesNoClusteringWithoutCrashing)
{
  vtkSmartPointer<ProbedClustering<vtkIsotropicMetricForClustering>> clustering;
  clustering.TakeReference(ProbedClustering<vtkIsotropicMetricForClustering>::New());
  clustering->SetNumberOfClusters(3);
  vtkIntArray* result = clustering->ProcessClustering();
  // Either a null array or an empty one is accepted when there is no input.
  EXPECT_TRUE(result == nullptr || result->GetNumberOfValues() == 0);
}

// Each case marks cluster 0 among the grid's nine vertices and asks whether vertex 4 may leave it.
// In "two opposite neighbours only", cluster 0 is {1, 4, 7}; vertices 1 and 7 are not adjacent in
// 4's ring, so removing 4 splits the cluster and a problem (1) is expected. In "two adjacent
// neighbours", cluster 0 is {0, 1, 4}; vertices 0 and 1 touch, so 4 may leave. With constraint 0
// the same split is not reported.
TEST(VerticesProcessing, AVertexMayLeaveOnlyIfItsClusterStaysConnected)
{
  // 2 x 2 grid: vertex 4 in the middle, its ring 0 1 2 3 5 6 7 8 (in grid order).
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf(fixtures::grid(2, 2));
  vtkSmartPointer<ProbedClustering<vtkIsotropicMetricForClustering>> clustering;
  clustering.TakeReference(ProbedClustering<vtkIsotropicMetricForClustering>::New());
  clustering->SetInput(grid);
  struct Case
  {
    const char* name;
    std::vector<int> clusters;
    int constraint;
    int problem;
  };
  const Case cases[] = {
    { "whole ring in the cluster", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 1, 0 },
    { "two opposite neighbours only", { 1, 0, 1, 1, 0, 1, 1, 0, 1 }, 1, 1 },
    { "constraint not yet on", { 1, 0, 1, 1, 0, 1, 1, 0, 1 }, 0, 0 },
    { "no neighbour in the cluster", { 1, 1, 1, 1, 0, 1, 1, 1, 1 }, 1, 0 },
    { "two adjacent neighbours", { 0, 0, 1, 1, 0, 1, 1, 1, 1 }, 1, 0 },
  };
  // One clustering object serves every case; UseClustering swaps in each case's array and flag.
  for (const Case& c : cases)
  {
    vtkNew<vtkIntArray> values;
    for (int value : c.clusters)
    {
      values->InsertNextValue(value);
    }
    clustering->UseClustering(values, c.constraint);
    EXPECT_EQ(clustering->ConnexityConstraintProblem(4, -1, 0, 1), c.problem) << c.name;
  }
}

TEST(SurfaceClustering, AirwayVerticesIntoConnectedClustersIsotropic)
{
  expectGoodClustering<vtkIsotropicMetricForClustering>("isotropic");
}

TEST(SurfaceClustering, AirwayVerticesIntoConnectedClustersQuadric)
{
  expectGoodClustering<vtkQEMetricForClustering>("quadric error");
}

TEST(SurfaceClustering, IsotropicEnergyIsTheSpreadAroundCentroids)
{
  vtkSmartPointer<vtkSurface> surface = airway();
  const int n = 400;
  const ClusteringRun<vtkIsotropicMetricForClustering> run =
    cluster<vtkIsotropicMetricForClustering>(surface, n);
  // With the constant added, the final energy should equal the weighted spread around the
  // centroids. The tolerance scales with that constant.
  const double constant = squaredNormSum(surface);
  EXPECT_NEAR(run.finalEnergy + constant, weightedSpread(surface, run.clustering, n),
    1e-6 * constant);
}

TEST(SurfaceClustering, DisplayShowsTheClustersAndCapturesSnapshots)
{
  fixtures::NonBlockingInteraction interaction;
  // Snapshots go to "movie/" relative to the working directory, so the test works from a scratch
  // directory that it clears and recreates.
  const fs::path scratch = fs::temp_directory_path() / "lorandix_clustering_display";
  fs::remove_all(scratch);
  fs::create_directories(scratch / "movie");
  const fs::path previous = fs::current_path();
  fs::current_path(scratch);

  vtkSmartPointer<vtkSurface> surface = fixtures::surfaceOf(fixtures::GridBox(6, 0.3).surface);
  // The anchor is held as a raw pointer and deleted only after the block, once the clustering that
  // was given it has been released.
  RenderWindow* anchor = RenderWindow::New();
  {
    vtkSmartPointer<ProbedClustering<vtkIsotropicMetricForClustering>> clustering;
    clustering.TakeReference(ProbedClustering<vtkIsotropicMetricForClustering>::New());
    clustering->SetInput(surface);
    clustering->SetNumberOfClusters(12);
    clustering->SetDisplay(3);
    clustering->SetAnchorRenderWindow(anchor);
    vtkIntArray* result = clustering->ProcessClustering();
    RenderWindow* window = clustering->GetDisplayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetInput(), surface.Get());
    EXPECT_EQ(surface->GetPointData()->GetScalars(), result) << "vertices coloured by cluster";
    // The lookup table has 13 entries, one more than the 12 clusters.
    EXPECT_EQ(window->GetLookupTable()->GetNumberOfTableValues(), 13);
    EXPECT_EQ(window->GetCamera(), anchor->GetCamera()) << "attached to the anchor";
    // The fixture counts interaction loops without blocking. Opening the window accounts for one
    // loop, and each explicit interaction adds another.
    EXPECT_EQ(interaction.GetNumberOfLoops(), 1) << "one interaction when the window opens";
    clustering->InteractWithClusteringWindow();
    EXPECT_EQ(interaction.GetNumberOfLoops(), 2);
  }
  anchor->Delete();
  // Captured frames are numbered from 1000; this run is expected to leave at least the first two.
  EXPECT_TRUE(fs::exists("movie/mesh1000.png"));
  EXPECT_TRUE(fs::exists("movie/mesh1001.png"));

  // Without a "movie" directory nothing is captured.
  fs::remove_all("movie");
  {
    vtkSmartPointer<ProbedClustering<vtkIsotropicMetricForClustering>> clustering;
    clustering.TakeReference(ProbedClustering<vtkIsotropicMetricForClustering>::New());
    clustering->SetInput(surface);
    clustering->SetNumberOfClusters(12);
    clustering->SetDisplay(3);
    clustering->ProcessClustering();
  }
  EXPECT_FALSE(fs::exists("movie"));
  // The working directory is restored before the scratch directory is removed.
  fs::current_path(previous);
  fs::remove_all(scratch);
}
