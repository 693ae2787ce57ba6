#ifndef LORANDIX_AIRWAYTREEFIXTURES_H
#define LORANDIX_AIRWAYTREEFIXTURES_H

// Airway trees of known dimensions made as a CT segmentation makes them: the
// union of round-ended cylinders sampled on a grid, polygonised by the
// toolkit's marching cubes, with the openings cut off by planes.

#include "TriMesh.h"

#include <array>
#include <vector>

namespace fixtures
{
typedef std::array<double, 3> Point3;

/** One cylinder of a tree: its axis from `start` to `end`. */
struct TreeSegment
{
  Point3 start;
  Point3 end;
  double radius = 1.0;
  /** The branch it belongs to (a bent branch has several segments). */
  int branch = 0;
};

/** A tree of cylinders with the truth about its branches. */
struct CylinderTree
{
  std::vector<TreeSegment> segments;
  /** Per branch: parent (-1 for the inlet branch), generation, radius, axis length. */
  std::vector<int> parents;
  std::vector<int> generations;
  std::vector<double> radii;
  std::vector<double> lengths;
  /** The inlet's centre and the outlets' centres, where the planes cut. */
  Point3 inlet;
  std::vector<Point3> outlets;
  /**
   * How far beyond the end of its cylinder the last outlet is cut, inside the
   * round end (0: across the cylinder; near the radius: a nearly closed outlet).
   */
  double lastOutletInset = 0.0;
};

/**
 * A Y: a parent of radius 1 and length `parentLength` along +z from the
 * origin, and two daughters of radius 0.79 and length `daughterLength`
 * leaving it at +-35 degrees in the xz plane. With `bend` > 0 the second
 * daughter turns by that many degrees two thirds of the way along.
 */
CylinderTree yBifurcation(double parentLength, double daughterLength, double bend = 0.0);

/**
 * A symmetric tree of `generations` generations from a trunk of radius 1 and
 * length 6 along +z: radius and length shrink by 0.79 each generation, the
 * children leave at +-35 degrees and each generation branches in the plane
 * turned a quarter turn from its parent's.
 */
CylinderTree symmetricTree(int generations);

/** The tree turned by `degrees` about the axis (unit) through the origin. */
CylinderTree turned(const CylinderTree& tree, const Point3& axis, double degrees);

/**
 * The surface of the tree sampled on a grid of `spacing` and polygonised,
 * the inlet and outlets cut by planes across their axes.
 */
void segmentedSurface(const CylinderTree& tree, double spacing, TriMesh& mesh);
}

#endif
