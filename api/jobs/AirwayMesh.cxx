/*
 * Holds the triangle mesh behind a unique_ptr to Data. Copying makes a new Data from the other's,
 * so two meshes never share one. Moving hands the pointer over and leaves the source empty. The
 * counts and the poly-data conversion read the mesh inside Data.
 */
#include "AirwayMesh.h"

#include "AirwayMeshData.h"
#include "MeshConversions.h"

namespace lorandix
{
AirwayMesh::AirwayMesh()
  : Surface(std::make_unique<Data>())
{
}

// Delegating first creates Data, so the conversion has a mesh to fill.
AirwayMesh::AirwayMesh(vtkPolyData* polyData)
  : AirwayMesh()
{
  polyDataToTriMesh(polyData, this->Surface->Mesh);
}

AirwayMesh::AirwayMesh(const AirwayMesh& other)
  : Surface(std::make_unique<Data>(*other.Surface))
{
}

AirwayMesh& AirwayMesh::operator=(const AirwayMesh& other)
{
  if (this != &other)
  {
    this->Surface = std::make_unique<Data>(*other.Surface);
  }
  return *this;
}

// The defaulted move leaves the source's pointer null, which is why a moved-from mesh may only be
// assigned to or destroyed.
AirwayMesh::AirwayMesh(AirwayMesh&& other) noexcept = default;
AirwayMesh& AirwayMesh::operator=(AirwayMesh&& other) noexcept = default;
AirwayMesh::~AirwayMesh() = default;

vtkIdType AirwayMesh::GetNumberOfPoints() const
{
  return static_cast<vtkIdType>(this->Surface->Mesh.n_vertices());
}

vtkIdType AirwayMesh::GetNumberOfFaces() const
{
  return static_cast<vtkIdType>(this->Surface->Mesh.n_faces());
}

vtkSmartPointer<vtkPolyData> AirwayMesh::ToPolyData() const
{
  return triMeshToPolyData(this->Surface->Mesh);
}
}
