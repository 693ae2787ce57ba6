/*
 * Instantiates the remesher template and its vertex-processing layer for the isotropic metric
 * once, in the library, and defines New.
 */
#include "vtkIsotropicDiscreteRemeshing.h"

#include "vtkDiscreteRemeshing.txx"
#include "vtkVerticesProcessing.txx"

#include <vtkObjectFactory.h>

template class vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>;
template class vtkVerticesProcessing<vtkDiscreteRemeshing<vtkIsotropicMetricForClustering>>;

vtkObjectFactoryNewMacro(vtkIsotropicDiscreteRemeshing);
