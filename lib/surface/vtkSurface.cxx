// vtkSurface: construction, the geometry of single elements, and the copies
// of its vertices and edges as plain poly data.

#include "vtkSurface.h"

#include "TriangleGeometry.h"
#include "vtkVolumeProperties.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkSMPTools.h>
#include <vtkTriangle.h>

#include <cmath>
#include <vector>

vtkObjectFactoryNewMacro(vtkSurface);

namespace
{
// The toolkit sets up the state of its worker threads on first use, without
// a lock: the first parallel loops of two host threads at once would race on
// it. Set up here, while the library loads, it exists before any host thread
// can call the library.
const int WorkerThreadsReady = vtkSMPTools::GetEstimatedNumberOfThreads();
}

vtkSurface::vtkSurface()
  : SharpVertices(nullptr)
  , VerticesAreas(nullptr)
  , TrianglesAreas(nullptr)
  , TrianglesNormals(nullptr)
  , EdgeLengths(nullptr)
  , QuantizationOrigin{ 0.0, 0.0, 0.0 }
  , ScaleFactor(1.0)
  , ConnectedComponents(nullptr)
{
}

vtkSurface::~vtkSurface()
{
  this->DeleteCaches();
}

void vtkSurface::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ScaleFactor: " << this->ScaleFactor << "\n";
  os << indent << "QuantizationOrigin: (" << this->QuantizationOrigin[0] << ", "
     << this->QuantizationOrigin[1] << ", " << this->QuantizationOrigin[2] << ")\n";
}

// ---------------------------------------------------------------------------
// Geometry of single elements.

double vtkSurface::GetDistanceBetweenVertices(vtkIdType a, vtkIdType b)
{
  double pa[3];
  double pb[3];
  this->GetPointCoordinates(a, pa);
  this->GetPointCoordinates(b, pb);
  return std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb));
}

double vtkSurface::GetEdgeLength(vtkIdType e)
{
  vtkIdType a;
  vtkIdType b;
  this->GetEdgeVertices(e, a, b);
  return this->GetDistanceBetweenVertices(a, b);
}

void vtkSurface::GetTriangleNormal(vtkIdType f, double* normal)
{
  vtkIdType v[3];
  this->GetFaceVertices(f, v[0], v[1], v[2]);
  double p[3][3];
  for (int k = 0; k < 3; ++k)
  {
    this->GetPointCoordinates(v[k], p[k]);
  }
  vtkTriangle::ComputeNormal(p[0], p[1], p[2], normal);
}

void vtkSurface::GetVertexNormal(vtkIdType v, double* normal)
{
  normal[0] = normal[1] = normal[2] = 0.0;
  vtkNew<vtkIdList> faces;
  this->GetVertexNeighbourFaces(v, faces);
  for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
  {
    const vtkIdType f = faces->GetId(i);
    vtkIdType corners[3];
    this->GetFaceVertices(f, corners[0], corners[1], corners[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(corners[k], p[k]);
    }
    double faceNormal[3];
    vtkTriangle::ComputeNormal(p[0], p[1], p[2], faceNormal);
    const double area = lorandix::triangleArea(p[0], p[1], p[2]);
    for (int k = 0; k < 3; ++k)
    {
      normal[k] -= faceNormal[k] * area;
    }
  }
  vtkMath::Normalize(normal);
}

void vtkSurface::GetCellMassProperties(vtkIdType f, double& area, double* centroid)
{
  area = 0.0;
  centroid[0] = centroid[1] = centroid[2] = 0.0;
  vtkIdType n;
  vtkIdType* vertices;
  this->GetFaceVertices(f, n, vertices);
  double p0[3];
  this->GetPointCoordinates(vertices[0], p0);
  for (vtkIdType j = 1; j + 1 < n; ++j)
  {
    double pj[3];
    double pk[3];
    this->GetPointCoordinates(vertices[j], pj);
    this->GetPointCoordinates(vertices[j + 1], pk);
    const double triangle = lorandix::triangleArea(p0, pj, pk);
    area += triangle;
    for (int c = 0; c < 3; ++c)
    {
      centroid[c] += triangle * (p0[c] + pj[c] + pk[c]) / 3.0;
    }
  }
  if (area > 0.0)
  {
    for (int c = 0; c < 3; ++c)
    {
      centroid[c] /= area;
    }
  }
}

double vtkSurface::GetFaceArea(vtkIdType f)
{
  double area;
  double centroid[3];
  this->GetCellMassProperties(f, area, centroid);
  return area;
}

double vtkSurface::GetBoundingBoxDiagonalLength()
{
  this->ComputeBounds();
  const double* bounds = this->GetBounds();
  const double low[3] = { bounds[0], bounds[2], bounds[4] };
  const double high[3] = { bounds[1], bounds[3], bounds[5] };
  return std::sqrt(vtkMath::Distance2BetweenPoints(low, high));
}

// ---------------------------------------------------------------------------
// Whole-surface operations.

void vtkSurface::EnsureOutwardsNormals()
{
  vtkNew<vtkVolumeProperties> properties;
  properties->SetInputData(this);
  if (properties->GetSignedVolume() < 0.0)
  {
    this->SwitchOrientation();
  }
}

vtkSurface* vtkSurface::CleanMemory()
{
  vtkSurface* compact = vtkSurface::New();
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  std::vector<vtkIdType> newId(static_cast<std::size_t>(numberOfVertices), -1);
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    if (this->GetValence(v) > 0)
    {
      double p[3];
      this->GetPointCoordinates(v, p);
      newId[v] = compact->AddVertex(p);
    }
  }
  std::vector<vtkIdType> translated;
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType n;
    vtkIdType* vertices;
    this->GetFaceVertices(f, n, vertices);
    translated.clear();
    for (vtkIdType k = 0; k < n; ++k)
    {
      translated.push_back(newId[vertices[k]]);
    }
    compact->AddPolygon(static_cast<int>(n), translated.data());
  }
  return compact;
}

vtkPolyData* vtkSurface::GetEdgesPolyData()
{
  vtkPolyData* edges = vtkPolyData::New();
  edges->SetPoints(this->GetPoints());
  vtkNew<vtkCellArray> lines;
  lines->AllocateEstimate(this->GetNumberOfEdges(), 2);
  for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
  {
    vtkIdType ends[2];
    this->GetEdgeVertices(e, ends[0], ends[1]);
    lines->InsertNextCell(2, ends);
  }
  edges->SetLines(lines);
  return edges;
}

vtkPolyData* vtkSurface::GetVerticesPolyData()
{
  vtkPolyData* vertices = vtkPolyData::New();
  vertices->SetPoints(this->GetPoints());
  vtkNew<vtkCellArray> cells;
  cells->AllocateEstimate(this->GetNumberOfPoints(), 1);
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    cells->InsertNextCell(1, &v);
  }
  vertices->SetVerts(cells);
  return vertices;
}
