#include "SurfaceFixtures.h"

#include <algorithm>
#include <cmath>

#include "MeshConversions.h"

#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>

#include <map>
#include <sstream>

namespace fixtures
{
Ids toIds(vtkIdList* list)
{
  Ids ids;
  for (vtkIdType i = 0; i < list->GetNumberOfIds(); ++i)
  {
    ids.push_back(list->GetId(i));
  }
  return ids;
}

Ids face(vtkSurfaceBase* s, vtkIdType f)
{
  vtkIdType n = 0;
  vtkIdType* vertices = nullptr;
  s->GetFaceVertices(f, n, vertices);
  return Ids(vertices, vertices + n);
}

Ids edgeFaces(vtkSurfaceBase* s, vtkIdType e)
{
  vtkNew<vtkIdList> faces;
  s->GetEdgeFaces(e, faces);
  return toIds(faces);
}

std::pair<vtkIdType, vtkIdType> edgeVertices(vtkSurfaceBase* s, vtkIdType e)
{
  vtkIdType a = -2;
  vtkIdType b = -2;
  s->GetEdgeVertices(e, a, b);
  return { a, b };
}

Ids ring(vtkSurfaceBase* s, vtkIdType v)
{
  vtkNew<vtkIdList> edges;
  s->GetVertexNeighbourEdges(v, edges);
  return toIds(edges);
}

Surface build(int numberOfVertices, const std::vector<Ids>& polygons, bool orientation)
{
  Surface s = Surface::New();
  if (!orientation)
  {
    s->SetOrientationOff();
  }
  for (int i = 0; i < numberOfVertices; ++i)
  {
    s->AddVertex(i, 0.5 * i * i, 1.0 / (i + 1));
  }
  for (Ids polygon : polygons)
  {
    s->AddPolygon(static_cast<int>(polygon.size()), polygon.data());
  }
  return s;
}
std::string orientationConflicts(vtkSurfaceBase* s)
{
  std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    for (std::size_t k = 0; k < v.size(); ++k)
    {
      ++directed[{ v[k], v[(k + 1) % v.size()] }];
    }
  }
  std::ostringstream conflicts;
  for (const auto& [edge, count] : directed)
  {
    if (count > 1)
    {
      conflicts << "[" << edge.first << " " << edge.second << "] ";
    }
  }
  return conflicts.str();
}

vtkSmartPointer<vtkSurface> surfaceOf(const Tessarq& record)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(lorandix::tessarqToPolyData(record));
  return surface;
}

std::pair<double, double> distancesToSurface(vtkPolyData* from, vtkPolyData* to)
{
  vtkNew<vtkImplicitPolyDataDistance> distance;
  distance->SetInput(to);
  double largest = 0;
  double sum = 0;
  for (vtkIdType v = 0; v < from->GetNumberOfPoints(); ++v)
  {
    const double d = std::fabs(distance->EvaluateFunction(from->GetPoint(v)));
    largest = std::max(largest, d);
    sum += d;
  }
  const double count = static_cast<double>(std::max<vtkIdType>(from->GetNumberOfPoints(), 1));
  return { largest, sum / count };
}
}
