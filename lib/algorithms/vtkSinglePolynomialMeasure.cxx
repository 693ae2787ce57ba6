#include "vtkSinglePolynomialMeasure.h"

#include "vtkSurface.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>

namespace
{
// A fit of six coefficients needs more samples than unknowns.
const vtkIdType MinimumNumberOfFaces = 7;

// Room in the least-squares system before the first large neighbourhood.
const vtkIdType InitialNumberOfRows = 100;

// The first tangent is the normal crossed with a cyclic permutation of
// itself; below this sine of the angle between the two (normals close to the
// diagonal (1, 1, 1)) that product loses its precision and a coordinate
// axis is crossed instead.
const double MinimumFrameSine = 0.1;

// Unit vector along the coordinate axis on which `normal` has its smallest
// component: far from `normal` whatever its direction.
void leastAlignedAxis(const double normal[3], double axis[3])
{
  int smallest = 0;
  for (int k = 1; k < 3; ++k)
  {
    if (std::fabs(normal[k]) < std::fabs(normal[smallest]))
    {
      smallest = k;
    }
  }
  axis[0] = axis[1] = axis[2] = 0.0;
  axis[smallest] = 1.0;
}
}

vtkObjectFactoryNewMacro(vtkSinglePolynomialMeasure);

vtkSinglePolynomialMeasure::vtkSinglePolynomialMeasure()
  : Input(nullptr)
  , NumberOfSmallNeighbourhoods(0)
  , NumberOfBadMatrices(0)
  , Origin{ 0.0, 0.0, 0.0 }
  , Tangent1{ 0.0, 0.0, 0.0 }
  , Tangent2{ 0.0, 0.0, 0.0 }
  , Normal{ 0.0, 0.0, 0.0 }
{
  this->ReserveRows(InitialNumberOfRows);
}

void vtkSinglePolynomialMeasure::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "Number Of Small Neighbourhoods: " << this->NumberOfSmallNeighbourhoods << "\n";
  os << indent << "Number Of Bad Matrices: " << this->NumberOfBadMatrices << "\n";
  os << indent << "Rows: " << this->Rows.size() << "\n";
}

void vtkSinglePolynomialMeasure::GetFaceGeometry(
  vtkSurface* surface, vtkIdType face, double normal[3], double& area, double centroid[3])
{
  vtkIdType numberOfVertices;
  vtkIdType* vertices;
  surface->GetFaceVertices(face, numberOfVertices, vertices);
  normal[0] = normal[1] = normal[2] = 0.0;
  if (numberOfVertices >= 3)
  {
    double p0[3], p1[3], p2[3];
    surface->GetPointCoordinates(vertices[0], p0);
    surface->GetPointCoordinates(vertices[1], p1);
    surface->GetPointCoordinates(vertices[2], p2);
    vtkTriangle::ComputeNormal(p0, p1, p2, normal);
  }
  surface->GetCellMassProperties(face, area, centroid);
}

double vtkSinglePolynomialMeasure::ComputeCurvature(vtkIdList* faces, double* directions)
{
  if (directions)
  {
    std::fill(directions, directions + 6, 0.0);
  }
  const vtkIdType numberOfFaces = faces->GetNumberOfIds();
  if (numberOfFaces < MinimumNumberOfFaces)
  {
    this->NumberOfSmallNeighbourhoods++;
    return 0.0;
  }
  double coefficients[6];
  if (!this->ComputeLocalFrame(faces) || !this->FitPolynomial(numberOfFaces, coefficients))
  {
    this->NumberOfBadMatrices++;
    return 0.0;
  }
  double curvatures[2];
  if (!this->ComputePrincipalCurvatures(coefficients, curvatures, directions))
  {
    return 0.0;
  }
  return std::sqrt(curvatures[0] * curvatures[0] + curvatures[1] * curvatures[1]);
}

bool vtkSinglePolynomialMeasure::ComputeLocalFrame(vtkIdList* faces)
{
  const vtkIdType numberOfFaces = faces->GetNumberOfIds();
  this->ReserveRows(numberOfFaces);
  double totalArea = 0.0;
  double weightedCentroid[3] = { 0.0, 0.0, 0.0 };
  double weightedNormal[3] = { 0.0, 0.0, 0.0 };
  for (vtkIdType k = 0; k < numberOfFaces; ++k)
  {
    double normal[3], area;
    double* centroid = &this->Centroids[3 * k];
    GetFaceGeometry(this->Input, faces->GetId(k), normal, area, centroid);
    totalArea += area;
    for (int axis = 0; axis < 3; ++axis)
    {
      weightedCentroid[axis] += area * centroid[axis];
      weightedNormal[axis] += area * normal[axis];
    }
  }
  // Without area there is no mean position, and normals that cancel out
  // leave no direction to measure heights along.
  if (!(totalArea > 0.0))
  {
    return false;
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    this->Origin[axis] = weightedCentroid[axis] / totalArea;
    this->Normal[axis] = weightedNormal[axis];
  }
  if (vtkMath::Normalize(this->Normal) == 0.0)
  {
    return false;
  }

  const double* n = this->Normal;
  double helper[3] = { n[2], n[0], n[1] };
  vtkMath::Cross(helper, n, this->Tangent1);
  if (vtkMath::Norm(this->Tangent1) < MinimumFrameSine)
  {
    leastAlignedAxis(n, helper);
    vtkMath::Cross(helper, n, this->Tangent1);
  }
  vtkMath::Normalize(this->Tangent1);
  vtkMath::Cross(this->Normal, this->Tangent1, this->Tangent2);
  return true;
}

