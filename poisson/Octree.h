#ifndef LORANDIX_POISSON_OCTREE_H
#define LORANDIX_POISSON_OCTREE_H

/**
 * Octree<Degree>: the Poisson reconstruction engine. Its steps, run in this
 * order by the reconstruction filter, turn oriented points into the
 * coefficients of an implicit function on an adaptive octree:
 * - InitBasis: the B-spline basis of the finest depth;
 * - SplatSamples: fits the unit cube around the points, estimates the sampling
 *   density and spreads each normal over the 3x3x3 nodes around its point;
 * - PruneTree and RefineAroundSamples: shape the tree around the normals;
 * - ComputeDivergence and RefineAroundDivergence: the right-hand side of the
 *   Poisson equation, one value per node, and the tree around it;
 * - SolveLaplacian: the Laplacian system depth by depth, from coarse to fine,
 *   leaving each node's coefficient in its value field;
 * - ComputeIsoValue and ExtractIsoSurface: the level of the function at the
 *   samples and the triangles of that level set (IsoSurface.h).
 *
 * Running out of memory in any step abandons the run instead of ending the
 * process: the step releases the tree, the tables, the normals and the matrix
 * entries, leaves the thread's allocators ready for the next run and
 * returns its failure value; Failed() then says so and every later step does
 * nothing. The node allocator, the matrix-entry allocator and the node-data
 * mode belong to the calling thread, so runs on different threads do not
 * share them.
 *
 * The Laplacian rows and the projection of each depth's solution onto the
 * finer depths also use the toolkit's worker threads (vtkSMPTools). Each
 * worker writes only its own rows or its own nodes and every floating-point
 * sum keeps one order, so the results are the same to the bit whatever the
 * number of threads; the tree is built and the matrices take their entries
 * on the calling thread.
 */

#include "CoredMeshData.h"
#include "FunctionData.h"
#include "Geometry.h"
#include "OctNode.h"
#include "SortedTreeNodes.h"
#include "SparseMatrix.h"

