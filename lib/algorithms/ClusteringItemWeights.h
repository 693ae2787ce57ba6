#ifndef LORANDIX_CLUSTERINGITEMWEIGHTS_H
#define LORANDIX_CLUSTERINGITEMWEIGHTS_H

#include <vtkType.h>

#include <array>
#include <vector>

class vtkDataArray;
class vtkSurface;

namespace lorandix
{
/** Position (x, y, z) and weight w of one clustered item. */
typedef std::array<double, 4> WeightedPosition;

/**
 * Positions and weights of the items a clustering works on: the vertices
 * (clustering type 1: vertex area, vertex position) or the faces (type 0:
 * triangle area, centroid of the first three vertices) of the surface. With
 * a density, each weight is multiplied by density^exponent; a density with
 * fewer values than items is ignored with a message. Weights are then kept
 * within [m / clamp, m x clamp] around their mean m, so that no item
 * dominates or vanishes.
 */
std::vector<WeightedPosition> computeWeightedPositions(vtkSurface* surface, int clusteringType,
  vtkDataArray* density, double exponent, double clamp);
}

#endif
