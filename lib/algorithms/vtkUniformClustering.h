#ifndef LORANDIX_VTKUNIFORMCLUSTERING_H
#define LORANDIX_VTKUNIFORMCLUSTERING_H

/**
 * vtkUniformClustering: partitions a set of items into a requested number of
 * connected clusters that minimise the energy of a clustering metric.
 *
 * Items, the edges joining them and their neighbourhoods are abstract here: a
 * subclass supplies them through the pure virtual operations (for a surface,
 * its vertices and edges). The metric supplies the per-item data, the
 * per-cluster statistics record and the energy. The engine owns the whole
 * optimisation:
 * - an initial sampling: region growing from shuffled seeds (type 1, the
 *   default), one random seed per cluster (type 0), the first items as seeds
 *   (type -1), or a given clustering (type 2, SetInitialClustering);
 * - the minimisation, driven by one FIFO queue of the edges that lie on
 *   cluster borders: for each border edge, moving either end item to the
 *   other cluster is tried and the move that lowers the summed energy of the
 *   two clusters most is kept. One pass over the queue is a loop;
 * - convergence rounds: once loops stop changing (at first as soon as a loop
 *   changes fewer than one item in a thousand), clusters split into several
 *   pieces keep their main piece, the other items are re-attached to
 *   neighbouring clusters, and from then on the subclass's connexity test
 *   forbids moves that would split a cluster.
 *
 * In a clustering array the value NumberOfClusters marks an unassigned item.
 * All random draws are seeded on every run, so the same input and settings
 * give the same clustering.
 *
 * Requirements on MetricType (a plain value type):
 * - a nested record type Cluster with the cluster's accumulated statistics
 *   and a double Energy;
 * - ResetCluster(Cluster&): zeroes the statistics and the energy;
 * - AddItemToCluster(vtkIdType, Cluster&), RemoveItemFromCluster(vtkIdType,
 *   Cluster&): add or remove one item's contribution, from per-item data that
 *   the subclass's BuildMetric prepares;
 * - ComputeClusterCentroid(Cluster&), then ComputeClusterEnergy(Cluster&):
 *   bring the representative position, then Energy, up to date;
 * - GetClusterCentroid(const Cluster&, double x[3]);
 * - CopyCluster(const Cluster& from, Cluster& to);
 * - GetItemWeight(vtkIdType) -> double: the item's weight, by which region
 *   growing makes regions of about equal total weight.
 *
 * Messages go to standard output; ConsoleOutput 1 adds a summary, above 1 a
 * progress line per loop. After every loop a LoopDoneEvent carries the
 * number of loops run so far (int*). With ComputeAndSaveEnergy the global energy after
 * every loop is logged to OutputDirectory + "energy.txt".
 *
 * The definitions are in vtkUniformClustering.txx; the library compiles the
 * engine for its two metrics (see vtkSurfaceClustering.h), and code that
 * instantiates it for another metric includes the .txx as well.
 */

#include "lorandix_export.h"

#include <vtkBitArray.h>
#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkObject.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <fstream>
#include <algorithm>
#include <queue>
#include <random>
#include <vector>

class RenderWindow;

template <class MetricType, class EdgeType>
class LORANDIX_EXPORT vtkUniformClustering : public vtkObject
{
public:
  vtkAbstractTypeMacro(vtkUniformClustering, vtkObject);

  typedef typename MetricType::Cluster Cluster;

  /** Invoked after every minimisation loop; call data: loops run so far (int*). */
  enum
  {
    LoopDoneEvent = vtkCommand::UserEvent + 2
  };

  /**
   * Runs the whole clustering and returns the cluster id of every item (the
   * engine's own array, replaced by the next run), or null when
   * NumberOfClusters is not positive. `items` optionally restricts the
   * candidate seeds of sampling types 0 and -1; null means all items.
   */
  vtkIntArray* ProcessClustering(vtkIdList* items = nullptr);

