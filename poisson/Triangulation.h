#ifndef LORANDIX_POISSON_TRIANGULATION_H
#define LORANDIX_POISSON_TRIANGULATION_H

/**
 * Triangulation of the closed iso-polygons the extraction finds in each
 * octree leaf, and their output into a CoredMeshData store.
 *
 * A polygon with two non-adjacent vertices on one coordinate plane (equal x, y
 * or z) may fold over itself; it becomes a fan around its centroid, a new
 * out-of-core point. Any other polygon is fanned from its first vertex and the
 * fan's inner edges are flipped while that lowers the total area, so the
 * triangles hug the surface.
 */

#include "CoredMeshData.h"
#include "Geometry.h"

#include <unordered_map>
#include <vector>

namespace poisson
{
/** Working edge graph of one polygon's triangles, in the polygon's local point numbers. */
class Triangulation
{
public:
  struct Edge
  {
    int pIndex[2] = { -1, -1 };
    int tIndex[2] = { -1, -1 };
  };
  struct Triangle
  {
    int eIndex[3] = { -1, -1, -1 };
  };

  std::vector<Point3D<float>> points;
  std::vector<Edge> edges;
  std::vector<Triangle> triangles;

  /**
   * Adds triangle (p1, p2, p3) and its sides; returns its number, or 0 when
   * a side already has a triangle on that side (after printing a message;
   * the triangle keeps the sides set so far).
   */
  int addTriangle(int p1, int p2, int p3);
  /** The three points of triangle t in its order; false when a side is missing. */
  bool factor(int t, int& p1, int& p2, int& p3) const;
  /** Flips edge e when that lowers the area of its two triangles; returns 1 when it did. */
  int flipMinimize(int e);
  /** Twice the area of triangle (a, b, c): the length of the cross product. */
  double area(int a, int b, int c) const;

private:
  static long long EdgeKey(int p, int q);
  /** The edge of side (p, q) of triangle t, created when new; -1 on a side conflict. */
  int sideEdge(int p, int q, int t, bool reportConflicts);

  std::unordered_map<long long, int> edgeMap;
};

/**
 * Appends the triangles of a closed polygon to the store. Positions of
 * out-of-core vertices are read from blockPositions at (index - baseIndex);
 * with no block positions every vertex must be in-core. Returns the number of
 * triangles added.
 */
int AddPolygon(CoredMeshData& store, const std::vector<CoredPointIndex>& polygon,
  const std::vector<Point3D<float>>* blockPositions, int baseIndex);
}

#endif
