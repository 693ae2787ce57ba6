// Definitions of vtkUniformClustering, included where the template is compiled.

#include "vtkUniformClustering.h"

#include "Cancellation.h"
#include "Messages.h"

#include <vtkCommand.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkTimerLog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>

template <class MetricType, class EdgeType>
vtkUniformClustering<MetricType, EdgeType>::vtkUniformClustering()
  : AnchorRenderWindow(nullptr)
  , ConnexityConstraint(0)
  , Display(0)
  , MaxNumberOfConvergences(1000000000)
  , MaxNumberOfLoops(5000000)
  , ConsoleOutput(0)
  , InitialSamplingType(1)
  , NumberOfClusters(0)
  , CurrentTag(1)
  , MinimizeUsingEnergy(true)
  , NumberOfLoops(0)
  , NumberOfConvergences(0)
  , SnapshotNumber(0)
  , StartTime(0.0)
  , ComputeAndSaveEnergy(0)
  , OutputDirectory(nullptr)
  , UnconstrainedInitialization(0)
  , RingEdges(vtkSmartPointer<vtkIdList>::New())
  , SeedDraws(vtkSmartPointer<vtkMinimalStandardRandomSequence>::New())
  , FixedClusters(nullptr)
{
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SetOutputDirectory(char* directory)
{
  if (this->OutputDirectory != directory)
  {
    this->OutputDirectory = directory;
    this->Modified();
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SetNumberOfClusters(int numberOfClusters)
{
  this->NumberOfClusters = numberOfClusters;
  this->Clusters.resize(std::max(numberOfClusters, 0));
  for (Cluster& cluster : this->Clusters)
  {
    this->Metric.ResetCluster(cluster);
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SetInitialClustering(
  vtkIntArray* initialClustering)
{
  this->InitialClustering = initialClustering;
  this->InitialSamplingType = 2;
}

// One line for the clusters a run left empty (with many clusters on a small
// surface, most of them), in place of one line per cluster.
inline void reportEmptyClusters(vtkIntArray* clustersSizes)
{
  vtkIdType empty = 0;
  for (vtkIdType cluster = 0; cluster < clustersSizes->GetNumberOfValues(); ++cluster)
  {
    empty += clustersSizes->GetValue(cluster) == 0 ? 1 : 0;
  }
  if (empty > 0)
  {
    lorandix::printWarning(std::to_string(empty) + (empty == 1 ? " cluster is" : " clusters are") +
      " empty: the clustering has fewer regions than the " +
      std::to_string(clustersSizes->GetNumberOfValues()) + " asked\n");
  }
}

template <class MetricType, class EdgeType>
vtkIntArray* vtkUniformClustering<MetricType, EdgeType>::ProcessClustering(vtkIdList* items)
{
  if (this->NumberOfClusters <= 0)
  {
    lorandix::printError("Problem!!! must set NumberOfClusters\tto more\tthan zero!\n");
    return nullptr;
  }
  this->Init();
  const TopologyCopyScope copy(this);
  this->InitSamples(items);
  this->OpenEnergyLog();
  this->CreateWindows();
  if (this->ConsoleOutput)
  {
    lorandix::printProgress("Clustering......\n");
    if (this->UnconstrainedInitialization)
    {
      lorandix::printProgress("Performing unconstrained initialization\n");
    }
  }

  vtkNew<vtkTimerLog> timer;
  this->StartTime = vtkTimerLog::GetUniversalTime();
  timer->StartTimer();
  this->NumberOfConvergences = 0;
  this->MinimizeEnergy();
  timer->StopTimer();

  this->CloseEnergyLog();
  if (this->ConsoleOutput)
  {
    std::ostringstream summary;
    summary << "The clustering took :" << timer->GetElapsedTime() << " seconds.\n"
            << "Number of loops:\t" << this->NumberOfLoops << "\n";
    lorandix::printProgress(summary.str());
  }
  reportEmptyClusters(this->ClustersSizes);
  this->Snapshot();
  return this->Clustering;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::Allocate()
{
  // Arrays of an earlier run are released here, unless a caller still holds
  // a reference to them.
  this->ClustersSizes = vtkSmartPointer<vtkIntArray>::New();
  this->ClustersSizes->SetNumberOfValues(this->NumberOfClusters);
  this->Clustering = vtkSmartPointer<vtkIntArray>::New();
  this->Clustering->SetNumberOfValues(this->GetNumberOfItems());
  this->ClustersLastModification.resize(this->NumberOfClusters);
  this->EdgeTags.resize(this->GetNumberOfEdges());
  this->EdgeParked.resize(this->GetNumberOfEdges());
  this->FrozenClusters = vtkSmartPointer<vtkBitArray>::New();
  this->FrozenClusters->SetNumberOfValues(this->NumberOfClusters);
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::Init()
{
  this->Allocate();
  this->BuildMetric();
  this->CurrentTag = 1;
  this->NumberOfLoops = 0;
  this->EdgeQueue.clear();
  this->ClustersSizes->FillValue(0);
  this->FrozenClusters->Fill(0);
  std::fill(this->EdgeTags.begin(), this->EdgeTags.end(), 0);
  this->ClearParkedEdges();
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::CopyTopology()
{
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  this->EdgeItems.resize(2 * numberOfEdges);
  for (vtkIdType edge = 0; edge < numberOfEdges; ++edge)
  {
    vtkIdType item1, item2;
    this->GetEdgeItems(edge, item1, item2);
    this->EdgeItems[2 * edge] = static_cast<std::int32_t>(item1);
    this->EdgeItems[2 * edge + 1] = static_cast<std::int32_t>(item2);
  }
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  this->ItemEdgesStart.assign(1, 0);
  this->ItemEdgesStart.reserve(numberOfItems + 1);
  this->ItemEdgesList.clear();
  this->ItemEdgesList.reserve(2 * numberOfEdges);
  this->ItemNeighboursList.clear();
  this->ItemNeighboursList.reserve(2 * numberOfEdges);
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    this->GetItemEdges(item, this->RingEdges);
    for (vtkIdType i = 0; i < this->RingEdges->GetNumberOfIds(); ++i)
    {
      const vtkIdType edge = this->RingEdges->GetId(i);
      const std::int32_t end = this->EdgeItems[2 * edge];
      this->ItemEdgesList.push_back(static_cast<std::int32_t>(edge));
      this->ItemNeighboursList.push_back(end == item ? this->EdgeItems[2 * edge + 1] : end);
    }
    this->ItemEdgesStart.push_back(static_cast<std::int32_t>(this->ItemEdgesList.size()));
  }
}

template <class MetricType, class EdgeType>
vtkUniformClustering<MetricType, EdgeType>::TopologyCopyScope::TopologyCopyScope(
  vtkUniformClustering* engine)
  : Engine(engine)
  , Owner(!engine->HasTopologyCopy())
{
  if (this->Owner)
  {
    engine->CopyTopology();
  }
}

template <class MetricType, class EdgeType>
vtkUniformClustering<MetricType, EdgeType>::TopologyCopyScope::~TopologyCopyScope()
{
  if (this->Owner)
  {
    this->Engine->ReleaseTopologyCopy();
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ReleaseTopologyCopy()
{
  std::vector<std::int32_t>().swap(this->EdgeItems);
  std::vector<std::int32_t>().swap(this->ItemEdgesStart);
  std::vector<std::int32_t>().swap(this->ItemEdgesList);
  std::vector<std::int32_t>().swap(this->ItemNeighboursList);
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::UpdateCluster(Cluster& cluster)
{
  this->Metric.ComputeClusterCentroid(cluster);
  this->Metric.ComputeClusterEnergy(cluster);
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::PrintItemWarning(vtkIdType item, int cluster)
{
  std::ostringstream warning;
  warning << "Warning! : item " << item << " belongs to cluster " << cluster << "\n";
  lorandix::printWarning(warning.str());
}

// Initial sampling.

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::InitSamples(vtkIdList* items)
{
  // The seed draws restart on every run, so that sampling type 0 draws the
  // same seeds every time; they are the toolkit generator's own sequence, held
  // by this object so that runs on other threads neither disturb it nor
  // are disturbed by it.
  this->SeedDraws->SetSeed(5000);
  this->SeedDraws->Next();
  this->Clustering->FillValue(this->NumberOfClusters);
  switch (this->InitialSamplingType)
  {
    case 1:
      this->ComputeInitialRandomSampling(items, this->Clustering, this->NumberOfClusters);
      break;
    case 0:
      this->SeedOneItemPerCluster(items, true);
      break;
    case -1:
      this->SeedOneItemPerCluster(items, false);
      break;
    case 2:
      this->CopyInitialClustering();
      break;
    default:
      break;
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SeedOneItemPerCluster(vtkIdList* items,
                                                                       bool randomCandidates)
{
  const vtkIdType numberOfCandidates = items ? items->GetNumberOfIds() : this->GetNumberOfItems();
  // The i-th candidate seeds cluster i, so only the first ones need be distinct.
  if (!this->CandidatesCanSeedAllClusters(
        items, randomCandidates ? numberOfCandidates : this->NumberOfClusters))
  {
    std::ostringstream message;
    message << "Cannot seed " << this->NumberOfClusters << " clusters from " << numberOfCandidates
            << " candidate items: too few distinct items of the " << this->GetNumberOfItems()
            << "; every item stays unassigned\n";
    lorandix::printWarning(message.str());
    return;
  }
  const vtkIdType lastCandidate = numberOfCandidates - 1;
  for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
  {
    vtkIdType item;
    do
    {
      // The draw is rounded to single precision first; with very many
      // candidates that rounding can pass the last index, hence the bound.
      this->SeedDraws->Next();
      const float draw = static_cast<float>(
        this->SeedDraws->GetRangeValue(0.0, static_cast<double>(lastCandidate)));
      const vtkIdType index = randomCandidates
        ? std::min(static_cast<vtkIdType>(std::floor(draw + 0.5)), lastCandidate)
        : cluster;
      item = items ? items->GetId(index) : index;
    } while (this->Clustering->GetValue(item) != this->NumberOfClusters);
    this->Clustering->SetValue(item, cluster);
  }
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::CandidatesCanSeedAllClusters(
  vtkIdList* items, vtkIdType numberOfCandidates)
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  if (!items)
  {
    return this->NumberOfClusters <= numberOfItems;
  }
  if (numberOfCandidates > items->GetNumberOfIds())
  {
    return false;
  }
  std::vector<char> seen(numberOfItems, 0);
  vtkIdType distinct = 0;
  for (vtkIdType index = 0; index < numberOfCandidates; ++index)
  {
    const vtkIdType item = items->GetId(index);
    if (item < 0 || item >= numberOfItems)
    {
      return false;
    }
    distinct += seen[item] ? 0 : 1;
    seen[item] = 1;
  }
  return distinct >= this->NumberOfClusters;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::CopyInitialClustering()
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  const vtkIdType given =
    this->InitialClustering ? this->InitialClustering->GetNumberOfValues() : 0;
  if (given < numberOfItems)
  {
    std::ostringstream message;
    message << "The initial clustering gives " << given << " cluster ids for " << numberOfItems
            << " items; the other items start unassigned\n";
    lorandix::printWarning(message.str());
  }
  for (vtkIdType item = 0; item < std::min(given, numberOfItems); ++item)
  {
    this->Clustering->SetValue(item, this->InitialClustering->GetValue(item));
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ComputeInitialRandomSampling(
  vtkIdList*, vtkIntArray* clustering, int numberOfRegions)
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  clustering->FillValue(this->NumberOfClusters);
  const int numberOfFixedClusters = this->AssignFixedClusters(clustering);
  int remainingRegions = numberOfRegions - numberOfFixedClusters;

  std::mt19937 generator(0);
  const std::vector<vtkIdType> order = ShuffledItems(generator, numberOfItems);
  const double targetWeight = this->ComputeTotalItemWeight() / numberOfRegions;
  vtkIdType scan = 0;
  while (remainingRegions > 0)
  {
    while (scan < numberOfItems && clustering->GetValue(order[scan]) != this->NumberOfClusters)
    {
      ++scan;
    }
    if (scan == numberOfItems)
    {
      break;
    }
    --remainingRegions;
    this->GrowRegion(order[scan], numberOfFixedClusters + remainingRegions, targetWeight,
                     clustering);
  }
  if (remainingRegions > 0)
  {
    this->SplitOffSingleItems(generator, numberOfFixedClusters, remainingRegions, clustering);
  }
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::AssignFixedClusters(vtkIntArray* clustering)
{
  if (!this->FixedClusters)
  {
    return 0;
  }
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  const int numberOfFixedClusters = static_cast<int>(
    std::min<vtkIdType>(this->FixedClusters->GetNumberOfIds(), this->NumberOfClusters));
  for (int cluster = 0; cluster < numberOfFixedClusters; ++cluster)
  {
    const vtkIdType item = this->FixedClusters->GetId(cluster);
    if (item < 0 || item >= numberOfItems)
    {
      std::ostringstream message;
      message << "Fixed cluster " << cluster << " names item " << item
              << ", which does not exist; the cluster is not seeded\n";
      lorandix::printWarning(message.str());
      continue;
    }
    clustering->SetValue(item, cluster);
  }
  return numberOfFixedClusters;
}

template <class MetricType, class EdgeType>
vtkIdType vtkUniformClustering<MetricType, EdgeType>::GetFixedItem(int cluster)
{
  if (!this->FixedClusters || cluster >= this->FixedClusters->GetNumberOfIds())
  {
    return -1;
  }
  return this->FixedClusters->GetId(cluster);
}

template <class MetricType, class EdgeType>
std::vector<vtkIdType> vtkUniformClustering<MetricType, EdgeType>::ShuffledItems(
  std::mt19937& generator, vtkIdType numberOfItems)
{
  std::vector<vtkIdType> order(numberOfItems);
  std::iota(order.begin(), order.end(), 0);
  // The partner of each position is drawn from the whole range, not from the
  // positions below it as Fisher-Yates would; the seeds depend on it.
  for (vtkIdType position = numberOfItems - 1; position >= 1; --position)
  {
    const std::uint32_t draw = static_cast<std::uint32_t>(generator());
    std::swap(order[position], order[draw % static_cast<std::uint64_t>(numberOfItems)]);
  }
  return order;
}

template <class MetricType, class EdgeType>
double vtkUniformClustering<MetricType, EdgeType>::ComputeTotalItemWeight()
{
  double total = 0.0;
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    total += this->Metric.GetItemWeight(item);
  }
  return total;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::GrowRegion(vtkIdType seed, int region,
                                                            double targetWeight,
                                                            vtkIntArray* clustering)
{
  vtkNew<vtkIdList> neighbours;
  std::queue<vtkIdType> front;
  front.push(seed);
  double weight = 0.0;
  while (!front.empty())
  {
    const vtkIdType item = front.front();
    front.pop();
    if (clustering->GetValue(item) != this->NumberOfClusters)
    {
      continue;
    }
    clustering->SetValue(item, region);
    weight += this->Metric.GetItemWeight(item);
    if (weight > targetWeight)
    {
      return;
    }
    this->GetItemNeighbours(item, neighbours);
    for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
    {
      front.push(neighbours->GetId(i));
    }
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SplitOffSingleItems(std::mt19937& generator,
                                                                     int firstRegion,
                                                                     int numberOfRegions,
                                                                     vtkIntArray* clustering)
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  this->ClustersSizes->FillValue(0);
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    const int cluster = clustering->GetValue(item);
    if (this->IsValidCluster(cluster))
    {
      this->ClustersSizes->SetValue(cluster, this->ClustersSizes->GetValue(cluster) + 1);
    }
  }
  const std::vector<vtkIdType> order = ShuffledItems(generator, numberOfItems);
  std::ostringstream message;
  message << "NumberOfRemainingRegions : " << numberOfRegions << "\n";
  lorandix::printProgress(message.str());

  // Every item is assigned here; an item of a larger cluster becomes a
  // cluster of its own, never the last item of one.
  for (vtkIdType next = 0; numberOfRegions > 0 && next < numberOfItems; ++next)
  {
    const vtkIdType item = order[next];
    const int cluster = clustering->GetValue(item);
    if (!this->IsValidCluster(cluster) || this->ClustersSizes->GetValue(cluster) == 1)
    {
      continue;
    }
    --numberOfRegions;
    const int region = firstRegion + numberOfRegions;
    this->ClustersSizes->SetValue(cluster, this->ClustersSizes->GetValue(cluster) - 1);
    clustering->SetValue(item, region);
    this->ClustersSizes->SetValue(region, 1);
  }
}

// Minimisation.

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::MinimizeEnergy()
{
  const TopologyCopyScope copy(this);
  this->FillHolesInClustering(this->Clustering);
  this->FillQueuesFromClustering();
  this->ReComputeStatistics();
  this->SetAllClustersToModified();
  const int numberOfItems = this->GetNumberOfItems();
  vtkNew<vtkTimerLog> timer;
  while (true)
  {
    timer->StartTimer();
    this->SwapQueues();
    const int modifications = this->ProcessOneLoop();
    timer->StopTimer();
    if (this->Display > 1)
    {
      this->Snapshot();
    }
    this->WriteToGlobalEnergyLog();
    if (this->ConsoleOutput > 1)
    {
      this->PrintLoopProgress(modifications, timer->GetElapsedTime());
    }
    ++this->NumberOfLoops;
    this->AdvanceTag();
    // Lets an observer follow a long minimisation loop by loop.
    this->InvokeEvent(LoopDoneEvent, &this->NumberOfLoops);
    lorandix::stopIfCancelled();

    // Until the first convergence a loop changing fewer than one item in a
    // thousand is taken as converged; after it, loops run until nothing moves.
    if (modifications != 0 && this->NumberOfLoops <= this->MaxNumberOfLoops &&
        (modifications >= numberOfItems / 1000 || this->NumberOfConvergences != 0))
    {
      continue;
    }
    const int splitClusters = this->RunConvergenceRound(modifications);
    if (splitClusters == 0 && modifications == 0)
    {
      return;
    }
    if (this->NumberOfLoops >= this->MaxNumberOfLoops)
    {
      if (this->ConsoleOutput)
      {
        lorandix::printWarning("Maximum allowed number of loops reached, exiting minimization\n");
      }
      return;
    }
    if (this->NumberOfConvergences >= this->MaxNumberOfConvergences)
    {
      if (this->ConsoleOutput)
      {
        lorandix::printWarning(
          "Maximum allowed number of convergences reached, exiting minimization\n");
      }
      return;
    }
    this->ReComputeStatistics();
    this->FillQueuesFromClustering();
    this->SetAllClustersToModified();
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::AdvanceTag()
{
  // Tags are bytes: after tag 255 every edge is untagged and the count
  // starts over at 1, so a stale tag never matches a later loop.
  if (this->CurrentTag == 255)
  {
    std::fill(this->EdgeTags.begin(), this->EdgeTags.end(), 0);
    this->CurrentTag = 1;
  }
  else
  {
    ++this->CurrentTag;
  }
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::RunConvergenceRound(int modifications)
{
  if (this->UnconstrainedInitialization && this->NumberOfConvergences == 0)
  {
    lorandix::printProgress("\nUnconstrained initialization done\n");
  }
  else if (modifications != 0 && this->ConsoleOutput)
  {
    lorandix::printProgress("\nTrigerring early convergence for speed increase");
  }
  ++this->NumberOfConvergences;
  this->ConnexityConstraint = 1;
  const int splitClusters = this->CleanClustering();
  this->FillHolesInClustering(this->Clustering);
  this->ReComputeClustersSize();
  if (this->ConsoleOutput)
  {
    std::ostringstream message;
    message << "\nConvergence: " << splitClusters << " disconnected classes\t  \n";
    lorandix::printProgress(message.str());
  }
  return splitClusters;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::PrintLoopProgress(int modifications,
                                                                   double seconds)
{
  // The carriage return rewrites the same console line at every loop.
  std::ostringstream line;
  line << "\r" << (this->ConnexityConstraint == 1 ? "*" : "") << "Loop " << this->NumberOfLoops
       << ", duration : " << static_cast<int>(seconds) << " s., " << modifications
       << " Modifications            ";
  lorandix::printProgress(line.str());
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::FillQueuesFromClustering()
{
  this->EdgeQueue.clear();
  this->ClearParkedEdges();
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  for (vtkIdType edge = 0; edge < numberOfEdges; ++edge)
  {
    const vtkIdType item1 = this->EdgeItem(edge, 0), item2 = this->EdgeItem(edge, 1);
    if (item1 >= 0 && item2 >= 0 &&
        this->Clustering->GetValue(item1) != this->Clustering->GetValue(item2))
    {
      this->EdgeQueue.push(static_cast<EdgeType>(edge));
    }
  }
  this->EdgeQueue.push(static_cast<EdgeType>(-1));
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::AddItemRingToProcess(vtkIdType item)
{
  const std::int32_t* edges = this->ItemEdges(item);
  for (vtkIdType i = 0; i < this->ItemEdgeCount(item); ++i)
  {
    this->EdgeQueue.push(static_cast<EdgeType>(edges[i]));
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::SetAllClustersToModified()
{
  std::fill(this->ClustersLastModification.begin(), this->ClustersLastModification.end(),
            this->NumberOfLoops);
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::PopBorderEdge(BorderEdge& border)
{
  while (!this->EdgeQueue.empty())
  {
    border.Edge = this->EdgeQueue.front();
    this->EdgeQueue.pop();
    if (border.Edge == static_cast<EdgeType>(-1))
    {
      this->RequeueParkedEdges();
      this->EdgeQueue.push(border.Edge);
      return false;
    }
    border.Item1 = this->EdgeItem(border.Edge, 0);
    border.Item2 = this->EdgeItem(border.Edge, 1);
    if (this->EdgeTags[border.Edge] == this->CurrentTag || border.Item1 < 0 || border.Item2 < 0)
    {
      continue;
    }
    this->EdgeTags[border.Edge] = this->CurrentTag;
    border.Cluster1 = this->Clustering->GetValue(border.Item1);
    border.Cluster2 = this->Clustering->GetValue(border.Item2);
    // Ids outside 0 .. NumberOfClusters come only from a bad initial
    // clustering; such items are left alone.
    if (border.Cluster1 != border.Cluster2 && this->IsClusterOrUnassigned(border.Cluster1) &&
        this->IsClusterOrUnassigned(border.Cluster2))
    {
      return true;
    }
  }
  return false;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ParkEdge(const BorderEdge& border)
{
  // An edge already set aside keeps its place: if one of its items has
  // changed cluster since, the clusters recorded with it changed too.
  if (!this->EdgeParked[border.Edge])
  {
    this->EdgeParked[border.Edge] = 1;
    this->ParkedEdges.push_back({ static_cast<std::int32_t>(border.Edge), border.Cluster1,
      border.Cluster2 });
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::RequeueParkedEdges()
{
  // A pair is examined again in the loop after one of its clusters changed,
  // as PairMayChange asks; the others stay aside, in their order.
  std::size_t kept = 0;
  for (const ParkedEdge& parked : this->ParkedEdges)
  {
    if (this->ClustersLastModification[parked.Cluster1] == this->NumberOfLoops ||
        this->ClustersLastModification[parked.Cluster2] == this->NumberOfLoops)
    {
      this->EdgeParked[parked.Edge] = 0;
      this->EdgeQueue.push(static_cast<EdgeType>(parked.Edge));
    }
    else
    {
      this->ParkedEdges[kept++] = parked;
    }
  }
  this->ParkedEdges.resize(kept);
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ClearParkedEdges()
{
  this->ParkedEdges.clear();
  std::fill(this->EdgeParked.begin(), this->EdgeParked.end(), 0);
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::JoinUnassignedItem(const BorderEdge& border,
                                                                    bool updateEnergy)
{
  vtkIdType item;
  int cluster;
  if (border.Cluster1 == this->NumberOfClusters)
  {
    item = border.Item1;
    cluster = border.Cluster2;
  }
  else if (border.Cluster2 == this->NumberOfClusters)
  {
    item = border.Item2;
    cluster = border.Cluster1;
  }
  else
  {
    return false;
  }
  this->Metric.AddItemToCluster(item, this->Clusters[cluster]);
  if (updateEnergy)
  {
    this->UpdateCluster(this->Clusters[cluster]);
  }
  else
  {
    this->Metric.ComputeClusterCentroid(this->Clusters[cluster]);
  }
  this->ClustersSizes->SetValue(cluster, this->ClustersSizes->GetValue(cluster) + 1);
  this->AddItemRingToProcess(item);
  this->Clustering->SetValue(item, cluster);
  this->ClustersLastModification[cluster] = this->NumberOfLoops;
  return true;
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::PairMayChange(int cluster1, int cluster2)
{
  // A pair unchanged in this loop and the previous one was already found
  // stable; frozen clusters are left as they are.
  const int recent = this->NumberOfLoops - 1;
  if (this->ClustersLastModification[cluster1] < recent &&
      this->ClustersLastModification[cluster2] < recent)
  {
    return false;
  }
  return !this->FrozenClusters->GetValue(cluster1) && !this->FrozenClusters->GetValue(cluster2);
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::CanLeave(vtkIdType item, vtkIdType edge, int from,
                                                          int to, bool anyProblemForbids)
{
  return this->ClustersSizes->GetValue(from) > 1 &&
    this->LeavesClusterConnected(item, edge, from, to, anyProblemForbids);
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::LeavesClusterConnected(
  vtkIdType item, vtkIdType edge, int from, int to, bool anyProblemForbids)
{
  const int problem = this->ConnexityConstraintProblem(item, edge, from, to);
  return anyProblemForbids ? problem == 0 : problem != 1;
}

template <class MetricType, class EdgeType>
double vtkUniformClustering<MetricType, EdgeType>::EnergyAfterMove(vtkIdType item, int from, int to,
                                                                   Cluster& fromAfter,
                                                                   Cluster& toAfter)
{
  this->Metric.CopyCluster(this->Clusters[from], fromAfter);
  this->Metric.CopyCluster(this->Clusters[to], toAfter);
  this->Metric.RemoveItemFromCluster(item, fromAfter);
  this->Metric.AddItemToCluster(item, toAfter);
  this->UpdateCluster(fromAfter);
  this->UpdateCluster(toAfter);
  return fromAfter.Energy + toAfter.Energy;
}

template <class MetricType, class EdgeType>
bool vtkUniformClustering<MetricType, EdgeType>::MoveToLowestEnergy(const BorderEdge& border,
                                                                    Cluster* scratch)
{
  const vtkIdType item1 = border.Item1, item2 = border.Item2;
  const int cluster1 = border.Cluster1, cluster2 = border.Cluster2;
  // A forbidden move (last item of its cluster, or a cluster it would split)
  // is never made, whatever the energies; among the allowed moves that lower
  // the energy the lower one wins, and on a tie the second item moves. The
  // connexity test costs far more than an energy, and only a move that would
  // lower the energy needs it.
  const double energyBefore = this->Clusters[cluster1].Energy + this->Clusters[cluster2].Energy;
  const bool firstMayLeave = this->ClustersSizes->GetValue(cluster1) > 1;
  const double firstEnergy = firstMayLeave
    ? this->EnergyAfterMove(item1, cluster1, cluster2, scratch[0], scratch[1])
    : 0.0;
  const bool secondMayLeave = this->ClustersSizes->GetValue(cluster2) > 1;
  const double secondEnergy = secondMayLeave
    ? this->EnergyAfterMove(item2, cluster2, cluster1, scratch[2], scratch[3])
    : 0.0;
  const bool firstLowers = firstMayLeave && firstEnergy < energyBefore &&
    this->LeavesClusterConnected(item1, border.Edge, cluster1, cluster2, false);
  const bool secondLowers = secondMayLeave && secondEnergy < energyBefore &&
    this->LeavesClusterConnected(item2, border.Edge, cluster2, cluster1, false);
  if (firstLowers && (!secondLowers || firstEnergy < secondEnergy))
  {
    this->Metric.CopyCluster(scratch[0], this->Clusters[cluster1]);
    this->Metric.CopyCluster(scratch[1], this->Clusters[cluster2]);
    this->ReassignItem(item1, cluster1, cluster2);
    return true;
  }
  if (secondLowers)
  {
    this->Metric.CopyCluster(scratch[2], this->Clusters[cluster2]);
    this->Metric.CopyCluster(scratch[3], this->Clusters[cluster1]);
    this->ReassignItem(item2, cluster2, cluster1);
    return true;
  }
  return false;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ReassignItem(vtkIdType item, int from, int to)
{
  this->Clustering->SetValue(item, to);
  this->ClustersSizes->SetValue(from, this->ClustersSizes->GetValue(from) - 1);
  this->ClustersSizes->SetValue(to, this->ClustersSizes->GetValue(to) + 1);
  this->AddItemRingToProcess(item);
  this->ClustersLastModification[from] = this->NumberOfLoops;
  this->ClustersLastModification[to] = this->NumberOfLoops;
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::ProcessOneLoop()
{
  if (!this->MinimizeUsingEnergy)
  {
    return this->ProcessOneLoopWithDistances();
  }
  Cluster scratch[4];
  int modifications = 0;
  BorderEdge border;
  while (this->PopBorderEdge(border))
  {
    if (this->JoinUnassignedItem(border, true) ||
        (this->PairMayChange(border.Cluster1, border.Cluster2) &&
         this->MoveToLowestEnergy(border, scratch)))
    {
      ++modifications;
    }
    else
    {
      this->ParkEdge(border);
    }
  }
  return modifications;
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::ProcessOneLoopWithDistances()
{
  int modifications = 0;
  BorderEdge border;
  while (this->PopBorderEdge(border))
  {
    if (this->JoinUnassignedItem(border, false))
    {
      ++modifications;
      continue;
    }
    const int moves = this->PairMayChange(border.Cluster1, border.Cluster2)
      ? this->MoveTowardsNearerCentroids(border)
      : 0;
    if (moves == 0)
    {
      this->ParkEdge(border);
    }
    modifications += moves;
  }
  return modifications;
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::MoveTowardsNearerCentroids(const BorderEdge& border)
{
  const vtkIdType item1 = border.Item1, item2 = border.Item2;
  const int cluster1 = border.Cluster1, cluster2 = border.Cluster2;
  // Both centroids are read before either item moves; the two items may
  // then trade places.
  double centroid1[3], centroid2[3];
  this->Metric.GetClusterCentroid(this->Clusters[cluster1], centroid1);
  this->Metric.GetClusterCentroid(this->Clusters[cluster2], centroid2);
  int moves = 0;
  if (this->CanLeave(item1, border.Edge, cluster1, cluster2, true) &&
      this->SquaredDistanceToCentroid(item1, centroid1) >
        this->SquaredDistanceToCentroid(item1, centroid2))
  {
    this->Metric.RemoveItemFromCluster(item1, this->Clusters[cluster1]);
    this->Metric.AddItemToCluster(item1, this->Clusters[cluster2]);
    this->ReassignItem(item1, cluster1, cluster2);
    ++moves;
  }
  if (this->CanLeave(item2, border.Edge, cluster2, cluster1, true) &&
      this->SquaredDistanceToCentroid(item2, centroid2) >
        this->SquaredDistanceToCentroid(item2, centroid1))
  {
    this->Metric.RemoveItemFromCluster(item2, this->Clusters[cluster2]);
    this->Metric.AddItemToCluster(item2, this->Clusters[cluster1]);
    this->ReassignItem(item2, cluster2, cluster1);
    ++moves;
  }
  return moves;
}

template <class MetricType, class EdgeType>
double vtkUniformClustering<MetricType, EdgeType>::SquaredDistanceToCentroid(
  vtkIdType item, const double centroid[3])
{
  double x[3];
  this->GetItemCoordinates(item, x);
  return vtkMath::Distance2BetweenPoints(x, centroid);
}

// Repair.

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::FillHolesInClustering(vtkIntArray* clustering)
{
  const TopologyCopyScope copy(this);
  const vtkIdType before = this->CountInvalidItems(clustering);
  std::queue<vtkIdType> front;
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  for (vtkIdType edge = 0; edge < numberOfEdges; ++edge)
  {
    const vtkIdType item1 = this->EdgeItem(edge, 0), item2 = this->EdgeItem(edge, 1);
    if (item1 >= 0 && item2 >= 0 &&
        this->IsValidCluster(clustering->GetValue(item1)) !=
          this->IsValidCluster(clustering->GetValue(item2)))
    {
      front.push(edge);
    }
  }

  while (!front.empty())
  {
    const vtkIdType edge = front.front();
    front.pop();
    vtkIdType assigned = this->EdgeItem(edge, 0), unassigned = this->EdgeItem(edge, 1);
    if (assigned < 0 || unassigned < 0)
    {
      continue;
    }
    if (clustering->GetValue(assigned) == this->NumberOfClusters)
    {
      std::swap(assigned, unassigned);
    }
    const int cluster = clustering->GetValue(assigned);
    if (!this->IsValidCluster(cluster) ||
        clustering->GetValue(unassigned) != this->NumberOfClusters ||
        this->ConnexityConstraintProblem(unassigned, edge, this->NumberOfClusters, cluster) != 0)
    {
      continue;
    }
    clustering->SetValue(unassigned, cluster);
    const std::int32_t* edges = this->ItemEdges(unassigned);
    for (vtkIdType i = 0; i < this->ItemEdgeCount(unassigned); ++i)
    {
      front.push(edges[i]);
    }
  }

  const vtkIdType after = this->CountInvalidItems(clustering);
  if (this->ConsoleOutput && after != 0)
  {
    std::ostringstream message;
    message << "\nWARNING : The number of uncorrectly assigned Items was reduced from " << before
            << " to " << after << " Problems\n";
    lorandix::printWarning(message.str());
  }
}

template <class MetricType, class EdgeType>
vtkIdType vtkUniformClustering<MetricType, EdgeType>::CountInvalidItems(vtkIntArray* clustering)
{
  vtkIdType invalid = 0;
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    invalid += this->IsValidCluster(clustering->GetValue(item)) ? 0 : 1;
  }
  return invalid;
}

template <class MetricType, class EdgeType>
int vtkUniformClustering<MetricType, EdgeType>::CleanClustering()
{
  // A piece weighs one per counted item, and the cluster's fixed item
  // outweighs any number of items, so the piece holding it always stays.
  struct Piece
  {
    vtkIdType Seed;
    vtkIdType Score;
  };
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  std::vector<char> visited(numberOfItems, 0);
  std::vector<std::vector<Piece>> pieces(this->NumberOfClusters);
  std::vector<vtkIdType> piece;
  vtkNew<vtkIdList> neighbours;
  // A frozen cluster only ever gains items, so it stays in one piece: only
  // the others are walked.
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (!this->IsValidCluster(cluster) || visited[item] || this->FrozenClusters->GetValue(cluster))
    {
      continue;
    }
    this->CollectPiece(item, cluster, visited, neighbours, piece);
    const vtkIdType fixedItem = this->GetFixedItem(cluster);
    vtkIdType score = 0;
    for (const vtkIdType member : piece)
    {
      if (this->GetItemType(member) != 0)
      {
        score += member == fixedItem ? 1000000000 : 1;
      }
    }
    pieces[cluster].push_back({ item, score });
  }

  std::fill(visited.begin(), visited.end(), 0);
  int cleanedClusters = 0;
  for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
  {
    const std::vector<Piece>& found = pieces[cluster];
    if (found.size() < 2 || !this->IsClusterCleanable(cluster))
    {
      continue;
    }
    const auto kept = std::max_element(
      found.begin(), found.end(), [](const Piece& a, const Piece& b) { return a.Score < b.Score; });
    for (auto other = found.begin(); other != found.end(); ++other)
    {
      if (other == kept)
      {
        continue;
      }
      this->CollectPiece(other->Seed, cluster, visited, neighbours, piece);
      for (const vtkIdType member : piece)
      {
        this->Clustering->SetValue(member, this->NumberOfClusters);
      }
    }
    ++cleanedClusters;
  }
  return cleanedClusters;
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::CollectPiece(vtkIdType seed, int cluster,
                                                              std::vector<char>& visited,
                                                              vtkIdList* neighbours,
                                                              std::vector<vtkIdType>& piece)
{
  piece.clear();
  std::queue<vtkIdType> front;
  front.push(seed);
  while (!front.empty())
  {
    const vtkIdType item = front.front();
    front.pop();
    if (visited[item])
    {
      continue;
    }
    visited[item] = 1;
    piece.push_back(item);
    this->GetItemNeighbours(item, neighbours);
    for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
    {
      const vtkIdType neighbour = neighbours->GetId(i);
      if (!visited[neighbour] && this->Clustering->GetValue(neighbour) == cluster)
      {
        front.push(neighbour);
      }
    }
  }
}

// Statistics.

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ReComputeClustersSize()
{
  this->ClustersSizes->FillValue(0);
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (this->IsValidCluster(cluster))
    {
      this->ClustersSizes->SetValue(cluster, this->ClustersSizes->GetValue(cluster) + 1);
    }
    else if (cluster != this->NumberOfClusters)
    {
      this->PrintItemWarning(item, cluster);
    }
  }
  // One line per empty cluster only when detail is asked; a run sums them up
  // at its end (reportEmptyClusters).
  if (!lorandix::messageShown(lorandix::MessageLevel::Detail))
  {
    return;
  }
  for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
  {
    if (this->ClustersSizes->GetValue(cluster) == 0)
    {
      std::ostringstream message;
      message << "Cluster " << cluster << " is empty!\n";
      lorandix::printDetail(message.str());
    }
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::ReComputeStatistics()
{
  this->ReComputeClustersSize();
  for (Cluster& cluster : this->Clusters)
  {
    this->Metric.ResetCluster(cluster);
  }
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  for (vtkIdType item = 0; item < numberOfItems; ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (this->IsValidCluster(cluster))
    {
      this->Metric.AddItemToCluster(item, this->Clusters[cluster]);
    }
    else if (cluster != this->NumberOfClusters)
    {
      this->PrintItemWarning(item, cluster);
    }
  }
  for (Cluster& cluster : this->Clusters)
  {
    this->UpdateCluster(cluster);
  }
}

template <class MetricType, class EdgeType>
double vtkUniformClustering<MetricType, EdgeType>::ComputeGlobalEnergy()
{
  // Summing in about sqrt(n) partial sums of about sqrt(n) terms keeps the
  // rounding error of a large sum small.
  if (this->NumberOfClusters <= 0)
  {
    return 0.0;
  }
  const int blockSize = static_cast<int>(std::sqrt(static_cast<double>(this->NumberOfClusters)));
  const int numberOfBlocks = this->NumberOfClusters / blockSize;
  double energy = 0.0;
  for (int block = 0; block < numberOfBlocks; ++block)
  {
    const int first = block * blockSize;
    const int end = block == numberOfBlocks - 1 ? this->NumberOfClusters : first + blockSize;
    double partialSum = 0.0;
    for (int cluster = first; cluster < end; ++cluster)
    {
      partialSum += this->Clusters[cluster].Energy;
    }
    energy += partialSum;
  }
  return energy;
}

// Energy log.

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::OpenEnergyLog()
{
  if (!this->ComputeAndSaveEnergy)
  {
    return;
  }
  const std::string path =
    std::string(this->OutputDirectory ? this->OutputDirectory : "") + "energy.txt";
  this->EnergyLog.close();
  this->EnergyLog.clear();
  this->EnergyLog.open(path, std::ios::out | std::ios::trunc);
  if (!this->EnergyLog)
  {
    lorandix::printError("Cannot write the energy log " + path +
                         "; the clustering goes on without it\n");
  }
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::WriteEnergy(double energy)
{
  this->EnergyLog << std::setprecision(15) << energy << std::setprecision(6) << "\n";
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::WriteToGlobalEnergyLog()
{
  if (!this->ComputeAndSaveEnergy)
  {
    return;
  }
  this->EnergyLog << this->NumberOfLoops << " " << vtkTimerLog::GetUniversalTime() - this->StartTime
                  << " ";
  this->WriteEnergy(this->ComputeGlobalEnergy());
}

template <class MetricType, class EdgeType>
void vtkUniformClustering<MetricType, EdgeType>::CloseEnergyLog()
{
  if (!this->ComputeAndSaveEnergy)
  {
    return;
  }
  this->ReComputeStatistics();
  this->EnergyLog << "Final Energy :";
  this->WriteEnergy(this->ComputeGlobalEnergy());
  this->EnergyLog.close();
}