#include <memory>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace poisson
{
template <int Degree>
class Octree
{
public:
  typedef float Real;

  /** Deepest supported octree: positions are stored in 16 bits. */
  static constexpr int MaximumDepth = 14;
  /** Block size of the row entries of the Laplacian matrices. */
  static constexpr int MatrixEntryBlockSize = 4096;
  /** Most entries of a row: the nodes of a 5x5x5 block that do not come after its centre. */
  static constexpr int MaximumRowEntries = 63;
  /** Rows (or nodes) a worker thread takes at a time. */
  static constexpr int RowsPerTask = 256;

  /** Neighbourhoods that give children to childless neighbours (splatting). */
  OctNode::NeighborKey neighborKey;
  /** Neighbourhoods that only read the tree (function evaluation). */
  OctNode::NeighborKey neighborKey2;
  /** Support radius of the reconstruction function. */
  Real radius = 0;
  /** Width multiplier of a basis function's support: 3 for the quadratic B-spline. */
  int width = 0;
  /** Splatted normals, indexed by node index; alive from splatting to the divergence. */
  std::unique_ptr<std::vector<Point3D<Real>>> normals;
  /** Smoothing radius of the gradients used for surface normals: 1 / 2^depth. */
  Real postNormalSmooth = 0;
  OctNode tree;
  FunctionData<Degree, Real> fData;

  /** An engine whose root has no sample: index -1, weight 0, value 0. */
  Octree();
  ~Octree();
  Octree(const Octree&) = delete;
  Octree& operator=(const Octree&) = delete;

  /**
   * Sets up the basis of reconstruction function F up to depth maxDepth.
   * False when the run has failed (depth outside 0..MaximumDepth or memory).
   */
  bool InitBasis(const PPolynomial<Degree>& F, int maxDepth);

  /**
   * Builds the tree from the points and point normals of input. The cube is
   * scaleFactor times the larger of scale and the largest extent of the
   * points' bounding box, centred on the box; its low corner and edge are
   * returned in corner and scale. With adaptive on (and a positive
   * samplesPerNode and kernel depth) each sample is splatted at a depth chosen
   * from the local density, otherwise at maxDepth. False when the input has
   * no point normals or the run has failed (also when maxDepth lies outside
   * the depths of the basis).
   */
  bool SplatSamples(vtkPolyData* input, int maxDepth, int kernelDepth, Real samplesPerNode,
    Real scaleFactor, Real corner[3], Real& scale, bool adaptive, bool useNormalMagnitude);

  /** Removes branches without a significant normal. False when the run has failed. */
  bool PruneTree();

  /**
   * Gives children around the nodes holding normals down to their depth minus
   * levelGap; -1234 completes every leaf to the finest depth; other negative
   * gaps do nothing. False when the run has failed.
   */
  bool RefineAroundSamples(int levelGap);

  /**
   * Adds to each node's value the divergence of the splatted normal field
   * tested against its basis function; weights become normal lengths. False
   * when the run has failed.
   */
  bool ComputeDivergence();

  /**
   * Gives children around nodes of nonzero value, as RefineAroundSamples does
   * for a gap of 0 or more; a negative gap does nothing.
   */
  bool RefineAroundDivergence(int levelGap);

  /**
   * Solves the Laplacian system depth by depth; depths deeper than
   * blockDepth (when positive) are solved in blocks. Returns the number of
   * conjugate-gradient iterations, or -1 when the run has failed.
   */
  int SolveLaplacian(int blockDepth);

  /**
   * The iso-value of the surface: the mean of the function at the centres of
   * the nodes holding samples, weighted by their normal lengths (NaN when no
   * node holds one). 0 when the run has failed.
   */
  Real ComputeIsoValue();

  /**
   * Appends the triangles of the level set isoValue to mesh, extracting the
   * whole tree at once: every surface point is in-core. False when the run
   * has failed.
   */
  bool ExtractIsoSurface(Real isoValue, CoredMeshData& mesh);

  /**
   * The same block by block under the nodes of depth maxDepth - blockDepth:
   * points on block boundaries are in-core, the others out-of-core. A
   * blockDepth below 1, or not below maxDepth, makes the whole tree one block.
   */
  bool ExtractIsoSurface(Real isoValue, int blockDepth, CoredMeshData& mesh);

  /** Whether the run was abandoned; every later step then does nothing. */
  bool Failed() const { return this->RunFailed; }

private:
  // Splatting (the position p is in the unit cube).
  struct SplineWeights
  {
    double axis[3][3];
  };
  SplineWeights WeightsAt(const OctNode* node, const Point3D<Real>& p) const;
  /** Calls visit(neighbour, B-spline weight of p) for the 3x3x3 nodes around node. */
  template <class Visit>
  void ForEachNeighbor(OctNode* node, const Point3D<Real>& p, Visit visit);
  void AddDensity(OctNode* node, const Point3D<Real>& p, Real sampleWeight);
  Real GetSampleWeight(OctNode* node, const Point3D<Real>& p);
  void GetSampleDepthAndWeight(OctNode* node, const Point3D<Real>& p, Real samplesPerNode,
    double& depth, double& weight);
  void SplatOrientedPoint(OctNode* node, const Point3D<Real>& p, const Point3D<Real>& n);
  int NonLinearSplatOrientedPoint(const Point3D<Real>& p, const Point3D<Real>& n,
    int kernelDepth, Real samplesPerNode, int minDepth, int maxDepth);
  /** The child of node containing p, created when node has none. */
  static OctNode* ChildToward(OctNode* node, const Point3D<Real>& p);
  void SetDensities(vtkPolyData* input, vtkDataArray* normalArray, int kernelDepth,
    const Real corner[3], Real scale, bool useNormalMagnitude);
  void SplatNormals(vtkPolyData* input, vtkDataArray* normalArray, int maxDepth, int kernelDepth,
    Real samplesPerNode, const Real corner[3], Real scale, bool adaptive, bool useNormalMagnitude);

  // Tree shaping.
  bool HasNormals(const OctNode* node) const;
  /** The node holds a normal longer than 1e-6. */
  bool HoldsNormal(const OctNode* node) const;
  void RefineAround(const OctNode* node, int depthLimit);

  /**
   * Calls visit on every node whose support overlaps that of source, both of
   * width multiplier `width`: the nodes the neighbourhood traversal from the
   * root finds, each once, found through the neighbourhoods of source's
   * ancestors in around.
   */
  template <class Visit>
  void ForEachOverlappingNode(OctNode* source, OctNode::NeighborKey& around, Visit& visit);

  // Laplacian system.
  Real Laplacian(const OctNode* a, const OctNode* b) const;
  /**
   * Writes the entries of row to entries (room for MaximumRowEntries) and
   * returns their number: the nodes of its depth whose support overlaps its
   * own and that do not come after it, in the order of the pre-order
   * traversal, numbered by column (negative: no column).
   */
  template <class Column>
  int LaplacianRow(const OctNode* row, Column column, NearbyNodes& near,
    MatrixEntry<Real>* entries) const;
  template <class Column>
  void BuildMatrix(const std::vector<OctNode*>& rows, Column column,
    SparseSymmetricMatrix<Real>& matrix);
  int SolveFixedDepth(int depth);
  int SolveFixedDepthInBlocks(int depth, int blockDepth);
  /** Descendants of a lose coefficient times their Laplacian entry with c. */
  void ProjectOnto(OctNode* a, const OctNode* c, double coefficient, bool allDescendants);
  template <class Projects>
  void ProjectSolution(const SparseSymmetricMatrix<Real>& matrix,
    const std::vector<OctNode*>& nodes, const std::vector<double>& solution, Projects projects,
    bool allDescendants);

  /** Runs a step; out of memory, abandons the run and returns false. */
  template <class Step>
  bool Guarded(Step step);
  /** Releases what the run took and leaves the thread's engine state ready for another. */
  void Abandon();

  SortedTreeNodes sNodes;
  bool RunFailed = false;
};

extern template class Octree<2>;
}

#endif
