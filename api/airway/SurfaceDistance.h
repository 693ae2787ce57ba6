#ifndef LORANDIX_SURFACEDISTANCE_H
#define LORANDIX_SURFACEDISTANCE_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/**
 * Length of the shortest path along the surface's edges from any of the source
 * vertices to every vertex (Dijkstra's algorithm): 0 at the sources, infinity
 * for the vertices they do not reach. Edges are walked in a fixed order, so
 * the same surface gives the same distances to the bit.
 */
std::vector<double> edgePathDistance(const TriMesh& mesh, const std::vector<int>& sources);
}

#endif