  /** Sets the number of clusters and resets every cluster record. */
  void SetNumberOfClusters(int numberOfClusters);

  /**
   * The clustering to start from (one cluster id per item; one reference is
   * held); also switches InitialSamplingType to 2.
   */
  void SetInitialClustering(vtkIntArray* initialClustering);

  MetricType* GetMetric() { return &this->Metric; }
  Cluster* GetCluster(int cluster) { return &this->Clusters[cluster]; }
  int GetClusterSize(int cluster) { return this->ClustersSizes->GetValue(cluster); }

  /** Same as SetComputeAndSaveEnergy, without marking the object modified. */
  void SetWriteToGlobalEnergyLog(int write) { this->ComputeAndSaveEnergy = write; }

  // The virtual operations keep one fixed order, that of their virtual table
  // slots, on which subclasses rely; the access sections alternate for that.

  /** true (default): moves compare energies; false: distances to centroids. */
  vtkSetMacro(MinimizeUsingEnergy, bool);
  virtual vtkIntArray* GetClustering() { return this->Clustering; }
  /** Only changes the messages of the first convergence. Default 0. */
  vtkSetMacro(UnconstrainedInitialization, int);
  /** 0 (default) no window; 1 windows; 2 also a snapshot per loop; 3 captures. */
  vtkSetMacro(Display, int);
  /** Window the display windows attach to; borrowed, never released. */
  vtkSetMacro(AnchorRenderWindow, RenderWindow*);
  /** 0 (default) quiet; 1 summary messages; 2 also a progress line per loop. */
  vtkSetMacro(ConsoleOutput, int);
  /** Bound on convergence rounds. Default 1000000000. */
  vtkSetMacro(MaxNumberOfConvergences, int);
  /** Bound on minimisation loops. Default 5000000. */
  vtkSetMacro(MaxNumberOfLoops, int);
  /** -1, 0, 1 (default) or 2; any other value leaves every item unassigned. */
  vtkSetMacro(InitialSamplingType, int);
  virtual int GetNumberOfClusters() { return this->NumberOfClusters; }
  /**
   * Prefix of the energy log path, used as given (end it with a separator);
   * the pointer is stored, not the text, so it must outlive the runs.
   */
  virtual void SetOutputDirectory(char* directory);
  virtual int GetNumberOfItems() = 0;
  /**
   * Item j of the list seeds cluster j, and a piece of cluster j holding it is
   * never cut off by the cleaning. Borrowed, never released.
   */
  vtkSetMacro(FixedClusters, vtkIdList*);

protected:
  /** Called before every loop; lets a subclass switch its own queues. */
  virtual void SwapQueues() {}
  /** Queues every edge of the item (GetItemEdges). */
  virtual void AddItemRingToProcess(vtkIdType item);

public:
  virtual void GetItemNeighbours(vtkIdType item, vtkIdList* neighbours) = 0;
  virtual vtkIdType GetNumberOfEdges() = 0;
  /** The edge's two items; a negative second item marks an edge never processed. */
  virtual void GetEdgeItems(vtkIdType edge, vtkIdType& item1, vtkIdType& item2) = 0;
  virtual void GetItemEdges(vtkIdType item, vtkIdList* edges) = 0;
  /**
   * 1 when taking `item` out of `fromCluster` would break that cluster's
   * connexity; must answer 0 while ConnexityConstraint is 0. The energy loop
   * forbids the answer 1, the other steps any nonzero answer.
   */
  virtual int ConnexityConstraintProblem(vtkIdType item, vtkIdType edge, vtkIdType fromCluster,
                                         vtkIdType toCluster) = 0;
  /** Whether a cluster split into pieces may be cut down to its main piece. */
  virtual bool IsClusterCleanable(vtkIdType) { return true; }
  virtual void GetItemCoordinates(vtkIdType item, double* x) = 0;
  virtual void Snapshot() = 0;
  virtual void CreateWindows() = 0;
  virtual void InteractWithClusteringWindow() {}

protected:
  /** Prepares the metric's per-item data for this run. */
  virtual void BuildMetric() = 0;

public:
  /** Items of type 0 do not count when the pieces of a split cluster are weighed. */
  virtual int GetItemType(vtkIdType) { return 1; }

protected:
  /** New per-run arrays, metric data, tag 1, loop 0, empty queue, nothing frozen. */
  virtual void Init();
  /**
   * Region growing (sampling type 1) into `clustering`: fixed clusters first,
   * then regions of about equal weight grown breadth-first from shuffled
   * seeds and numbered downward from numberOfRegions - 1. `items` is unused.
   */
  virtual void ComputeInitialRandomSampling(vtkIdList* items, vtkIntArray* clustering,
                                            int numberOfRegions);
  /** Queues every edge between two different clusters, then the end-of-loop marker. */
  virtual void FillQueuesFromClustering();
  /** Loops and convergence rounds until nothing changes or a bound is reached. */
  virtual void MinimizeEnergy();
  /** One pass over the queue up to the end-of-loop marker; returns the number of changes. */
  virtual int ProcessOneLoop();

public:
  /** Nonzero writes the energy log. Default 0. */
  vtkSetMacro(ComputeAndSaveEnergy, int);

protected:
  vtkUniformClustering();
  ~vtkUniformClustering() override = default;