void vtkSinglePolynomialMeasure::ReserveRows(vtkIdType numberOfFaces)
{
  const std::size_t rows = static_cast<std::size_t>(numberOfFaces);
  if (this->Rows.size() >= rows)
  {
    return;
  }
  this->RowValues.resize(6 * rows);
  this->RightHandSides.resize(rows);
  this->Centroids.resize(3 * rows);
  this->Rows.resize(rows);
  this->RightHandSideRows.resize(rows);
  // The storage may have moved: every pointer is set again.
  for (std::size_t i = 0; i < rows; ++i)
  {
    this->Rows[i] = &this->RowValues[6 * i];
    this->RightHandSideRows[i] = &this->RightHandSides[i];
  }
}

bool vtkSinglePolynomialMeasure::FitPolynomial(vtkIdType numberOfFaces, double coefficients[6])
{
  double meanDistance = 0.0;
  for (vtkIdType k = 0; k < numberOfFaces; ++k)
  {
    double offset[3];
    vtkMath::Subtract(&this->Centroids[3 * k], this->Origin, offset);
    const double u = vtkMath::Dot(offset, this->Tangent1);
    const double v = vtkMath::Dot(offset, this->Tangent2);
    double* row = this->Rows[k];
    row[0] = 1.0;
    row[1] = u;
    row[2] = v;
    row[3] = u * u;
    row[4] = u * v;
    row[5] = v * v;
    *this->RightHandSideRows[k] = vtkMath::Dot(offset, this->Normal);
    meanDistance += std::sqrt(u * u + v * v);
  }
  meanDistance /= static_cast<double>(numberOfFaces);
  if (!(meanDistance > 0.0))
  {
    return false;
  }

  // Tangent coordinates in units of the mean sample distance keep the normal
  // equations well conditioned whatever the size of the neighbourhood.
  const double squaredDistance = meanDistance * meanDistance;
  for (vtkIdType k = 0; k < numberOfFaces; ++k)
  {
    double* row = this->Rows[k];
    row[1] /= meanDistance;
    row[2] /= meanDistance;
    row[3] /= squaredDistance;
    row[4] /= squaredDistance;
    row[5] /= squaredDistance;
  }
  double* solution[6];
  for (int i = 0; i < 6; ++i)
  {
    solution[i] = &coefficients[i];
  }
  if (!vtkMath::SolveLeastSquares(static_cast<int>(numberOfFaces), this->Rows.data(), 6,
        this->RightHandSideRows.data(), 1, solution, 0))
  {
    return false;
  }
  coefficients[1] /= meanDistance;
  coefficients[2] /= meanDistance;
  coefficients[3] /= squaredDistance;
  coefficients[4] /= squaredDistance;
  coefficients[5] /= squaredDistance;
  return true;
}

bool vtkSinglePolynomialMeasure::ComputePrincipalCurvatures(
  const double coefficients[6], double curvatures[2], double* directions)
{
  const double a1 = coefficients[1];
  const double a2 = coefficients[2];
  const double l = std::sqrt(1.0 + a1 * a1 + a2 * a2);

  // First fundamental form of the graph at the origin, and its inverse.
  double first[2][2] = { { 1.0 + a1 * a1, a1 * a2 }, { a1 * a2, 1.0 + a2 * a2 } };
  double inverse[2][2];
  double* firstRows[2] = { first[0], first[1] };
  double* inverseRows[2] = { inverse[0], inverse[1] };
  int pivots[2];
  double column[2];
  if (!vtkMath::InvertMatrix(firstRows, inverseRows, 2, pivots, column))
  {
    return false;
  }

  // Second fundamental form: the second derivatives of the height over l.
  // The mixed one is a4 itself (not 2 a4, which would make the curvatures
  // depend on how the tangent axes turn), then the shape operator W = -I^-1 II.
  const double l2 = 2.0 * coefficients[3] / l;
  const double m2 = coefficients[4] / l;
  const double n2 = 2.0 * coefficients[5] / l;
  double shape[2][2];
  shape[0][0] = -(m2 * inverse[1][0] + l2 * inverse[0][0]);
  shape[0][1] = -(n2 * inverse[1][0] + m2 * inverse[0][0]);
  shape[1][0] = -(m2 * inverse[1][1] + l2 * inverse[0][1]);
  shape[1][1] = -(n2 * inverse[1][1] + m2 * inverse[0][1]);

  double eigenvectors[2][2];
  double* shapeRows[2] = { shape[0], shape[1] };
  double* eigenvectorRows[2] = { eigenvectors[0], eigenvectors[1] };
  if (!vtkMath::JacobiN(shapeRows, 2, curvatures, eigenvectorRows))
  {
    return false;
  }

  if (directions)
  {
    for (int j = 0; j < 2; ++j)
    {
      const double length = std::sqrt(std::fabs(curvatures[j]));
      for (int axis = 0; axis < 3; ++axis)
      {
        directions[3 * j + axis] = length *
          (eigenvectors[0][j] * this->Tangent1[axis] + eigenvectors[1][j] * this->Tangent2[axis]);
      }
    }
    // The direction of the curvature of larger magnitude comes first.
    if (std::fabs(curvatures[1]) > std::fabs(curvatures[0]))
    {
      std::swap_ranges(directions, directions + 3, directions + 3);
    }
  }
  return true;
}
