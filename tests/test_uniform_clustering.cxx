// The clustering engine on small item graphs (paths, grids, complete
// graphs) with a metric defined here: the energy of a cluster is the
// weighted sum of squared distances of its items to their weighted centroid.

#include "LorandixMessages.h"
#include "vtkMyMinimalStandardRandomSequence.h"
#include "vtkUniformClustering.h"
#include "vtkUniformClustering.txx"

#include <gtest/gtest.h>

#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numeric>
#include <queue>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One cluster id per item, indexed by item.
typedef std::vector<int> Labels;

// Items with a position and a weight, joined by edges. An edge whose second
// item is -1 is listed among the edges of its first item only.
struct ItemGraph
{
  // Positions, weights and the edge lists are indexed by item id. ItemEdges holds, for each item,
  // the indices into Edges that touch it.
  std::vector<std::array<double, 3>> Positions;
  // Filled by Finish; weights set before Finish are kept.
  std::vector<double> Weights;
  std::vector<std::pair<vtkIdType, vtkIdType>> Edges;
  std::vector<std::vector<vtkIdType>> ItemEdges;

  void AddItem(double x, double y = 0.0) { this->Positions.push_back({ x, y, 0.0 }); }
  void AddEdge(vtkIdType item1, vtkIdType item2) { this->Edges.push_back({ item1, item2 }); }

  // Unit weights unless set, and the edges of every item.
  void Finish()
  {
    // resize keeps weights already given and sets new ones to 1.0. assign empties every edge list,
    // so Finish can run again after Edges change.
    this->Weights.resize(this->Positions.size(), 1.0);
    this->ItemEdges.assign(this->Positions.size(), {});
    for (vtkIdType e = 0; e < static_cast<vtkIdType>(this->Edges.size()); ++e)
    {
      this->ItemEdges[this->Edges[e].first].push_back(e);
      if (this->Edges[e].second >= 0)
      {
        this->ItemEdges[this->Edges[e].second].push_back(e);
      }
    }
  }

  // Collects the other end of each edge of the item. A loose edge adds nothing, and an edge listed
  // twice adds its neighbour twice.
  std::vector<vtkIdType> Neighbours(vtkIdType item) const
  {
    std::vector<vtkIdType> neighbours;
    for (vtkIdType e : this->ItemEdges[item])
    {
      const auto& ends = this->Edges[e];
      const vtkIdType other = ends.first == item ? ends.second : ends.first;
      if (other >= 0)
      {
        neighbours.push_back(other);
      }
    }
    return neighbours;
  }
};

// Items at the given abscissae, each joined to the next.
ItemGraph pathGraph(const std::vector<double>& xs)
{
  ItemGraph graph;
  for (double x : xs)
  {
    graph.AddItem(x);
  }
  // Comparing i + 1 with the size leaves a graph of zero or one item without edges.
  for (vtkIdType i = 0; i + 1 < static_cast<vtkIdType>(xs.size()); ++i)
  {
    graph.AddEdge(i, i + 1);
  }
  graph.Finish();
  return graph;
}

ItemGraph evenPath(int numberOfItems)
{
  std::vector<double> xs(numberOfItems);
  for (int i = 0; i < numberOfItems; ++i)
  {
    xs[i] = i;
  }
  return pathGraph(xs);
}

// nx x ny items at integer positions; item (i, j) is j * nx + i.
ItemGraph gridGraph(int nx, int ny)
{
  ItemGraph graph;
  for (int j = 0; j < ny; ++j)
  {
    for (int i = 0; i < nx; ++i)
    {
      graph.AddItem(i, j);
    }
  }
  // Edges are added item by item, right neighbour before upper neighbour. For example, nx = 3 and
  // ny = 2 give 4 horizontal and 3 vertical edges, 7 in all.
  for (int j = 0; j < ny; ++j)
  {
    for (int i = 0; i < nx; ++i)
    {
      if (i + 1 < nx)
      {
        graph.AddEdge(j * nx + i, j * nx + i + 1);
      }
      if (j + 1 < ny)
      {
        graph.AddEdge(j * nx + i, (j + 1) * nx + i);
      }
    }
  }
  graph.Finish();
  return graph;
}

// Every pair of n items joined, so a breadth-first region takes the items in
// id order whatever its seed.
ItemGraph completeGraph(int n)
{
  ItemGraph graph;
  for (int i = 0; i < n; ++i)
  {
    graph.AddItem(i);
  }
  // n items give n (n - 1) / 2 edges, 45 for n = 10.
  for (int i = 0; i < n; ++i)
  {
    for (int k = i + 1; k < n; ++k)
    {
      graph.AddEdge(i, k);
    }
  }
  graph.Finish();
  return graph;
}

// The metric of the tests: sums of w.x, w and w.|x|^2 per cluster; energy
// = sum w.|x|^2 - |sum w.x|^2 / sum w, the weighted spread around the centroid.
struct SpreadMetric
{
  // Sum, Weight and SquareSum are running totals; Energy is written only by ComputeClusterEnergy.
  struct Cluster
  {
    double Sum[3] = { 0.0, 0.0, 0.0 };
    double Weight = 0.0;
    double SquareSum = 0.0;
    double Energy = 0.0;
  };

  // Set by BuildMetric to the engine's own copy of the graph.
  const ItemGraph* Graph = nullptr;

  void ResetCluster(Cluster& cluster) { cluster = Cluster(); }
  void AddItemToCluster(vtkIdType item, Cluster& cluster) { this->Accumulate(item, cluster, 1.0); }
  void RemoveItemFromCluster(vtkIdType item, Cluster& cluster)
  {
    this->Accumulate(item, cluster, -1.0);
  }
  // Nothing to do here: GetClusterCentroid derives the centroid from the sums each time it is
  // read.
  void ComputeClusterCentroid(Cluster&) {}
  // Items at 0 and 4 with unit weights give SquareSum 16, Sum 4 and Weight 2, so the energy is 16
  // - 16 / 2 = 8. An empty cluster gets 0 instead of a division by zero.
  void ComputeClusterEnergy(Cluster& cluster)
  {
    cluster.Energy = cluster.Weight > 0.0
      ? cluster.SquareSum - vtkMath::Dot(cluster.Sum, cluster.Sum) / cluster.Weight
      : 0.0;
  }
  void GetClusterCentroid(const Cluster& cluster, double x[3])
  {
    for (int k = 0; k < 3; ++k)
    {
      // A cluster of zero weight yields the origin instead of a division by zero.
      x[k] = cluster.Weight > 0.0 ? cluster.Sum[k] / cluster.Weight : 0.0;
    }
  }
  void CopyCluster(const Cluster& from, Cluster& to) { to = from; }
  double GetItemWeight(vtkIdType item) { return this->Graph->Weights[item]; }

  // Removal adds the same terms with sign -1, so adding then removing an item restores the totals,
  // up to rounding.
  void Accumulate(vtkIdType item, Cluster& cluster, double sign)
  {
    const double w = sign * this->Graph->Weights[item];
    const std::array<double, 3>& x = this->Graph->Positions[item];
    for (int k = 0; k < 3; ++k)
    {
      cluster.Sum[k] += w * x[k];
    }
    cluster.Weight += w;
    cluster.SquareSum += w * (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  }
};

// The engine over this metric, with vtkIdType item ids.
typedef vtkUniformClustering<SpreadMetric, vtkIdType> Engine;

// The engine over an ItemGraph. The connexity test is exact: an item may not
// leave a cluster whose other items would then fall apart.
class GraphClustering : public Engine
{
public:
  static GraphClustering* New();
  vtkTypeMacro(GraphClustering, Engine);

