#ifndef LORANDIX_VTKSURFACESUBDIVISION_H
#define LORANDIX_VTKSURFACESUBDIVISION_H

// Subdivision of a vtkSurface that splits only its longest edges.

#include "vtkSurface.h"

namespace lorandix
{
/**
 * New surface with the `newVertices` longest active edges of `surface` split
 * at their midpoints (every edge when there are not that many; the lower id
 * first among edges of equal length). A triangle with one, two or three
 * split edges becomes two, three or four triangles with its orientation;
 * the others stay whole. The old vertices keep their ids, the midpoints
 * follow in the order of their edges' ids, and their end vertices go to the
 * two arrays when given. vtkSurface::Subdivide is the case of every edge.
 */
vtkSurface* subdivideLongestEdges(vtkSurface* surface, vtkIdType newVertices,
  vtkIntArray* parent1 = nullptr, vtkIntArray* parent2 = nullptr);
}

#endif
