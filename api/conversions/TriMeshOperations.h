#ifndef LORANDIX_TRIMESHOPERATIONS_H
#define LORANDIX_TRIMESHOPERATIONS_H

#include "TriMesh.h"

#include <memory>
#include <vector>

namespace lorandix
{
/** Face indices of one edge-connected component. */
typedef std::vector<int> FaceComponent;

/**
 * Halfedge indices of one boundary loop: each halfedge has a face on its
 * left and the hole on its right; the end of entry k is the start of entry
 * k + 1 and the last joins the first.
 */
typedef std::vector<int> BoundaryLoop;

/**
 * Appends the edge-connected face components, ordered by their lowest live
 * face, each grown breadth first from it. Returns their number.
 */
int collectFaceComponents(TriMesh& mesh, std::vector<FaceComponent>& components);

/**
 * Keeps only the first component with the most faces, deleting the others
 * with their vertices, and collects garbage (unless there is exactly one
 * component). Returns the number of components found before the edit.
 */
int keepLargestComponent(TriMesh& mesh);

/**
 * Copy of the mesh keeping every vertex (with its index) and only the listed
 * faces, renumbered in their old order.
 */
std::unique_ptr<TriMesh> copyWithFaces(const TriMesh& mesh, const std::vector<int>& faces);

/** Appends every boundary loop, in the order of their first edge. */
int collectBoundaryLoops(TriMesh& mesh, std::vector<BoundaryLoop>& loops);

/**
 * Follows the boundary next to `halfedge` (which must have a live face) and
 * fills the loop, starting with `halfedge`. Returns false when the boundary
 * cannot be followed back to its start.
 */
bool traceBoundaryLoop(TriMesh& mesh, int halfedge, BoundaryLoop& loop);

/** The first loop with the most halfedges; returns whether it is not empty. */
bool largestBoundaryLoop(TriMesh& mesh, BoundaryLoop& loop);

/** Requests and computes face, vertex and halfedge normals unless face normals exist. */
void ensureFaceNormals(TriMesh& mesh);

/**
 * Collapses edges in order of quadric error, refusing collapses that turn a
 * face normal by more than 60 degrees and, when `maxEdgeLength` is below the
 * largest float, collapses of edges longer than it. Collects garbage.
 */
void decimateMesh(TriMesh& mesh, float maxEdgeLength);

/** Multiplies every vertex position by `factor` (a change of unit). */
void scaleMesh(TriMesh& mesh, double factor);
}

#endif
