#ifndef LORANDIX_PYTHON_POINTATTRIBUTES_H
#define LORANDIX_PYTHON_POINTATTRIBUTES_H

// Per-vertex data crossing between Python and the library: a dict of numpy
// arrays, one row per point (N values, or N x K), becomes point-data arrays
// of the same names and types, and back. Colours are uint8 arrays of 3 or 4
// columns; integer arrays are labels; an entry named "normals" or "Normals"
// of 3 float columns is the points' normals.

#include <pybind11/pybind11.h>

class vtkPolyData;

namespace lorandix
{
namespace python
{
namespace py = pybind11;

/**
 * Adds the dict's arrays to the surface's point data (None adds nothing). A
 * dict that is not one of names and numeric arrays with one row per point
 * raises ValueError. Needs the interpreter lock.
 */
void setPointAttributes(vtkPolyData* surface, const py::object& attributes);

/** The numeric point-data arrays of the surface as a dict of new numpy arrays. */
py::dict pointAttributes(vtkPolyData* surface);

/**
 * (points, faces) of the result, with the dict of its point data appended
 * when `attributes` was given (not None).
 */
py::tuple withAttributes(py::tuple surface, vtkPolyData* result, const py::object& attributes);
}
}

#endif
