/*
 * Converts between the number arrays Python hands in and toolkit poly-data, and back. Input passes
 * through numericArray, then requireTriples or a dimension check, then wholeNumbers or a
 * finiteness check, and any bad shape, kind or value raises ValueError before a data set is built.
 * The face indices are checked against the points that were just made. Output copies the points as
 * doubles and the triangles as int32 rows; other polygons and strips are split into triangles
 * first.
 */
#include "ArrayMesh.h"

#include "FileJobs.h"
#include "MeshConversions.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <limits>
#include <string>

namespace lorandix
{
namespace python
{
namespace
{
std::string shapeOf(const py::array& array)
{
  // The shape as Python prints it, for example "(4, 2)", for use in error messages.
  return py::str(array.attr("shape")).cast<std::string>();
}

// Any object numpy can turn into an array of numbers, or ValueError.
py::array numericArray(const py::object& object, const std::string& name)
{
  // ensure gives a null array rather than raising when numpy cannot convert the object, so that
  // case is checked here.
  py::array array = py::array::ensure(object);
  if (!array)
  {
    throw py::value_error(name + " must be an array of numbers");
  }
  // Only float, signed and unsigned kinds pass; booleans, complex numbers, strings and objects are
  // rejected.
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u')
  {
    throw py::value_error(name + " must hold numbers, not " +
      py::str(array.dtype()).cast<std::string>());
  }
  return array;
}

// An empty array of any shape stands for "none"; otherwise rows of three.
void requireTriples(const py::array& array, const std::string& name, const char* rows)
{
  // An empty array passes whatever its shape, such as (0,) or (0, 5), and is later read as zero
  // rows.
  if (array.size() > 0 && (array.ndim() != 2 || array.shape(1) != 3))
  {
    throw py::value_error(name + " must be an array of shape (" + rows + ", 3), not " +
      shapeOf(array));
  }
}

// The entries as whole numbers, in C order. Floats are accepted when whole.
std::vector<long long> wholeNumbers(const py::array& array, const std::string& name)
{
  std::vector<long long> numbers;
  numbers.reserve(static_cast<std::size_t>(array.size()));
  // Floats are checked one by one. 2.0 becomes 2 and 2.5 is rejected, and the 9.0e18 bound keeps
  // the cast inside the range of long long.
  if (array.dtype().kind() == 'f')
  {
    const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
    for (py::ssize_t i = 0; i < values.size(); ++i)
    {
      const double value = values.data()[i];
      if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e18)
      {
        throw py::value_error(name + " must hold whole numbers, not " + std::to_string(value));
      }
      numbers.push_back(static_cast<long long>(value));
    }
    return numbers;
  }
  // Integer arrays of any width are converted to long long in C order, with no per-entry check.
  const auto values = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(array);
  numbers.assign(values.data(), values.data() + values.size());
  return numbers;
}

void insertTriangles(const py::object& faces, vtkIdType pointCount, vtkPolyData* surface)
{
  const py::array array = numericArray(faces, "faces");
  requireTriples(array, "faces", "M");
  const std::vector<long long> corners = wholeNumbers(array, "faces");
  vtkNew<vtkCellArray> triangles;
  // One cell per row of three corners.
  triangles->AllocateExact(static_cast<vtkIdType>(corners.size() / 3), static_cast<vtkIdType>(corners.size()));
  for (std::size_t f = 0; f < corners.size() / 3; ++f)
  {
    vtkIdType triangle[3];
    for (std::size_t k = 0; k < 3; ++k)
    {
      const long long corner = corners[3 * f + k];
      // Each corner must name an existing point: with 4 points, index 4 or -1 raises.
      if (corner < 0 || corner >= pointCount)
      {
        throw py::value_error("face " + std::to_string(f) + " uses vertex " +
          std::to_string(corner) + ", but there are only " + std::to_string(pointCount) +
          " points");
      }
      triangle[k] = static_cast<vtkIdType>(corner);
    }
    triangles->InsertNextCell(3, triangle);
  }
  surface->SetPolys(triangles);
}

bool allTriangles(vtkCellArray* cells)
{
  auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
  for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell())
  {
    if (iterator->GetCurrentCell()->GetNumberOfIds() != 3)
    {
      return false;
    }
  }
  return true;
}

// The surface's triangles; other polygons and strips are split first. Points
// keep their indices.
vtkSmartPointer<vtkCellArray> trianglesOf(vtkPolyData* surface)
{
  vtkCellArray* polys = surface->GetPolys();
  // Fast path: with no strips and only triangles, the existing polys are returned unchanged; a
  // null array stays null, and faceArray treats that as empty.
  if (surface->GetNumberOfStrips() == 0 && (!polys || allTriangles(polys)))
  {
    return polys;
  }
  // Only points, polys and strips are copied, so vertices and lines never reach the filter. The
  // point set is shared, which keeps the indices.
  vtkNew<vtkPolyData> faces;
  faces->SetPoints(surface->GetPoints());
  faces->SetPolys(surface->GetPolys());
  faces->SetStrips(surface->GetStrips());
  vtkNew<vtkTriangleFilter> split;
  split->PassVertsOff();
  split->PassLinesOff();
  split->SetInputData(faces);
  split->Update();
  return split->GetOutput()->GetPolys();
}

py::array_t<std::int32_t> faceArray(vtkCellArray* triangles)
{
  // A null or empty cell array gives an array of shape (0, 3).
  const py::ssize_t count = triangles ? triangles->GetNumberOfCells() : 0;
  py::array_t<std::int32_t> faces({ count, py::ssize_t(3) });
  std::int32_t* out = faces.mutable_data();
  if (count == 0)
  {
    return faces;
  }
  auto iterator = vtk::TakeSmartPointer(triangles->NewIterator());
  for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell())
  {
    vtkIdList* corners = iterator->GetCurrentCell();
    for (vtkIdType k = 0; k < 3; ++k)
    {
      *out++ = static_cast<std::int32_t>(corners->GetId(k));
    }
  }
  return faces;
}
}