  void Allocate();
  /** Seeds the random generators, unassigns every item, then samples by type. */
  void InitSamples(vtkIdList* items);
  /** ProcessOneLoop moving items towards the nearer cluster centroid. */
  int ProcessOneLoopWithDistances();
  /**
   * Gives every unassigned item (value NumberOfClusters) reachable from an
   * assigned one the cluster of a neighbour; other invalid values stay.
   */
  void FillHolesInClustering(vtkIntArray* clustering);
  /**
   * Unassigns every piece of a split cluster but the main one (the one holding
   * the fixed item, else the largest); returns the number of clusters cut.
   */
  int CleanClustering();
  void ReComputeClustersSize();
  void ReComputeStatistics();
  void SetAllClustersToModified();
  double ComputeGlobalEnergy();
  /** One line per loop: loop number, seconds since the start, global energy. */
  void WriteToGlobalEnergyLog();

  MetricType Metric;
  std::vector<Cluster> Clusters;
  RenderWindow* AnchorRenderWindow;
  // 0 until the first convergence round, then 1: from then on moves keep
  // every cluster connected.
  int ConnexityConstraint;
  vtkSmartPointer<vtkIntArray> Clustering;
  vtkSmartPointer<vtkIntArray> InitialClustering;
  int Display;
  int MaxNumberOfConvergences;
  int MaxNumberOfLoops;
  int ConsoleOutput;
  int InitialSamplingType;
  int NumberOfClusters;
  /**
   * A first-in first-out queue of edge ids in one circular buffer that
   * doubles when full: 4 bytes an edge, where std::queue of 64-bit ids
   * takes 8 and allocates block by block.
   */
  class EdgeFifo
  {
  public:
    bool empty() const { return this->Count == 0; }
    EdgeType front() const { return this->Slots[this->Head]; }
    void pop()
    {
      this->Head = (this->Head + 1) & (this->Slots.size() - 1);
      --this->Count;
    }
    void push(EdgeType edge)
    {
      if (this->Count == this->Slots.size())
      {
        this->Grow();
      }
      this->Slots[(this->Head + this->Count) & (this->Slots.size() - 1)] =
        static_cast<std::int32_t>(edge);
      ++this->Count;
    }
    void clear()
    {
      this->Head = 0;
      this->Count = 0;
    }