  // Copies the graph, so later changes to the caller's graph do not reach the engine.
  void SetGraph(const ItemGraph& graph) { this->Graph = graph; }

  int GetNumberOfItems() override { return static_cast<int>(this->Graph.Positions.size()); }
  void GetItemNeighbours(vtkIdType item, vtkIdList* neighbours) override
  {
    neighbours->Reset();
    for (vtkIdType n : this->Graph.Neighbours(item))
    {
      neighbours->InsertNextId(n);
    }
  }
  vtkIdType GetNumberOfEdges() override { return static_cast<vtkIdType>(this->Graph.Edges.size()); }
  void GetEdgeItems(vtkIdType edge, vtkIdType& item1, vtkIdType& item2) override
  {
    item1 = this->Graph.Edges[edge].first;
    item2 = this->Graph.Edges[edge].second;
  }
  void GetItemEdges(vtkIdType item, vtkIdList* edges) override
  {
    edges->Reset();
    for (vtkIdType e : this->Graph.ItemEdges[item])
    {
      edges->InsertNextId(e);
    }
  }
  // Every queried edge is recorded. The result is 0 when the constraint is off or when from is not
  // a cluster id, such as the unassigned mark. Otherwise it is 1 when taking the item out would
  // split its cluster.
  int ConnexityConstraintProblem(vtkIdType item, vtkIdType edge, vtkIdType from, vtkIdType) override
  {
    this->QueriedEdges.insert(edge);
    if (!this->ConnexityConstraint || from < 0 || from >= this->NumberOfClusters)
    {
      return 0;
    }
    return this->RemovalSplitsCluster(item, static_cast<int>(from)) ? 1 : 0;
  }
  // Only clusters named in UncleanableClusters are refused.
  bool IsClusterCleanable(vtkIdType cluster) override
  {
    return this->UncleanableClusters.count(cluster) == 0;
  }
  void GetItemCoordinates(vtkIdType item, double* x) override
  {
    std::copy(this->Graph.Positions[item].begin(), this->Graph.Positions[item].end(), x);
  }
  // These overrides count calls instead of showing anything, so tests can check how often the
  // engine asks.
  void Snapshot() override { ++this->Snapshots; }
  void CreateWindows() override { ++this->WindowsCreated; }
  // Items in UncountedItems report type 0 and all others type 1. The cleaning cases show that type
  // 0 items do not count towards a piece's size.
  int GetItemType(vtkIdType item) override { return this->UncountedItems.count(item) ? 0 : 1; }

  // Steps of a run, called one at a time by the tests.
  using Engine::CleanClustering;
  using Engine::ComputeGlobalEnergy;
  using Engine::FillHolesInClustering;
  using Engine::Init;
  using Engine::InitSamples;
  using Engine::MinimizeEnergy;

  /** Init for n clusters, then the given cluster id per item. */
  void Prepare(int numberOfClusters, const Labels& labels)
  {
    // Init runs before the labels are written into the engine's Clustering array item by item. The
    // labels are not checked against the item count.
    this->SetNumberOfClusters(numberOfClusters);
    this->Init();
    for (size_t item = 0; item < labels.size(); ++item)
    {
      this->Clustering->SetValue(static_cast<vtkIdType>(item), labels[item]);
    }
  }
  // A frozen cluster keeps its items, and FrozenClustersAreLeftAlone shows it takes none either.
  void Freeze(int cluster) { this->FrozenClusters->SetValue(cluster, 1); }
  int Loops() const { return this->NumberOfLoops; }
  int Convergences() const { return this->NumberOfConvergences; }
  int EdgeTag(vtkIdType edge) const { return this->EdgeTags[edge]; }
  int Tag() const { return this->CurrentTag; }

  ItemGraph Graph;
  // Edges passed to ConnexityConstraintProblem, so tests can check which edges the engine
  // examined.
  std::set<vtkIdType> QueriedEdges;
  std::set<vtkIdType> UncleanableClusters;
  std::set<vtkIdType> UncountedItems;
  int Snapshots = 0;
  int WindowsCreated = 0;
  // The clustering at the start of every loop, with the number of
  // convergence rounds done by then.
  std::vector<std::pair<int, Labels>> LoopStarts;

protected:
  GraphClustering() = default;
  ~GraphClustering() override = default;

  // Points the metric at the graph this engine holds, so the metric reads the engine's copy.
  void BuildMetric() override { this->Metric.Graph = &this->Graph; }
  void SwapQueues() override;

private:
  bool RemovalSplitsCluster(vtkIdType item, int cluster);
};

vtkStandardNewMacro(GraphClustering);

Labels labelsOf(vtkIntArray* clustering)
{
  Labels labels;
  // A null array yields an empty list, so a null ProcessClustering result can still be compared.
  for (vtkIdType i = 0; clustering && i < clustering->GetNumberOfValues(); ++i)
  {
    labels.push_back(clustering->GetValue(i));
  }
  return labels;
}

void GraphClustering::SwapQueues()
{
  // Stores the number of convergence rounds so far with a copy of the clustering.
  this->LoopStarts.push_back({ this->NumberOfConvergences, labelsOf(this->Clustering) });
}

bool GraphClustering::RemovalSplitsCluster(vtkIdType item, int cluster)
{
  // Only neighbours in the same cluster matter. With fewer than two of them, removing the item
  // cannot split the cluster.
  std::vector<vtkIdType> inCluster;
  for (vtkIdType n : this->Graph.Neighbours(item))
  {
    if (this->Clustering->GetValue(n) == cluster)
    {
      inCluster.push_back(n);
    }
  }
  if (inCluster.size() < 2)
  {
    return false;
  }
  // The item is marked reached first, so the search never passes through it. On a path 0 - 1 - 2
  // in one cluster, removing item 1 reaches 0 but not 2, which counts as a split.
  std::set<vtkIdType> reached = { item, inCluster[0] };
  std::queue<vtkIdType> front;
  front.push(inCluster[0]);
  while (!front.empty())
  {
    const vtkIdType current = front.front();
    front.pop();
    for (vtkIdType n : this->Graph.Neighbours(current))
    {
      if (this->Clustering->GetValue(n) == cluster && reached.insert(n).second)
      {
        front.push(n);
      }
    }
  }
  // Any in-cluster neighbour the search did not reach would be cut off from the others.
  return std::any_of(inCluster.begin(), inCluster.end(),
                     [&reached](vtkIdType n) { return reached.count(n) == 0; });
}

vtkSmartPointer<vtkIntArray> toArray(const Labels& labels)
{
  // One value per item, in label order.
  vtkSmartPointer<vtkIntArray> array = vtkSmartPointer<vtkIntArray>::New();
  for (int label : labels)
  {
    array->InsertNextValue(label);
  }
  return array;
}

vtkSmartPointer<GraphClustering> makeEngine(const ItemGraph& graph, int numberOfClusters)
{
  vtkSmartPointer<GraphClustering> engine = vtkSmartPointer<GraphClustering>::New();
  engine->SetGraph(graph);
  engine->SetNumberOfClusters(numberOfClusters);
  return engine;
}

// Runs a whole clustering from the given labels (sampling type 2).
vtkSmartPointer<GraphClustering> clusterFrom(const ItemGraph& graph, int numberOfClusters,
                                             const Labels& labels)
{
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, numberOfClusters);
  engine->SetInitialClustering(toArray(labels));
  engine->ProcessClustering();
  return engine;
}

