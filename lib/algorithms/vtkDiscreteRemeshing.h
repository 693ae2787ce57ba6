#ifndef LORANDIX_VTKDISCRETEREMESHING_H
#define LORANDIX_VTKDISCRETEREMESHING_H

/**
 * vtkDiscreteRemeshing: a new triangle surface with a requested number of
 * evenly spread vertices, built from a clustering of the input's vertices.
 *
 * Remesh() subdivides an input with fewer than SubsamplingThreshold vertices
 * per requested vertex, optionally computes a density (from the curvature of
 * the input, or from an image given by InputDensityFile) when the metric's
 * DensityExponent is positive, clusters the vertices, places one output
 * vertex per cluster and adds a triangle for every input triangle whose
 * corners lie in three different clusters. Options: BoundaryFixing closes
 * the output along the input's boundaries; ForceManifold splits clusters
 * around non-manifold output vertices and clusters again until there are
 * none. With FileLoadSaveOption the run asks on standard input whether to
 * compute or load the clustering ("clustering.dat") and the curvature
 * ("curvature.dat"); a missing or unreadable file is reported and the data
 * computed instead.
 *
 * Metric is vtkIsotropicMetricForClustering or vtkQEMetricForClustering;
 * callers use vtkIsotropicDiscreteRemeshing or vtkQIsotropicDiscreteRemeshing.
 */

#include "vtkSurfaceClustering.h"

#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkNew.h>

class vtkDataArray;
class vtkDoubleArray;
class vtkSurface;

template <class Metric>
class LORANDIX_EXPORT vtkDiscreteRemeshing : public vtkSurfaceClustering<Metric>
{
public:
  vtkAbstractTypeMacro(vtkDiscreteRemeshing, vtkSurfaceClustering<Metric>);

  /**
   * Invoked by Remesh after each of its stages, with the stage's name as call
   * data (const char*): "subdivision", "density", "clustering",
   * "triangulation" and, with ForceManifold, "manifold repair".
   */
  enum
  {
    StageDoneEvent = vtkCommand::UserEvent + 1
  };

  /** The remeshed surface, owned by the remesher (null before Remesh). */
  virtual vtkSurface* GetOutput() { return this->Output; }

  /** Runs the whole remeshing; set the input and the number of clusters first. */
  virtual void Remesh();

  /**
   * After a Remesh run without ForceManifold: switches it on and finishes
   * the run as Remesh with it on would have, from the clustering already
   * computed (triangulation with the cluster adjacencies, then the repair).
   * The output is the one a new Remesh with ForceManifold gives, without
   * subdividing and clustering again.
   */
  void RepairManifold();

  /**
   * 0 (default): no questions, no data files. 1: asks whether to compute the
   * clustering and the curvature, loads them from the files when told not
   * to, and writes the computed clustering. Other values: the same without
   * writing the clustering.
   */
  vtkSetMacro(FileLoadSaveOption, int);
  /** Minimum number of input vertices per requested vertex (default 10). */
  vtkSetMacro(SubsamplingThreshold, int);
  /** Stored only. */
  vtkSetMacro(EdgeOptimization, int);
  /** Nonzero closes the output along the input's boundaries. Default 0. */
  vtkSetMacro(BoundaryFixing, int);
  /** true repairs non-manifold output vertices. Default false. */
  vtkSetMacro(ForceManifold, bool);
  /**
   * true: for every cluster the manifold repair splits, two neighbouring
   * clusters away from the repair merge, so that the output keeps the
   * number of clusters asked. Default false (the repair adds its clusters).
   */
  vtkSetMacro(KeepNumberOfClusters, bool);
  vtkGetMacro(KeepNumberOfClusters, bool);
  /** Image (".mnc" MINC, else MetaImage) giving the density; the pointer is stored. */
  virtual void SetInputDensityFile(char* fileName);
  /** Density at a zero image value (default 1). */
  vtkSetMacro(MaxCustomDensity, double);
  /** Density floor (default 0.1). */
  vtkSetMacro(MinCustomDensity, double);
  /** Density lost per unit of image value (default 0.001). */
  vtkSetMacro(CustomDensityMultiplicationFactor, double);

  /**
   * Rounds of tangential smoothing of the output vertices once the output
   * is built, each vertex moved towards the mean of its neighbours and back
   * onto the input surface: evener triangles on the same surface. Boundary
   * and non-manifold vertices stay where the clustering put them. Default 0
   * (the vertices stay at their clusters' centroids).
   */
  vtkSetClampMacro(Relaxation, int, 0, VTK_INT_MAX);
  vtkGetMacro(Relaxation, int);

  vtkGetMacro(NumberOfSubdivisions, int);
  vtkGetMacro(FileLoadSaveOption, int);
  vtkGetMacro(SubsamplingThreshold, int);
  vtkGetMacro(BoundaryFixing, int);
  vtkGetMacro(ForceManifold, bool);

  /** Moves every output vertex onto the nearest input vertex of its cluster. */
  void AdjustRemeshedGeometry();

  /** Adds the triangle to the output; -1 when two ids are equal or it exists. */
  vtkIdType AddFace(vtkIdType a, vtkIdType b, vtkIdType c);

protected:
  vtkDiscreteRemeshing();
  ~vtkDiscreteRemeshing() override;

