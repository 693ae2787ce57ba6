#ifndef LORANDIX_TANGENTIALRELAXATION_H
#define LORANDIX_TANGENTIALRELAXATION_H

class vtkPolyData;
class vtkSurface;

namespace lorandix
{
/**
 * Evens out the triangles of `surface` without moving it off `reference`.
 * Each of `rounds` rounds first flips the edges that face two angles of
 * more than 180 degrees together (Delaunay flips), where the two triangles
 * lie almost in one plane, and the edges between two triangles folded over
 * each other where the flip raises their smallest angle and folds them
 * less, then moves every vertex towards the mean of its neighbours, only
 * along the surface (the move's part along the vertex normal is dropped),
 * and onto the closest point of `reference`'s
 * triangles. All vertices move at once from the positions of the round
 * before, so the result does not depend on the vertex order or on the
 * number of threads. A vertex on a boundary moves towards the mean of its
 * two neighbours there; where the surface is not manifold a vertex only
 * goes onto `reference`. No move makes the worst triangle around its vertex
 * worse when that one is already poor. The number of vertices and faces, the
 * pieces and the orientation stay as they are. `reference` must hold
 * triangles.
 */
void relaxTangentially(vtkSurface* surface, vtkPolyData* reference, int rounds);
}

#endif
