#ifndef LORANDIX_VTKDELAUNAY_H
#define LORANDIX_VTKDELAUNAY_H

/**
 * vtkDelaunay: makes a triangle surface Delaunay by edge flips.
 *
 * An edge between two triangles is locally Delaunay when the two angles
 * facing it sum to at most pi. Violating edges wait in a priority queue, the
 * worst first; each is flipped in the surface (vtkSurfaceBase::FlipEdge) and
 * the four outer edges of its two triangles, and the edge itself, are queued
 * again. On a planar triangulation the result is the Delaunay triangulation
 * of its points within its boundary.
 *
 * Only edges with exactly two triangles are queued: boundary edges,
 * non-manifold edges and edges of other polygons are never flipped, and an
 * edge whose flip would duplicate an existing edge is left as it is. The
 * surface is edited in place and keeps its vertex, edge and face ids.
 *
 * Subclasses can restrict the flips (IsEdgeFlippable) and follow them
 * (UpdateEdge). The class answers type queries as vtkObject.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class vtkPriorityQueue;
class vtkSurface;

class LORANDIX_EXPORT vtkDelaunay : public vtkObject
{
public:
  static vtkDelaunay* New();
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The surface to flip; the filter keeps a reference to it. */
  void SetInputData(vtkSurface* input);

  /** Queues every active edge, then flips until no queued edge violates. */
  void DelaunayConform();

  /**
   * Recomputes the edge's place in the queue. A flippable edge between two
   * triangles is taken out and queued again when it violates the criterion
   * by more than 1e-5, the worst violation first; any other edge is left as
   * it stands.
   */
  void PushEdge(vtkIdType edge);

  /** Flips the queued edges until the queue is empty, counting the flips. */
  void Update();

  /**
   * Sum of the two angles facing the edge, minus pi: positive when the edge
   * is not locally Delaunay; -1 for an edge with fewer than two faces.
   */
  static double ComputeDelaunayConformingCriterion(vtkSurface* surface, const vtkIdType& edge);

  /** Called after every flip with the flipped edge; does nothing here. */
  virtual void UpdateEdge(vtkIdType edge);

  /** True when the edge has a second face and its flip creates no existing edge. */
  virtual bool IsEdgeFlippable(vtkIdType edge);

  /** Flips done by the last Update. */
  int GetNumberOfFlipedEdges() { return this->NumberOfFlipedEdges; }

protected:
  vtkDelaunay();
  ~vtkDelaunay() override;

  /** True when the edge has exactly two faces and both are triangles. */
  bool HasTwoTriangles(vtkIdType edge);

  /** Reports a missing input; true when there is one. */
  bool CheckInput();

  vtkSurface* Input;
  vtkPriorityQueue* EdgeQueue;
  int NumberOfFlipedEdges;

private:
  vtkDelaunay(const vtkDelaunay&) = delete;
  void operator=(const vtkDelaunay&) = delete;
};

#endif
