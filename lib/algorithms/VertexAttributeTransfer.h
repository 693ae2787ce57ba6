#ifndef LORANDIX_VERTEXATTRIBUTETRANSFER_H
#define LORANDIX_VERTEXATTRIBUTETRANSFER_H

// Carries the per-vertex data of a scan (colours, scalars, labels, normals)
// from a surface onto the vertices of another surface built from it: a
// remeshing, a simplification, a reconstruction.

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace lorandix
{
/** How the values of a vertex array come onto a new vertex. */
enum class VertexAttributeKind
{
  /** Interpolated at the closest point of the source (scalars, vectors, any floating type). */
  Continuous,
  /** Interpolated and rounded: unsigned bytes of 3 or 4 components (red, green, blue, alpha). */
  Colour,
  /** Copied from one source vertex, never mixed: every other integer array. */
  Label,
  /** Interpolated and made unit length: the point normals. */
  Normal
};

/**
 * The kind of the source's point-data array: the point normals are
 * normals; an unsigned-byte array of 3 or 4 components is a colour; any
 * other array of an integer type is a label; the rest is continuous.
 */
VertexAttributeKind vertexAttributeKind(vtkPolyData* source, vtkDataArray* array);

/**
 * A copy of the surface's points, active triangles (polygons fanned around
 * their first corner) and point-data arrays, taken before a job changes or
 * replaces the surface; null when the surface has no point-data arrays, so
 * that there is nothing to carry.
 */
vtkSmartPointer<vtkPolyData> vertexAttributeSource(vtkPolyData* surface);

/**
 * Gives every point of `target` the values of each point-data array of
 * `source`, with the source's attribute roles (scalars, normals ...). For
 * each target point the closest point of the source's triangles is found;
 * continuous data, colours and normals are interpolated there with its
 * barycentric weights (colours rounded, normals made unit length), labels
 * take the value of the closest triangle's corner nearest to it, so a label
 * never crosses a thin wall to the other side. A source without triangles
 * (points alone) gives every array the value of the nearest source point.
 * Arrays of the target with the name of a carried one, or whose length no
 * longer fits its points, are replaced or removed. Returns a warning for
 * each array that is not carried (not numeric, or not one value per source
 * point). A null source, as vertexAttributeSource gives for a surface
 * without arrays, carries nothing. Runs on the calling thread; the result
 * depends on nothing but the two surfaces.
 */
std::vector<std::string> transferVertexAttributes(vtkPolyData* source, vtkPolyData* target);
}

#endif
