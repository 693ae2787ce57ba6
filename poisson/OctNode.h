#ifndef LORANDIX_POISSON_OCTNODE_H
#define LORANDIX_POISSON_OCTNODE_H

/**
 * OctNode: a node of the reconstruction octree over the unit cube, with the
 * per-node data of the engine, the traversals of a subtree and the
 * neighbourhood traversals and caches the engine steps are built on.
 *
 * A node at depth d and integer position o (0 <= o < 2^d per axis) stores
 * 2^d + o - 1 per axis, its binary-tree index (see BinaryNode), so that the
 * stored position directly selects the node's basis function along each axis.
 * Children are numbered by corner code x + 2y + 4z, where 1 on an axis means
 * the upper half.
 *
 * The node data has two modes, switched for the calling thread. In index mode `index`
 * is a sample index and later a place in the sorted node list, and `weight` a
 * density or normal length; in corner mode `index` holds a marching-cubes
 * corner code. `value` holds the divergence and then the solution coefficient.
 *
 * Children come either from fresh arrays or, when the thread's allocator is
 * in use, eight at a time from its blocks; such nodes are never released one
 * by one but all together when the allocator is reset. The allocator is
 * switched only between trees, never while a tree built under the other
 * setting is alive.
 *
 * The allocator and both switches belong to the calling thread: a run builds
 * and releases its tree on one thread, so runs on different threads never
 * share them, and a host may reconstruct on several threads at once.
 */