// What a run printed on standard output, then on standard error, with the
// engine's per-cluster detail asked for.
std::string captureOutput(const std::function<void()>& run)
{
  // The previous level is kept and restored afterwards, so each test leaves the level as it found
  // it.
  const LorandixMessageLevel level = setLorandixMessageLevel(LorandixMessageLevel::Detail);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run();
  // Standard output comes first, then standard error, so how the two were interleaved is lost.
  std::string output = testing::internal::GetCapturedStdout();
  output += testing::internal::GetCapturedStderr();
  setLorandixMessageLevel(level);
  return output;
}

// The energy of a clustering computed directly: per cluster, the centroid
// first, then the weighted squared distances to it. Unassigned items count
// for nothing.
double spreadEnergy(const ItemGraph& graph, const Labels& labels, int numberOfClusters)
{
  // With unit weights, items at 0 and 4 give centroid 2 and energy 4 + 4 = 8. Clusters without
  // weight add nothing, and labels outside 0 .. numberOfClusters - 1 are ignored.
  double energy = 0.0;
  for (int cluster = 0; cluster < numberOfClusters; ++cluster)
  {
    double centroid[3] = { 0.0, 0.0, 0.0 };
    double weight = 0.0;
    for (size_t i = 0; i < labels.size(); ++i)
    {
      if (labels[i] == cluster)
      {
        for (int k = 0; k < 3; ++k)
        {
          centroid[k] += graph.Weights[i] * graph.Positions[i][k];
        }
        weight += graph.Weights[i];
      }
    }
    for (size_t i = 0; weight > 0.0 && i < labels.size(); ++i)
    {
      if (labels[i] == cluster)
      {
        const double x[3] = { graph.Positions[i][0], graph.Positions[i][1], graph.Positions[i][2] };
        const double c[3] = { centroid[0] / weight, centroid[1] / weight, centroid[2] / weight };
        energy += graph.Weights[i] * vtkMath::Distance2BetweenPoints(x, c);
      }
    }
  }
  return energy;
}

bool clusterIsConnected(const ItemGraph& graph, const Labels& labels, int cluster)
{
  std::vector<vtkIdType> items;
  for (size_t i = 0; i < labels.size(); ++i)
  {
    if (labels[i] == cluster)
    {
      items.push_back(static_cast<vtkIdType>(i));
    }
  }
  // An empty cluster counts as not connected, so this check also catches clusters left empty.
  if (items.empty())
  {
    return false;
  }
  std::set<vtkIdType> reached = { items[0] };
  std::queue<vtkIdType> front;
  front.push(items[0]);
  while (!front.empty())
  {
    const vtkIdType item = front.front();
    front.pop();
    for (vtkIdType n : graph.Neighbours(item))
    {
      if (labels[n] == cluster && reached.insert(n).second)
      {
        front.push(n);
      }
    }
  }
  // Every item of the cluster must be reached from the first one through items of the same
  // cluster.
  return reached.size() == items.size();
}

std::vector<int> sizesOf(const Labels& labels, int numberOfClusters)
{
  // Labels outside 0 .. numberOfClusters - 1, the unassigned mark among them, are not counted: {
  // 0, 3, 1 } with 2 clusters gives { 1, 1 }.
  std::vector<int> sizes(numberOfClusters, 0);
  for (int label : labels)
  {
    if (label >= 0 && label < numberOfClusters)
    {
      ++sizes[label];
    }
  }
  return sizes;
}

// Every table case below has a name, used for the test name and, through
// its PrintTo, when GoogleTest prints the case.
struct CaseName
{
  // GoogleTest uses the returned string as the test name, so each case name must be a valid
  // identifier.
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const
  {
    return info.param.name;
  }
};

// Two clusters on an even path: the first `head` items, then the rest.
Labels headAndRest(int numberOfItems, int head)
{
  // headAndRest(6, 2) gives { 0, 0, 1, 1, 1, 1 }.
  Labels labels(numberOfItems, 1);
  std::fill(labels.begin(), labels.begin() + head, 0);
  return labels;
}

TEST(UniformClustering, NoClusterRequestedPrintsTheMessageAndReturnsNull)
{
  // A first run with two clusters gives a result array and one window to compare against later.
  vtkSmartPointer<GraphClustering> engine = makeEngine(evenPath(5), 2);
  vtkIntArray* previous = engine->ProcessClustering();
  ASSERT_NE(previous, nullptr);
  for (int numberOfClusters : { 0, -3 })
  {
    engine->SetNumberOfClusters(numberOfClusters);
    // result starts as the old array so the check below proves ProcessClustering really returned
    // null.
    vtkIntArray* result = previous;
    const std::string output = captureOutput([&] { result = engine->ProcessClustering(); });
    EXPECT_EQ(output, "Problem!!! must set NumberOfClusters\tto more\tthan zero!\n");
    EXPECT_EQ(result, nullptr);
    // Nothing else is done: no new arrays, no window.
    EXPECT_EQ(engine->GetClustering(), previous);
    EXPECT_EQ(engine->WindowsCreated, 1);
  }
}

TEST(UniformClustering, StableStartEndsAfterOneLoopAndOneConvergenceRound)
{
  const Labels start = { 0, 0, 0, 1, 1, 1 };
  // The two groups are ten apart and no item is nearer the other group, so nothing moves.
  vtkSmartPointer<GraphClustering> engine = makeEngine(pathGraph({ 0, 1, 2, 10, 11, 12 }), 2);
  engine->SetInitialClustering(toArray(start));
  engine->SetConsoleOutput(2);
  engine->SetDisplay(2);
  const std::string output = captureOutput([&] { engine->ProcessClustering(); });

  EXPECT_EQ(labelsOf(engine->GetClustering()), start);
  EXPECT_EQ(engine->Loops(), 1);
  EXPECT_EQ(engine->Convergences(), 1);
  EXPECT_EQ(engine->WindowsCreated, 1);
  EXPECT_EQ(engine->Snapshots, 2) << "one after the loop (Display 2), one at the end";
  // Duration and total time vary between runs, so the pattern accepts any number there.
  const std::regex expected("Clustering\\.\\.\\.\\.\\.\\.\n"
                            "\rLoop 0, duration : 0 s\\., 0 Modifications            \n"
                            "Convergence: 0 disconnected classes\t  \n"
                            "The clustering took :[0-9.e-]+ seconds\\.\n"
                            "Number of loops:\t1\n");
  EXPECT_TRUE(std::regex_match(output, expected)) << output;
}

