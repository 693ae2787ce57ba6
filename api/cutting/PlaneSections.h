#ifndef LORANDIX_PLANESECTIONS_H
#define LORANDIX_PLANESECTIONS_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** A plane through `origin` with unit normal `normal`. */
struct Plane
{
  OpenMesh::Vec3d origin;
  OpenMesh::Vec3d normal;
};

/**
 * One polyline in which a plane cuts a surface: the points where it crosses
 * the surface's edges, in order. `closed` is false when the polyline ran into
 * a border of the surface at both ends; it is then measured as if its ends
 * were joined by a straight line.
 */
struct SectionLoop
{
  std::vector<OpenMesh::Vec3d> points;
  bool closed = true;
};

/**
 * Exact intersection of every face with the plane, chained into polylines
 * across the edges the faces share. A vertex lying on the plane counts as
 * lying on the side the normal points to, so every face is cut by one
 * segment or none and the polylines never branch. Polylines come in the
 * order of their first face.
 */
std::vector<SectionLoop> planeSectionLoops(const TriMesh& mesh, const Plane& plane);

/** planeSectionLoops of the listed faces only, in their order. */
std::vector<SectionLoop> planeSectionLoops(const TriMesh& mesh, const Plane& plane,
  const std::vector<int>& faces);

/** Area and area centroid of a section, measured in its plane. */
struct PlaneSection
{
  double area = 0.0;
  OpenMesh::Vec3d centroid = OpenMesh::Vec3d(0.0);
  int loops = 0;
  int openLoops = 0;
};

/**
 * The region the loops enclose: a loop lying inside an odd number of the
 * others is a hole and its area is taken away, whatever the direction the
 * loops run in. The centroid is that of the region (the plane's origin for a
 * region without area).
 */
PlaneSection measureSection(const std::vector<SectionLoop>& loops, const Plane& plane);

/**
 * Index of the loop around the plane's origin: the innermost loop that
 * encloses it or, when none does, the loop passing nearest to it; -1 for none.
 */
int loopAround(const std::vector<SectionLoop>& loops, const Plane& plane);

/**
 * The section of the one loop around the plane's origin: the innermost loop
 * that encloses it or, when none does, the loop passing nearest to it. Other
 * parts of the surface that the plane also cuts are left out.
 */
PlaneSection measureSectionAround(const std::vector<SectionLoop>& loops, const Plane& plane);

/** measureSection of the plane's section of the surface. */
PlaneSection planeSection(const TriMesh& mesh, const Plane& plane);
}

#endif
