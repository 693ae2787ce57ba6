#ifndef LORANDIX_POISSON_ISOSURFACE_H
#define LORANDIX_POISSON_ISOSURFACE_H

/**
 * IsoSurfaceExtractor<Degree>: the iso-surface of the implicit function that
 * a solved Octree holds, by marching cubes over the leaves of the adaptive
 * tree.
 *
 * - The iso-value is the mean of the function at the centres of the nodes
 *   that received samples, weighted by their normal lengths.
 * - Every leaf gets a corner code (MarchingCubes) from the function at its
 *   corners; parents collect the bits of the corners they share with a
 *   child.
 * - Each zero crossing (root) lives on the finest edge that carries it and is
 *   named by a key of that edge, so neighbouring leaves of any depth share
 *   one surface point per root. Its position comes from a quadratic fitted to
 *   the values and gradients at the edge's corners.
 * - A leaf's iso-polygons are closed loops of segments on its faces: its own
 *   segments where the neighbour across a face is not finer, the finer
 *   neighbour's segments (reversed) where it is, so adjacent polygons share
 *   their borders. The polygons go to AddPolygon (Triangulation.h).
 *
 * A leaf whose corners all lie on one side still takes the segments of a
 * finer neighbour on their shared face, where the surface dips into it
 * between its corners, and closes them with polygons on that face.
 *
 * The whole tree can be processed at once, all points then being in-core in
 * the store, or block by block under the nodes of one depth: points on block
 * boundaries are in-core, points inside a block are appended as out-of-core
 * points while that block is processed. A leaf on a block boundary whose
 * finer neighbour across it has roots on their shared face that the leaf's
 * own segments cannot meet is first subdivided (and its new children
 * evaluated), repeatedly, so that both sides build the same segments on the
 * face without looking across it.
 *
 * The extraction switches the node data to corner mode: from then on a node's
 * index holds its corner code.
 */