// An even path split into its first two items and the rest: the border moves
// one item per loop until the halves are equal.
struct MinimizationCase
{
  const char* name;
  int numberOfItems;
  // maxLoops and maxConvergences are the limits given to the engine. loops, convergences and
  // firstClusterSize are the expected outcome, and message is a piece of the expected output.
  int maxLoops;
  int maxConvergences;
  int loops;
  int convergences;
  int firstClusterSize;
  const char* message;
};
void PrintTo(const MinimizationCase& c, std::ostream* os)
{
  *os << c.name;
}

class UniformClusteringMinimization : public testing::TestWithParam<MinimizationCase>
{
};

TEST_P(UniformClusteringMinimization, StopsAsTheRoundsAndBoundsSay)
{
  const MinimizationCase& c = GetParam();
  vtkSmartPointer<GraphClustering> engine = makeEngine(evenPath(c.numberOfItems), 2);
  engine->SetInitialClustering(toArray(headAndRest(c.numberOfItems, 2)));
  engine->SetMaxNumberOfLoops(c.maxLoops);
  engine->SetMaxNumberOfConvergences(c.maxConvergences);
  engine->SetConsoleOutput(1);
  const std::string output = captureOutput([&] { engine->ProcessClustering(); });

  EXPECT_EQ(engine->Loops(), c.loops);
  EXPECT_EQ(engine->Convergences(), c.convergences);
  EXPECT_EQ(labelsOf(engine->GetClustering()), headAndRest(c.numberOfItems, c.firstClusterSize));
  EXPECT_NE(output.find(c.message), std::string::npos) << output;
}

// From a 2 | N - 2 split, the equal split needs N / 2 - 2 moves: for 600 items that is 298 loops
// with one move each, then a last loop with none. The bounded cases stop early. One convergence
// round ends after a single loop, with the first cluster at 3. The loop limit 3 stops with the
// loop count at 4 and the first cluster at 6.
INSTANTIATE_TEST_SUITE_P(
  UniformClustering, UniformClusteringMinimization,
  testing::Values(
    // 600 items: a loop with one move is never below one item in a thousand.
    MinimizationCase{ "RunsToTheEnd", 600, 5000000, 1000000000, 299, 1, 300,
                      "Convergence: 0 disconnected classes" },
    // 2000 items: one move is below two, so the first loop already converges
    // early; the loops then go on until nothing moves.
    MinimizationCase{ "EarlyConvergence", 2000, 5000000, 1000000000, 999, 2, 1000,
                      "\nTrigerring early convergence for speed increase\nConvergence: 0" },
    MinimizationCase{ "ConvergenceBound", 2000, 5000000, 1, 1, 1, 3,
                      "Maximum allowed number of convergences reached, exiting minimization\n" },
    MinimizationCase{ "LoopBound", 600, 3, 1000000000, 4, 1, 6,
                      "Maximum allowed number of loops reached, exiting minimization\n" }),
  CaseName());

TEST(UniformClustering, EdgeTagsStartOverAfterTag255)
{
  // The 600-item path runs 299 loops; loop k examines edges k - 1 and k, so
  // edge k was last examined in loop k + 1.
  vtkSmartPointer<GraphClustering> engine = makeEngine(evenPath(600), 2);
  engine->SetInitialClustering(toArray(headAndRest(600, 2)));
  engine->ProcessClustering();
  ASSERT_EQ(engine->Loops(), 299);
  // Loops 256 .. 299 ran with tags 1 .. 44 after the clearing.
  EXPECT_EQ(engine->Tag(), 45);
  EXPECT_EQ(engine->EdgeTag(299), 44);
  EXPECT_EQ(engine->EdgeTag(256), 2);
  EXPECT_EQ(engine->EdgeTag(255), 1);
  // Edges examined only before loop 256 lost their tags.
  for (vtkIdType edge = 1; edge <= 254; ++edge)
  {
    EXPECT_EQ(engine->EdgeTag(edge), 0) << "edge " << edge;
  }
  // Although the tags start over, the two halves still end equal.
  EXPECT_EQ(sizesOf(labelsOf(engine->GetClustering()), 2), std::vector<int>({ 300, 300 }));
}

TEST(UniformClustering, EqualEnergiesMoveTheSecondItemOfTheEdge)
{
  // Items at 0, 4 | 5, 9: moving 4 right or 5 left both bring the energy from
  // 16 to 14.
  ItemGraph forward = pathGraph({ 0, 4, 5, 9 });
  // In this graph edge 1 runs from item 1 to item 2, so item 2 (at 5) moves into cluster 0.
  EXPECT_EQ(labelsOf(clusterFrom(forward, 2, { 0, 0, 1, 1 })->GetClustering()),
            Labels({ 0, 0, 0, 1 }));

  ItemGraph reversed = forward;
  // Reversing edge 1 makes item 1 (at 4) its second item, so item 1 moves to cluster 1 instead.
  // Finish rebuilds the edge lists and keeps the weights.
  reversed.Edges[1] = { 2, 1 };
  reversed.Finish();
  EXPECT_EQ(labelsOf(clusterFrom(reversed, 2, { 0, 0, 1, 1 })->GetClustering()),
            Labels({ 0, 1, 1, 1 }));
}

TEST(UniformClustering, FrozenClustersAreLeftAlone)
{
  for (bool frozen : { false, true })
  {
    vtkSmartPointer<GraphClustering> engine = makeEngine(pathGraph({ 0, 4, 5, 9 }), 2);
    // Prepare and MinimizeEnergy run only the minimization from these labels, with no sampling or
    // cleaning.
    engine->Prepare(2, { 0, 0, 1, 1 });
    if (frozen)
    {
      engine->Freeze(1);
    }
    engine->MinimizeEnergy();
    EXPECT_EQ(labelsOf(engine->GetClustering()),
              frozen ? Labels({ 0, 0, 1, 1 }) : Labels({ 0, 0, 0, 1 }));
  }
}

TEST(UniformClustering, OneItemClusterIsNeverEmptied)
{
  // Large coordinates put the energy of the pair above 1e8: moving the single
  // item would lower it, but must stay forbidden.
  vtkSmartPointer<GraphClustering> engine;
  const std::string output = captureOutput(
    [&] {
      engine = clusterFrom(pathGraph({ -2e4, 0, 1e4, 2e4 }), 2, { 0, 1, 1, 1 });
    });
  // The lone item stays in cluster 0, and no empty-cluster message is printed.
  EXPECT_EQ(labelsOf(engine->GetClustering()), Labels({ 0, 1, 1, 1 }));
  EXPECT_EQ(engine->GetClusterSize(0), 1);
  EXPECT_EQ(output.find("is empty"), std::string::npos) << output;
}

TEST(UniformClustering, EdgesWithoutSecondItemAreNeverExamined)
{
  ItemGraph graph = gridGraph(6, 6);
  std::set<vtkIdType> loose;
  for (vtkIdType item = 0; item < 36; ++item)
  {
    // The edge's index is the size of Edges before it is added; it is kept so these loose edges
    // can be checked after the run.
    loose.insert(static_cast<vtkIdType>(graph.Edges.size()));
    graph.AddEdge(item, -1);
  }
  graph.Finish();
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 4);
  // With no initial clustering given, the engine samples its own starting clusters.
  engine->ProcessClustering();

  const Labels labels = labelsOf(engine->GetClustering());
  // Every item must end in one of the 4 clusters.
  EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), [](int c) { return c >= 0 && c < 4; }));
  for (vtkIdType edge : loose)
  {
    EXPECT_EQ(engine->QueriedEdges.count(edge), 0u) << "edge " << edge;
    EXPECT_EQ(engine->EdgeTag(edge), 0) << "edge " << edge;
  }
}

