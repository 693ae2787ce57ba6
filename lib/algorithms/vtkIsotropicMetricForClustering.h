#ifndef LORANDIX_VTKISOTROPICMETRICFORCLUSTERING_H
#define LORANDIX_VTKISOTROPICMETRICFORCLUSTERING_H

/**
 * vtkIsotropicMetricForClustering: compact clusters of surface vertices or faces.
 *
 * Every item (vertex or face) has a weight, its area, optionally multiplied
 * by a custom density raised to DensityExponent; a cluster's energy is
 * -|S|^2 / W for S the weighted sum of its items' positions and W their
 * weight. Summed over clusters this is the weighted squared spread of the
 * items around their cluster centroids, minus a constant, so minimising it
 * gives compact clusters of equal weight.
 */

#include "lorandix_export.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkDataArray;
class vtkObject;
class vtkSurface;

class LORANDIX_EXPORT vtkIsotropicMetricForClustering
{
public:
  /** Accumulated statistics of one cluster. */
  struct Cluster
  {
    double Sx = 0;
    double Sy = 0;
    double Sz = 0;
    double W = 0;
    double Energy = 0;
  };

  vtkIsotropicMetricForClustering();
  ~vtkIsotropicMetricForClustering();

  /** Density per item, or null; weights are multiplied by density^DensityExponent. */
  void SetCustomDensity(vtkDataArray* density);
  vtkDataArray* GetCustomDensity() const;
  void SetDensityExponent(double exponent) { this->DensityExponent = exponent; }
  double GetDensityExponent() const { return this->DensityExponent; }

  /**
   * Prepares one record per item: per vertex (type 1) or per face (type 0)
   * of the surface.
   */
  void BuildMetric(vtkSurface* surface, int clusteringType);

  vtkIdType GetNumberOfItems() const { return static_cast<vtkIdType>(this->Items.size()); }
  double GetItemWeight(vtkIdType item) const { return this->Items[item][3]; }

  void ResetCluster(Cluster& cluster) const { cluster = Cluster(); }

  void AddItemToCluster(vtkIdType item, Cluster& cluster) const
  {
    const Item& values = this->Items[item];
    cluster.Sx += values[0];
    cluster.Sy += values[1];
    cluster.Sz += values[2];
    cluster.W += values[3];
  }

  void RemoveItemFromCluster(vtkIdType item, Cluster& cluster) const
  {
    const Item& values = this->Items[item];
    cluster.Sx -= values[0];
    cluster.Sy -= values[1];
    cluster.Sz -= values[2];
    cluster.W -= values[3];
  }

  /** The centroid is S / W, computed on request: nothing to update. */
  void ComputeClusterCentroid(Cluster&) const {}

  /** -|S|^2 / W; an empty cluster has energy 0. */
  void ComputeClusterEnergy(Cluster& cluster) const
  {
    const double squared =
      cluster.Sx * cluster.Sx + cluster.Sy * cluster.Sy + cluster.Sz * cluster.Sz;
    cluster.Energy = cluster.W != 0 ? -squared / cluster.W : 0.0;
  }

  /** S / W, or the origin for an empty cluster. */
  void GetClusterCentroid(const Cluster& cluster, double* x) const;

  void CopyCluster(const Cluster& from, Cluster& to) const { to = from; }

private:
  vtkIsotropicMetricForClustering(const vtkIsotropicMetricForClustering&) = delete;
  void operator=(const vtkIsotropicMetricForClustering&) = delete;

  /** w x, w y, w z, w. */
  typedef std::array<double, 4> Item;

  vtkDataArray* CustomDensity;
  vtkSmartPointer<vtkObject> Owner;
  double DensityExponent;
  std::vector<Item> Items;
};

#endif
