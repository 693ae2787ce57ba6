#ifndef LORANDIX_VTKQEMETRICFORCLUSTERING_H
#define LORANDIX_VTKQEMETRICFORCLUSTERING_H

/**
 * vtkQEMetricForClustering: clusters whose representative points follow the
 * surface's features.
 *
 * Items (vertices or faces) carry a weight, as for the isotropic metric, and
 * the plane quadric of their faces. A cluster's representative point P is
 * moved from its centroid towards the minimum of its summed quadric (along
 * well-conditioned directions only), so that points settle on creases and
 * corners; its energy is the weighted spread of its items around P,
 * W |P|^2 - 2 P . S, which is sum w |x - P|^2 minus a constant.
 *
 * A caller may pin a cluster's point to a vertex by setting its AnchorItem
 * (through the engine's GetCluster); a move taking that vertex out of the
 * cluster then costs 1e100.
 */

#include "lorandix_export.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkDataArray;
class vtkObject;
class vtkSurface;

class LORANDIX_EXPORT vtkQEMetricForClustering
{
public:
  /** Accumulated statistics of one cluster. */
  struct Cluster
  {
    double Energy = 0;
    /** Summed quadric, without its constant term. */
    double Q[9] = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    /** Representative point. */
    double P[3] = { 0, 0, 0 };
    /** Sum of the weighted positions. */
    double S[3] = { 0, 0, 0 };
    double W = 0;
    /** Directions left out by the last quadric optimisation. */
    int DiscardedDirections = 0;
    /** Vertex the point is pinned to; -1 none, -2 the vertex has left the cluster. */
    vtkIdType AnchorItem = -1;
  };

  vtkQEMetricForClustering();
  ~vtkQEMetricForClustering();

  /** Nonzero (the default) moves points to their quadric optimum. */
  void SetQuadricPlacement(int placement) { this->QuadricPlacement = placement; }
  int GetQuadricPlacement() const { return this->QuadricPlacement; }

  /** Largest number of directions used by the optimisation, 0 to 3 (default 3). */
  void SetQuadricsOptimizationLevel(int level) { this->QuadricsOptimizationLevel = level; }
  int GetQuadricsOptimizationLevel() const { return this->QuadricsOptimizationLevel; }

  /** Density per item; used when DensityExponent is positive. */
  void SetCustomDensity(vtkDataArray* density);
  vtkDataArray* GetCustomDensity() const;
  void SetDensityExponent(double exponent) { this->DensityExponent = exponent; }
  double GetDensityExponent() const { return this->DensityExponent; }

  /** Prepares one record per vertex (type 1) or face (type 0) of the surface. */
  void BuildMetric(vtkSurface* surface, int clusteringType);

  vtkIdType GetNumberOfItems() const { return static_cast<vtkIdType>(this->Items.size()); }
  double GetItemWeight(vtkIdType item) const { return this->Items[item][12]; }

  /** Zeroes the statistics; the anchor and the discarded count stay. */
  void ResetCluster(Cluster& cluster) const;

  void AddItemToCluster(vtkIdType item, Cluster& cluster) const
  {
    const Item& values = this->Items[item];
    for (int i = 0; i < 9; ++i)
    {
      cluster.Q[i] += values[i];
    }
    for (int i = 0; i < 3; ++i)
    {
      cluster.S[i] += values[9 + i];
    }
    cluster.W += values[12];
  }

  void RemoveItemFromCluster(vtkIdType item, Cluster& cluster) const
  {
    const Item& values = this->Items[item];
    for (int i = 0; i < 9; ++i)
    {
      cluster.Q[i] -= values[i];
    }
    for (int i = 0; i < 3; ++i)
    {
      cluster.S[i] -= values[9 + i];
    }
    cluster.W -= values[12];
    if (item == cluster.AnchorItem)
    {
      cluster.AnchorItem = -2;
    }
  }

  /** Places P: on the anchor vertex, else at the centroid moved towards the quadric's minimum. */
  void ComputeClusterCentroid(Cluster& cluster) const;

  void ComputeClusterEnergy(Cluster& cluster) const
  {
    if (cluster.AnchorItem == -2)
    {
      cluster.Energy = 1e100;
      return;
    }
    const double* p = cluster.P;
    cluster.Energy = cluster.W * (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) -
      2 * (p[0] * cluster.S[0] + p[1] * cluster.S[1] + p[2] * cluster.S[2]);
  }

  void GetClusterCentroid(const Cluster& cluster, double* x) const
  {
    x[0] = cluster.P[0];
    x[1] = cluster.P[1];
    x[2] = cluster.P[2];
  }

  void CopyCluster(const Cluster& from, Cluster& to) const { to = from; }

private:
  vtkQEMetricForClustering(const vtkQEMetricForClustering&) = delete;
  void operator=(const vtkQEMetricForClustering&) = delete;

  /** Quadric (nine values), w x, w y, w z, w. */
  typedef std::array<double, 13> Item;

  vtkSurface* Surface;
  int QuadricPlacement;
  vtkDataArray* CustomDensity;
  int QuadricsOptimizationLevel;
  vtkSmartPointer<vtkObject> Owner;
  double DensityExponent;
  std::vector<Item> Items;
};

#endif