struct RegionCase
{
  const char* name;
  int numberOfItems;
  int numberOfClusters;
  // Item j of this list is expected to end in cluster j.
  std::vector<vtkIdType> fixedItems;
  // The whole expected output of Init and InitSamples together.
  const char* message;
  // Sizes of clusters 0, 1, ... that do not depend on the shuffle, then the
  // sorted sizes of the others.
  std::vector<int> leadingSizes;
  std::vector<int> otherSizesSorted;
};
void PrintTo(const RegionCase& c, std::ostream* os)
{
  *os << c.name;
}

class UniformClusteringRegions : public testing::TestWithParam<RegionCase>
{
};

TEST_P(UniformClusteringRegions, RemainingRegionsAreSplitOffLargerClusters)
{
  // On a complete graph with unit weights every region but the last has
  // floor(N / R) + 1 items, so the regions run out before R are made.
  const RegionCase& c = GetParam();
  vtkSmartPointer<GraphClustering> engine =
    makeEngine(completeGraph(c.numberOfItems), c.numberOfClusters);
  vtkNew<vtkIdList> fixed;
  for (vtkIdType item : c.fixedItems)
  {
    fixed->InsertNextId(item);
  }
  engine->SetFixedClusters(fixed);
  const std::string output = captureOutput(
    [&]
    {
      engine->Init();
      engine->InitSamples(nullptr);
    });
  EXPECT_EQ(output, c.message);

  // Only ids 0 .. numberOfClusters - 1 are counted, so items left with the unassigned mark are not
  // counted.
  const std::vector<int> sizes = sizesOf(labelsOf(engine->GetClustering()), c.numberOfClusters);
  const size_t leading = c.leadingSizes.size();
  EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + leading), c.leadingSizes);
  std::vector<int> others(sizes.begin() + leading, sizes.end());
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, c.otherSizesSorted);
  for (size_t j = 0; j < c.fixedItems.size(); ++j)
  {
    EXPECT_EQ(engine->GetClustering()->GetValue(c.fixedItems[j]), static_cast<int>(j));
  }
}

INSTANTIATE_TEST_SUITE_P(
  UniformClustering, UniformClusteringRegions,
  testing::Values(
    // Regions 4, 3, 2 get 3 items, region 1 the last one; cluster 0 is split off.
    RegionCase{ "Downward", 10, 5, {}, "NumberOfRemainingRegions : 1\n", { 1, 1 }, { 2, 3, 3 } },
    // Cluster 0 holds its fixed item; regions 4, 3, 2 share the other nine
    // and cluster 1 is split off.
    RegionCase{
      "FixedItem", 10, 5, { 7 }, "NumberOfRemainingRegions : 1\n", { 1, 1 }, { 2, 3, 3 } },
    // More clusters than items: three single-item regions, two clusters stay empty.
    RegionCase{ "TooFewItems", 3, 5, {}, "NumberOfRemainingRegions : 2\n", { 0, 0 }, { 1, 1, 1 } }),
  CaseName());

TEST(UniformClustering, RegionGrowingFollowsTheShuffledItemOrder)
{
  // MT19937 seeded with 0 starts 2357136044, 2546248239, 3071714933, ...;
  // swapping position l (9 down to 1) with position u mod 10 orders the ten
  // items 6 5 3 2 8 7 0 1 4 9. On the complete graph (target weight 2) the
  // regions are then 4 = {6, 0, 1}, 3 = {5, 2, 3}, 2 = {8, 4, 7}, 1 = {9};
  // the second shuffle starts with item 0, which becomes cluster 0.
  vtkSmartPointer<GraphClustering> engine = makeEngine(completeGraph(10), 5);
  // Output is captured only to keep the region message off the console.
  captureOutput(
    [&]
    {
      engine->Init();
      engine->InitSamples(nullptr);
    });
  EXPECT_EQ(labelsOf(engine->GetClustering()), Labels({ 0, 4, 3, 3, 2, 3, 4, 2, 2, 1 }));
}

TEST(UniformClustering, SeedSamplingTakesOneCandidatePerCluster)
{
  const ItemGraph graph = gridGraph(8, 8);
  vtkNew<vtkIdList> evenItems;
  for (vtkIdType item = 0; item < 64; item += 2)
  {
    evenItems->InsertNextId(item);
  }
  // Type -1 and type 0 each run twice: once without candidates and once with the even items as
  // candidates.
  for (int type : { -1, 0 })
  {
    for (vtkIdList* candidates : { static_cast<vtkIdList*>(nullptr), evenItems.GetPointer() })
    {
      vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 6);
      engine->SetInitialSamplingType(type);
      engine->Init();
      engine->InitSamples(candidates);
      const Labels labels = labelsOf(engine->GetClustering());
      std::vector<int> seedOf(6, -1);
      for (int item = 0; item < 64; ++item)
      {
        // Items that are not seeds carry the unassigned mark, here 6, the number of clusters.
        if (labels[item] != 6)
        {
          ASSERT_EQ(seedOf[labels[item]], -1) << "two seeds for cluster " << labels[item];
          seedOf[labels[item]] = item;
        }
      }
      for (int cluster = 0; cluster < 6; ++cluster)
      {
        ASSERT_NE(seedOf[cluster], -1) << "type " << type << ", cluster " << cluster;
        if (candidates)
        {
          EXPECT_EQ(seedOf[cluster] % 2, 0) << "a seed outside the candidates";
        }
        if (type == -1)
        {
          // Type -1 takes the candidates in order: cluster k gets item k without candidates and
          // item 2k with the even list.
          EXPECT_EQ(seedOf[cluster], candidates ? 2 * cluster : cluster);
        }
      }
    }
  }
}

struct SamplingCase
{
  const char* name;
  int type;
  bool useEnergy;
};
void PrintTo(const SamplingCase& c, std::ostream* os)
{
  *os << c.name;
}

class UniformClusteringSampling : public testing::TestWithParam<SamplingCase>
{
};

// Horizontal stripes of two rows, a poor but full starting clustering.
Labels stripes(int nx, int ny)
{
  Labels labels;
  for (int j = 0; j < ny; ++j)
  {
    // Row j goes to cluster j / 2, so 12 rows give 6 clusters of 24 items each.
    labels.insert(labels.end(), nx, j / 2);
  }
  return labels;
}

vtkSmartPointer<GraphClustering> runSampling(const ItemGraph& graph, const SamplingCase& c)
{
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 6);
  // Only type 2 starts from a given clustering; the other types sample their own.
  if (c.type == 2)
  {
    engine->SetInitialClustering(toArray(stripes(12, 12)));
  }
  engine->SetInitialSamplingType(c.type);
  engine->SetMinimizeUsingEnergy(c.useEnergy);
  engine->ProcessClustering();
  return engine;
}

