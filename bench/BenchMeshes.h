#ifndef LORANDIX_BENCH_BENCHMESHES_H
#define LORANDIX_BENCH_BENCHMESHES_H

// The plain meshes the CGAL peer takes and gives, to and from the toolkit's
// poly-data, shared by the benchmarks that compare against CGAL.

#include "CgalPeer.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace bench
{
/** The points and polygons of the surface, polygons of more than three corners as fans. */
inline PlainMesh plainMesh(vtkPolyData* surface)
{
  PlainMesh plain;
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    const double* p = surface->GetPoint(i);
    plain.points.push_back({ p[0], p[1], p[2] });
  }
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    for (vtkIdType k = 1; k + 1 < size; ++k)
    {
      plain.triangles.push_back(
        { static_cast<int>(ids[0]), static_cast<int>(ids[k]), static_cast<int>(ids[k + 1]) });
    }
  }
  return plain;
}

/** Poly-data of the plain mesh's points and triangles. */
inline vtkSmartPointer<vtkPolyData> polyDataOf(const PlainMesh& plain)
{
  vtkNew<vtkPoints> points;
  for (const auto& p : plain.points)
  {
    points->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> triangles;
  for (const auto& t : plain.triangles)
  {
    const vtkIdType ids[3] = { t[0], t[1], t[2] };
    triangles->InsertNextCell(3, ids);
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(triangles);
  return surface;
}
}

#endif
