#ifndef LORANDIX_POISSON_BINARYNODE_H
#define LORANDIX_POISSON_BINARYNODE_H

/**
 * Indexing of a complete binary tree over [0, 1]: the node at depth d and
 * position o (0 <= o < 2^d) has index 2^d + o - 1, width 1 / 2^d and centre
 * (o + 0.5) / 2^d. An octree node stores this index per axis as its position,
 * so one index per axis selects the one-dimensional basis function of that
 * axis in the tables of FunctionData.
 */

namespace poisson
{
namespace BinaryNode
{
/** Number of nodes of depths 0 .. maxDepth. */
inline int CumulativeCenterCount(int maxDepth)
{
  return (1 << (maxDepth + 1)) - 1;
}

/** Number of interval ends of the intervals at a depth. */
inline int CornerCount(int depth)
{
  return (1 << depth) + 1;
}

inline int Index(int depth, int offset)
{
  return (1 << depth) + offset - 1;
}

inline void DepthAndOffset(int index, int& depth, int& offset)
{
  depth = 0;
  while ((index + 1) >> (depth + 1))
  {
    ++depth;
  }
  offset = index + 1 - (1 << depth);
}

inline void CenterAndWidth(int index, double& center, double& width)
{
  int depth;
  int offset;
  DepthAndOffset(index, depth, offset);
  width = 1.0 / (1 << depth);
  center = (offset + 0.5) * width;
}

/**
 * Place of the unordered pair (i1, i2) in a lower-triangular table; `swapped`
 * tells whether the pair was stored as (i2, i1), which flips the sign of
 * antisymmetric products.
 */
inline int SymmetricIndex(int i1, int i2, bool& swapped)
{
  swapped = i1 < i2;
  return swapped ? i2 * (i2 + 1) / 2 + i1 : i1 * (i1 + 1) / 2 + i2;
}
}
}

#endif
