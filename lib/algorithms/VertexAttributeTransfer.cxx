/*
 * Carries the per-vertex arrays of one surface onto another surface's points.
 * vertexAttributeSource first copies a surface's points, point data and active faces, split into
 * triangles, into a plain poly-data. transferVertexAttributes then places each target point on
 * that source once, through placesOnSource, and reuses those places for every array. Each array is
 * carried by its kind: labels take the nearest corner's value, other values are interpolated
 * barycentrically, normals are then made unit length, and colours are rounded and clamped to
 * 0..255. The target's arrays of the same name are removed first, and arrays that cannot be
 * carried yield warnings.
 */
#include "VertexAttributeTransfer.h"

#include "vtkSurface.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lorandix
{
namespace
{
// Where a target point falls on the source: up to three source vertices
// with their weights, and the one whose value a label takes.
struct SourcePlace
{
  std::array<vtkIdType, 3> corners{ { 0, 0, 0 } };
  // The defaults put all the weight on the first corner. The point-locator path in placesOnSource
  // keeps them and sets every corner to the nearest vertex, so interpolation reads that vertex
  // alone.
  std::array<double, 3> weights{ { 1, 0, 0 } };
  vtkIdType nearest = 0;
};

bool isFloatingType(int dataType)
{
  return dataType == VTK_FLOAT || dataType == VTK_DOUBLE;
}

// Barycentric weights of `x`, a point of the triangle (a, b, c); the
// nearest corner's weight alone for a triangle without area.
std::array<double, 3> barycentricWeights(
  const double x[3], const double a[3], const double b[3], const double c[3])
{
  double ab[3], ac[3], ax[3];
  vtkMath::Subtract(b, a, ab);
  vtkMath::Subtract(c, a, ac);
  vtkMath::Subtract(x, a, ax);
  const double d00 = vtkMath::Dot(ab, ab);
  const double d01 = vtkMath::Dot(ab, ac);
  const double d11 = vtkMath::Dot(ac, ac);
  const double d20 = vtkMath::Dot(ax, ab);
  const double d21 = vtkMath::Dot(ax, ac);
  const double denominator = d00 * d11 - d01 * d01;
  // The denominator is |ab|^2 |ac|^2 - (ab.ac)^2, which is zero for collinear corners. The
  // relative 1e-14 test also treats nearly flat triangles as without area, and the negated
  // comparison catches NaN too.
  if (!(denominator > 1e-14 * d00 * d11))
  {
    const double distances[3] = { vtkMath::Distance2BetweenPoints(x, a),
      vtkMath::Distance2BetweenPoints(x, b), vtkMath::Distance2BetweenPoints(x, c) };
    std::array<double, 3> weights{ { 0, 0, 0 } };
    // Ties go to the earliest corner, since min_element returns the first smallest.
    weights[std::min_element(distances, distances + 3) - distances] = 1;
    return weights;
  }
  // The closest point lies in the triangle; rounding may put it a hair
  // outside, which the clamp undoes.
  const double v = std::clamp((d11 * d20 - d01 * d21) / denominator, 0.0, 1.0);
  // w is clamped to 1 - v so the three weights stay non-negative and sum to one. Example: x at the
  // midpoint of ab gives d20 = d00/2 and d21 = d01/2, hence v = 1/2, w = 0 and weights (0.5, 0.5,
  // 0).
  const double w = std::clamp((d00 * d21 - d01 * d20) / denominator, 0.0, 1.0 - v);
  return { { 1.0 - v - w, v, w } };
}

// The place of `x` on the closest triangle of the source.
SourcePlace placeOnTriangles(vtkPolyData* source, vtkStaticCellLocator* locator,
  vtkGenericCell* cell, const double x[3])
{
  double closest[3];
  vtkIdType face = 0;
  int subId = 0;
  double distance2 = 0;
  // The weights are taken at the closest point on the face, not at x itself, which may lie off the
  // source.
  locator->FindClosestPoint(x, closest, cell, face, subId, distance2);
  SourcePlace place;
  const vtkIdType* ids = nullptr;
  vtkIdType size = 0;
  source->GetCellPoints(face, size, ids);
  double corner[3][3];
  for (int k = 0; k < 3; ++k)
  {
    // Only the first three ids are read, so source faces must be triangles, as
    // vertexAttributeSource makes them.
    place.corners[k] = ids[k];
    source->GetPoint(ids[k], corner[k]);
  }
  place.weights = barycentricWeights(closest, corner[0], corner[1], corner[2]);
  // The corner nearest to the point itself; the first of equals, so that
  // the choice is the same on every run.
  double nearest = VTK_DOUBLE_MAX;
  for (int k = 0; k < 3; ++k)
  {
    const double d = vtkMath::Distance2BetweenPoints(x, corner[k]);
    if (d < nearest)
    {
      nearest = d;
      place.nearest = ids[k];
    }
  }
  return place;
}

// The places of all target points on the source: on its triangles, or at
// its nearest point when it has none.
std::vector<SourcePlace> placesOnSource(vtkPolyData* source, vtkPolyData* target)
{
  std::vector<SourcePlace> places(static_cast<std::size_t>(target->GetNumberOfPoints()));
  double x[3];
  // A source with no polygons, such as a point cloud, falls back to the nearest source vertex.
  if (source->GetNumberOfPolys() > 0)
  {
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(source);
    locator->BuildLocator();
    vtkNew<vtkGenericCell> cell;
    // The locator is built once and reused for every target point.
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i)
    {
      target->GetPoint(i, x);
      places[static_cast<std::size_t>(i)] = placeOnTriangles(source, locator, cell, x);
    }
    return places;
  }
  vtkNew<vtkStaticPointLocator> locator;
  locator->SetDataSet(source);
  locator->BuildLocator();
  for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i)
  {
    target->GetPoint(i, x);
    SourcePlace& place = places[static_cast<std::size_t>(i)];
    // Filling all corners with the nearest vertex keeps the default weights (1, 0, 0), so
    // interpolation reads that vertex alone.
    place.nearest = locator->FindClosestPoint(x);
    place.corners.fill(place.nearest);
  }
  return places;
}

