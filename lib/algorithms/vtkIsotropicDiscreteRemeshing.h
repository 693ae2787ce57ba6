#ifndef LORANDIX_VTKISOTROPICDISCRETEREMESHING_H
#define LORANDIX_VTKISOTROPICDISCRETEREMESHING_H

/**
 * vtkIsotropicDiscreteRemeshing: remeshes a triangle surface into one with
 * a requested number of evenly spread vertices (SetNumberOfClusters), each
 * output vertex at the area-weighted centroid of its cluster of input
 * vertices. With GetMetric()->SetDensityExponent(g > 0) the vertices crowd
 * where the input bends (curvature^g as density).
 *
 *   vtkNew<vtkIsotropicDiscreteRemeshing> remesher;
 *   remesher->SetInput(surface);
 *   remesher->SetNumberOfClusters(5000);
 *   remesher->Remesh();
 *   vtkSurface* result = remesher->GetOutput(); // owned by the remesher
 */

#include "vtkDiscreteRemeshing.h"
#include "vtkIsotropicMetricForClustering.h"
#include "vtkVerticesProcessing.h"

// Compiled once, in the library.
extern template class vtkVerticesProcessing<vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>>;

class LORANDIX_EXPORT vtkIsotropicDiscreteRemeshing : public vtkVerticesProcessing<vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>>
{
public:
  static vtkIsotropicDiscreteRemeshing* New();
  vtkTypeMacro(vtkIsotropicDiscreteRemeshing, vtkVerticesProcessing<vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>>);

protected:
  vtkIsotropicDiscreteRemeshing() = default;
  ~vtkIsotropicDiscreteRemeshing() override = default;

private:
  vtkIsotropicDiscreteRemeshing(const vtkIsotropicDiscreteRemeshing&) = delete;
  void operator=(const vtkIsotropicDiscreteRemeshing&) = delete;
};

#endif
