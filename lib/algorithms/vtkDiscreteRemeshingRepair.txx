// The manifold repair of vtkDiscreteRemeshing, included by vtkDiscreteRemeshing.txx.

#include "vtkDiscreteRemeshing.h"

#include "Messages.h"
#include "DisplayWindows.h"
#include "vtkSurface.h"

#include <vtkMath.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

template <class Metric>
void vtkDiscreteRemeshing<Metric>::RepairNonManifoldVertices()
{
  // The input's topology stays as it is through every repair: one flat copy
  // of it serves them all.
  const typename vtkDiscreteRemeshing::TopologyCopyScope copy(this);
  const int asked = this->NumberOfClusters;
  std::vector<char> repaired;
  for (int round = 0; this->SplitUntilManifold(repaired); ++round)
  {
    // The clusters the repair added are taken back away from what it
    // repaired; a merge can leave a vertex to repair in its turn, so after
    // a few rounds the count stays as the repair left it.
    if (!this->KeepNumberOfClusters || this->NumberOfClusters <= asked ||
      round == MostRoundsTakingBack)
    {
      break;
    }
    lorandix::printProgress(std::to_string(this->NumberOfClusters - asked) +
      " clusters added by the repair, merging as many elsewhere\n");
    this->FrozenClusters->Fill(1);
    if (this->TakeBackClusters(this->NumberOfClusters - asked, repaired) == 0)
    {
      // The repair spread over every pair that could merge (a small count
      // on a surface with thin parts): pairs it worked on merge too, and
      // the next repair round mends what they break.
      std::fill(repaired.begin(), repaired.end(), 0);
      if (this->TakeBackClusters(this->NumberOfClusters - asked, repaired) == 0)
      {
        break;
      }
    }
    this->MinimizeEnergy();
    this->BuildDelaunayTriangulation();
  }
  if (this->ConsoleOutput)
  {
    this->Output->DisplayMeshProperties();
  }
}

template <class Metric>
bool vtkDiscreteRemeshing<Metric>::SplitUntilManifold(std::vector<char>& repaired)
{
  while (true)
  {
    const int clustersBefore = this->NumberOfClusters;
    const int issues = this->DetectNonManifoldOutputVertices();
    repaired.resize(static_cast<std::size_t>(this->NumberOfClusters), 0);
    for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
    {
      repaired[cluster] |= this->FrozenClusters->GetValue(cluster) ? 0 : 1;
    }
    if (issues == 0)
    {
      return true;
    }
    if (this->NumberOfClusters == clustersBefore)
    {
      // Nothing could be split: clustering again would find the same issues.
      lorandix::printWarning(std::to_string(issues) + " topology issues could not be repaired\n");
      return false;
    }
    lorandix::printProgress(std::to_string(issues) + " topology issues, restarting minimization\n");
    this->ConnexityConstraint = 0;
    this->MinimizeEnergy();
    this->BuildDelaunayTriangulation();
  }
}

template <class Metric>
bool vtkDiscreteRemeshing<Metric>::IsRegularOutputVertex(vtkIdType v)
{
  vtkSurface* output = this->Output;
  if (output->IsVertexManifold(v))
  {
    return true;
  }
  // A vertex on the output's boundary is regular when its faces form one
  // open fan between its two boundary edges.
  if (output->GetNumberOfBoundaries(v) != 1)
  {
    return false;
  }
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  output->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    const int faces = output->GetEdgeNumberOfAdjacentFaces(edges[i]);
    if (faces < 1 || faces > 2)
    {
      return false;
    }
  }
  vtkNew<vtkIdList> around;
  output->GetVertexNeighbourFaces(v, around);
  const vtkIdType start = output->GetBoundaryEdge(v);
  vtkIdType face;
  vtkIdType unused;
  output->GetEdgeFaces(start, face, unused);
  vtkIdType a;
  vtkIdType b;
  output->GetEdgeVertices(start, a, b);
  vtkIdType previous = a == v ? b : a;
  vtkIdType visited = 1;
  while (visited <= around->GetNumberOfIds())
  {
    const vtkIdType third = output->GetThirdPoint(face, v, previous);
    vtkIdType f1;
    vtkIdType f2;
    output->GetEdgeFaces(output->IsEdge(v, third), f1, f2);
    const vtkIdType next = f1 == face ? f2 : f1;
    if (next < 0)
    {
      break;
    }
    face = next;
    previous = third;
    ++visited;
  }
  return visited == around->GetNumberOfIds();
}

