#ifndef LORANDIX_CROSSSECTIONS_H
#define LORANDIX_CROSSSECTIONS_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** A section across an airway, in the plane perpendicular to its centre line. */
struct CrossSection
{
  /** Distance along the centre line from its start. */
  double arcLength = 0.0;
  float area = 0.0f;
  /** Area centroid of the section. */
  OpenMesh::Vec3d centroid = OpenMesh::Vec3d(0.0);
  /** The point of the centre line the plane passes through. */
  OpenMesh::Vec3d centre = OpenMesh::Vec3d(0.0);
  /** Unit direction of the centre line there: the normal of the plane. */
  OpenMesh::Vec3d direction = OpenMesh::Vec3d(0.0, 0.0, 1.0);
};

/** Sections at equal steps along the centre line of an airway. */
struct CrossSectionProfile
{
  /** The centre line, from the bottom of the airway to its top. */
  std::vector<OpenMesh::Vec3d> centreLine;
  double length = 0.0;
  /** Length of the centre line divided by the number of sections. */
  double step = 0.0;
  std::vector<CrossSection> sections;
  float largest = 0.0f;
  float smallest = 0.0f;
};

/**
 * The centre line of an airway standing along z: the area centroids of the
 * sections by the planes at `samples` equal heights between the lowest and
 * the highest vertex (heights whose plane misses the surface are skipped),
 * smoothed with both ends kept.
 */
std::vector<OpenMesh::Vec3d> airwayCentreLine(const TriMesh& mesh, int highest, int lowest,
  int samples);

/**
 * Cuts the airway with n >= 1 planes perpendicular to its centre line, at arc
 * lengths (j + 0.5) times the step, and measures in each plane the loop around
 * the centre line (measureSectionAround). Every vertex used by a face gets the
 * area of the section nearest along the centre line to its own nearest point
 * of the line; `perVertexArea` is resized to the vertex count. A centre line
 * of fewer than two points gives no sections.
 */
CrossSectionProfile measureCrossSections(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea);
}

#endif