py::array_t<double> checkedPoints(const py::object& points, const char* name)
{
  const py::array array = numericArray(points, name);
  requireTriples(array, name, "N");
  auto coordinates =
    py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  const py::ssize_t count = coordinates.size() / 3;
  // Every coordinate must be finite; entry i belongs to point i / 3, so entry 7 is reported as
  // point 2.
  for (py::ssize_t i = 0; i < 3 * count; ++i)
  {
    if (!std::isfinite(coordinates.data()[i]))
    {
      throw py::value_error(std::string(name) + ": point " + std::to_string(i / 3) +
        " has a coordinate that is not a finite number");
    }
  }
  // The limit keeps every point index within the int32 range of the faces that faceArray returns.
  if (count >= (py::ssize_t(1) << 31))
  {
    throw py::value_error(std::string(name) + ": at most 2147483647 points are accepted");
  }
  // The reshape turns an accepted empty array of any shape into shape (0, 3).
  return coordinates.reshape({ count, py::ssize_t(3) });
}

vtkSmartPointer<vtkPolyData> polyDataFromPoints(const py::object& points)
{
  const py::array_t<double> coordinates = checkedPoints(points, "points");
  vtkNew<vtkPoints> positions;
  // Double precision keeps the Python coordinates as they were given.
  positions->SetDataTypeToDouble();
  positions->SetNumberOfPoints(coordinates.shape(0));
  for (py::ssize_t i = 0; i < coordinates.shape(0); ++i)
  {
    positions->SetPoint(i, coordinates.data(i, 0));
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(positions);
  return surface;
}

vtkSmartPointer<vtkPolyData> polyDataFromArrays(const py::object& points, const py::object& faces)
{
  vtkSmartPointer<vtkPolyData> surface = polyDataFromPoints(points);
  // The faces are validated against the count of points just created.
  insertTriangles(faces, surface->GetNumberOfPoints(), surface);
  return surface;
}

py::tuple arraysFromPolyData(vtkPolyData* surface)
{
  // A null surface gives points of shape (0, 3) here and empty faces below.
  const py::ssize_t count = surface ? surface->GetNumberOfPoints() : 0;
  py::array_t<double> points({ count, py::ssize_t(3) });
  for (py::ssize_t i = 0; i < count; ++i)
  {
    surface->GetPoint(i, points.mutable_data(i, 0));
  }
  if (!surface)
  {
    return py::make_tuple(points, faceArray(nullptr));
  }
  // The faces that activeFaces picks are reduced to triangles before they are copied out.
  return py::make_tuple(points, faceArray(trianglesOf(activeFaces(surface))));
}

py::tuple arraysFromTessarq(const Tessarq& record)
{
  return arraysFromPolyData(tessarqToPolyData(record));
}

Tessarq tessarqFromPolyData(vtkPolyData* surface)
{
  Tessarq record;
  polyDataToTessarq(surface, record);
  return record;
}

py::array_t<double> pointArray(const std::vector<std::array<float, 3>>& positions)
{
  // The float positions widen to double in a (count, 3) array.
  py::array_t<double> points({ static_cast<py::ssize_t>(positions.size()), py::ssize_t(3) });
  double* out = points.mutable_data();
  for (const auto& p : positions)
  {
    *out++ = p[0];
    *out++ = p[1];
    *out++ = p[2];
  }
  return points;
}

std::vector<int> checkedIndices(const py::object& indices, const char* what)
{
  const py::array array = numericArray(indices, what);
  // A scalar has no dimensions, so it passes and becomes a one-element list.
  if (array.ndim() > 1)
  {
    throw py::value_error(std::string(what) + " must be a list of vertex indices, not an array of shape " +
      shapeOf(array));
  }
  std::vector<int> checked;
  for (const long long index : wholeNumbers(array, what))
  {
    // Each whole number must fit in int, or it is rejected as a vertex index.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
    {
      throw py::value_error(std::string(what) + ": " + std::to_string(index) +
        " is not a vertex index");
    }
    checked.push_back(static_cast<int>(index));
  }
  return checked;
}

py::array_t<float> floatArray(const std::vector<float>& values)
{
  // A one-dimensional array holding a copy of the values.
  py::array_t<float> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}
}
}