TEST_P(UniformClusteringSampling, ConvergesToFullConnectedRepeatableClusters)
{
  const SamplingCase& c = GetParam();
  const ItemGraph graph = gridGraph(12, 12);
  vtkSmartPointer<GraphClustering> engine = runSampling(graph, c);
  const Labels labels = labelsOf(engine->GetClustering());

  ASSERT_EQ(labels.size(), 144u);
  const std::vector<int> sizes = sizesOf(labels, 6);
  for (int cluster = 0; cluster < 6; ++cluster)
  {
    EXPECT_GT(sizes[cluster], 0) << "cluster " << cluster;
    // The engine's own size count must agree with the labels.
    EXPECT_EQ(engine->GetClusterSize(cluster), sizes[cluster]);
    EXPECT_TRUE(clusterIsConnected(graph, labels, cluster)) << "cluster " << cluster;
  }
  EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), 144) << "an item left unassigned";

  // Energy moves only down within a round, and ends below where the loops
  // started (after the initial sampling and hole filling).
  const std::vector<std::pair<int, Labels>>& starts = engine->LoopStarts;
  ASSERT_FALSE(starts.empty());
  const double initial = spreadEnergy(graph, starts.front().second, 6);
  const double final = spreadEnergy(graph, labels, 6);
  if (c.useEnergy)
  {
    for (size_t loop = 1; loop < starts.size(); ++loop)
    {
      // Energy is compared only between loops of the same convergence round; when the round count
      // changes between two starts, the energy may rise.
      if (starts[loop].first == starts[loop - 1].first)
      {
        EXPECT_LE(spreadEnergy(graph, starts[loop].second, 6),
                  spreadEnergy(graph, starts[loop - 1].second, 6) + 1e-9)
          << "loop " << loop;
      }
    }
  }
  EXPECT_LE(final, initial + 1e-9);

  // The same settings give the same clustering, whatever drew from the
  // toolkit generator in between.
  vtkMath::RandomSeed(77);
  // One draw after reseeding moves the toolkit generator on. Equal labels then show that the run
  // does not depend on that generator's state.
  vtkMath::Random();
  EXPECT_EQ(labelsOf(runSampling(graph, c)->GetClustering()), labels);
}

TEST(UniformClustering, ARunCanStartFromThePreviousResult)
{
  // The engine makes a new result array per run; the one handed back as the
  // initial clustering stays alive through the reference it holds.
  const ItemGraph graph = gridGraph(10, 10);
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 5);
  const Labels first = labelsOf(engine->ProcessClustering());
  vtkIntArray* previous = engine->GetClustering();
  engine->SetInitialClustering(previous);
  const Labels second = labelsOf(engine->ProcessClustering());
  EXPECT_NE(engine->GetClustering(), previous);
  EXPECT_EQ(labelsOf(previous), first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(engine->Loops(), 1) << "a converged clustering is stable";
}

INSTANTIATE_TEST_SUITE_P(UniformClustering, UniformClusteringSampling,
                         testing::Values(SamplingCase{ "FirstItems", -1, true },
                                         SamplingCase{ "RandomSeeds", 0, true },
                                         SamplingCase{ "RegionGrowing", 1, true },
                                         SamplingCase{ "Given", 2, true },
                                         SamplingCase{ "RegionGrowingByDistances", 1, false }),
                         CaseName());

TEST(UniformClustering, DistanceLoopMovesItemsTowardsTheNearerCentroid)
{
  // Item 3 (at 3) is nearer the left centroid 1 than its own, 8.
  vtkSmartPointer<GraphClustering> engine = makeEngine(pathGraph({ 0, 1, 2, 3, 10, 11 }), 2);
  // The centroids start at 1 for {0, 1, 2} and 8 for {3, 10, 11}, and item 3 is 2 from the first
  // but 5 from its own. After it moves, the centroids are 1.5 and 10.5 and nothing else moves, so
  // the run takes 2 loops.
  engine->SetInitialClustering(toArray({ 0, 0, 0, 1, 1, 1 }));
  engine->SetMinimizeUsingEnergy(false);
  engine->ProcessClustering();
  EXPECT_EQ(labelsOf(engine->GetClustering()), Labels({ 0, 0, 0, 0, 1, 1 }));
  EXPECT_EQ(engine->Loops(), 2);
}

struct CleaningCase
{
  const char* name;
  std::vector<vtkIdType> fixedItems;
  std::set<vtkIdType> uncleanable;
  std::set<vtkIdType> uncounted;
  Labels start;
  // The value CleanClustering should return: 1 when a piece is taken off, 0 when nothing is.
  int cleaned;
  // Labels after CleanClustering, followed below by the labels after FillHolesInClustering.
  Labels afterCleaning;
  Labels afterFilling;
};
void PrintTo(const CleaningCase& c, std::ostream* os)
{
  *os << c.name;
}

class UniformClusteringCleaning : public testing::TestWithParam<CleaningCase>
{
};

TEST_P(UniformClusteringCleaning, KeepsTheMainPieceAndRefillsTheRest)
{
  const CleaningCase& c = GetParam();
  vtkSmartPointer<GraphClustering> engine = makeEngine(evenPath(9), 3);
  vtkNew<vtkIdList> fixed;
  for (vtkIdType item : c.fixedItems)
  {
    fixed->InsertNextId(item);
  }
  engine->SetFixedClusters(fixed);
  engine->UncleanableClusters = c.uncleanable;
  engine->UncountedItems = c.uncounted;
  // Prepare writes the start labels directly, so cleaning and filling are checked alone, without
  // sampling or minimization.
  engine->Prepare(3, c.start);

  // With pieces {0, 1} and {4, 5, 6}, the smaller piece is cleared, unless the fixed item 0 lies
  // in it or items 4 to 6 have type 0 and weigh nothing. With equal pieces {0, 1} and {4, 5}, the
  // first stays. Filling grows from the neighbours: in the fixed case item 4 takes cluster 1 from
  // item 3, and item 6 takes cluster 2 from item 7.
  EXPECT_EQ(engine->CleanClustering(), c.cleaned);
  EXPECT_EQ(labelsOf(engine->GetClustering()), c.afterCleaning);
  engine->FillHolesInClustering(engine->GetClustering());
  EXPECT_EQ(labelsOf(engine->GetClustering()), c.afterFilling);
}

// Cluster 0 of a 9-item path lies in two pieces, {0, 1} and {4, 5, 6}
// (3 marks an unassigned item).
INSTANTIATE_TEST_SUITE_P(UniformClustering, UniformClusteringCleaning,
                         testing::Values(CleaningCase{ "LargerPieceStays",
                                                       {},
                                                       {},
                                                       {},
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 },
                                                       1,
                                                       { 3, 3, 1, 1, 0, 0, 0, 2, 2 },
                                                       { 1, 1, 1, 1, 0, 0, 0, 2, 2 } },
                                         CleaningCase{ "FixedItemPieceStays",
                                                       { 0 },
                                                       {},
                                                       {},
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 },
                                                       1,
                                                       { 0, 0, 1, 1, 3, 3, 3, 2, 2 },
                                                       { 0, 0, 1, 1, 1, 1, 2, 2, 2 } },
                                         CleaningCase{ "UncountedItemsWeighNothing",
                                                       {},
                                                       {},
                                                       { 4, 5, 6 },
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 },
                                                       1,
                                                       { 0, 0, 1, 1, 3, 3, 3, 2, 2 },
                                                       { 0, 0, 1, 1, 1, 1, 2, 2, 2 } },
                                         CleaningCase{ "FirstPieceWinsATie",
                                                       {},
                                                       {},
                                                       {},
                                                       { 0, 0, 1, 1, 0, 0, 2, 2, 2 },
                                                       1,
                                                       { 0, 0, 1, 1, 3, 3, 2, 2, 2 },
                                                       { 0, 0, 1, 1, 1, 2, 2, 2, 2 } },
                                         CleaningCase{ "UncleanableClusterStays",
                                                       {},
                                                       { 0 },
                                                       {},
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 },
                                                       0,
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 },
                                                       { 0, 0, 1, 1, 0, 0, 0, 2, 2 } }),
                         CaseName());

