#ifndef LORANDIX_MESHCUTTING_H
#define LORANDIX_MESHCUTTING_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/** Vertex indices along a path or a closed loop (the first is not repeated). */
typedef std::vector<int> VertexPath;

/** Positions along an open polyline. */
typedef std::vector<OpenMesh::Vec3d> Polyline;

/**
 * Dijkstra's shortest path over the mesh edges with Euclidean lengths, ties
 * going to the smaller vertex index. On success `path` runs from `source` to
 * `target` inclusive; otherwise it is left as it was.
 */
bool shortestVertexPath(const TriMesh& mesh, int source, int target, VertexPath& path);

/**
 * Appends to `loop` the shortest paths joining consecutive picked vertices,
 * the last back to the first, each without its last vertex. Returns false
 * (with `loop` partly filled) when two consecutive picks are not connected.
 */
bool closedVertexLoop(const TriMesh& mesh, const std::vector<int>& picked, VertexPath& loop);

/**
 * Reverses the loop when it turns clockwise around `direction`, so that it
 * runs counter-clockwise seen from the tip of `direction`.
 */
void orientLoop(const TriMesh& mesh, VertexPath& loop, const OpenMesh::Vec3d& direction);

/**
 * Deletes the faces on the left of the loop: the region grown from the face
 * on the left of the first loop edge whose third corner is off the loop,
 * across every edge that is not a loop edge. Indices of deleted faces are
 * appended to `removed` in face order; garbage is collected when
 * `collectGarbage` is set.
 */
void removeLeftRegion(TriMesh& mesh, const VertexPath& loop, std::vector<int>& removed,
  bool collectGarbage);

/**
 * One pass of smoothing that moves each inner position halfway towards the
 * midpoint of its two neighbours; the end positions stay.
 */
void smoothOpenPolyline(Polyline& positions);

/**
 * Cuts `mesh` along the loop: `rest` loses the region on the loop's left
 * (seen from +Y), `piece` keeps only that region, and the border the cut
 * opened is smoothed identically in both.
 */
void splitAlongLoop(const TriMesh& mesh, VertexPath loop, TriMesh& rest, TriMesh& piece);
}

#endif