  private:
    void Grow()
    {
      std::vector<std::int32_t> larger(std::max<std::size_t>(2 * this->Slots.size(), 1024));
      for (std::size_t i = 0; i < this->Count; ++i)
      {
        larger[i] = this->Slots[(this->Head + i) & (this->Slots.size() - 1)];
      }
      this->Slots.swap(larger);
      this->Head = 0;
    }

    // Edge ids stay below 2^31, as in the topology copy; the capacity is a
    // power of two.
    std::vector<std::int32_t> Slots;
    std::size_t Head = 0;
    std::size_t Count = 0;
  };

  // Edges waiting to be examined; -1 marks the end of the running loop.
  EdgeFifo EdgeQueue;
  vtkSmartPointer<vtkIntArray> ClustersSizes;
  // Per edge, the tag of the loop that last examined it, so that no edge is
  // examined twice in a loop; tags run 1 .. 255 and the array is cleared
  // when they start over.
  std::vector<unsigned char> EdgeTags;
  unsigned char CurrentTag;
  // Per cluster, the loop in which it last gained or lost an item.
  std::vector<int> ClustersLastModification;
  // Border edges examined without a move, set aside with their two clusters
  // until one of those changes: each loop then takes up only the edges of
  // the clusters that changed, not every border edge again.
  struct ParkedEdge
  {
    std::int32_t Edge, Cluster1, Cluster2;
  };
  std::vector<ParkedEdge> ParkedEdges;
  // Per edge, 1 while it is among ParkedEdges.
  std::vector<char> EdgeParked;
  bool MinimizeUsingEnergy;
  int NumberOfLoops;
  int NumberOfConvergences;
  int SnapshotNumber;
  double StartTime;
  int ComputeAndSaveEnergy;
  std::ofstream EnergyLog;
  char* OutputDirectory;
  int UnconstrainedInitialization;
  vtkSmartPointer<vtkIdList> RingEdges;

  /** The i-th item (0 or 1) of an edge, from the flat copy of the topology. */
  vtkIdType EdgeItem(vtkIdType edge, int i) const { return this->EdgeItems[2 * edge + i]; }
  /** The edges of an item, from the flat copy: a count and the first of them. */
  vtkIdType ItemEdgeCount(vtkIdType item) const
  {
    return this->ItemEdgesStart[item + 1] - this->ItemEdgesStart[item];
  }
  const std::int32_t* ItemEdges(vtkIdType item) const
  {
    return this->ItemEdgesList.data() + this->ItemEdgesStart[item];
  }
  /** Beside each of ItemEdges, the item at the edge's other end (-1 for none). */
  const std::int32_t* ItemNeighbours(vtkIdType item) const
  {
    return this->ItemNeighboursList.data() + this->ItemEdgesStart[item];
  }
  /**
   * Copies the items of every edge and the edges of every item, in the
   * subclass's order, into flat arrays. The topology does not change while
   * a clustering runs, and the minimisation, which reads it for every edge
   * it examines, reads it from these arrays instead of through the virtual
   * operations.
   */
  void CopyTopology();
  bool HasTopologyCopy() const { return !this->ItemEdgesStart.empty(); }
  /**
   * Takes the copy for its lifetime unless one exists already. The copy lives
   * while the clustering runs, from the initial sampling to the end of the
   * minimisation: the steps after it may edit the surface, and they read the
   * surface itself.
   */
  class TopologyCopyScope
  {
  public:
    explicit TopologyCopyScope(vtkUniformClustering* engine);
    ~TopologyCopyScope();
    TopologyCopyScope(const TopologyCopyScope&) = delete;
    void operator=(const TopologyCopyScope&) = delete;

  private:
    vtkUniformClustering* Engine;
    bool Owner;
  };
  /** Drops the copy, e.g. when the items come from another input. */
  void ReleaseTopologyCopy();
  // Per edge its two items; per item the start of its edges in
  // ItemEdgesList (one more entry than items). Ids stay below 2^31.
  std::vector<std::int32_t> EdgeItems;
  std::vector<std::int32_t> ItemEdgesStart;
  std::vector<std::int32_t> ItemEdgesList;
  std::vector<std::int32_t> ItemNeighboursList;

