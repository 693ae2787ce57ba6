#ifndef LORANDIX_POISSON_GEOMETRY_H
#define LORANDIX_POISSON_GEOMETRY_H

/**
 * Point3D: three coordinates, the point and vector type of the reconstruction
 * engine (sample positions, splatted normals, surface points).
 */
namespace poisson
{
template <class Real>
struct Point3D
{
  Real coords[3] = { 0, 0, 0 };

  Real& operator[](int axis) { return this->coords[axis]; }
  const Real& operator[](int axis) const { return this->coords[axis]; }
};
}

#endif
