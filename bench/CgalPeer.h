#ifndef LORANDIX_BENCH_CGALPEER_H
#define LORANDIX_BENCH_CGALPEER_H

// CGAL's isotropic remeshing and Poisson reconstruction, run beside ours on
// the same input so that the benchmarks can print the ratio of the times.
// CGAL is used here only: the library never links it.

#include <array>
#include <vector>

namespace bench
{
/** A triangle surface as plain arrays. */
struct PlainMesh
{
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> triangles;
};

/**
 * CGAL's isotropic remeshing (Polygon_mesh_processing) of the whole surface
 * with `iterations` iterations and a target edge length chosen for about
 * `vertices` vertices: the side of an equilateral triangle when the area is
 * shared by 2 x `vertices` of them.
 */
PlainMesh cgalIsotropicRemeshing(const PlainMesh& input, int vertices, int iterations);

/**
 * CGAL's Poisson surface reconstruction from the vertices of the surface,
 * oriented by the surface's vertex normals, with the average spacing of six
 * neighbours.
 */
PlainMesh cgalPoissonReconstruction(const PlainMesh& surface);
}

#endif
