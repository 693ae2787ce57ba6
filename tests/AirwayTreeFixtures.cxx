/*
 * Builds synthetic airway trees and their surfaces for tests. yBifurcation and symmetricTree
 * record each branch's parent, generation, radius and length in parallel vectors through
 * addBranch, and its axis pieces as segments; turned rotates all the geometry. segmentedSurface
 * fills a grid with an inside measure (radius minus distance to the nearest axis), contours its
 * zero level, clips away what lies beyond the opening planes and converts the rest to a TriMesh.
 */
#include "AirwayTreeFixtures.h"

#include "MeshConversions.h"

#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fixtures
{
namespace
{
typedef OpenMesh::Vec3d V;

V vec(const Point3& p)
{
  return V(p[0], p[1], p[2]);
}

Point3 arr(const V& v)
{
  return { v[0], v[1], v[2] };
}

// v turned by `degrees` about the unit axis (Rodrigues).
V rotate(const V& v, const V& axis, double degrees)
{
  // The axis must be a unit vector. For example, turning (0,0,1) about (0,1,0) by 35 degrees gives
  // (sin 35, 0, cos 35), about (0.574, 0, 0.819).
  const double a = degrees * M_PI / 180.0;
  return v * std::cos(a) + OpenMesh::cross(axis, v) * std::sin(a) +
    axis * OpenMesh::dot(axis, v) * (1.0 - std::cos(a));
}

double distanceToSegment(const V& p, const V& a, const V& b)
{
  const V ab = b - a;
  // Clamping t to [0, 1] measures points past either end to that end, which gives each cylinder
  // round ends.
  const double t = std::clamp(OpenMesh::dot(p - a, ab) / ab.sqrnorm(), 0.0, 1.0);
  return (p - (a + t * ab)).norm();
}

int addBranch(CylinderTree& tree, int parent, int generation, double radius, double length)
{
  tree.parents.push_back(parent);
  tree.generations.push_back(generation);
  tree.radii.push_back(radius);
  tree.lengths.push_back(length);
  // The returned index is the branch's position in every parallel vector.
  return static_cast<int>(tree.parents.size()) - 1;
}

// An opening: the plane across the axis at `centre`, the airway beyond it
// (within 1.5 radii of the axis) cut off.
struct Cut
{
  V centre;
  V outward;
  double radius;
};

// Positive beyond one of the cuts, negative elsewhere.
double beyondCuts(const std::vector<Cut>& cuts, const V& p)
{
  // -1 when no cut claims the point, so points away from all openings have a negative value and
  // survive the clip.
  double value = -1.0;
  for (const Cut& cut : cuts)
  {
    const double along = OpenMesh::dot(p - cut.centre, cut.outward);
    const double across = (p - cut.centre - along * cut.outward).norm();
    // A cut claims a point only within 1.5 radii of its axis and less than one radius behind its
    // plane, so the infinite plane does not cut other branches.
    if (along > -cut.radius && across < 1.5 * cut.radius)
    {
      // The maximum over the claiming cuts, so being beyond any one cut is enough to make the
      // value positive.
      value = std::max(value, along);
    }
  }
  return value;
}

// Children of a branch ending at `end` along `direction`, branching about `axis`.
void addChildren(CylinderTree& tree, int parent, const V& end, const V& direction, const V& axis,
  int generation, int generations, double radius, double length)
{
  // At the generation limit the branch is terminal and its end becomes an outlet.
  if (generation >= generations)
  {
    tree.outlets.push_back(arr(end));
    return;
  }
  for (double sign : { 1.0, -1.0 })
  {
    const V childDirection = rotate(direction, axis, sign * 35.0);
    const V childEnd = end + length * childDirection;
    const int child = addBranch(tree, parent, generation, radius, length);
    tree.segments.push_back({ arr(end), arr(childEnd), radius, child });
    // The next axis is perpendicular to both the child's direction and the current axis, so the
    // grandchildren branch in a plane a quarter turn from this one.
    const V nextAxis = OpenMesh::cross(childDirection, axis).normalized();
    addChildren(tree, child, childEnd, childDirection, nextAxis, generation + 1, generations,
      0.79 * radius, 0.79 * length);
  }
}
}

CylinderTree yBifurcation(double parentLength, double daughterLength, double bend)
{
  CylinderTree tree;
  tree.inlet = { 0.0, 0.0, 0.0 };
  const V junction(0.0, 0.0, parentLength);
  addBranch(tree, -1, 0, 1.0, parentLength);
  tree.segments.push_back({ tree.inlet, arr(junction), 1.0, 0 });
  for (double sign : { 1.0, -1.0 })
  {
    const V direction = rotate(V(0, 0, 1), V(0, 1, 0), sign * 35.0);
    const int child = addBranch(tree, 0, 1, 0.79, daughterLength);
    // Only the -35 degree daughter bends; its axis becomes two segments, of 2/3 and 1/3 of its
    // length, under the same branch index.
    if (sign < 0.0 && bend > 0.0)
    {
      const V middle = junction + 2.0 / 3.0 * daughterLength * direction;
      const V end = middle + 1.0 / 3.0 * daughterLength * rotate(direction, V(0, 1, 0), bend);
      tree.segments.push_back({ arr(junction), arr(middle), 0.79, child });
      tree.segments.push_back({ arr(middle), arr(end), 0.79, child });
      tree.outlets.push_back(arr(end));
    }
    else
    {
      const V end = junction + daughterLength * direction;
      tree.segments.push_back({ arr(junction), arr(end), 0.79, child });
      tree.outlets.push_back(arr(end));
    }
  }
  return tree;
}

CylinderTree symmetricTree(int generations)
{
  CylinderTree tree;
  tree.inlet = { 0.0, 0.0, 0.0 };
  const V end(0.0, 0.0, 6.0);
  addBranch(tree, -1, 0, 1.0, 6.0);
  tree.segments.push_back({ tree.inlet, arr(end), 1.0, 0 });
  addChildren(tree, 0, end, V(0, 0, 1), V(0, 1, 0), 1, generations, 0.79, 0.79 * 6.0);
  return tree;
}

CylinderTree turned(const CylinderTree& tree, const Point3& axis, double degrees)
{
  CylinderTree result = tree;
  // Only positions turn; radii and lengths do not change under a rotation.
  const auto turn = [&](Point3& p) { p = arr(rotate(vec(p), vec(axis), degrees)); };
  for (TreeSegment& segment : result.segments)
  {
    turn(segment.start);
    turn(segment.end);
  }
  turn(result.inlet);
  for (Point3& outlet : result.outlets)
  {
    turn(outlet);
  }
  return result;
}

void segmentedSurface(const CylinderTree& tree, double spacing, TriMesh& mesh)
{
  // The openings: the inlet at the start of the first segment, the outlets
  // at the ends of the last segments of the terminal branches; the cylinders
  // run on a radius beyond them so that the planes cut a clean tube.
  std::vector<TreeSegment> segments = tree.segments;
  std::vector<Cut> cuts;
  // outward points from `from` to the tip. With no inset the tip moves 1.5 radii outward, so the
  // round end lies past the plane. With an inset the tip stays and the plane falls inside the
  // round end.
  const auto extend = [&](Point3& tip, const Point3& from, double radius, double inset) {
    const V outward = (vec(tip) - vec(from)).normalized();
    cuts.push_back({ vec(tip) + inset * outward, outward, radius });
    tip = arr(vec(tip) + (inset > 0.0 ? 0.0 : 1.5 * radius) * outward);
  };
  extend(segments.front().start, segments.front().end, segments.front().radius, 0.0);
  for (std::size_t k = 0; k < tree.outlets.size(); ++k)
  {
    for (TreeSegment& segment : segments)
    {
      // Outlets are matched to segment ends by position; only the last outlet gets
      // lastOutletInset.
      if ((vec(segment.end) - vec(tree.outlets[k])).norm() < 1e-9)
      {
        extend(segment.end, segment.start, segment.radius,
          k + 1 == tree.outlets.size() ? tree.lastOutletInset : 0.0);
      }
    }
  }
  // The box is padded by the radius plus two spacings, so the surface never touches the grid's
  // border.
  V low(std::numeric_limits<double>::max());
  V high(-std::numeric_limits<double>::max());
  for (const TreeSegment& segment : segments)
  {
    for (const V& p : { vec(segment.start), vec(segment.end) })
    {
      low.minimize(p - V(segment.radius + 2.0 * spacing));
      high.maximize(p + V(segment.radius + 2.0 * spacing));
    }
  }
  int dims[3];
  for (int a = 0; a < 3; ++a)
  {
    // For example, an extent of 10 at spacing 0.5 gives ceil(20) + 1 = 21 samples.
    dims[a] = static_cast<int>(std::ceil((high[a] - low[a]) / spacing)) + 1;
  }
  vtkNew<vtkImageData> image;
  image->SetDimensions(dims);
  image->SetOrigin(low[0], low[1], low[2]);
  image->SetSpacing(spacing, spacing, spacing);
  // Each cylinder writes its inside measure only around itself; farther
  // from every cylinder the grid stays outside.
  vtkNew<vtkDoubleArray> inside;
  inside->SetNumberOfValues(static_cast<vtkIdType>(dims[0]) * dims[1] * dims[2]);
  // Taking the maximum per sample forms the union of the cylinders. Samples outside every
  // segment's window keep this negative value.
  inside->Fill(-2.0 * spacing);
  for (const TreeSegment& segment : segments)
  {
    int from[3];
    int to[3];
    for (int a = 0; a < 3; ++a)
    {
      const double reach = segment.radius + 2.0 * spacing;
      const double lowest = std::min(segment.start[a], segment.end[a]) - reach;
      const double highest = std::max(segment.start[a], segment.end[a]) + reach;
      // The segment's padded box as index ranges, clamped to the grid.
      from[a] = std::max(0, static_cast<int>(std::floor((lowest - low[a]) / spacing)));
      to[a] = std::min(dims[a] - 1, static_cast<int>(std::ceil((highest - low[a]) / spacing)));
    }
    for (int k = from[2]; k <= to[2]; ++k)
    {
      for (int j = from[1]; j <= to[1]; ++j)
      {
        for (int i = from[0]; i <= to[0]; ++i)
        {
          const V p = low + spacing * V(i, j, k);
          // x varies fastest, matching the image data's point order.
          const vtkIdType id = i + static_cast<vtkIdType>(dims[0]) * (j + static_cast<vtkIdType>(dims[1]) * k);
          const double value = segment.radius - distanceToSegment(p, vec(segment.start), vec(segment.end));
          inside->SetValue(id, std::max(inside->GetValue(id), value));
        }
      }
    }
  }
  image->GetPointData()->SetScalars(inside);
  vtkNew<vtkFlyingEdges3D> contour;
  contour->SetInputData(image);
  // The zero level is where the distance equals the radius, the cylinder wall.
  contour->SetValue(0, 0.0);
  contour->ComputeNormalsOff();
  contour->ComputeGradientsOff();
  contour->Update();
  vtkPolyData* surface = contour->GetOutput();
  vtkNew<vtkDoubleArray> beyond;
  beyond->SetNumberOfValues(surface->GetNumberOfPoints());
  for (vtkIdType point = 0; point < surface->GetNumberOfPoints(); ++point)
  {
    double x[3];
    surface->GetPoint(point, x);
    beyond->SetValue(point, beyondCuts(cuts, V(x[0], x[1], x[2])));
  }
  surface->GetPointData()->SetScalars(beyond);
  vtkNew<vtkClipPolyData> clip;
  clip->SetInputData(surface);
  clip->SetValue(0.0);
  // The clip keeps the points whose scalar is below 0, those not beyond any cut.
  clip->InsideOutOn();
  clip->Update();
  // The mesh is cleared so that it ends up holding only this surface.
  mesh.clear();
  lorandix::polyDataToTriMesh(clip->GetOutput(), mesh);
}
}
