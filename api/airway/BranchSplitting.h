#ifndef LORANDIX_BRANCHSPLITTING_H
#define LORANDIX_BRANCHSPLITTING_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** A branch of the level-set tree of a distance over a surface. */
struct LevelBranch
{
  int parent = -1;
  std::vector<int> children;
  /** Distance at which it leaves its parent (the smallest distance for the root). */
  double startLevel = 0.0;
  /** Largest distance reached in it. */
  double endLevel = 0.0;
  /** The opening it ends in, -1 for none. */
  int outlet = -1;
};

/** The branches of a surface, the root first and every parent before its children. */
struct BranchSplit
{
  std::vector<LevelBranch> branches;
  /** Branch of every vertex, -1 where the distance is infinite. */
  std::vector<int> vertexBranch;
};

/**
 * Splits the surface where the level sets of `distance` (a distance from the
 * inlet) part into separate loops: the region beyond a level falls into pieces
 * there. The vertices are swept from the farthest down, joining pieces as they
 * meet; where two pieces meet that each either reach an opening
 * (`vertexOutlet`, -1 for none) or reach farther than `shortestDeadEnd` beyond
 * the meeting, a junction is made. Smaller pieces are bumps of the distance
 * and stay in the branch they join.
 */
BranchSplit splitBranches(const TriMesh& mesh, const std::vector<double>& distance,
  const std::vector<int>& vertexOutlet, double shortestDeadEnd);
}

#endif
