#ifndef LORANDIX_VTKNEIGHBOURHOODCOMPUTATION_H
#define LORANDIX_VTKNEIGHBOURHOODCOMPUTATION_H

/**
 * vtkNeighbourhoodComputation: collects the faces around a vertex or a face
 * of a vtkSurface, within a number of rings or within a distance.
 *
 * Ring neighbourhood: starting from a face, ring 0 is the face itself and
 * each further ring adds the faces around every vertex reached so far;
 * starting from a vertex, ring 0 is already the faces around the vertex, so
 * one ring adds nothing and each ring after it adds the faces around the
 * vertices one edge further out. Faces are listed once each, in the order
 * they are discovered: the start faces first, then ring by ring. Only the
 * first two faces of a non-manifold edge are followed.
 *
 * Distance neighbourhood (triangle surfaces, face start only): crosses edges
 * from the start face outwards, collecting every face it enters and going on
 * from a face only when its centroid lies strictly closer than the distance
 * to the centroid of the start face. The result therefore also holds the
 * first layer of faces beyond the distance.
 *
 * Two tags mark the faces and vertices already visited, so each query costs
 * in proportion to the size of its neighbourhood, and queries are
 * independent of each other. The object does not own the surface; bind it
 * with SetInputData, and bind it again after the surface's number of points
 * or cells changes. One object serves one thread at a time; several objects
 * may read the same surface from several threads.
 *
 * The class answers type queries as vtkObject.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class vtkIdList;
class vtkSurface;
class vtkTag;

class LORANDIX_EXPORT vtkNeighbourhoodComputation : public vtkObject
{
public:
  static vtkNeighbourhoodComputation* New();

  /**
   * The surface to traverse, which is not reference-counted. Sizes the face
   * and vertex tags to its current numbers of cells and points.
   */
  void SetInputData(vtkSurface* input);
  vtkSurface* GetInput() { return this->Input; }

  /**
   * What the start id of ComputeNRingCells names: 0 a face, nonzero a vertex.
   * Default 0. ComputeDistanceRingCells needs 0.
   */
  void SetCellType(int cellType);

  /**
   * Replaces the content of `cells` with the faces within `rings` rings of
   * the start face or vertex (see SetCellType). With 0 or fewer rings: the
   * start face alone, or the faces around the start vertex.
   */
  void ComputeNRingCells(vtkIdType start, int rings, vtkIdList* cells);

  /**
   * Replaces the content of `cells` with the faces reached from `startFace`
   * (a triangle) through faces whose centroid is closer than `distance` to
   * the start face's centroid; `distance` is in the unit of the surface's
   * coordinates. The start face comes first. With a nonzero cell type the
   * query is not available: it prints "NOT IMPLEMENTED..." and leaves
   * `cells` empty.
   */
  void ComputeDistanceRingCells(vtkIdType startFace, double distance, vtkIdList* cells);

protected:
  vtkNeighbourhoodComputation();
  ~vtkNeighbourhoodComputation() override;

  /** Ring 0 from a vertex: the front is the vertex, the cells its faces. */
  void StartFromVertex(vtkIdType vertex, vtkIdList* cells);

  /** Ring 0 from a face: the front is its first three vertices, the cells the face. */
  void StartFromFace(vtkIdType face, vtkIdList* cells);

  /** Expands every untagged vertex of the current front; fills the next front. */
  void ExpandFront(vtkIdList* cells);

  /** Collects the untagged faces of the vertex's ring edges and queues their far ends. */
  void ExpandVertex(vtkIdType vertex, vtkIdList* cells);

  /** Appends the face to the cells and tags it, unless it is unset or tagged. */
  void CollectFace(vtkIdType face, vtkIdList* cells);

  /** Centroid of the first three vertices given. */
  void GetCentroid(vtkIdType a, vtkIdType b, vtkIdType c, double centroid[3]);

  vtkSurface* Input;
  int CellType;
  vtkTag* CellsTag;
  vtkTag* VerticesTag;
  vtkIdList* CurrentFront;
  vtkIdList* NextFront;
  vtkIdList* SpareList;

private:
  vtkNeighbourhoodComputation(const vtkNeighbourhoodComputation&) = delete;
  void operator=(const vtkNeighbourhoodComputation&) = delete;
};

#endif
