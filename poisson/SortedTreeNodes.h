#ifndef LORANDIX_POISSON_SORTEDTREENODES_H
#define LORANDIX_POISSON_SORTEDTREENODES_H

/**
 * SortedTreeNodes: all nodes of a tree in one array, by depth and, within a
 * depth, in the order of their positions along x, then y, then z, compared
 * at the level where the two nodes' branches part. The solver numbers the
 * unknowns of one depth by this order and the iso-surface extraction walks the
 * leaves in it.
 */

#include "OctNode.h"

#include <vector>

namespace poisson
{
class SortedTreeNodes
{
public:
  std::vector<OctNode*> treeNodes;
  /** Entry d: number of nodes shallower than d, for d = 0 .. maxDepth. */
  std::vector<int> nodeCount;
  /** Number of depths: the tree's height + 1. */
  int maxDepth = 0;

  /** Sorts the tree's nodes; with setIndex each node's index becomes its place. */
  void set(OctNode& root, bool setIndex);
  /** Releases the list. */
  void clear();
};
}

#endif