template <class Metric>
std::vector<std::vector<vtkIdType>> vtkDiscreteRemeshing<Metric>::ItemsOfClusters()
{
  std::vector<std::vector<vtkIdType>> items(static_cast<std::size_t>(this->NumberOfClusters));
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (cluster >= 0 && cluster < this->NumberOfClusters)
    {
      items[static_cast<std::size_t>(cluster)].push_back(item);
    }
  }
  return items;
}

template <class Metric>
int vtkDiscreteRemeshing<Metric>::DetectNonManifoldOutputVertices()
{
  lorandix::printProgress("Starting detection of non-manifold vertices\n");
  const int numberOfClusters = this->NumberOfClusters;
  const std::vector<std::vector<vtkIdType>> items = this->ItemsOfClusters();
  vtkIdType invalid = this->Clustering->GetNumberOfValues();
  for (const std::vector<vtkIdType>& members : items)
  {
    invalid -= static_cast<vtkIdType>(members.size());
  }
  for (int cluster = 0; cluster < numberOfClusters; ++cluster)
  {
    this->FrozenClusters->SetValue(cluster, 1);
  }
  if (invalid)
  {
    lorandix::printWarning(std::to_string(invalid) + " uncorrectly associated items\n");
  }
  this->ReComputeClustersSize();

  std::vector<int> noted;
  vtkNew<vtkIdList> neighbours;
  for (int cluster = 0; cluster < numberOfClusters; ++cluster)
  {
    if (this->IsRegularOutputVertex(cluster))
    {
      continue;
    }
    std::ostringstream message;
    message << "Cluster " << cluster << " is non manifold\n";
    const std::vector<vtkIdType>& members = items[cluster];
    if (members.empty())
    {
      message << ".... but empty. Skipping\n";
      lorandix::printDetail(message.str());
      continue;
    }
    message << members.size() << " items inside\n";
    if (members.size() == 1 && !this->Input->IsVertexManifold(members[0]))
    {
      message << "discarding this topology issue as the input mesh also has a topology issue\n";
      lorandix::printDetail(message.str());
      continue;
    }
    lorandix::printDetail(message.str());
    noted.push_back(cluster);
    this->FrozenClusters->SetValue(cluster, 0);
    this->Output->GetVertexNeighbours(cluster, neighbours);
    for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
    {
      if (neighbours->GetId(i) < numberOfClusters)
      {
        this->FrozenClusters->SetValue(neighbours->GetId(i), 0);
      }
    }
  }
  // Where the clusters split are taken back, a split halves the cluster: a
  // single item grows into a cluster only over many rounds of the repair.
  for (int cluster : noted)
  {
    if (this->KeepNumberOfClusters && items[cluster].size() >= 2)
    {
      this->SplitClusterInHalves(cluster, items[cluster]);
    }
    else
    {
      this->SplitClusterNextTo(cluster, items[cluster]);
    }
  }
  if (this->DisplayWindow)
  {
    DisplayWindows::Get().DisplayRandomColors(this->DisplayWindow, this->NumberOfClusters + 1);
  }
  return static_cast<int>(noted.size());
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::SplitClusterInHalves(
  int cluster, const std::vector<vtkIdType>& items)
{
  // A cluster wrapped around a thin wall or tube holds items whose normals
  // point away from each other: those facing away from the first item's go
  // to the new cluster. A cluster that faces one way is cut by the plane
  // through its centroid across the direction of its farthest item.
  std::vector<char> moving = this->ItemsFacingAway(items);
  if (std::find(moving.begin(), moving.end(), 1) == moving.end())
  {
    moving = this->ItemsBeyondCentroid(items);
  }
  this->GrowClusterArrays();
  const int created = this->NumberOfClusters - 1;
  vtkIdType moved = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    if (moving[i])
    {
      this->Clustering->SetValue(items[i], created);
      ++moved;
    }
  }
  this->ClustersSizes->SetValue(cluster, this->ClustersSizes->GetValue(cluster) - moved);
  this->ClustersSizes->SetValue(created, moved);
}

template <class Metric>
std::vector<char> vtkDiscreteRemeshing<Metric>::ItemsFacingAway(const std::vector<vtkIdType>& items)
{
  std::vector<char> facingAway(items.size(), 0);
  if (this->ClusteringType != 1)
  {
    return facingAway;
  }
  double first[3];
  this->Input->GetVertexNormal(items[0], first);
  for (std::size_t i = 1; i < items.size(); ++i)
  {
    double normal[3];
    this->Input->GetVertexNormal(items[i], normal);
    facingAway[i] = vtkMath::Dot(normal, first) < 0 ? 1 : 0;
  }
  return facingAway;
}

