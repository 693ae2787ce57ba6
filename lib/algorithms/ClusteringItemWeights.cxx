/*
 * Builds one position and weight per clustering item, either per vertex (type 1) or per face (any
 * other type), then scales the weights by an optional density and clamps them around their mean.
 * itemsOf produces the raw items and usableDensity decides whether the density can be indexed by
 * item. computeWeightedPositions then applies the density before the clamp, so the mean used for
 * clamping already includes it.
 */
#include "ClusteringItemWeights.h"

#include "Messages.h"
#include "vtkSurface.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkMath.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lorandix
{
namespace
{
// The weight is the triangle's area: ComputeNormalDirection gives the unnormalised cross product,
// whose length is twice the area. The position is the centroid of the three corners.
WeightedPosition faceItem(vtkSurface* surface, vtkIdType face)
{
  vtkIdType v[3];
  surface->GetFaceVertices(face, v[0], v[1], v[2]);
  double x[3][3];
  for (int i = 0; i < 3; ++i)
  {
    surface->GetPoint(v[i], x[i]);
  }
  double normal[3];
  vtkTriangle::ComputeNormalDirection(x[0], x[1], x[2], normal);
  return { (x[0][0] + x[1][0] + x[2][0]) / 3, (x[0][1] + x[1][1] + x[2][1]) / 3,
    (x[0][2] + x[1][2] + x[2][2]) / 3, vtkMath::Norm(normal) / 2 };
}

std::vector<WeightedPosition> itemsOf(vtkSurface* surface, int clusteringType)
{
  std::vector<WeightedPosition> items;
  if (clusteringType == 1)
  {
    // Vertex weights are the surface's per-vertex areas, read at the same index as the points.
    vtkDoubleArray* areas = surface->GetVerticesAreas();
    items.resize(surface->GetNumberOfPoints());
    for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
    {
      double x[3];
      surface->GetPoint(v, x);
      items[v] = { x[0], x[1], x[2], areas->GetValue(v) };
    }
    return items;
  }
  items.resize(surface->GetNumberOfCells());
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    items[f] = faceItem(surface, f);
  }
  return items;
}

bool usableDensity(vtkDataArray* density, std::size_t numberOfItems)
{
  if (!density)
  {
    return false;
  }
  // More values than items is accepted; only the first numberOfItems values are read.
  if (static_cast<std::size_t>(density->GetNumberOfTuples()) < numberOfItems)
  {
    printWarning("Clustering: the density has " + std::to_string(density->GetNumberOfTuples()) +
      " values for " + std::to_string(numberOfItems) + " items and is ignored\n");
    return false;
  }
  return true;
}
}

std::vector<WeightedPosition> computeWeightedPositions(vtkSurface* surface, int clusteringType,
  vtkDataArray* density, double exponent, double clamp)
{
  std::vector<WeightedPosition> items = itemsOf(surface, clusteringType);
  if (usableDensity(density, items.size()))
  {
    for (std::size_t i = 0; i < items.size(); ++i)
    {
      // Only the first component is read. An exponent of 0 leaves every weight as it was.
      items[i][3] *= std::pow(density->GetComponent(static_cast<vtkIdType>(i), 0), exponent);
    }
  }
  if (items.empty())
  {
    return items;
  }
  double sum = 0;
  for (const WeightedPosition& item : items)
  {
    sum += item[3];
  }
  const double mean = sum / static_cast<double>(items.size());
  for (WeightedPosition& item : items)
  {
    // Example: weights 1, 2 and 9 give mean 4. With clamp 2 the bounds are [2, 8], so the weights
    // become 2, 2 and 8. The mean is not recomputed afterwards.
    item[3] = std::max(std::min(item[3], mean * clamp), mean / clamp);
  }
  return items;
}
}