TEST(UniformClustering, FillingReportsItemsItCannotReach)
{
  // Item 1 is reached from item 0; item 3 has no edge and item 4 holds an
  // id that is neither a cluster nor the unassigned mark.
  ItemGraph graph = pathGraph({ 0, 1, 2, 3, 4 });
  // Replacing the edges leaves items 3 and 4 without any edge.
  graph.Edges = { { 0, 1 }, { 1, 2 } };
  graph.Finish();
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 2);
  engine->SetConsoleOutput(1);
  // With 2 clusters, the id 2 marks an unassigned item and -4 is out of range, so items 1, 3 and 4
  // make the 3 problems at the start.
  engine->Prepare(2, { 0, 2, 1, 2, -4 });
  const std::string output =
    captureOutput([&] { engine->FillHolesInClustering(engine->GetClustering()); });
  // Item 1 takes cluster 0 from item 0. Items 3 and 4 remain, the 2 problems reported.
  EXPECT_EQ(labelsOf(engine->GetClustering()), Labels({ 0, 0, 1, 2, -4 }));
  EXPECT_EQ(
    output,
    "\nWARNING : The number of uncorrectly assigned Items was reduced from 3 to 2 Problems\n");
}

// Runs write their energy log into a scratch directory of their own.
class UniformClusteringEnergyLog : public testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp replaces the X's and creates the directory, so each test gets a directory of its
    // own.
    char directory[] = "/tmp/lorandix_energy_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    this->Directory = directory;
    // The engine appends energy.txt directly to this prefix, so the prefix ends in a slash.
    this->Prefix = this->Directory + "/";
  }
  void TearDown() override
  {
    // The log is removed first because rmdir fails on a directory that is not empty.
    std::remove((this->Prefix + "energy.txt").c_str());
    rmdir(this->Directory.c_str());
  }
  std::vector<std::string> ReadLog()
  {
    std::ifstream log(this->Prefix + "energy.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
    {
      lines.push_back(line);
    }
    return lines;
  }

  std::string Directory;
  std::string Prefix;
};

TEST_F(UniformClusteringEnergyLog, HasOneLinePerLoopAndTheFinalEnergy)
{
  vtkSmartPointer<GraphClustering> engine = makeEngine(pathGraph({ 0, 4, 5, 9 }), 2);
  engine->SetInitialClustering(toArray({ 0, 0, 1, 1 }));
  // The prefix is a fixture member, so the characters passed stay valid while the engine runs.
  engine->SetOutputDirectory(&this->Prefix[0]);
  engine->SetComputeAndSaveEnergy(1);
  engine->ProcessClustering();

  // Two loops (the tie move, then nothing), both ending at energy 14.
  const std::vector<std::string> lines = this->ReadLog();
  ASSERT_EQ(lines.size(), 3u);
  // Each loop line holds the loop index, a time and the energy. The tie move lowers the energy
  // from 16 to 14, and the second loop moves nothing.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("0 [0-9.e-]+ 14"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("1 [0-9.e-]+ 14"))) << lines[1];
  EXPECT_EQ(lines[2], "Final Energy :14");
}

TEST_F(UniformClusteringEnergyLog, FinalEnergyIsTheSumOverClustersAtFifteenDigits)
{
  const ItemGraph graph = gridGraph(9, 7);
  vtkSmartPointer<GraphClustering> engine = makeEngine(graph, 10);
  engine->SetOutputDirectory(&this->Prefix[0]);
  engine->SetWriteToGlobalEnergyLog(1);
  engine->ProcessClustering();

  const std::vector<std::string> lines = this->ReadLog();
  ASSERT_EQ(lines.size(), static_cast<size_t>(engine->Loops() + 1));
  // rfind from position 0 matches only at the start, so this checks that the last line begins with
  // the label.
  ASSERT_EQ(lines.back().rfind("Final Energy :", 0), 0u) << lines.back();
  // "Final Energy :" has 14 characters, so the number starts at index 14.
  const double logged = std::stod(lines.back().substr(14));
  const double expected = spreadEnergy(graph, labelsOf(engine->GetClustering()), 10);
  // The tolerance is relative, with a floor of 1e-12 for energies below 1.
  EXPECT_NEAR(logged, expected, 1e-12 * std::max(1.0, expected));
  EXPECT_NEAR(engine->ComputeGlobalEnergy(), expected, 1e-12 * std::max(1.0, expected));
}

TEST(UniformClustering, UnwritableEnergyLogIsReportedAndTheClusteringGoesOn)
{
  // The directory does not exist, so the log file cannot be opened.
  char missing[] = "/nonexistent-lorandix-directory/";
  vtkSmartPointer<GraphClustering> engine = makeEngine(pathGraph({ 0, 4, 5, 9 }), 2);
  engine->SetInitialClustering(toArray({ 0, 0, 1, 1 }));
  engine->SetOutputDirectory(missing);
  engine->SetComputeAndSaveEnergy(1);
  testing::internal::CaptureStderr();
  engine->ProcessClustering();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Cannot write the energy log /nonexistent-lorandix-directory/energy.txt"),
            std::string::npos)
    << errors;
  // The clustering still makes the same tie move as in EqualEnergiesMoveTheSecondItemOfTheEdge.
  EXPECT_EQ(labelsOf(engine->GetClustering()), Labels({ 0, 0, 0, 1 }));
}

// Settings a caller may get wrong: the run must end with a message, items of
// bad ids left as they are and every other item assigned where possible.
struct BadInputCase
{
  const char* name;
  int numberOfItems;
  int numberOfClusters;
  int type;
  // false leaves SetInitialClustering uncalled; true with an empty initial list passes a null
  // array.
  bool giveInitial;
  Labels initial;
  std::vector<vtkIdType> candidates;
  std::vector<vtkIdType> fixedItems;
  // Pieces of output that must each appear; an empty list checks nothing.
  std::vector<const char*> messages;
  // Labels of the returned array; the unassigned mark equals the number of clusters.
  Labels expected;
};
void PrintTo(const BadInputCase& c, std::ostream* os)
{
  *os << c.name;
}

class UniformClusteringBadInput : public testing::TestWithParam<BadInputCase>
{
};

