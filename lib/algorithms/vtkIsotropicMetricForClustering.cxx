/*
 * Turns the weighted item positions into the records the isotropic metric sums, and holds a
 * counted reference to an optional custom density array that scales the item weights.
 */
#include "vtkIsotropicMetricForClustering.h"

#include "ClusteringItemWeights.h"

#include <vtkDataArray.h>
#include <vtkObject.h>

namespace
{
// No item weighs more than this many times the mean weight, nor less than
// the mean divided by it.
const double WeightClamp = 100000;
}

vtkIsotropicMetricForClustering::vtkIsotropicMetricForClustering()
  : CustomDensity(nullptr)
  , Owner(vtkSmartPointer<vtkObject>::New())
  , DensityExponent(0.0)
{
}

vtkIsotropicMetricForClustering::~vtkIsotropicMetricForClustering()
{
  this->SetCustomDensity(nullptr);
}

// The new array is registered before the old one is released, so setting the same array again
// keeps it alive; the counts go against Owner, a private vtkObject, because the metric itself is
// no vtkObject.
void vtkIsotropicMetricForClustering::SetCustomDensity(vtkDataArray* density)
{
  if (density)
  {
    density->Register(this->Owner);
  }
  if (this->CustomDensity)
  {
    this->CustomDensity->UnRegister(this->Owner);
  }
  this->CustomDensity = density;
}

vtkDataArray* vtkIsotropicMetricForClustering::GetCustomDensity() const
{
  return this->CustomDensity;
}

void vtkIsotropicMetricForClustering::BuildMetric(vtkSurface* surface, int clusteringType)
{
  const std::vector<lorandix::WeightedPosition> items = lorandix::computeWeightedPositions(
    surface, clusteringType, this->CustomDensity, this->DensityExponent, WeightClamp);
  this->Items.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    const double w = items[i][3];
    // Storing w x, w y, w z rather than the bare position lets AddItemToCluster build S and W by
    // plain sums.
    this->Items[i] = { w * items[i][0], w * items[i][1], w * items[i][2], w };
  }
}

void vtkIsotropicMetricForClustering::GetClusterCentroid(const Cluster& cluster, double* x) const
{
  // A cluster with W = 0 gets the origin instead of a division by zero.
  const double scale = cluster.W != 0 ? 1.0 / cluster.W : 0.0;
  x[0] = cluster.Sx * scale;
  x[1] = cluster.Sy * scale;
  x[2] = cluster.Sz * scale;
}
