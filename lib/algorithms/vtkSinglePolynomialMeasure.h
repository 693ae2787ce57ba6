#ifndef LORANDIX_VTKSINGLEPOLYNOMIALMEASURE_H
#define LORANDIX_VTKSINGLEPOLYNOMIALMEASURE_H

/**
 * vtkSinglePolynomialMeasure: the curvature of a surface around one element,
 * from a height polynomial fitted over a list of faces.
 *
 * The face centroids are expressed in a local frame: its origin is the
 * area-weighted mean of the centroids and its third axis the area-weighted
 * mean of the face normals. The heights of the centroids above the tangent
 * plane are fitted by least squares with h(u, v) = a0 + a1 u + a2 v + a3 u^2
 * + a4 uv + a5 v^2, and the eigenvalues of the shape operator of that graph
 * are the two principal curvatures k1, k2. The measure is
 * sqrt(k1^2 + k2^2); the principal directions, scaled by sqrt(|k|), can be
 * returned too.
 *
 * Neighbourhoods of fewer than 7 faces, and those on which no fit can be
 * made, give 0 and are counted. One object serves one thread: it keeps its
 * least-squares rows between calls and grows them only for a neighbourhood
 * larger than any before. The surface is only read.
 */

#include <vtkObject.h>

#include <vector>

class vtkIdList;
class vtkSurface;

class vtkSinglePolynomialMeasure : public vtkObject
{
public:
  static vtkSinglePolynomialMeasure* New();
  vtkTypeMacro(vtkSinglePolynomialMeasure, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The surface whose faces are listed; not reference-counted. */
  void SetInputData(vtkSurface* input) { this->Input = input; }
  vtkSurface* GetInput() { return this->Input; }

  /**
   * The measure over the listed faces. When `directions` is given, it
   * receives six values: the principal direction of the curvature of larger
   * magnitude, then the other one, each of length sqrt(|curvature|); zeros
   * when the measure is 0 for lack of a fit.
   */
  double ComputeCurvature(vtkIdList* faces, double* directions = nullptr);

  /** Calls that met fewer than 7 faces, since construction. */
  int GetNumberOfSmallNeighbourhoods() const { return this->NumberOfSmallNeighbourhoods; }

  /** Calls whose fitting system had no solution, since construction. */
  int GetNumberOfBadMatrices() const { return this->NumberOfBadMatrices; }

  /**
   * Unit normal of the face's first three points (zero for a degenerate face
   * or one of fewer than three points), area and area-weighted centroid.
   */
  static void GetFaceGeometry(
    vtkSurface* surface, vtkIdType face, double normal[3], double& area, double centroid[3]);

protected:
  vtkSinglePolynomialMeasure();
  ~vtkSinglePolynomialMeasure() override = default;

private:
  vtkSinglePolynomialMeasure(const vtkSinglePolynomialMeasure&) = delete;
  void operator=(const vtkSinglePolynomialMeasure&) = delete;

  /**
   * Origin and axes of the local frame, and the face centroids; false when
   * the faces have no area or their normals cancel out.
   */
  bool ComputeLocalFrame(vtkIdList* faces);

  /** Least-squares fit of the height polynomial; false when it has no solution. */
  bool FitPolynomial(vtkIdType numberOfFaces, double coefficients[6]);

  /** Makes room for the rows of the given number of faces. */
  void ReserveRows(vtkIdType numberOfFaces);

  /**
   * Principal curvatures of the fitted graph at the origin, with their
   * directions when asked; false when the shape operator cannot be formed
   * or diagonalised.
   */
  bool ComputePrincipalCurvatures(
    const double coefficients[6], double curvatures[2], double* directions);

  vtkSurface* Input;
  int NumberOfSmallNeighbourhoods;
  int NumberOfBadMatrices;

  // Least-squares system: one row of six values and one right-hand side per
  // face, with the row pointers the toolkit's solver takes.
  std::vector<double> RowValues;
  std::vector<double> RightHandSides;
  std::vector<double*> Rows;
  std::vector<double*> RightHandSideRows;
  std::vector<double> Centroids;

  // Local frame: origin, tangent axes and normal.
  double Origin[3];
  double Tangent1[3];
  double Tangent2[3];
  double Normal[3];
};

#endif
