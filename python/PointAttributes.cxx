/*
 * Converts per-point data between a Python dict of numpy arrays and a surface's point data.
 * setPointAttributes walks the dict, turns each entry into a toolkit array through toolkitArray,
 * which checks the shape and maps the dtype with toolkitTypeOf, and files it as normals, colour
 * scalars or a plain named array. pointAttributes goes the other way: each named array with one
 * tuple per point is copied by numpyCopy into a new numpy array of the matching element type.
 * withAttributes appends that dict to a (points, faces) tuple only when the caller passed
 * attributes.
 */
#include "PointAttributes.h"

#include <pybind11/numpy.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstring>
#include <string>

namespace lorandix
{
namespace python
{
namespace
{
// The toolkit's type of the same size and kind as a numpy dtype; 0 for none.
int toolkitTypeOf(const py::dtype& type)
{
  // The kind is numpy's one-letter code: 'f' float, 'i' signed, 'u' unsigned; bool, complex and
  // every other kind end at 0. For example, int16 has kind 'i' and itemsize 2, giving VTK_SHORT.
  const char kind = type.kind();
  const py::ssize_t size = type.itemsize();
  if (kind == 'f')
  {
    // float16 has itemsize 2 and so maps to 0, which the caller rejects.
    return size == 4 ? VTK_FLOAT : size == 8 ? VTK_DOUBLE : 0;
  }
  if (kind != 'i' && kind != 'u')
  {
    return 0;
  }
  const bool sign = kind == 'i';
  switch (size)
  {
    case 1:
      return sign ? VTK_SIGNED_CHAR : VTK_UNSIGNED_CHAR;
    case 2:
      return sign ? VTK_SHORT : VTK_UNSIGNED_SHORT;
    case 4:
      return sign ? VTK_INT : VTK_UNSIGNED_INT;
    case 8:
      return sign ? VTK_LONG_LONG : VTK_UNSIGNED_LONG_LONG;
    default:
      return 0;
  }
}

bool isNormalsName(const std::string& name)
{
  return name == "normals" || name == "Normals";
}

// The entry as a toolkit array, checked against the surface's points.
vtkSmartPointer<vtkDataArray> toolkitArray(
  const std::string& name, const py::handle& entry, vtkIdType points)
{
  const std::string what = "attributes['" + name + "']";
  // ensure also converts lists and other sequences; a null result means no conversion was
  // possible.
  py::array given = py::array::ensure(entry);
  if (!given || given.ndim() < 1 || given.ndim() > 2)
  {
    throw py::value_error(what + " must be an array of one value or one row per point");
  }
  // Native byte order and one row after the other, so that the bytes copy as they are.
  const py::array array = py::module_::import("numpy").attr("ascontiguousarray")(
    given, given.dtype().attr("newbyteorder")("="));
  const int type = toolkitTypeOf(array.dtype());
  if (type == 0)
  {
    throw py::value_error(what + " must hold integers or floats, not " +
      std::string(py::str(array.dtype())));
  }
  // An N x 0 array is rejected because it would copy no bytes while claiming N rows. With 5
  // points, shape (5, 3) passes, while (4, 3) raises "4 rows for 5 points".
  if (array.shape(0) != points || (array.ndim() == 2 && array.shape(1) < 1))
  {
    throw py::value_error(what + ": " + std::to_string(array.shape(0)) + " rows for " +
      std::to_string(points) + " points");
  }
  vtkSmartPointer<vtkDataArray> values;
  // CreateDataArray returns an object the caller already owns; TakeReference adopts it without
  // adding a second reference.
  values.TakeReference(vtkDataArray::CreateDataArray(type));
  values->SetName(name.c_str());
  values->SetNumberOfComponents(array.ndim() == 2 ? static_cast<int>(array.shape(1)) : 1);
  values->SetNumberOfTuples(points);
  // The copy is contiguous and in native order, and the toolkit type has the dtype's itemsize, so
  // nbytes equals exactly what SetNumberOfTuples allocated. For example, 5 x 3 float64 is 120
  // bytes.
  std::memcpy(values->GetVoidPointer(0), array.data(), static_cast<std::size_t>(array.nbytes()));
  return values;
}

template <class T>
py::array numpyCopy(vtkDataArray* values)
{
  const py::ssize_t rows = values->GetNumberOfTuples();
  const py::ssize_t columns = values->GetNumberOfComponents();
  // One component gives a 1-D array of N values, the same shape toolkitArray accepts, so a round
  // trip keeps 1-D entries 1-D.
  py::array_t<T> copy = columns == 1 ? py::array_t<T>(rows) : py::array_t<T>({ rows, columns });
  std::memcpy(copy.mutable_data(), values->GetVoidPointer(0),
    static_cast<std::size_t>(rows * columns) * sizeof(T));
  return std::move(copy);
}
}

void setPointAttributes(vtkPolyData* surface, const py::object& attributes)
{
  if (attributes.is_none())
  {
    return;
  }
  if (!py::isinstance<py::dict>(attributes))
  {
    throw py::value_error("attributes must be a dict of arrays, one row per point");
  }
  for (const auto& [key, entry] : attributes.cast<py::dict>())
  {
    if (!py::isinstance<py::str>(key))
    {
      throw py::value_error("attributes: the names must be strings");
    }
    const std::string name = key.cast<std::string>();
    vtkSmartPointer<vtkDataArray> values = toolkitArray(name, entry, surface->GetNumberOfPoints());
    const int components = values->GetNumberOfComponents();
    vtkPointData* pointData = surface->GetPointData();
    // Only 3 float columns become the normals; a "normals" entry of integers or of 2 columns falls
    // through to the later branches.
    if (isNormalsName(name) && components == 3 &&
      (values->GetDataType() == VTK_FLOAT || values->GetDataType() == VTK_DOUBLE))
    {
      pointData->SetNormals(values);
    }
    else if (values->GetDataType() == VTK_UNSIGNED_CHAR && (components == 3 || components == 4))
    {
      // A uint8 array of 3 or 4 columns becomes the active scalars, which are the colours.
      pointData->SetScalars(values);
    }
    else
    {
      // AddArray replaces any earlier array of the same name.
      pointData->AddArray(values);
    }
  }
}

py::dict pointAttributes(vtkPolyData* surface)
{
  py::dict attributes;
  vtkPointData* pointData = surface->GetPointData();
  for (int a = 0; a < pointData->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* values = pointData->GetArray(a);
    // Nameless arrays cannot be dict keys, and arrays whose tuple count differs from the point
    // count are left out.
    if (!values || !values->GetName() || values->GetNumberOfTuples() != surface->GetNumberOfPoints())
    {
      continue;
    }
    switch (values->GetDataType())
    {
      // The macro expands to one case per numeric toolkit type, with VTK_TT as its element type;
      // any other type gets no entry.
      vtkTemplateMacro(attributes[values->GetName()] = numpyCopy<VTK_TT>(values));
    }
  }
  return attributes;
}

py::tuple withAttributes(py::tuple surface, vtkPolyData* result, const py::object& attributes)
{
  if (attributes.is_none())
  {
    // Without attributes the two-element tuple comes back unchanged.
    return surface;
  }
  return py::make_tuple(surface[0], surface[1], pointAttributes(result));
}
}
}