// The weighted sum of the corners' tuples, in `tuple`.
void interpolate(vtkDataArray* values, const SourcePlace& place, std::vector<double>& tuple)
{
  const int components = values->GetNumberOfComponents();
  std::fill(tuple.begin(), tuple.end(), 0.0);
  for (int k = 0; k < 3; ++k)
  {
    // A corner with zero weight is never read, so a place on an edge or at a vertex needs only the
    // corners it touches.
    if (place.weights[k] == 0)
    {
      continue;
    }
    for (int c = 0; c < components; ++c)
    {
      tuple[c] += place.weights[k] * values->GetComponent(place.corners[k], c);
    }
  }
}

// A unit normal; where the corners' normals cancel out, the nearest corner's.
void makeUnitNormal(vtkDataArray* normals, const SourcePlace& place, std::vector<double>& tuple)
{
  const double length = vtkMath::Norm(tuple.data());
  // A length not above 1e-12, NaN included, counts as cancelled out.
  if (!(length > 1e-12))
  {
    normals->GetTuple(place.nearest, tuple.data());
    const double nearestLength = vtkMath::Norm(tuple.data());
    if (!(nearestLength > 0))
    {
      // When the nearest corner's normal is zero as well, the result stays that zero vector.
      return;
    }
    vtkMath::MultiplyScalar(tuple.data(), 1.0 / nearestLength);
    return;
  }
  vtkMath::MultiplyScalar(tuple.data(), 1.0 / length);
}

// The array's values at the places, in an array of the same type and name.
vtkSmartPointer<vtkDataArray> carriedArray(vtkDataArray* values, VertexAttributeKind kind,
  const std::vector<SourcePlace>& places)
{
  vtkSmartPointer<vtkDataArray> carried;
  // NewInstance gives an empty array of the same concrete type, so the carried array keeps the
  // source's data type. TakeReference adopts it without an extra reference.
  carried.TakeReference(values->NewInstance());
  carried->SetName(values->GetName());
  carried->SetNumberOfComponents(values->GetNumberOfComponents());
  for (int c = 0; c < values->GetNumberOfComponents(); ++c)
  {
    if (const char* name = values->GetComponentName(c))
    {
      carried->SetComponentName(c, name);
    }
  }
  carried->SetNumberOfTuples(static_cast<vtkIdType>(places.size()));
  std::vector<double> tuple(static_cast<std::size_t>(values->GetNumberOfComponents()));
  for (std::size_t i = 0; i < places.size(); ++i)
  {
    const vtkIdType id = static_cast<vtkIdType>(i);
    if (kind == VertexAttributeKind::Label)
    {
      // Labels copy the nearest vertex's tuple unchanged and never blend the values of different
      // vertices.
      carried->SetTuple(id, places[i].nearest, values);
      continue;
    }
    interpolate(values, places[i], tuple);
    if (kind == VertexAttributeKind::Normal)
    {
      makeUnitNormal(values, places[i], tuple);
    }
    else if (kind == VertexAttributeKind::Colour)
    {
      for (double& value : tuple)
      {
        // Example: an interpolated 127.5 rounds to 128. Values outside 0..255 are clamped before
        // they are stored as unsigned char.
        value = std::clamp(std::round(value), 0.0, 255.0);
      }
    }
    carried->SetTuple(id, tuple.data());
  }
  return carried;
}

