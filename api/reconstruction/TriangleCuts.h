#ifndef LORANDIX_TRIANGLECUTS_H
#define LORANDIX_TRIANGLECUTS_H

// The triangles of a poly-data, and a triangle cut into k x k equal pieces
// with the centres of the pieces: how the Poisson samples visit the faces and
// how the check that a reconstruction follows its input covers a face at a
// given spacing.

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>

namespace lorandix
{
// Calls visit(ids, corners, area) for each triangle of the poly-data's
// polygons; other polygons are skipped.
template <class Visit>
void forEachTriangle(vtkPolyData* surface, const Visit& visit)
{
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    if (size != 3)
    {
      continue;
    }
    double corner[3][3];
    for (int k = 0; k < 3; ++k)
    {
      surface->GetPoint(ids[k], corner[k]);
    }
    visit(ids, corner, vtkTriangle::TriangleArea(corner[0], corner[1], corner[2]));
  }
}

// Calls visit(centre) for the centres of the k x k equal triangles a
// triangle is cut into.
template <class Visit>
void forEachCentreOfCuts(const double corner[3][3], int cuts, const Visit& visit)
{
  auto visitAt = [&](double u, double v)
  {
    const double w[3] = { 1 - u - v, u, v };
    double p[3] = { 0, 0, 0 };
    for (int k = 0; k < 3; ++k)
    {
      for (int axis = 0; axis < 3; ++axis)
      {
        p[axis] += w[k] * corner[k][axis];
      }
    }
    visit(p);
  };
  for (int i = 0; i < cuts; ++i)
  {
    for (int j = 0; i + j < cuts; ++j)
    {
      visitAt((i + 1.0 / 3) / cuts, (j + 1.0 / 3) / cuts);
      if (i + j + 1 < cuts)
      {
        visitAt((i + 2.0 / 3) / cuts, (j + 2.0 / 3) / cuts);
      }
    }
  }
}

inline int cutsOfSide(double area, double spacing)
{
  // The finest cells along the cube's edge at the deepest depth: more are
  // asked only by a spacing of 0 (or NaN, which gives one piece).
  constexpr double mostCuts = 4096;
  const double cuts = std::ceil(std::sqrt(2 * area) / spacing);
  return cuts >= 1 ? static_cast<int>(std::min(cuts, mostCuts)) : 1;
}
}

#endif
