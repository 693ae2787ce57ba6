#ifndef LORANDIX_TRIANGLEGEOMETRY_H
#define LORANDIX_TRIANGLEGEOMETRY_H

#include <vtkMath.h>
#include <vtkTriangle.h>

namespace lorandix
{
// Area of the triangle p0 p1 p2, half the length of its normal direction:
// the one formula the surface's areas, normals and statistics share.
inline double triangleArea(const double p0[3], const double p1[3], const double p2[3])
{
  double direction[3];
  vtkTriangle::ComputeNormalDirection(p0, p1, p2, direction);
  return 0.5 * vtkMath::Norm(direction);
}
}

#endif
