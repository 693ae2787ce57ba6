#ifndef LORANDIX_BRANCHCENTRELINES_H
#define LORANDIX_BRANCHCENTRELINES_H

#include "BranchSplitting.h"
#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** The level set of the distance at one level within one branch. */
struct LevelLoop
{
  double level = 0.0;
  /** Centroid of the level curve, each piece weighted by its length. */
  OpenMesh::Vec3d centroid = OpenMesh::Vec3d(0.0);
  double perimeter = 0.0;
};

/**
 * The level curves of the distance at levels (k + 0.5) x `spacing`, cut out of
 * every face and given to the branch of the face's farthest vertex; per
 * branch, in increasing level.
 */
std::vector<std::vector<LevelLoop>> branchLevelLoops(const TriMesh& mesh,
  const std::vector<double>& distance, const BranchSplit& split, double spacing);

/** Where the branches end that do not end in a junction. */
struct BranchEnds
{
  /** Where the inlet branch starts. */
  OpenMesh::Vec3d inlet = OpenMesh::Vec3d(0.0);
  /** Centroid of every opening by outlet index. */
  std::vector<OpenMesh::Vec3d> outletCentroids;
  /** Smallest distance from the inlet on every opening by outlet index. */
  std::vector<double> outletLevels;
};

/** The centre line of a branch, from where it leaves its parent to where it ends. */
struct BranchAxis
{
  /** Smoothed; its first point is the junction with the parent (or the inlet). */
  std::vector<OpenMesh::Vec3d> line;
  double length = 0.0;
  /** Mean of the level loops' perimeters over pi, outside the junctions. */
  double meanDiameter = 0.0;
  /** Unit directions of the line fitted near its start and near its end. */
  OpenMesh::Vec3d startDirection = OpenMesh::Vec3d(0.0, 0.0, 1.0);
  OpenMesh::Vec3d endDirection = OpenMesh::Vec3d(0.0, 0.0, 1.0);
};

/**
 * Centre lines of the branches through the centroids of their level loops.
 * Near a junction the loops still span the parting branches, so the junction
 * point is taken where the lines fitted to the parent before it and to the
 * children after it pass nearest, and each centre line runs from junction
 * point to junction point (or from the inlet, or to its outlet's centroid).
 */
std::vector<BranchAxis> branchCentreLines(const BranchSplit& split,
  const std::vector<std::vector<LevelLoop>>& loops, const BranchEnds& ends);
}

#endif
