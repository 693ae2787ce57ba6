# Sources of the surface reconstruction engine and filter, appended to the
# library's source list.
list(APPEND LORANDIX_SOURCES
  poisson/CoredMeshData.cxx
  poisson/MarchingCubes.cxx
  poisson/OctNode.cxx
  poisson/Octree.cxx
  poisson/PoissonLog.cxx
  poisson/SortedTreeNodes.cxx
  poisson/Triangulation.cxx
  poisson/vtkPointCloudNormals.cxx
  poisson/vtkPoissonReconstruction.cxx)