template <class Metric>
std::vector<char> vtkDiscreteRemeshing<Metric>::ItemsBeyondCentroid(
  const std::vector<vtkIdType>& items)
{
  std::vector<std::array<double, 3>> points(items.size());
  double centroid[3] = { 0, 0, 0 };
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    this->GetItemCoordinates(items[i], points[i].data());
    vtkMath::Add(centroid, points[i].data(), centroid);
  }
  vtkMath::MultiplyScalar(centroid, 1.0 / static_cast<double>(items.size()));
  std::size_t farthest = 0;
  for (std::size_t i = 1; i < items.size(); ++i)
  {
    if (vtkMath::Distance2BetweenPoints(points[i].data(), centroid) >
      vtkMath::Distance2BetweenPoints(points[farthest].data(), centroid))
    {
      farthest = i;
    }
  }
  // The offsets from the centroid sum to zero: when the farthest item lies
  // beyond the plane, some other item lies before it, and both halves hold
  // items. Items that all coincide give the last one to the new cluster.
  double axis[3];
  vtkMath::Subtract(points[farthest].data(), centroid, axis);
  std::vector<char> beyond(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    double offset[3];
    vtkMath::Subtract(points[i].data(), centroid, offset);
    beyond[i] = vtkMath::Dot(offset, axis) > 0 ? 1 : 0;
  }
  if (vtkMath::Norm(axis) == 0)
  {
    beyond.back() = 1;
  }
  return beyond;
}

template <class Metric>
bool vtkDiscreteRemeshing<Metric>::SplitClusterNextTo(
  int cluster, const std::vector<vtkIdType>& items)
{
  this->GrowClusterArrays();
  const int created = this->NumberOfClusters - 1;
  vtkIdType moved = -1;
  if (items.size() >= 2)
  {
    moved = items[0];
  }
  else
  {
    vtkNew<vtkIdList> neighbours;
    this->GetItemNeighbours(items[0], neighbours);
    for (vtkIdType i = 0; i < neighbours->GetNumberOfIds() && moved < 0; ++i)
    {
      const int neighbourCluster = this->Clustering->GetValue(neighbours->GetId(i));
      if (neighbourCluster >= 0 && neighbourCluster < created &&
        this->ClustersSizes->GetValue(neighbourCluster) > 1)
      {
        moved = neighbours->GetId(i);
      }
    }
  }
  if (moved < 0)
  {
    lorandix::printDetail("Could not find a place to add cluster " + std::to_string(created) +
      " near cluster " + std::to_string(cluster) + "\n");
    this->Snapshot();
    this->ShrinkClusterArrays();
    return false;
  }
  const int from = this->Clustering->GetValue(moved);
  this->Clustering->SetValue(moved, created);
  this->ClustersSizes->SetValue(from, this->ClustersSizes->GetValue(from) - 1);
  this->ClustersSizes->SetValue(created, 1);
  return true;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::GrowClusterArrays()
{
  // The value NumberOfClusters marks unassigned items; it moves up with it.
  const int unassigned = this->NumberOfClusters;
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    if (this->Clustering->GetValue(item) == unassigned)
    {
      this->Clustering->SetValue(item, unassigned + 1);
    }
  }
  typename Metric::Cluster cluster;
  this->Metric.ResetCluster(cluster);
  this->Clusters.push_back(cluster);
  this->ClustersSizes->InsertNextValue(0);
  this->ClustersLastModification.push_back(this->NumberOfLoops);
  this->FrozenClusters->InsertNextValue(0);
  this->NumberOfClusters++;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::ShrinkClusterArrays()
{
  this->NumberOfClusters--;
  this->Clusters.pop_back();
  this->ClustersSizes->SetNumberOfValues(this->NumberOfClusters);
  this->ClustersLastModification.pop_back();
  this->FrozenClusters->SetNumberOfValues(this->NumberOfClusters);
  const int unassigned = this->NumberOfClusters;
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    if (this->Clustering->GetValue(item) == unassigned + 1)
    {
      this->Clustering->SetValue(item, unassigned);
    }
  }
}

