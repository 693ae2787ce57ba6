#ifndef LORANDIX_VTKSURFACECLUSTERING_H
#define LORANDIX_VTKSURFACECLUSTERING_H

/**
 * vtkSurfaceClustering: the clustering engine bound to a triangle surface.
 *
 * It holds the input vtkSurface (triangulating a copy when the input has
 * other polygons), builds the metric's per-item data from it, and shows the
 * clustering in a window when Display is set: vertices (or faces) coloured
 * by cluster, unassigned items white. With Display 3 or more every snapshot
 * is also captured to "movie/mesh<number>.png", numbered from 1000, when a
 * "movie" directory exists in the working directory.
 *
 * Items are the faces (ClusteringType 0) or the vertices (1) of the input;
 * a subclass sets the type and supplies the item topology.
 */

#include "vtkIsotropicMetricForClustering.h"
#include "vtkQEMetricForClustering.h"
#include "vtkUniformClustering.h"

class vtkSurface;

/** The engine over edges identified by vtkIdType, as every surface clustering uses it. */
template <class Metric>
using vtkSurfaceClusteringEngine = vtkUniformClustering<Metric, vtkIdType>;

template <class Metric>
class LORANDIX_EXPORT vtkSurfaceClustering : public vtkSurfaceClusteringEngine<Metric>
{
public:
  vtkAbstractTypeMacro(vtkSurfaceClustering, vtkSurfaceClusteringEngine<Metric>);

  /**
   * The surface to cluster (one reference held). A surface with an active
   * face that is not a triangle is replaced by a triangulated copy.
   */
  void SetInput(vtkSurface* input);

  /** The items of an edge: its two faces (type 0) or its two vertices (type 1). */
  void GetEdgeItemsSure(vtkIdType edge, vtkIdList* items);

  RenderWindow* GetDisplayWindow() { return this->DisplayWindow; }

  virtual vtkSurface* GetInput() { return this->Input; }
  virtual int GetClusteringType() { return this->ClusteringType; }
  /** Number of dual items: faces for vertex items, vertices for face items. */
  virtual int GetNumberOfDualItems() = 0;

  /** Edge records of the input, deleted ones included. */
  vtkIdType GetNumberOfEdges() override;
  void Snapshot() override;
  void CreateWindows() override;
  void InteractWithClusteringWindow() override;

protected:
  vtkSurfaceClustering();
  ~vtkSurfaceClustering() override;

  void BuildMetric() override;

  int ClusteringType;
  vtkSurface* Input;
  RenderWindow* DisplayWindow;

private:
  vtkSurfaceClustering(const vtkSurfaceClustering&) = delete;
  void operator=(const vtkSurfaceClustering&) = delete;

  void CaptureSnapshot();
};

// Compiled once, in the library, for the two metrics.
extern template class vtkUniformClustering<vtkIsotropicMetricForClustering, vtkIdType>;
extern template class vtkUniformClustering<vtkQEMetricForClustering, vtkIdType>;
extern template class vtkSurfaceClustering<vtkIsotropicMetricForClustering>;
extern template class vtkSurfaceClustering<vtkQEMetricForClustering>;

#endif