  // Draws of the seeds of sampling type 0.
  vtkSmartPointer<vtkMinimalStandardRandomSequence> SeedDraws;
  // Per cluster, 1 keeps the cluster out of every move between two clusters.
  vtkSmartPointer<vtkBitArray> FrozenClusters;
  vtkIdList* FixedClusters;

private:
  vtkUniformClustering(const vtkUniformClustering&) = delete;
  void operator=(const vtkUniformClustering&) = delete;

  bool IsValidCluster(int cluster) const
  {
    return cluster >= 0 && cluster < this->NumberOfClusters;
  }
  void UpdateCluster(Cluster& cluster);
  void PrintItemWarning(vtkIdType item, int cluster);

  // Initial sampling.
  void SeedOneItemPerCluster(vtkIdList* items, bool randomCandidates);
  bool CandidatesCanSeedAllClusters(vtkIdList* items, vtkIdType numberOfCandidates);
  void CopyInitialClustering();
  int AssignFixedClusters(vtkIntArray* clustering);
  vtkIdType GetFixedItem(int cluster);
  static std::vector<vtkIdType> ShuffledItems(std::mt19937& generator, vtkIdType numberOfItems);
  double ComputeTotalItemWeight();
  void GrowRegion(vtkIdType seed, int region, double targetWeight, vtkIntArray* clustering);
  void SplitOffSingleItems(std::mt19937& generator, int firstRegion, int numberOfRegions,
                           vtkIntArray* clustering);

  // Minimisation.

  // An edge taken from the queue, with its items and their clusters.
  struct BorderEdge
  {
    EdgeType Edge;
    vtkIdType Item1, Item2;
    int Cluster1, Cluster2;
  };
  bool IsClusterOrUnassigned(int cluster) const
  {
    return cluster >= 0 && cluster <= this->NumberOfClusters;
  }
  void AdvanceTag();
  int RunConvergenceRound(int modifications);
  void PrintLoopProgress(int modifications, double seconds);
  /**
   * Pops edges until one joins two different clusters (or a cluster and an
   * unassigned item) and was not yet examined in this loop; tags it. False at
   * the end-of-loop marker, which goes back to the queue.
   */
  bool PopBorderEdge(BorderEdge& border);
  /** Sets the edge aside until one of its two clusters changes. */
  void ParkEdge(const BorderEdge& border);
  /** Queues the set-aside edges one of whose clusters changed in this loop. */
  void RequeueParkedEdges();
  void ClearParkedEdges();
  bool JoinUnassignedItem(const BorderEdge& border, bool updateEnergy);
  bool PairMayChange(int cluster1, int cluster2);
  /** Whether the item may leave its cluster: not its last item, and the cluster stays connected. */
  bool CanLeave(vtkIdType item, vtkIdType edge, int from, int to, bool anyProblemForbids);
  bool LeavesClusterConnected(vtkIdType item, vtkIdType edge, int from, int to,
                              bool anyProblemForbids);
  double EnergyAfterMove(vtkIdType item, int from, int to, Cluster& fromAfter, Cluster& toAfter);
  bool MoveToLowestEnergy(const BorderEdge& border, Cluster* scratch);
  int MoveTowardsNearerCentroids(const BorderEdge& border);
  double SquaredDistanceToCentroid(vtkIdType item, const double centroid[3]);
  void ReassignItem(vtkIdType item, int from, int to);

  // Repair.
  void CollectPiece(vtkIdType seed, int cluster, std::vector<char>& visited, vtkIdList* neighbours,
                    std::vector<vtkIdType>& piece);
  vtkIdType CountInvalidItems(vtkIntArray* clustering);

  // Energy log.
  void OpenEnergyLog();
  void CloseEnergyLog();
  void WriteEnergy(double energy);
};

#endif
