#ifndef LORANDIX_AIRWAYOPENINGS_H
#define LORANDIX_AIRWAYOPENINGS_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** A border loop of a surface, where air enters or leaves an airway. */
struct AirwayOpening
{
  /** The loop's vertices, in loop order. */
  std::vector<int> vertices;
  /** Centroid of the border, each point weighted by the length of its two half edges. */
  OpenMesh::Vec3d centroid = OpenMesh::Vec3d(0.0);
  /** Area the border encloses: the length of its vector area. */
  double area = 0.0;
  /** Unit vector area of the border (zero for a border enclosing no area). */
  OpenMesh::Vec3d normal = OpenMesh::Vec3d(0.0);
};

/**
 * Every border loop of the surface, in the order of their first edge, but the
 * seams where it was split at pinched vertices (seamLoops).
 */
std::vector<AirwayOpening> findOpenings(TriMesh& mesh);

/**
 * The opening air enters by: the largest one or, when a point is given, the one
 * whose centroid lies nearest it (the first of equal ones). -1 without openings.
 */
int chooseInlet(const std::vector<AirwayOpening>& openings, const OpenMesh::Vec3d* near);
}

#endif
