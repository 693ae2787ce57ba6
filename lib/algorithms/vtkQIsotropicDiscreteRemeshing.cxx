/*
 * Compiles the remeshing templates once for the quadric-error metric, matching the header's extern
 * declaration, and defines New.
 */
#include "vtkQIsotropicDiscreteRemeshing.h"

#include "vtkDiscreteRemeshing.txx"
#include "vtkVerticesProcessing.txx"

#include <vtkObjectFactory.h>

template class vtkDiscreteRemeshing<vtkQEMetricForClustering>;
template class vtkVerticesProcessing<vtkDiscreteRemeshing<vtkQEMetricForClustering>>;

vtkObjectFactoryNewMacro(vtkQIsotropicDiscreteRemeshing);
