#ifndef LORANDIX_SURFACETOPOLOGY_H
#define LORANDIX_SURFACETOPOLOGY_H

// The figures that describe a surface's topology: element counts, edges of
// one or of more than two faces, components, boundary loops, closedness and
// orientation.

#include <vtkType.h>

#include <cstddef>

class vtkPolyData;

namespace lorandix
{
/** The figures that tell whether a surface is one closed surface facing outwards. */
struct SurfaceSoundness
{
  vtkIdType points = 0;
  vtkIdType faces = 0;
  /** Edges of a single face. */
  vtkIdType openEdges = 0;
  /** Edges of more than two faces. */
  vtkIdType nonManifoldEdges = 0;
  /** Pieces joined through shared points. */
  vtkIdType components = 0;
  /** Has faces, and every edge has exactly two. */
  bool closed = false;
  /** Closed and enclosing a positive volume: its faces are turned outwards. */
  bool facingOutwards = false;
};

/** Measures the figures of SurfaceSoundness on a surface of triangles. */
SurfaceSoundness describeSoundness(vtkPolyData* surface);

/** Number of pieces of the surface joined through shared points. */
vtkIdType countComponents(vtkPolyData* surface);

/** Element counts and the shape of a surface's topology, as its faces give them. */
struct MeshTopology
{
  /** Every point, also those of no face. */
  std::size_t vertices = 0;
  std::size_t faces = 0;
  std::size_t edges = 0;
  /** Edges of a single face. */
  std::size_t boundaryEdges = 0;
  /** Edges of more than two faces. */
  std::size_t nonManifoldEdges = 0;
  /** Pieces of faces joined across shared edges. */
  std::size_t components = 0;
  /**
   * Independent cycles of boundary edges: the loops of a manifold surface's
   * border, two loops where a border passes twice through one vertex.
   */
  std::size_t boundaryLoops = 0;
  /** V - E + F. */
  long long euler = 0;
  /** Has faces, and every edge has exactly two. */
  bool closed = false;
};

/**
 * Counts the elements, components and boundary loops of the poly-data's
 * faces as they are: a vertex where separate fans or edges of more than two
 * faces meet stays one vertex.
 */
MeshTopology describeTopology(vtkPolyData* surface);
}

#endif
