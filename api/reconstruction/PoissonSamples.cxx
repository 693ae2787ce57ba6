#include "PoissonSamples.h"

#include "TriangleCuts.h"
#include "vtkPoissonReconstruction.h"

#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace lorandix
{
namespace
{
// The normal of a triangle, turned to the side its corners' normals point to.
void orientedFaceNormal(const double corner[3][3], vtkDataArray* pointNormals,
  const vtkIdType* ids, double normal[3])
{
  vtkTriangle::ComputeNormal(corner[0], corner[1], corner[2], normal);
  double side = 0;
  for (int k = 0; k < 3; ++k)
  {
    double cornerNormal[3];
    pointNormals->GetTuple(ids[k], cornerNormal);
    side += vtkMath::Dot(normal, cornerNormal);
  }
  if (side < 0)
  {
    vtkMath::MultiplyScalar(normal, -1.0);
  }
}

// The cells of a grid of edge `spacing` laid from the low corner of
// `bounds`, each taken by the first point offered in it. A sample per cell
// is all a reconstruction whose finest cells have that edge can use.
class GridCells
{
public:
  GridCells(const double bounds[6], double spacing)
    : Spacing(spacing)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      this->Origin[axis] = bounds[2 * axis];
    }
  }

  /** True when `point` is the first point offered in its cell. */
  bool Take(const double point[3]) { return this->Taken.insert(this->CellOf(point)).second; }

private:
  // 21 bits of cell index per axis: two million cells along each axis, more
  // than the deepest reconstruction has across its cube.
  std::uint64_t CellOf(const double point[3]) const
  {
    constexpr double lastIndex = (1 << 21) - 1;
    std::uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
      const double index = std::floor((point[axis] - this->Origin[axis]) / this->Spacing);
      // NaN, a spacing of 0 and far points all land in a cell of the border.
      const double clamped = index > 0 ? std::min(index, lastIndex) : 0;
      key = (key << 21) | static_cast<std::uint64_t>(clamped);
    }
    return key;
  }

  double Origin[3];
  double Spacing;
  std::unordered_set<std::uint64_t> Taken;
};

// The k of the k x k pieces that leave no point of the triangle farther
// than about `spacing` from a piece's centre: by area, and by its longest
// side for a long thin triangle whose area alone asks one piece. 1 for a
// triangle within a cell, whose corners stand for it.
int cutsToCover(const double corner[3][3], double area, double spacing)
{
  double longest = 0;
  for (int k = 0; k < 3; ++k)
  {
    longest = std::max(longest, vtkMath::Distance2BetweenPoints(corner[k], corner[(k + 1) % 3]));
  }
  return std::max(cutsOfSide(area, spacing), cutsOfSide(0.5 * longest, spacing));
}
}

vtkSmartPointer<vtkPolyData> sampleFaces(vtkPolyData* surface, double spacing)
{
  vtkDataArray* pointNormals = surface->GetPointData()->GetNormals();
  // In double precision, as their cells were taken: each stored sample lies
  // in the cell it took.
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  vtkNew<vtkPolyData> samples;
  samples->SetPoints(points);
  samples->GetPointData()->SetNormals(normals);
  if (!pointNormals || pointNormals->GetNumberOfComponents() != 3 ||
    pointNormals->GetNumberOfTuples() < surface->GetNumberOfPoints())
  {
    return samples;
  }
  const auto addSample = [&](const double point[3], const double normal[3])
  {
    points->InsertNextPoint(point);
    normals->InsertNextTuple(normal);
  };
  // Every point with its normal, in its order: a point of no face has a
  // normal of 0 (addAreaWeightedNormals), which the reconstruction passes over.
  GridCells cells(surface->GetBounds(), spacing);
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double point[3];
    surface->GetPoint(v, point);
    cells.Take(point);
    addSample(point, pointNormals->GetTuple3(v));
  }
  if (!(spacing > 0))
  {
    return samples;
  }
  forEachTriangle(surface,
    [&](const vtkIdType* ids, const double corner[3][3], double area)
    {
      const int cuts = cutsToCover(corner, area, spacing);
      if (cuts == 1)
      {
        return;
      }
      double normal[3];
      orientedFaceNormal(corner, pointNormals, ids, normal);
      forEachCentreOfCuts(corner, cuts,
        [&](const double centre[3])
        {
          if (cells.Take(centre))
          {
            addSample(centre, normal);
          }
        });
    });
  return samples;
}

vtkSmartPointer<vtkPolyData> poissonSamples(
  vtkPolyData* oriented, const vtkPoissonReconstruction& poisson)
{
  if (oriented->GetNumberOfPolys() == 0)
  {
    return oriented;
  }
  return sampleFaces(oriented, poisson.FinestCellEdge(oriented->GetBounds()));
}

void addAreaWeightedNormals(vtkSurface* surface)
{
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(surface->GetNumberOfPoints());
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double normal[3] = { 0, 0, 0 };
    if (surface->GetValence(v) > 0)
    {
      // The surface's vertex normal points against its faces' orientation.
      surface->GetVertexNormal(v, normal);
    }
    normals->SetTuple3(v, -normal[0], -normal[1], -normal[2]);
  }
  surface->GetPointData()->SetNormals(normals);
}
}
