// The clustering engine and the surface clustering are compiled once for the
// two metrics of the library.

#include "vtkSurfaceClustering.h"

#include "vtkSurfaceClustering.txx"
#include "vtkUniformClustering.txx"

template class vtkUniformClustering<vtkIsotropicMetricForClustering, vtkIdType>;
template class vtkUniformClustering<vtkQEMetricForClustering, vtkIdType>;
template class vtkSurfaceClustering<vtkIsotropicMetricForClustering>;
template class vtkSurfaceClustering<vtkQEMetricForClustering>;