  /** Subdivides the input until it has enough vertices per cluster. */
  void CheckSubsamplingRatio();
  /** Computes, loads or interpolates the density, when DensityExponent > 0. */
  void SamplingPreProcessing();
  /** Builds the output from the current clustering. */
  void BuildDelaunayTriangulation();
  /** The valid clusters of the dual item's corners, each once, in order. */
  void GetDualItemNeighbourClusters(vtkIdType dualItem, vtkIdList* clusters);
  /** Closes the output along the input's boundaries (vertex items, BoundaryFixing). */
  void FixMeshBoundaries();
  /**
   * Splits a cluster next to every non-manifold output vertex and freezes
   * the clusters elsewhere; returns the number of vertices acted on.
   */
  int DetectNonManifoldOutputVertices();
  /** Does nothing. */
  void FixClusteringToVoronoi() {}

  RenderWindow* CoarsenedModelWindow;
  RenderWindow* IndicatorWindow;
  vtkSurface* Output;
  int SubsamplingThreshold;
  vtkSurface* CoarseInput;
  int NumberOfSubdivisions;
  vtkIntArray* VertexParent1;
  vtkIntArray* VertexParent2;
  int FileLoadSaveOption;
  int EdgeOptimization;
  int BoundaryFixing;
  char* InputDensityFile;
  double MaxCustomDensity;
  double MinCustomDensity;
  double CustomDensityMultiplicationFactor;
  bool ForceManifold;
  bool KeepNumberOfClusters;
  int Relaxation;

private:
  vtkDiscreteRemeshing(const vtkDiscreteRemeshing&) = delete;
  void operator=(const vtkDiscreteRemeshing&) = delete;

  void StageDone(const char* stage);
  void ComputeOrLoadClustering();
  /**
   * The triangulation of the clusters, then with ForceManifold the repair
   * and with a Relaxation the smoothing.
   */
  void TriangulateAndRepair();
  bool LoadClustering();
  void SaveClustering();
  void RepairNonManifoldVertices();
  /** The raw indicator per item, from the file, the image or the curvature. */
  vtkSmartPointer<vtkDataArray> ComputeIndicator(bool load);
  vtkSmartPointer<vtkDataArray> LoadCurvature();
  vtkSmartPointer<vtkDataArray> ImageDensity();
  vtkSmartPointer<vtkDataArray> CurvatureIndicator();
  vtkSmartPointer<vtkDataArray> InterpolateToSubdivided(vtkDataArray* coarse);
  void DisplayDensity(vtkDataArray* indicator);
  void AddClusterVertices();
  void AddDualTriangles();
  void AddClusterAdjacencyEdges();
  void ShowOutput();
  /** The clusters whose output vertex lies in no output triangle. */
  std::vector<int> FacelessClusters();
  /**
   * Moves the clusters that gave their vertex no triangle (they fell on
   * pieces of the input too small to carry one) into the largest clusters,
   * clusters around them again and triangulates again.
   */
  void RelocateFacelessClusters();
  /** Gives the cluster one item of the largest cluster; false if none has two. */
  bool SeedInLargestCluster(int cluster);
  bool IsRegularOutputVertex(vtkIdType v);
  bool SplitClusterNextTo(int cluster, const std::vector<vtkIdType>& items);
  /** Moves about half the cluster's items (two or more) into a new cluster. */
  void SplitClusterInHalves(int cluster, const std::vector<vtkIdType>& items);
  /** Per item, 1 where its normal faces away from the first item's (vertex items; else none). */
  std::vector<char> ItemsFacingAway(const std::vector<vtkIdType>& items);
  /** Per item, 1 beyond the plane through the centroid across its farthest item. */
  std::vector<char> ItemsBeyondCentroid(const std::vector<vtkIdType>& items);
  /** The items of every cluster, in item order. */
  std::vector<std::vector<vtkIdType>> ItemsOfClusters();
  /**
   * Merges up to `count` pairs of neighbouring clusters not marked in
   * `repaired`, the cheapest in energy first, and unfreezes the rings around
   * them; returns the number of clusters merged away. `repaired` follows
   * the clusters' new ids.
   */
  int TakeBackClusters(int count, std::vector<char>& repaired);
  /**
   * Drops the (empty) clusters listed, the last clusters taking their ids;
   * returns the new id of every old one (-1 for those dropped, the
   * unassigned value included).
   */
  std::vector<int> RemoveClusters(std::vector<int> freed);
  /**
   * Splits clusters around non-manifold output vertices and clusters again
   * until there are none (true) or none can be split (false); marks in
   * `repaired` every cluster it worked on.
   */
  bool SplitUntilManifold(std::vector<char>& repaired);
  /** Rounds of merging after the repair before the count is left as it is. */
  static constexpr int MostRoundsTakingBack = 10;
  void GrowClusterArrays();
  void ShrinkClusterArrays();
  /** Asks a yes/no question on standard input; a missing answer counts as 1 (yes). */
  int AskQuestion(const char* question);

  // Scratch list of GetDualItemNeighbourClusters, which runs once per face.
  vtkNew<vtkIdList> DualItemElements;
};

// Compiled once, in the library, for the two metrics.
extern template class vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>;
extern template class vtkDiscreteRemeshing<vtkQEMetricForClustering>;

#endif