#include "Allocator.h"
#include "Geometry.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace poisson
{
class OctNode
{
public:
  /** Blocks the children come from when UseAllocator is on. */
  static thread_local Allocator<OctNode> NodeAllocator;
  // Defined inline, as the matrix rows' switch is, so that every unit reads
  // the calling thread's copy directly rather than through an access function.
  static inline thread_local bool UseAllocator = false;
  /** Node data mode: true for index mode, false for corner mode. */
  static inline thread_local bool UseIndex = true;

  /**
   * Switches child allocation to blocks of blockSize nodes (releasing the
   * blocks of earlier trees), or to fresh arrays when blockSize is 0.
   */
  static void SetAllocator(int blockSize);

  OctNode* parent = nullptr;
  OctNode* children = nullptr;
  short depth = 0;
  short position[3] = { 0, 0, 0 };
  int index = -1;
  float weight = 0;
  float value = 0;

  /** A childless root whose data is that of a new node of the current mode. */
  OctNode();
  /** Releases the children unless they came from the allocator. */
  ~OctNode();
  OctNode(const OctNode&) = delete;
  OctNode& operator=(const OctNode&) = delete;

  /** Gives the node data of a new node: index -1, weight 0 and value 0 in
   * index mode; index 0 and value 0 in corner mode. */
  void resetData();

  /**
   * Gives the node eight new children. Returns 1; when no children can be
   * obtained it prints a message to standard error and throws std::bad_alloc.
   */
  int initChildren();

  /** Makes the node a leaf; its children are released unless they came from the allocator. */
  void deleteChildren();

  /** Integer position at the node's own depth along one axis. */
  int offset(int axis) const { return this->position[axis] + 1 - (1 << this->depth); }
  void centerAndWidth(Point3D<double>& center, double& width) const;
  /** Corner code of the node in its parent (0 for the root). */
  int childIndex() const
  {
    return this->parent ? static_cast<int>(this - this->parent->children) : 0;
  }

  /** Height of the subtree: 0 for a leaf. */
  int maxDepth() const;
  int nodes() const;

  // Pre-order traversal of the subtree rooted at this node, children in
  // corner-code order.
  /** The node after current; this node when current is null. */
  OctNode* nextNode(OctNode* current = nullptr);
  /** The node after current's subtree; null when there is none in this subtree. */
  OctNode* nextBranch(OctNode* current);
  /** The leaf after current; the first leaf when current is null. */
  OctNode* nextLeaf(OctNode* current = nullptr);

  /**
   * Support of a node in the integer grid of depth maxDepth + 1, where a node
   * of depth d has centre (2o + 1) 2^(maxDepth - d) and width
   * w = 2^(maxDepth + 1 - d); a width multiplier W gives the radius W w / 2.
   * Two supports overlap when on every axis their centres are closer than the
   * sum of their radii.
   */
  struct GridSupport
  {
    int center[3];
    int radius;

    GridSupport(int maxDepth, const OctNode* node, int multiplier)
    {
      const int shift = maxDepth - node->depth;
      for (int axis = 0; axis < 3; ++axis)
      {
        this->center[axis] = (2 * node->offset(axis) + 1) << shift;
      }
      this->radius = (multiplier << (shift + 1)) >> 1;
    }

    bool overlaps(const GridSupport& other) const
    {
      const int reach = this->radius + other.radius;
      return std::abs(this->center[0] - other.center[0]) < reach &&
        std::abs(this->center[1] - other.center[1]) < reach &&
        std::abs(this->center[2] - other.center[2]) < reach;
    }
  };

  // Neighbourhood traversals: from start, in pre-order, they visit the nodes
  // whose support (width multiplier visitedWidth) overlaps the support of
  // node (multiplier nodeWidth) and descend only into children of visited
  // nodes, never below maxDepth.

  /** Calls step on every overlapping node (on start only when processStart). */
  template <class Step>
  static void ProcessNodeAdjacentNodes(int maxDepth, const OctNode* node, int nodeWidth,
    OctNode* start, int visitedWidth, Step& step, bool processStart = true);

  /**
   * Calls step on every overlapping node of depth at most depthLimit; the
   * step may give it children, which are then visited too.
   */
  template <class Step>
  static void ProcessAdjacentNodesUpToDepth(int maxDepth, const OctNode* node, int nodeWidth,
    OctNode* start, int visitedWidth, int depthLimit, Step& step, bool processStart = true);

  /** Calls step on every overlapping node of depth exactly atDepth. */
  template <class Step>
  static void ProcessAdjacentNodesAtDepth(int maxDepth, const OctNode* node, int nodeWidth,
    OctNode* start, int visitedWidth, int atDepth, Step& step);

  /** Calls step on every overlapping node and descends where it returns true. */
  template <class Step>
  static void ProcessAdjacentNodesWhile(int maxDepth, const OctNode* node, int nodeWidth,
    OctNode* start, int visitedWidth, Step& step);

  struct Neighbors;

  /**
   * Calls step, in no particular order, on every node of depth `depth` (1 to
   * node's depth) whose support (multiplier visitedWidth) overlaps that of
   * node (multiplier nodeWidth): the nodes the traversals above find at that
   * depth. around is the neighbourhood of node's ancestor at depth - 1 (a
   * NeighborKey filled for node's parent holds it). The overlapping nodes
   * lie within two positions of node's ancestor at depth, so among the
   * children of around, when nodeWidth + visitedWidth <= 6 at node's own
   * depth and nodeWidth + 2 visitedWidth <= 11 above it: so for the
   * divergence (3 and 3), the Laplacian rows (5 and 1) and the refinement
   * around a node, which stops above its depth (6 and 1).
   */
  template <class Step>
  static void ProcessOverlappingNodesAtDepth(int maxDepth, const OctNode* node, int nodeWidth,
    const Neighbors& around, int depth, int visitedWidth, Step& step);

  /** The 3x3x3 nodes around a node: [i][j][k] is displaced by (i-1, j-1, k-1) widths. */
  struct Neighbors
  {
    OctNode* neighbors[3][3][3];

    Neighbors() { this->clear(); }
    void clear();
  };

  /**
   * Neighbourhoods of the last node asked for at every depth, each filled from
   * its parent's, so that consecutive queries near one another reuse them.
   */
  class NeighborKey
  {
  public:
    /** Allocates empty neighbourhoods for depths 0..maxDepth. */
    void set(int maxDepth);
    /** Neighbourhood of node; parent neighbours without children get children. */
    Neighbors& setNeighbors(OctNode* node);
    /** Neighbourhood of node; entries under childless parent neighbours stay null. */
    Neighbors& getNeighbors(OctNode* node);
    /**
     * The neighbourhood last filled at a depth: after a query for a node, that
     * of its ancestor at each depth up to the node's.
     */
    const Neighbors& cached(int depth) const { return this->Levels[depth]; }
    /**
     * Fills child, the neighbourhood of the node with corner code `code` in
     * the node whose neighbourhood is parent, reading the tree as it is now.
     */
    static void ReadChildNeighbors(const Neighbors& parent, int code, Neighbors& child);

  private:
    template <bool Create>
    Neighbors& neighborsOf(OctNode* node);
    template <bool Create>
    static void FillChildNeighbors(const Neighbors& above, int code, Neighbors& level);

    std::vector<Neighbors> Levels;
  };

  /**
   * Place of the node among the nodes of its depth in the pre-order
   * traversal: its positions' bits interleaved, x lowest, as the corner codes
   * of its ancestors are.
   */
  std::uint64_t traversalKey() const;

private:
  template <class Visit>
  static void TraverseOverlapping(
    int maxDepth, const GridSupport& reference, OctNode* node, int multiplier, Visit& visit);
};

/**
 * The nodes of a node's depth within two positions of it on every axis, in the
 * order the pre-order traversal meets them: the nodes whose support of width
 * multiplier 1 overlaps the node's of multiplier 5, as the Laplacian rows
 * need. They are children of the 3x3x3 neighbourhood of the node's parent;
 * that neighbourhood, put in traversal order, is kept while consecutive
 * queries share their parent, as siblings do. The tree must not change
 * between queries.
 */
class NearbyNodes
{
public:
  explicit NearbyNodes(int maxDepth) { this->Around.set(maxDepth); }

  template <class Visit>
  void forEach(const OctNode* node, Visit visit)
  {
    if (!node->parent)
    {
      visit(node);
      return;
    }
    if (node->parent != this->Parent)
    {
      this->orderParentNeighbours(node->parent);
    }
    for (int p = 0; p < this->Count; ++p)
    {
      const OctNode* parent = this->Parents[p];
      for (int c = 0; parent->children && c < 8; ++c)
      {
        const OctNode* near = &parent->children[c];
        if (std::abs(near->position[0] - node->position[0]) <= 2 &&
          std::abs(near->position[1] - node->position[1]) <= 2 &&
          std::abs(near->position[2] - node->position[2]) <= 2)
        {
          visit(near);
        }
      }
    }
  }

private:
  void orderParentNeighbours(OctNode* parent);

  OctNode::NeighborKey Around;
  const OctNode* Parent = nullptr;
  std::array<const OctNode*, 27> Parents{};
  int Count = 0;
};

template <class Visit>
void OctNode::TraverseOverlapping(
  int maxDepth, const GridSupport& reference, OctNode* node, int multiplier, Visit& visit)
{
  if (!reference.overlaps(GridSupport(maxDepth, node, multiplier)))
  {
    return;
  }
  if (visit(node) && node->children && node->depth < maxDepth)
  {
    for (int c = 0; c < 8; ++c)
    {
      TraverseOverlapping(maxDepth, reference, &node->children[c], multiplier, visit);
    }
  }
}

template <class Step>
void OctNode::ProcessNodeAdjacentNodes(int maxDepth, const OctNode* node, int nodeWidth,
  OctNode* start, int visitedWidth, Step& step, bool processStart)
{
  auto visit = [&](OctNode* visited)
  {
    if (visited != start || processStart)
    {
      step(visited);
    }
    return true;
  };
  TraverseOverlapping(
    maxDepth, GridSupport(maxDepth, node, nodeWidth), start, visitedWidth, visit);
}

template <class Step>
void OctNode::ProcessAdjacentNodesUpToDepth(int maxDepth, const OctNode* node, int nodeWidth,
  OctNode* start, int visitedWidth, int depthLimit, Step& step, bool processStart)
{
  auto visit = [&](OctNode* visited)
  {
    if (visited->depth <= depthLimit && (visited != start || processStart))
    {
      step(visited);
    }
    return visited->depth < depthLimit;
  };
  TraverseOverlapping(
    maxDepth, GridSupport(maxDepth, node, nodeWidth), start, visitedWidth, visit);
}

template <class Step>
void OctNode::ProcessAdjacentNodesAtDepth(int maxDepth, const OctNode* node, int nodeWidth,
  OctNode* start, int visitedWidth, int atDepth, Step& step)
{
  auto visit = [&](OctNode* visited)
  {
    if (visited->depth == atDepth)
    {
      step(visited);
    }
    return visited->depth < atDepth;
  };
  TraverseOverlapping(
    maxDepth, GridSupport(maxDepth, node, nodeWidth), start, visitedWidth, visit);
}

template <class Step>
void OctNode::ProcessOverlappingNodesAtDepth(int maxDepth, const OctNode* node, int nodeWidth,
  const Neighbors& around, int depth, int visitedWidth, Step& step)
{
  const GridSupport reference(maxDepth, node, nodeWidth);
  const OctNode* ancestor = around.neighbors[1][1][1];
  const int shift = maxDepth - depth;
  const int reach = reference.radius + ((visitedWidth << (shift + 1)) >> 1);
  // Per axis, the (neighbour slot, child bit) pairs of the overlapping nodes:
  // slot s and bit b give the position 2 (o - 1 + s) + b, o the ancestor's.
  int slot[3][6];
  int bit[3][6];
  int count[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    count[axis] = 0;
    const int first = 2 * (ancestor->offset(axis) - 1);
    for (int k = 0; k < 6; ++k)
    {
      const int position = first + k;
      if (position < 0 || position >= (1 << depth) ||
        std::abs(((2 * position + 1) << shift) - reference.center[axis]) >= reach)
      {
        continue;
      }
      slot[axis][count[axis]] = k >> 1;
      bit[axis][count[axis]] = k & 1;
      ++count[axis];
    }
  }
  for (int i = 0; i < count[0]; ++i)
  {
    for (int j = 0; j < count[1]; ++j)
    {
      for (int k = 0; k < count[2]; ++k)
      {
        OctNode* parent = around.neighbors[slot[0][i]][slot[1][j]][slot[2][k]];
        if (parent && parent->children)
        {
          step(&parent->children[bit[0][i] | (bit[1][j] << 1) | (bit[2][k] << 2)]);
        }
      }
    }
  }
}

template <class Step>
void OctNode::ProcessAdjacentNodesWhile(int maxDepth, const OctNode* node, int nodeWidth,
  OctNode* start, int visitedWidth, Step& step)
{
  TraverseOverlapping(
    maxDepth, GridSupport(maxDepth, node, nodeWidth), start, visitedWidth, step);
}
}

#endif
