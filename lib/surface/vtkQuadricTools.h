#ifndef LORANDIX_VTKQUADRICTOOLS_H
#define LORANDIX_VTKQUADRICTOOLS_H

/**
 * vtkQuadricTools: building, evaluating and minimising error quadrics.
 *
 * A quadric is ten doubles a00, a01, a02, b0, a11, a12, b1, a22, b2, e for
 * q(x) = x^T A x + 2 b^T x + e, with A symmetric. Callers that never need
 * the constant e keep the first nine values only and pass withConstant false.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class vtkIdList;
class vtkSurface;

class LORANDIX_EXPORT vtkQuadricTools : public vtkObject
{
public:
  static vtkQuadricTools* New();
  vtkTypeMacro(vtkQuadricTools, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** Adds w (n . x - n . p)^2: the squared distance to the plane through p with unit normal n. */
  static void AddPointWithNormalQuadric(
    double* quadric, const double* point, const double* normal, double weight, bool withConstant);

  /** Adds the plane quadric of the face's first three points. */
  static void AddTriangleQuadric(double* quadric, vtkSurface* surface, vtkIdType face,
    bool withConstant);

  /** The sum of the plane quadrics of the faces around vertex v. */
  void GetPointQuadric(vtkSurface* surface, vtkIdType v, double* quadric, bool withConstant);

  /** q(x), with or without the constant term. */
  static double Evaluate(const double* quadric, const double* x, bool withConstant);

  /**
   * The displacement from p towards the quadric's minimum, along at most
   * maxDirections singular directions whose singular value exceeds
   * threshold x the largest; returns the number of directions left out (0 to 3).
   */
  static int ComputeDisplacement(const double* quadric, const double* p, double* displacement,
    int maxDirections, double threshold);

  /** Moves p by ComputeDisplacement; returns the number of directions left out. */
  static int ComputeRepresentativePoint(const double* quadric, double* p, int maxDirections,
    double threshold);

protected:
  vtkQuadricTools();
  ~vtkQuadricTools() override;

private:
  vtkQuadricTools(const vtkQuadricTools&) = delete;
  void operator=(const vtkQuadricTools&) = delete;

  vtkIdList* Faces;
};

#endif
