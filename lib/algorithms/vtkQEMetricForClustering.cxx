/*
 * Builds one 13-value record per clustering item and turns a cluster's summed records into its
 * representative point. BuildMetric fills each record with the plane quadric of the item's faces,
 * followed by the weighted position and weight from computeWeightedPositions. The header's add and
 * remove functions sum these records into a Cluster, and ComputeClusterCentroid reads those sums.
 * BuildMetric must therefore run before any cluster is placed, and the surface it stores is the
 * one anchors refer to.
 */
#include "vtkQEMetricForClustering.h"

#include "ClusteringItemWeights.h"
#include "vtkQuadricTools.h"
#include "vtkSurface.h"

#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkObject.h>

#include <algorithm>

namespace
{
// No item weighs more than this many times the mean weight, nor less than
// the mean divided by it.
const double WeightClamp = 10000;
// Singular directions weaker than this share of the strongest are not optimised.
const double SingularThreshold = 0.001;
}

// Quadric placement is on and the optimisation level is 3 by default. A DensityExponent of 0 keeps
// CustomDensity out of BuildMetric. Owner is the object through which the density array's
// reference is held.
vtkQEMetricForClustering::vtkQEMetricForClustering()
  : Surface(nullptr)
  , QuadricPlacement(1)
  , CustomDensity(nullptr)
  , QuadricsOptimizationLevel(3)
  , Owner(vtkSmartPointer<vtkObject>::New())
  , DensityExponent(0.0)
{
}

vtkQEMetricForClustering::~vtkQEMetricForClustering()
{
  // Releases the reference held through Owner on the density array.
  this->SetCustomDensity(nullptr);
}

void vtkQEMetricForClustering::SetCustomDensity(vtkDataArray* density)
{
  // Registering the new array before releasing the old one keeps the array alive when the same
  // array is set again.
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

vtkDataArray* vtkQEMetricForClustering::GetCustomDensity() const
{
  return this->CustomDensity;
}

void vtkQEMetricForClustering::BuildMetric(vtkSurface* surface, int clusteringType)
{
  this->Surface = surface;
  // The custom density is passed only when the exponent is positive; otherwise a null density is
  // passed.
  vtkDataArray* density = this->DensityExponent > 0 ? this->CustomDensity : nullptr;
  const std::vector<lorandix::WeightedPosition> items = lorandix::computeWeightedPositions(
    surface, clusteringType, density, this->DensityExponent, WeightClamp);
  this->Items.resize(items.size());
  vtkNew<vtkIdList> faces;
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    Item& item = this->Items[i];
    // Records are reused across calls, so each one is zeroed before quadrics are summed into it.
    std::fill(item.begin(), item.end(), 0.0);
    const vtkIdType id = static_cast<vtkIdType>(i);
    // Type 1 makes items vertices, each summing the plane quadric of every face around it;
    // otherwise item i is face i.
    if (clusteringType == 1)
    {
      surface->GetVertexNeighbourFaces(id, faces);
      for (vtkIdType f = 0; f < faces->GetNumberOfIds(); ++f)
      {
        vtkQuadricTools::AddTriangleQuadric(item.data(), surface, faces->GetId(f), false);
      }
    }
    else
    {
      vtkQuadricTools::AddTriangleQuadric(item.data(), surface, id, false);
    }
    // Index 9 onwards is assigned after the quadrics, so it ends up holding only w x, w y, w z and
    // w. This lets clusters add and remove items linearly.
    const double w = items[i][3];
    item[9] = w * items[i][0];
    item[10] = w * items[i][1];
    item[11] = w * items[i][2];
    item[12] = w;
  }
}

void vtkQEMetricForClustering::ResetCluster(Cluster& cluster) const
{
  cluster.Energy = 0;
  std::fill(cluster.Q, cluster.Q + 9, 0.0);
  std::fill(cluster.P, cluster.P + 3, 0.0);
  std::fill(cluster.S, cluster.S + 3, 0.0);
  cluster.W = 0;
}

void vtkQEMetricForClustering::ComputeClusterCentroid(Cluster& cluster) const
{
  if (cluster.AnchorItem >= 0 && this->Surface &&
    cluster.AnchorItem < this->Surface->GetNumberOfPoints())
  {
    this->Surface->GetPoint(cluster.AnchorItem, cluster.P);
    return;
  }
  if (cluster.W == 0)
  {
    // An empty cluster has no centroid; its point stays where it was.
    return;
  }
  for (int i = 0; i < 3; ++i)
  {
    // Example: items at x = 0 with weight 1 and x = 2 with weight 3 give S = 6 and W = 4, so P =
    // 1.5.
    cluster.P[i] = cluster.S[i] / cluster.W;
  }
  // Both placement and a nonzero level are needed. The quadric gets a zero constant term, and the
  // number of directions weaker than SingularThreshold is kept in DiscardedDirections.
  if (this->QuadricPlacement && this->QuadricsOptimizationLevel)
  {
    double quadric[10];
    std::copy(cluster.Q, cluster.Q + 9, quadric);
    quadric[9] = 0;
    double displacement[3];
    cluster.DiscardedDirections = vtkQuadricTools::ComputeDisplacement(
      quadric, cluster.P, displacement, this->QuadricsOptimizationLevel, SingularThreshold);
    for (int i = 0; i < 3; ++i)
    {
      cluster.P[i] += displacement[i];
    }
  }
}