// Removes the target's arrays that the carried ones replace, and those that
// no longer hold one value per point.
void removeReplacedArrays(vtkPointData* sourceData, vtkPolyData* target)
{
  vtkPointData* targetData = target->GetPointData();
  // The walk goes backwards so that removing an array does not shift the indices still to be
  // visited.
  for (int a = targetData->GetNumberOfArrays() - 1; a >= 0; --a)
  {
    vtkAbstractArray* array = targetData->GetAbstractArray(a);
    const char* name = array->GetName();
    const bool replaced = name && sourceData->GetAbstractArray(name);
    // An unnamed array is never treated as replaced. It is removed only when its tuple count
    // differs from the target's point count.
    if (replaced || array->GetNumberOfTuples() != target->GetNumberOfPoints())
    {
      targetData->RemoveArray(a);
    }
  }
}

std::string arrayCalled(vtkAbstractArray* array, int index)
{
  return array->GetName() ? "the vertex array '" + std::string(array->GetName()) + "'"
                          : "the unnamed vertex array " + std::to_string(index);
}
}

VertexAttributeKind vertexAttributeKind(vtkPolyData* source, vtkDataArray* array)
{
  // The arrays are compared by pointer, so only the array set as the source's normals attribute is
  // a Normal, whatever its shape.
  if (array == source->GetPointData()->GetNormals())
  {
    return VertexAttributeKind::Normal;
  }
  const int components = array->GetNumberOfComponents();
  // Only three or four unsigned-char components count as an RGB or RGBA colour.
  if (array->GetDataType() == VTK_UNSIGNED_CHAR && (components == 3 || components == 4))
  {
    return VertexAttributeKind::Colour;
  }
  // Float and double arrays are interpolated; every other type, including unsigned char with other
  // component counts, is carried as a label.
  return isFloatingType(array->GetDataType()) ? VertexAttributeKind::Continuous
                                              : VertexAttributeKind::Label;
}

vtkSmartPointer<vtkPolyData> vertexAttributeSource(vtkPolyData* surface)
{
  if (!surface || surface->GetPointData()->GetNumberOfArrays() == 0)
  {
    return nullptr;
  }
  // Faces that a vtkSurface marks inactive are left out; a plain poly-data keeps all its polygons.
  vtkSurface* editable = vtkSurface::SafeDownCast(surface);
  vtkNew<vtkCellArray> triangles;
  vtkNew<vtkIdList> ids;
  for (vtkIdType f = 0; f < surface->GetNumberOfPolys(); ++f)
  {
    if (editable && !editable->IsFaceActive(f))
    {
      continue;
    }
    surface->GetPolys()->GetCellAtId(f, ids);
    // Each polygon is split into a fan around its first vertex: a quad (p0, p1, p2, p3) gives (p0,
    // p1, p2) and (p0, p2, p3). Cells with fewer than three ids give no triangle.
    for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k)
    {
      const vtkIdType corners[3] = { ids->GetId(0), ids->GetId(k), ids->GetId(k + 1) };
      triangles->InsertNextCell(3, corners);
    }
  }
  auto source = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  // The source holds its own deep copies of the points and point data, so changes made to the
  // surface afterwards do not reach it.
  points->DeepCopy(surface->GetPoints());
  source->SetPoints(points);
  // Without triangles the source holds points only, and placesOnSource then uses the nearest
  // vertex.
  if (triangles->GetNumberOfCells() > 0)
  {
    source->SetPolys(triangles);
  }
  source->GetPointData()->DeepCopy(surface->GetPointData());
  return source;
}

std::vector<std::string> transferVertexAttributes(vtkPolyData* source, vtkPolyData* target)
{
  std::vector<std::string> warnings;
  if (!source || source->GetPointData()->GetNumberOfArrays() == 0 ||
    source->GetNumberOfPoints() == 0)
  {
    // With nothing to carry, the target is returned untouched, its own arrays included.
    return warnings;
  }
  vtkPointData* sourceData = source->GetPointData();
  // Removal comes before any array is added, so a carried array never meets an old one of the same
  // name.
  removeReplacedArrays(sourceData, target);
  // The places are computed once and shared by every array.
  const std::vector<SourcePlace> places = placesOnSource(source, target);
  for (int a = 0; a < sourceData->GetNumberOfArrays(); ++a)
  {
    vtkAbstractArray* array = sourceData->GetAbstractArray(a);
    vtkDataArray* values = vtkDataArray::SafeDownCast(array);
    // Each array needs exactly one tuple per source point, since the places index source vertices.
    if (!values || values->GetNumberOfTuples() != source->GetNumberOfPoints())
    {
      warnings.push_back(arrayCalled(array, a) +
        (values ? " does not hold one value per vertex" : " holds no numbers") +
        " and is not carried onto the result");
      continue;
    }
    vtkSmartPointer<vtkDataArray> carried =
      carriedArray(values, vertexAttributeKind(source, values), places);
    // IsArrayAnAttribute gives the array's attribute role or -1. The carried array takes the same
    // role on the target, and is otherwise added as a plain array.
    const int role = sourceData->IsArrayAnAttribute(a);
    if (role >= 0)
    {
      target->GetPointData()->SetAttribute(carried, role);
    }
    else
    {
      target->GetPointData()->AddArray(carried);
    }
  }
  return warnings;
}
}