#include "CoredMeshData.h"
#include "Geometry.h"
#include "OctNode.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace poisson
{
template <int Degree>
class Octree;

template <int Degree>
class IsoSurfaceExtractor
{
public:
  typedef float Real;

  /** A root: the finest leaf edge carrying it, and its key. */
  struct RootInfo
  {
    OctNode* node = nullptr;
    int edge = -1;
    long long key = -1;
  };

  explicit IsoSurfaceExtractor(Octree<Degree>& octree);
  IsoSurfaceExtractor(const IsoSurfaceExtractor&) = delete;
  IsoSurfaceExtractor& operator=(const IsoSurfaceExtractor&) = delete;

  /**
   * Mean of the function at the centres of the nodes whose weight exceeds
   * 1e-6, weighted by those weights; NaN when there are none. Leaves the
   * value table of the basis set.
   */
  Real ComputeIsoValue();

  /** Extracts the whole tree at once; every root becomes an in-core point. */
  void Extract(Real isoValue, CoredMeshData& mesh);

  /**
   * Extracts block by block under the nodes of depth maxDepth - blockDepth
   * (the whole tree as one block when blockDepth < 1 or the difference is
   * not positive).
   */
  void ExtractInBlocks(Real isoValue, int blockDepth, CoredMeshData& mesh);

  /**
   * Position of the root on an edge in edge lengths from its first corner:
   * the root in [0, 1] of the quadratic that starts at valueA - isoValue with
   * slope slopeA, its slopes scaled to the change along the edge (the mean of
   * two roots in [0, 1]); without one, the linear interpolation of the two
   * values. Kept 1/64 of an edge off its ends, so that the surface points of
   * the edges meeting at a corner stay apart in single precision.
   */
  static double EdgeRootPosition(
    double valueA, double valueB, double slopeA, double slopeB, double isoValue);

  /** The function at the centre of node, from the value table of the basis. */
  Real CenterValue(OctNode* node);
  /** The function at corner c of node, from the value table of the basis. */
  Real CornerValue(OctNode* node, int corner);

  /**
   * The node of the same depth across face f, or the coarser leaf covering
   * that place, or null at the border of the unit cube.
   */
  static OctNode* FaceNeighbor(OctNode* node, int face);
  /** The same across edge e, diagonally along both of the edge's face axes. */
  static OctNode* EdgeNeighbor(OctNode* node, int edge);

  /**
   * The root on edge e of node, looked for on the finest edges that make up
   * that edge (in node's or a neighbour's subtree); false when none of them
   * has one.
   */
  bool RootIndex(OctNode* node, int edge, RootInfo& root) const;

private:
  typedef std::unordered_map<long long, int> RootMap;
  struct CornerSample
  {
    Real value = 0;
    Point3D<Real> gradient;
  };
  typedef std::unordered_map<long long, CornerSample> NormalCache;
  typedef std::unordered_map<long long, Real> CornerValues;
  /** Points private to one block and where their list starts in the store. */
  struct BlockPoints
  {
    RootMap roots;
    NormalCache normals;
    std::vector<Point3D<float>> positions;
    int baseIndex = 0;
  };
  typedef std::pair<long long, long long> KeyPair;
  /** Directed segments of a leaf's polygons, with in-minus-out counts per key. */
  struct IsoEdges
  {
    std::vector<KeyPair> pairs;
    std::unordered_map<long long, int> counts;
    std::unordered_map<long long, RootInfo> roots;
  };

  // Function values.
  /** Sets the reading neighbour cache and the value and gradient tables. */
  void PrepareEvaluation();
  template <class Visit>
  void ForEachNodeAround(OctNode* node, Visit visit);
  template <class Visit>
  void ForEachCornerNode(OctNode* node, int corner, Visit visit);
  /** CornerValue, evaluated once per corner of the grid while values lasts. */
  Real CachedCornerValue(CornerValues& values, OctNode* node, int corner);
  void CornerValueAndGradient(OctNode* node, int corner, CornerSample& sample);
  long long CornerKey(const OctNode* node, int corner) const;
  int CornerGrid(const OctNode* node, int corner, int axis) const;

  // Corner codes.
  /**
   * Whether the value at corner c of node counts as below the iso-value
   * (inside). Corners on the unit cube's border never do, so a solid that
   * reaches the border is closed just inside it.
   */
  bool Below(Real value, const OctNode* node, int corner) const;
  bool OnCubeBorder(const OctNode* node, int corner) const;
  int LeafCode(const OctNode* leaf, const Real values[]) const;
  void SetCornerCodes(int blockDepth);
  static void SetLeafCode(OctNode* leaf, int code);
  void PreValidate(OctNode* leaf);
  bool MustSubdivide(OctNode* leaf);
  void Subdivide(OctNode* leaf);
  /**
   * Whether the finer neighbour across a block-boundary face of leaf has
   * roots on that face that leaf's own segments cannot meet: inside the face,
   * or a number on one of its sides other than leaf's.
   */
  bool FinerSideDiffers(const OctNode* leaf, int face, OctNode* neighbor) const;

  // Blocks.
  bool IsBoundaryEdge(const OctNode* node, int edge) const;
  bool IsBoundaryFace(const OctNode* node, int face) const;

  // Roots and their points.
  long long RootKey(const OctNode* node, int edge) const;
  bool RootPair(const RootInfo& root, RootInfo& pair) const;
  Point3D<Real> RootPosition(const RootInfo& root, NormalCache& normals);
  const CornerSample& Sample(OctNode* node, int corner, NormalCache& normals);
  void AddBoundaryRoot(const RootInfo& root);
  void LeafRootPositions(OctNode* leaf, BlockPoints* block);

  // Polygons.
  template <class Segment>
  void ForEachFaceSegment(OctNode* leaf, int face, Segment segment) const;
  static void AddSegment(IsoEdges& edges, const RootInfo& from, const RootInfo& to);
  void LeafIsoEdges(OctNode* leaf, IsoEdges& edges) const;
  void BalanceIsoEdges(IsoEdges& edges) const;
  static std::vector<std::vector<KeyPair>> EdgeLoops(std::vector<KeyPair> pairs);
  void LeafIsoPolygons(OctNode* leaf, const BlockPoints* block);

  Octree<Degree>& Tree;
  const int MaxDepth;
  Real IsoValue = 0;
  CoredMeshData* Mesh = nullptr;
  /** Depth of the blocks' roots; -1 when the tree is processed whole. */
  int BlockDepth = -1;
  /** In-core points by root key. */
  RootMap BoundaryRoots;
  /** Values and gradients at the corners of in-core roots. */
  NormalCache SharedNormals;
};
}

#endif
