#ifndef LORANDIX_PYTHON_ARRAYMESH_H
#define LORANDIX_PYTHON_ARRAYMESH_H

// Surfaces crossing between Python and the library: points as an N x 3
// float64 array, faces as an M x 3 int32 array of point indices. Arrays from
// Python are checked and copied into new poly-data while the interpreter lock
// is held; results are copied into new arrays.

#include "Tessarq.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace lorandix
{
namespace python
{
namespace py = pybind11;

/**
 * New poly-data with the points and triangles of the arrays. Points of any
 * integer or float type, faces of any integer type (or whole floats) are
 * accepted; a wrong shape or type, a coordinate that is not finite or a
 * face index outside the points raises ValueError.
 */
vtkSmartPointer<vtkPolyData> polyDataFromArrays(const py::object& points, const py::object& faces);

/** New poly-data with the points only (checked as polyDataFromArrays does). */
vtkSmartPointer<vtkPolyData> polyDataFromPoints(const py::object& points);

/** (points, faces) of the poly-data; polygons of more corners are split into triangles. */
py::tuple arraysFromPolyData(vtkPolyData* surface);

/** (points, faces) of the record. */
py::tuple arraysFromTessarq(const Tessarq& record);

/** The record's points and faces (no normals) of the poly-data. */
Tessarq tessarqFromPolyData(vtkPolyData* surface);

/** N x 3 float64 array of the positions. */
py::array_t<double> pointArray(const std::vector<std::array<float, 3>>& positions);

/** N x 3 float64 array of the checked coordinates (ValueError as for polyDataFromArrays). */
py::array_t<double> checkedPoints(const py::object& points, const char* name);

/**
 * The indices as ints; something else than a list of whole numbers raises
 * ValueError naming `what`. Whether they name vertices is the job's to say.
 */
std::vector<int> checkedIndices(const py::object& indices, const char* what);

/** Float32 array of the values. */
py::array_t<float> floatArray(const std::vector<float>& values);
}
}

#endif
