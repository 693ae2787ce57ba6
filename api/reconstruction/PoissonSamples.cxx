#include "PoissonSamples.h"

#include "TriangleCuts.h"
#include "vtkPoissonReconstruction.h"

#include <vtkFloatArray.h>
#include <vtkLine.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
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


double longestSideSquared(const double* a, const double* b, const double* c)
{
  return std::max({ vtkMath::Distance2BetweenPoints(a, b), vtkMath::Distance2BetweenPoints(b, c),
    vtkMath::Distance2BetweenPoints(c, a) });
}

// A triangle whose longest side is within a cell: its corners stand for it.
bool withinACell(const double corner[3][3], double spacing)
{
  return !(longestSideSquared(corner[0], corner[1], corner[2]) > spacing * spacing);
}

// The sides of the triangles larger than a cell, and whether the surface
// bends along each: it does unless two faces share the side and lie in one
// plane, as the triangles of a flat face of a coarse model do. A sample far
// from every bend can stand for a large piece of a flat face.
class BendingSides
{
public:
  BendingSides(vtkPolyData* surface, vtkDataArray* pointNormals, double spacing)
  {
    // Sides keyed by their two point ids, which must fit in 32 bits each;
    // beyond that every side counts as a bend.
    if (surface->GetNumberOfPoints() > static_cast<vtkIdType>(UINT32_MAX))
    {
      return;
    }
    forEachTriangle(surface,
      [&](const vtkIdType* ids, const double corner[3][3], double)
      {
        if (!withinACell(corner, spacing))
        {
          for (int k = 0; k < 3; ++k)
          {
            this->Sides.emplace(Key(ids[k], ids[(k + 1) % 3]), Side());
          }
        }
      });
    if (this->Sides.empty())
    {
      return;
    }
    forEachTriangle(surface,
      [&](const vtkIdType* ids, const double corner[3][3], double)
      {
        double normal[3];
        orientedFaceNormal(corner, pointNormals, ids, normal);
        for (int k = 0; k < 3; ++k)
        {
          const auto found = this->Sides.find(Key(ids[k], ids[(k + 1) % 3]));
          if (found != this->Sides.end())
          {
            found->second.AddFace(normal);
          }
        }
      });
  }

  /** Whether the surface bends along the side from point a to point b (true for an unknown side). */
  bool Bends(vtkIdType a, vtkIdType b) const
  {
    const auto found = this->Sides.find(Key(a, b));
    return found == this->Sides.end() || found->second.Bends();
  }

private:
  // Faces closer than a degree to one plane lie in it.
  static constexpr double FlatCosine = 0.99985;

  struct Side
  {
    int Faces = 0;
    bool Turns = false;
    double FirstNormal[3] = { 0, 0, 0 };

    void AddFace(const double normal[3])
    {
      if (this->Faces++ == 0)
      {
        std::copy(normal, normal + 3, this->FirstNormal);
      }
      else
      {
        this->Turns = this->Turns || !(vtkMath::Dot(normal, this->FirstNormal) >= FlatCosine);
      }
    }
    bool Bends() const { return this->Faces != 2 || this->Turns; }
  };

  static std::uint64_t Key(vtkIdType a, vtkIdType b)
  {
    return (static_cast<std::uint64_t>(std::min(a, b)) << 32) |
      static_cast<std::uint64_t>(std::max(a, b));
  }

  std::unordered_map<std::uint64_t, Side> Sides;
};

// A triangle cut into four by its sides' midpoints, recursively, until each
// piece is no wider than the spacing the face asks at its centre: a finest
// cell near the sides where the surface bends and near the corners (where
// the sides of other faces meet), and a share of the distance to them
// farther in, where the face stays flat. The reconstruction
// splats a sparse sample at a coarser depth, so the interior of a large face
// costs a few coarse nodes in place of a layer of finest ones.
class GradedFaceSampler
{
public:
  /** `bends[k]`: whether the surface bends along the side from corner k to corner k + 1. */
  GradedFaceSampler(const double corner[3][3], const bool bends[3], double spacing)
    : Face(corner)
    , Bends{ bends[0], bends[1], bends[2] }
    , Spacing(spacing)
  {
  }

  /** Calls visit(centre) for the centre of each piece, in a fixed order. */
  template <class Visit>
  void ForEachCentre(const Visit& visit) const
  {
    this->Cut(this->Face[0], this->Face[1], this->Face[2], 0, visit);
  }

private:
  // Away from the bends and corners the spacing grows by this share of the
  // distance to them: the coarser splat of a sample stays clear of the bend.
  static constexpr double Grading = 0.5;
  // The widest spacing, in cells: the iso-surface of normals splatted much
  // coarser than the finest depth lies off the face.
  static constexpr double CoarsestInCells = 8;
  // Halvings of the face's longest side: as fine as the deepest octree.
  static constexpr int MostCuts = 13;

  double DistanceToBends(const double p[3]) const
  {
    double nearest2 = VTK_DOUBLE_MAX;
    for (int k = 0; k < 3; ++k)
    {
      double t;
      double closest[3];
      const double toSide2 = this->Bends[k]
        ? vtkLine::DistanceToLine(p, this->Face[k], this->Face[(k + 1) % 3], t, closest)
        : vtkMath::Distance2BetweenPoints(p, this->Face[k]);
      nearest2 = std::min(nearest2, toSide2);
    }
    return std::sqrt(nearest2);
  }

  template <class Visit>
  void Cut(const double* a, const double* b, const double* c, int level, const Visit& visit) const
  {
    double centre[3];
    for (int axis = 0; axis < 3; ++axis)
    {
      centre[axis] = (a[axis] + b[axis] + c[axis]) / 3;
    }
    const double longest2 = longestSideSquared(a, b, c);
    const double cells = Grading * this->DistanceToBends(centre) / this->Spacing;
    const double local = this->Spacing * std::min(CoarsestInCells, std::max(1.0, cells));
    if (!(longest2 > local * local) || level == MostCuts)
    {
      visit(centre);
      return;
    }
    double ab[3], bc[3], ca[3];
    for (int axis = 0; axis < 3; ++axis)
    {
      ab[axis] = (a[axis] + b[axis]) / 2;
      bc[axis] = (b[axis] + c[axis]) / 2;
      ca[axis] = (c[axis] + a[axis]) / 2;
    }
    this->Cut(a, ab, ca, level + 1, visit);
    this->Cut(ab, b, bc, level + 1, visit);
    this->Cut(ca, bc, c, level + 1, visit);
    this->Cut(bc, ca, ab, level + 1, visit);
  }

  const double (*Face)[3];
  const bool Bends[3];
  const double Spacing;
};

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
  const BendingSides sides(surface, pointNormals, spacing);
  forEachTriangle(surface,
    [&](const vtkIdType* ids, const double corner[3][3], double)
    {
      if (withinACell(corner, spacing))
      {
        return;
      }
      double normal[3];
      orientedFaceNormal(corner, pointNormals, ids, normal);
      const bool bends[3] = { sides.Bends(ids[0], ids[1]), sides.Bends(ids[1], ids[2]),
        sides.Bends(ids[2], ids[0]) };
      GradedFaceSampler(corner, bends, spacing).ForEachCentre(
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
