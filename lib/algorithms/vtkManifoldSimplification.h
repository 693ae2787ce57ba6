#ifndef LORANDIX_VTKMANIFOLDSIMPLIFICATION_H
#define LORANDIX_VTKMANIFOLDSIMPLIFICATION_H

/**
 * vtkManifoldSimplification: reduces a triangle surface to a number of
 * vertices by edge collapses, cheapest first, keeping it manifold.
 *
 * Every vertex carries the error quadric of the planes of its triangles
 * (vtkQuadricTools, constant term included), and of the planes upright on
 * its boundary edges, so that open surfaces keep their outline; each plane
 * with weight 1: the
 * toolkit's triangle quadric would weigh a triangle by its squared area and
 * let large flat triangles hide the error at small ones, which leaves results
 * farther from the input. An edge offers two collapses,
 * each keeping one end where it is and moving the other onto it; a collapse
 * costs the growth of the summed quadric of the two ends. The two costs of
 * every edge wait in one priority queue (key 2e keeps the first vertex of
 * edge e, key 2e + 1 its second). A collapse is refused, and the edge left
 * out until a neighbouring collapse re-queues it, when
 * - the two ends share more neighbours than the edge has faces (the collapse
 *   would pinch the surface or leave a doubled triangle), or when an edge
 *   between two triangles joins two boundary vertices (the collapse would
 *   join two boundary stretches at one vertex), or when the piece is already
 *   as small as it can be (a tetrahedron, a lone triangle);
 * - a triangle around the moving vertex would turn over.
 * After a collapse the kept vertex takes the sum of both quadrics, and then
 * the edges around both ends are re-queued with costs that include it.
 *
 * The surface is edited in place through vtkSurfaceBase::MergeVertices and
 * keeps its vertex ids: merged-away vertices, edges and faces become free ids
 * of the surface. Surfaces with a face that is not a triangle are refused
 * with an error and left unchanged. With Display set, a window shows the
 * surface as it shrinks, stopping at 100 %, 70 %, 49 %... of the vertices
 * and at the end, and the property report is printed at each stop.
 *
 * The class answers type queries as vtkObject.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

#include <vector>

class RenderWindow;
class vtkBitArray;
class vtkIdList;
class vtkPriorityQueue;
class vtkSurface;

class LORANDIX_EXPORT vtkManifoldSimplification : public vtkObject
{
public:
  static vtkManifoldSimplification* New();
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The surface to simplify in place; the filter keeps a reference to it. */
  virtual void SetInput(vtkSurface* input);
  vtkSurface* GetInput() { return this->Input; }

  /** Nonzero shows the progress in a window (see above). Default 0. */
  virtual void SetDisplay(int display);
  int GetDisplay() { return this->Display; }

  /** The number of vertices to stop at. Default 100. */
  virtual void SetNumberOfOutputVertices(int numberOfVertices);
  int GetNumberOfOutputVertices() { return this->NumberOfOutputVertices; }

  /** The window of the last Simplify with Display set, or null. */
  RenderWindow* GetDisplayWindow() { return this->DisplayWindow; }

  /**
   * Collapses edges until the surface has NumberOfOutputVertices vertices
   * (vertices without edges not counted) or no collapse is left.
   */
  void Simplify();

protected:
  vtkManifoldSimplification();
  ~vtkManifoldSimplification() override;

  /** Quadric storage and pointers, queue and rejection flags sized to the input. */
  void AllocateMemory();

  /** Frees the quadrics, the queue, the rejection flags and the working lists. */
  void ReleaseMemory();

  /** Re-queues both collapses of the edge, or drops a rejected or deleted edge. */
  void UpdateEdgePriority(vtkIdType edge);

  /** Every vertex's quadric: the sum of the plane quadrics of its triangles. */
  void ComputeVertexQuadrics();

  /**
   * Adds the squared distance to the face's plane, with unit weight whatever
   * the face's size (a degenerate face adds nothing).
   */
  void AddFacePlaneQuadric(double* quadric, vtkIdType face);

  /**
   * Adds, to both ends of a boundary edge, the squared distance to the plane
   * through the edge upright on its face, with unit weight: without it a
   * collapse that pulls the boundary inwards costs nothing wherever the
   * surface is flat, and open surfaces lose their outline.
   */
  void AddBoundaryPlaneQuadric(vtkIdType edge);

  /** Collapse number `key`, when it keeps the surface manifold; true when done. */
  bool CollapseEdge(vtkIdType key);

  /**
   * Link condition for the edge joining v1 and v2. Also collects the edges
   * around both ends in EdgesAround.
   */
  bool CollapseKeepsManifold(vtkIdType edge, vtkIdType v1, vtkIdType v2);

  /**
   * Appends the far ends of the vertex's ring edges to `farEnds` and the ring
   * edges not listed yet to EdgesAround; true when a ring edge has one face.
   */
  bool CollectRing(vtkIdType v, std::vector<vtkIdType>& farEnds);

  /** True when moving `moving` onto `kept` turns a face around `moving` over. */
  bool CollapseTurnsAFaceOver(vtkIdType edge, vtkIdType kept, vtkIdType moving);

  /** Marks the edge rejected and takes it out of the queue. */
  void RejectEdge(vtkIdType edge);

  /** True when every active face is a triangle; reports the first that is not. */
  bool CheckTriangles();

  /** Prints the property report and shows the surface until the user goes on. */
  void ShowProgress();

  RenderWindow* DisplayWindow;
  vtkSurface* Input;
  int NumberOfOutputVertices;
  vtkPriorityQueue* EdgeQueue;
  vtkBitArray* RejectedEdges;
  vtkIdList* FaceList;
  std::vector<double> QuadricStorage;
  std::vector<double*> Quadrics;
  int Display;

  // Working lists of one collapse test: the far ends of the rings of the two
  // vertices, and the edges of both rings.
  std::vector<vtkIdType> FarEnds1;
  std::vector<vtkIdType> FarEnds2;
  std::vector<vtkIdType> EdgesAround;

private:
  vtkManifoldSimplification(const vtkManifoldSimplification&) = delete;
  void operator=(const vtkManifoldSimplification&) = delete;
};

#endif
