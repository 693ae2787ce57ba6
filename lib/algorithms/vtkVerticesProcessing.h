#ifndef LORANDIX_VTKVERTICESPROCESSING_H
#define LORANDIX_VTKVERTICESPROCESSING_H

/**
 * vtkVerticesProcessing: a surface clustering whose items are the vertices of
 * the input, joined by its edges; the dual items are its faces.
 *
 * After the first convergence a vertex may leave its cluster only if its
 * neighbours in that cluster stay connected to each other through edges
 * among themselves, which keeps every cluster in one piece.
 *
 * Base is a surface clustering class (vtkSurfaceClustering or a subclass).
 * The definitions are in vtkVerticesProcessing.txx; the library compiles the
 * remeshers' two instantiations, other bases include the .txx.
 */

#include "lorandix_export.h"

#include <vtkIdList.h>
#include <vtkSmartPointer.h>

#include <vector>

template <class Base>
class LORANDIX_EXPORT vtkVerticesProcessing : public Base
{
public:
  static vtkVerticesProcessing* New();
  vtkTypeMacro(vtkVerticesProcessing, Base);

  int GetNumberOfItems() override;
  void GetItemCoordinates(vtkIdType v, double* x) override;
  void GetItemNeighbours(vtkIdType v, vtkIdList* neighbours) override;
  void GetEdgeItems(vtkIdType e, vtkIdType& v1, vtkIdType& v2) override;
  void GetItemEdges(vtkIdType v, vtkIdList* edges) override;
  int GetNumberOfDualItems() override;
  int ConnexityConstraintProblem(
    vtkIdType v, vtkIdType edge, vtkIdType fromCluster, vtkIdType toCluster) override;

  /** Area of vertex v: a third of the area of each triangle around it. */
  double GetItemArea(vtkIdType v);

protected:
  vtkVerticesProcessing();
  ~vtkVerticesProcessing() override = default;

private:
  vtkVerticesProcessing(const vtkVerticesProcessing&) = delete;
  void operator=(const vtkVerticesProcessing&) = delete;

  /** Whether `item` is in the list; removes every occurrence when it is. */
  static bool TakeFromList(std::vector<vtkIdType>& list, vtkIdType item);

  // Scratch lists of the connexity test.
  std::vector<vtkIdType> SameCluster;
  std::vector<vtkIdType> Front;
};

#endif
