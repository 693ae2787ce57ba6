// The per-element arrays vtkSurface computes on first request and keeps
// until the surface changes: edge lengths, face areas and normals, vertex
// areas and sharp vertices.

#include "vtkSurface.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
// Faces or vertices a worker thread takes at a time when the vertex areas
// are shared out: short loops stay on the calling thread.
const vtkIdType AreaGrain = 20000;

template <typename Array>
void DeleteArray(Array*& array)
{
  if (array)
  {
    array->Delete();
    array = nullptr;
  }
}

// The cached array, filled with value(id) for ids 0 .. count - 1 on first request.
template <typename Value>
vtkDoubleArray* CachedValues(vtkDoubleArray*& cache, vtkIdType count, Value value)
{
  if (!cache)
  {
    cache = vtkDoubleArray::New();
    cache->SetNumberOfValues(count);
    for (vtkIdType id = 0; id < count; ++id)
    {
      cache->SetValue(id, value(id));
    }
  }
  return cache;
}

// Area of vertex v: the faces around it share their areas equally among
// their vertices. `faces` is scratch space.
template <typename FaceArea>
double SharedFaceArea(vtkSurface* surface, vtkIdType v, vtkIdList* faces, FaceArea faceArea)
{
  surface->GetVertexNeighbourFaces(v, faces);
  double area = 0.0;
  for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
  {
    vtkIdType n;
    vtkIdType* vertices;
    surface->GetFaceVertices(faces->GetId(i), n, vertices);
    area += faceArea(faces->GetId(i)) / static_cast<double>(n);
  }
  return area;
}
}

double vtkSurface::GetVertexArea(vtkIdType v)
{
  vtkNew<vtkIdList> faces;
  return SharedFaceArea(this, v, faces, [this](vtkIdType f) { return this->GetFaceArea(f); });
}

int vtkSurface::IsSharpVertex(vtkIdType v)
{
  return this->SharpVertices->GetValue(v);
}

vtkDoubleArray* vtkSurface::GetEdgeLengths()
{
  return CachedValues(this->EdgeLengths, this->GetNumberOfEdges(),
    [this](vtkIdType e) { return this->GetEdgeLength(e); });
}

vtkDoubleArray* vtkSurface::GetTrianglesAreas()
{
  return CachedValues(this->TrianglesAreas, this->GetNumberOfCells(), [this](vtkIdType f) {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p0[3];
    double p1[3];
    double p2[3];
    this->GetPointCoordinates(v[0], p0);
    this->GetPointCoordinates(v[1], p1);
    this->GetPointCoordinates(v[2], p2);
    const double a2 = vtkMath::Distance2BetweenPoints(p0, p1);
    const double b2 = vtkMath::Distance2BetweenPoints(p1, p2);
    const double c2 = vtkMath::Distance2BetweenPoints(p2, p0);
    const double term = a2 - b2 + c2;
    return 0.25 * std::sqrt(std::fabs(4.0 * a2 * c2 - term * term));
  });
}

vtkDoubleArray* vtkSurface::GetTrianglesNormals()
{
  if (!this->TrianglesNormals)
  {
    this->TrianglesNormals = vtkDoubleArray::New();
    this->TrianglesNormals->SetNumberOfComponents(3);
    const vtkIdType numberOfFaces = this->GetNumberOfCells();
    this->TrianglesNormals->SetNumberOfTuples(numberOfFaces);
    for (vtkIdType f = 0; f < numberOfFaces; ++f)
    {
      double normal[3];
      this->GetTriangleNormal(f, normal);
      this->TrianglesNormals->SetTuple(f, normal);
    }
  }
  return this->TrianglesNormals;
}

vtkDoubleArray* vtkSurface::GetVerticesAreas()
{
  if (this->VerticesAreas)
  {
    return this->VerticesAreas;
  }
  // Each face's area is computed once for all its vertices. Each face and
  // each vertex writes only its own slot, and a vertex adds its faces in the
  // order they are listed around it, so the areas are the same whatever the
  // number of threads.
  std::vector<double> faceAreas(static_cast<std::size_t>(this->GetNumberOfCells()));
  vtkSMPTools::For(0, this->GetNumberOfCells(), AreaGrain,
    [this, &faceAreas](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType f = begin; f < end; ++f)
      {
        faceAreas[f] = this->GetFaceArea(f);
      }
    });
  this->VerticesAreas = vtkDoubleArray::New();
  this->VerticesAreas->SetNumberOfValues(this->GetNumberOfPoints());
  double* areas = this->VerticesAreas->GetPointer(0);
  vtkSMPTools::For(0, this->GetNumberOfPoints(), AreaGrain,
    [&](vtkIdType begin, vtkIdType end)
    {
      vtkNew<vtkIdList> faces;
      for (vtkIdType v = begin; v < end; ++v)
      {
        areas[v] =
          SharedFaceArea(this, v, faces, [&faceAreas](vtkIdType f) { return faceAreas[f]; });
      }
    });
  return this->VerticesAreas;
}

void vtkSurface::ComputeSharpVertices(double threshold)
{
  if (this->SharpVertices)
  {
    return;
  }
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  std::vector<std::array<double, 3>> normals(static_cast<std::size_t>(numberOfFaces));
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(v[k], p[k]);
    }
    double u[3];
    double w[3];
    vtkMath::Subtract(p[1], p[0], u);
    vtkMath::Subtract(p[2], p[0], w);
    vtkMath::Cross(u, w, normals[f].data());
    vtkMath::Normalize(normals[f].data());
  }
  this->SharpVertices = vtkIntArray::New();
  this->SharpVertices->SetName("SharpVertices");
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  this->SharpVertices->SetNumberOfValues(numberOfVertices);
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    vtkIdType valence;
    vtkIdType* ring;
    this->GetVertexNeighbourEdges(v, valence, ring);
    int sharp = 0;
    for (vtkIdType i = 0; i < valence && !sharp; ++i)
    {
      vtkIdType f1;
      vtkIdType f2;
      this->GetEdgeFaces(ring[i], f1, f2);
      if (f2 == -1)
      {
        sharp = 1;
        continue;
      }
      double cross[3];
      vtkMath::Cross(normals[f1].data(), normals[f2].data(), cross);
      sharp = vtkMath::Norm(cross) > threshold ? 1 : 0;
    }
    this->SharpVertices->SetValue(v, sharp);
  }
  this->GetPointData()->SetScalars(this->SharpVertices);
}

void vtkSurface::DeleteSharpVertices()
{
  if (this->SharpVertices)
  {
    this->GetPointData()->SetScalars(nullptr);
    DeleteArray(this->SharpVertices);
  }
}

void vtkSurface::DeleteVerticesAreas()
{
  DeleteArray(this->VerticesAreas);
}

void vtkSurface::DeleteEdgeLengths()
{
  DeleteArray(this->EdgeLengths);
}

void vtkSurface::DeleteTrianglesAreas()
{
  DeleteArray(this->TrianglesAreas);
}

void vtkSurface::DeleteTrianglesNormals()
{
  DeleteArray(this->TrianglesNormals);
}

void vtkSurface::DeleteConnectedComponents()
{
  DeleteArray(this->ConnectedComponents);
}

void vtkSurface::DeleteCaches()
{
  this->DeleteEdgeLengths();
  this->DeleteSharpVertices();
  this->DeleteTrianglesAreas();
  this->DeleteTrianglesNormals();
  this->DeleteConnectedComponents();
  this->DeleteVerticesAreas();
}