TEST_P(UniformClusteringBadInput, EndsWithAMessage)
{
  const BadInputCase& c = GetParam();
  vtkSmartPointer<GraphClustering> engine =
    makeEngine(evenPath(c.numberOfItems), c.numberOfClusters);
  if (c.giveInitial)
  {
    engine->SetInitialClustering(c.initial.empty() ? nullptr : toArray(c.initial));
  }
  engine->SetInitialSamplingType(c.type);
  vtkNew<vtkIdList> candidates;
  for (vtkIdType item : c.candidates)
  {
    candidates->InsertNextId(item);
  }
  vtkNew<vtkIdList> fixed;
  for (vtkIdType item : c.fixedItems)
  {
    fixed->InsertNextId(item);
  }
  // No fixed list is passed when the case names no fixed items.
  engine->SetFixedClusters(c.fixedItems.empty() ? nullptr : fixed.GetPointer());
  vtkIntArray* result = nullptr;
  const std::string output = captureOutput(
    [&] {
      // Candidates are passed only when the case lists some.
      result = engine->ProcessClustering(c.candidates.empty() ? nullptr : candidates.GetPointer());
    });
  for (const char* message : c.messages)
  {
    EXPECT_NE(output.find(message), std::string::npos) << message << "\nin\n" << output;
  }
  EXPECT_EQ(labelsOf(result), c.expected);
}

// In IdsOutOfRange the ids -3 and 99 are kept, and item 5 ends unassigned because its only
// neighbour, item 4, holds 99. RepeatedCandidates lists 4 items but only 2 distinct ones.
// CandidateOutOfRange fails even though 2 candidates match 2 clusters, because one candidate names
// item 9 of 6.
INSTANTIATE_TEST_SUITE_P(
  UniformClustering, UniformClusteringBadInput,
  testing::Values(
    BadInputCase{ "NoInitialClustering",
                  4,
                  2,
                  2,
                  true,
                  {},
                  {},
                  {},
                  { "The initial clustering gives 0 cluster ids for 4 items",
                    "Cluster 0 is empty!\n", "Cluster 1 is empty!\n" },
                  { 2, 2, 2, 2 } },
    BadInputCase{ "ShortInitialClustering",
                  6,
                  2,
                  2,
                  true,
                  { 0, 0, 1 },
                  {},
                  {},
                  { "The initial clustering gives 3 cluster ids for 6 items" },
                  { 0, 0, 0, 1, 1, 1 } },
    BadInputCase{
      "IdsOutOfRange",
      6,
      2,
      2,
      true,
      { 0, 0, -3, 1, 99, 1 },
      {},
      {},
      { "Warning! : item 2 belongs to cluster -3\n", "Warning! : item 4 belongs to cluster 99\n" },
      { 0, 0, -3, 1, 99, 2 } },
    BadInputCase{ "FixedItemMissing",
                  6,
                  2,
                  1,
                  false,
                  {},
                  {},
                  { 1000 },
                  { "Fixed cluster 0 names item 1000, which does not exist" },
                  { 1, 1, 1, 1, 1, 1 } },
    BadInputCase{
      "MoreFixedItemsThanClusters", 6, 2, 1, false, {}, {}, { 0, 5, 3 }, {}, { 0, 0, 0, 1, 1, 1 } },
    BadInputCase{ "RepeatedCandidates",
                  6,
                  3,
                  0,
                  false,
                  {},
                  { 1, 1, 4, 4 },
                  {},
                  { "Cannot seed 3 clusters from 4 candidate items" },
                  { 3, 3, 3, 3, 3, 3 } },
    BadInputCase{ "TooFewCandidates",
                  6,
                  3,
                  -1,
                  false,
                  {},
                  { 0, 5 },
                  {},
                  { "Cannot seed 3 clusters from 2 candidate items" },
                  { 3, 3, 3, 3, 3, 3 } },
    BadInputCase{ "CandidateOutOfRange",
                  6,
                  2,
                  0,
                  false,
                  {},
                  { 0, 9 },
                  {},
                  { "Cannot seed 2 clusters from 2 candidate items" },
                  { 2, 2, 2, 2, 2, 2 } },
    BadInputCase{ "MoreClustersThanItems",
                  3,
                  4,
                  -1,
                  false,
                  {},
                  {},
                  {},
                  { "Cannot seed 4 clusters from 3 candidate items" },
                  { 4, 4, 4 } }),
  CaseName());

// The minimal standard sequence computed directly: seed' = 16807 seed mod
// (2^31 - 1) in 64-bit arithmetic.
std::int64_t parkMillerStep(std::int64_t seed)
{
  // The largest product, 2147483646 * 16807, is about 3.6e13 and fits in 64 bits.
  return seed * 16807 % 2147483647;
}

TEST(MyMinimalStandardRandomSequence, FollowsTheMinimalStandardRecurrence)
{
  vtkNew<vtkMyMinimalStandardRandomSequence> sequence;
  EXPECT_TRUE(sequence->IsA("vtkMyMinimalStandardRandomSequence"));
  // The default seed is 1, and one step gives 16807 * 1.
  EXPECT_EQ(sequence->GetSeed(), 1);
  sequence->Next();
  EXPECT_EQ(sequence->GetSeed(), 16807);

  for (int seed : { 1, 42, 123456789, 2147483646 })
  {
    sequence->SetSeedOnly(seed);
    std::int64_t expected = seed;
    for (int step = 0; step < 2000; ++step)
    {
      sequence->Next();
      expected = parkMillerStep(expected);
      ASSERT_EQ(sequence->GetSeed(), expected) << "seed " << seed << ", step " << step;
    }
    // GetValue is the seed divided by 2^31 - 1.
    EXPECT_DOUBLE_EQ(sequence->GetValue(), static_cast<double>(expected) / 2147483647.0);
  }

  // Park and Miller's own check: from seed 1, the 10000th value.
  sequence->SetSeedOnly(1);
  for (int step = 0; step < 10000; ++step)
  {
    sequence->Next();
  }
  EXPECT_EQ(sequence->GetSeed(), 1043618065);
}

TEST(MyMinimalStandardRandomSequence, SeedsAndRanges)
{
  vtkNew<vtkMyMinimalStandardRandomSequence> sequence;
  // The expected seeds all lie in 1 .. 2147483646: 0 becomes 2147483646, -5 becomes 2147483641,
  // 2147483647 becomes 1, and 7 is kept.
  const std::vector<std::pair<int, int>> seedOnly = {
    { 0, 2147483646 }, { -5, 2147483641 }, { 2147483647, 1 }, { 7, 7 }
  };
  for (const auto& c : seedOnly)
  {
    sequence->SetSeedOnly(c.first);
    EXPECT_EQ(sequence->GetSeed(), c.second) << "seed " << c.first;
  }

  sequence->SetSeed(5);
  // SetSeed(5) is expected to equal three steps of the recurrence from 5.
  EXPECT_EQ(sequence->GetSeed(), parkMillerStep(parkMillerStep(parkMillerStep(5))));

  const double value = sequence->GetValue();
  EXPECT_EQ(sequence->GetValue(), value) << "GetValue must not advance";
  // Equal bounds return the bound itself.
  EXPECT_EQ(sequence->GetRangeValue(2.0, 2.0), 2.0);
  EXPECT_DOUBLE_EQ(sequence->GetRangeValue(-1.0, 3.0), -1.0 + 4.0 * value);
  EXPECT_GT(value, 0.0);
  EXPECT_LT(value, 1.0);
}
}