template <class Metric>
int vtkDiscreteRemeshing<Metric>::TakeBackClusters(int count, std::vector<char>& repaired)
{
  // The pairs merged lie away from the clusters the repair worked on. A merge costs the energy the merged cluster has beyond
  // the two; the cheapest pairs go first, each cluster in one merge at
  // most, and the minimisation that follows spreads them over their rings.
  if (count <= 0)
  {
    return 0;
  }
  this->ReComputeStatistics();
  const std::vector<std::vector<vtkIdType>> items = this->ItemsOfClusters();
  std::vector<std::tuple<double, int, int>> pairs;
  typename Metric::Cluster merged;
  for (vtkIdType edge = 0; edge < this->Output->GetNumberOfEdges(); ++edge)
  {
    vtkIdType a;
    vtkIdType b;
    this->Output->GetEdgeVertices(edge, a, b);
    const int kept = static_cast<int>(std::min(a, b));
    const int gone = static_cast<int>(std::max(a, b));
    if (gone >= this->NumberOfClusters || repaired[kept] || repaired[gone] ||
      items[kept].empty() || items[gone].empty())
    {
      continue;
    }
    this->Metric.CopyCluster(this->Clusters[kept], merged);
    for (vtkIdType item : items[gone])
    {
      this->Metric.AddItemToCluster(item, merged);
    }
    this->Metric.ComputeClusterCentroid(merged);
    this->Metric.ComputeClusterEnergy(merged);
    pairs.emplace_back(
      merged.Energy - this->Clusters[kept].Energy - this->Clusters[gone].Energy, kept, gone);
  }
  std::sort(pairs.begin(), pairs.end());

  std::vector<char> merging(static_cast<std::size_t>(this->NumberOfClusters), 0);
  std::vector<int> freed;
  vtkNew<vtkIdList> neighbours;
  for (const auto& pair : pairs)
  {
    const int kept = std::get<1>(pair);
    const int gone = std::get<2>(pair);
    if (static_cast<int>(freed.size()) == count)
    {
      break;
    }
    if (merging[kept] || merging[gone])
    {
      continue;
    }
    merging[kept] = merging[gone] = 1;
    for (int cluster : { kept, gone })
    {
      this->Output->GetVertexNeighbours(cluster, neighbours);
      for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
      {
        if (neighbours->GetId(i) < this->NumberOfClusters)
        {
          this->FrozenClusters->SetValue(neighbours->GetId(i), 0);
        }
      }
    }
    for (vtkIdType item : items[gone])
    {
      this->Clustering->SetValue(item, kept);
    }
    this->ClustersSizes->SetValue(
      kept, this->ClustersSizes->GetValue(kept) + this->ClustersSizes->GetValue(gone));
    this->ClustersSizes->SetValue(gone, 0);
    freed.push_back(gone);
  }
  const std::vector<int> renumbered = this->RemoveClusters(freed);
  std::vector<char> stillRepaired(static_cast<std::size_t>(this->NumberOfClusters), 0);
  for (std::size_t cluster = 0; cluster < freed.size() + stillRepaired.size(); ++cluster)
  {
    if (repaired[cluster] && renumbered[cluster] >= 0)
    {
      stillRepaired[static_cast<std::size_t>(renumbered[cluster])] = 1;
    }
  }
  repaired.swap(stillRepaired);
  return static_cast<int>(freed.size());
}

template <class Metric>
std::vector<int> vtkDiscreteRemeshing<Metric>::RemoveClusters(std::vector<int> freed)
{
  // The last clusters move into the freed ids: the clusters the repair
  // appended take the places of those merged away, and the others keep theirs.
  std::sort(freed.begin(), freed.end());
  const int before = this->NumberOfClusters;
  const int after = before - static_cast<int>(freed.size());
  std::vector<char> isFreed(static_cast<std::size_t>(before), 0);
  for (int cluster : freed)
  {
    isFreed[cluster] = 1;
  }
  std::vector<int> renumbered(static_cast<std::size_t>(before) + 1);
  for (int cluster = 0; cluster <= before; ++cluster)
  {
    renumbered[cluster] = cluster;
  }
  renumbered[before] = after;
  for (int cluster : freed)
  {
    renumbered[cluster] = -1;
  }
  int moving = after;
  for (int cluster : freed)
  {
    if (cluster >= after)
    {
      break;
    }
    while (isFreed[moving])
    {
      ++moving;
    }
    renumbered[moving++] = cluster;
  }
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (cluster >= 0 && cluster <= before)
    {
      this->Clustering->SetValue(item, renumbered[cluster]);
    }
  }
  for (int cluster = after; cluster < before; ++cluster)
  {
    if (isFreed[cluster])
    {
      continue;
    }
    const int target = renumbered[cluster];
    this->Clusters[target] = this->Clusters[cluster];
    this->ClustersSizes->SetValue(target, this->ClustersSizes->GetValue(cluster));
    this->ClustersLastModification[target] = this->ClustersLastModification[cluster];
    this->FrozenClusters->SetValue(target, this->FrozenClusters->GetValue(cluster));
  }
  this->NumberOfClusters = after;
  this->Clusters.resize(static_cast<std::size_t>(after));
  this->ClustersSizes->SetNumberOfValues(after);
  this->ClustersLastModification.resize(static_cast<std::size_t>(after));
  this->FrozenClusters->SetNumberOfValues(after);
  return renumbered;
}
