/*
 * Builds and solves error quadrics stored as ten-value arrays. Plane quadrics of points with
 * normals, or of triangles, are added into caller arrays, only the upper triangle of A being
 * stored. ComputeDisplacement solves A d = -b - A p with a truncated SVD pseudo-inverse, and
 * ComputeRepresentativePoint applies that step. GetPointQuadric alone uses the Faces list as
 * scratch.
 */
#include "vtkQuadricTools.h"

#include "vtkSurface.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>

vtkStandardNewMacro(vtkQuadricTools);

namespace
{
// Positions of A's entries and of b in the ten-value layout.
const int A[3][3] = { { 0, 1, 2 }, { 1, 4, 5 }, { 2, 5, 7 } };
// A[i][j] and A[j][i] share one slot: a00=0, a01=1, a02=2, b0=3, a11=4, a12=5, b1=6, a22=7, b2=8,
// and the constant at 9.
const int B[3] = { 3, 6, 8 };
const int Constant = 9;
}

vtkQuadricTools::vtkQuadricTools()
  : Faces(vtkIdList::New())
{
}

vtkQuadricTools::~vtkQuadricTools()
{
  this->Faces->Delete();
}

void vtkQuadricTools::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

void vtkQuadricTools::AddPointWithNormalQuadric(
  double* quadric, const double* point, const double* normal, double weight, bool withConstant)
{
  // w(n.x - d)^2 expands to w x^T n n^T x - 2 w d n.x + w d^2, which gives A += w n n^T, b += -w d
  // n and e += w d^2.
  const double d = vtkMath::Dot(normal, point);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = i; j < 3; ++j)
    {
      quadric[A[i][j]] += normal[i] * normal[j] * weight;
    }
    quadric[B[i]] += -d * normal[i] * weight;
  }
  if (withConstant)
  {
    quadric[Constant] += d * d * weight;
  }
}

void vtkQuadricTools::AddTriangleQuadric(
  double* quadric, vtkSurface* surface, vtkIdType face, bool withConstant)
{
  vtkIdType v[3];
  surface->GetFaceVertices(face, v[0], v[1], v[2]);
  double x[3][3];
  for (int i = 0; i < 3; ++i)
  {
    surface->GetPoint(v[i], x[i]);
  }
  double matrix[4][4];
  // The 4x4 plane quadric's upper 3x3 block is A, its last column holds b, and [3][3] holds the
  // constant.
  vtkTriangle::ComputeQuadric(x[0], x[1], x[2], matrix);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = i; j < 3; ++j)
    {
      quadric[A[i][j]] += matrix[i][j];
    }
    quadric[B[i]] += matrix[i][3];
  }
  if (withConstant)
  {
    quadric[Constant] += matrix[3][3];
  }
}

void vtkQuadricTools::GetPointQuadric(
  vtkSurface* surface, vtkIdType v, double* quadric, bool withConstant)
{
  // Only nine values are cleared without the constant, so a nine-value array is enough in that
  // case.
  std::fill(quadric, quadric + (withConstant ? 10 : 9), 0.0);
  surface->GetVertexNeighbourFaces(v, this->Faces);
  for (vtkIdType i = 0; i < this->Faces->GetNumberOfIds(); ++i)
  {
    AddTriangleQuadric(quadric, surface, this->Faces->GetId(i), withConstant);
  }
}

double vtkQuadricTools::Evaluate(const double* quadric, const double* x, bool withConstant)
{
  double value = withConstant ? quadric[Constant] : 0.0;
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
    {
      // The full i, j loop reads the symmetric slots twice. With A = I, b = 0 and x = (1,2,0), the
      // value is 5.
      value += x[i] * quadric[A[i][j]] * x[j];
    }
    value += 2 * quadric[B[i]] * x[i];
  }
  return value;
}

int vtkQuadricTools::ComputeDisplacement(
  const double* quadric, const double* p, double* displacement, int maxDirections, double threshold)
{
  double a[3][3];
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
    {
      a[i][j] = quadric[A[i][j]];
    }
  }
  double u[3][3];
  double sigma[3];
  double vt[3][3];
  // a = u diag(sigma) vt; each row of vt is a right singular direction.
  vtkMath::SingularValueDecomposition3x3(a, u, sigma, vt);

  // Directions by decreasing singular value; equal values keep index order.
  int order[3] = { 0, 1, 2 };
  std::stable_sort(order, order + 3,
    [&sigma](int k, int l) { return std::fabs(sigma[k]) > std::fabs(sigma[l]); });
  const double largest = std::fabs(sigma[order[0]]);
  double m[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
  int discarded = 0;
  for (int j = 0; j < 3; ++j)
  {
    const int k = order[j];
    // A direction needs a nonzero largest value, a ratio above threshold and a place among the
    // first maxDirections. With sigma 4, 1, 0.001 and threshold 0.01, the third direction is
    // dropped and 1 is returned. An all-zero A drops all three, giving no move and a result of 3.
    const bool used = largest > 0 && std::fabs(sigma[k]) / largest > threshold && maxDirections > j;
    if (!used)
    {
      ++discarded;
      continue;
    }
    for (int c = 0; c < 3; ++c)
    {
      // Row k becomes column k of u divided by sigma[k], so m is the pseudo-inverse of diag(sigma)
      // times u^T, limited to the kept directions.
      m[k][c] = u[c][k] / sigma[k];
    }
  }

  // D = V M (-b - A p)
  double residual[3];
  for (int i = 0; i < 3; ++i)
  {
    residual[i] = -quadric[B[i]] - vtkMath::Dot(a[i], p);
  }
  double projected[3];
  for (int k = 0; k < 3; ++k)
  {
    projected[k] = vtkMath::Dot(m[k], residual);
  }
  for (int i = 0; i < 3; ++i)
  {
    // This multiplies by the transpose of vt, taking the kept components back to x, y, z.
    displacement[i] = vt[0][i] * projected[0] + vt[1][i] * projected[1] + vt[2][i] * projected[2];
  }
  return discarded;
}

int vtkQuadricTools::ComputeRepresentativePoint(
  const double* quadric, double* p, int maxDirections, double threshold)
{
  double displacement[3];
  const int discarded = ComputeDisplacement(quadric, p, displacement, maxDirections, threshold);
  for (int i = 0; i < 3; ++i)
  {
    // p is both input and output: it is moved to the truncated minimum.
    p[i] += displacement[i];
  }
  return discarded;
}
