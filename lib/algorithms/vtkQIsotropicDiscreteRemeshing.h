#ifndef LORANDIX_VTKQISOTROPICDISCRETEREMESHING_H
#define LORANDIX_VTKQISOTROPICDISCRETEREMESHING_H

/**
 * vtkQIsotropicDiscreteRemeshing: the remeshing of vtkIsotropicDiscreteRemeshing
 * with the quadric-error metric: each output vertex moves from its cluster's
 * centroid towards the point closest to the planes of the cluster's faces,
 * so that creases and corners of the input are kept.
 */

#include "vtkDiscreteRemeshing.h"
#include "vtkQEMetricForClustering.h"
#include "vtkVerticesProcessing.h"

// Compiled once, in the library.
extern template class vtkVerticesProcessing<vtkDiscreteRemeshing<vtkQEMetricForClustering>>;

class LORANDIX_EXPORT vtkQIsotropicDiscreteRemeshing : public vtkVerticesProcessing<vtkDiscreteRemeshing<vtkQEMetricForClustering>>
{
public:
  static vtkQIsotropicDiscreteRemeshing* New();
  vtkTypeMacro(vtkQIsotropicDiscreteRemeshing, vtkVerticesProcessing<vtkDiscreteRemeshing<vtkQEMetricForClustering>>);

protected:
  vtkQIsotropicDiscreteRemeshing() = default;
  ~vtkQIsotropicDiscreteRemeshing() override = default;

private:
  vtkQIsotropicDiscreteRemeshing(const vtkQIsotropicDiscreteRemeshing&) = delete;
  void operator=(const vtkQIsotropicDiscreteRemeshing&) = delete;
};

#endif
