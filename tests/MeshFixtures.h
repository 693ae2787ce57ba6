#ifndef LORANDIX_TESTS_MESHFIXTURES_H
#define LORANDIX_TESTS_MESHFIXTURES_H

// Small surfaces built in code, and measures computed independently of the
// library's own operations, shared by the test suites.

#include "Tessarq.h"
#include "TriMesh.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace fixtures
{
/** Unit cube [0, 1]^3: 8 vertices, 12 outward triangles. */
Tessarq cube();

/** One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0). */
Tessarq triangle();

/**
 * A flat grid of nx x ny squares of the given side in the z = 0 plane, two
 * triangles each, facing +z. Vertex (i, j) has index j * (nx + 1) + i.
 */
Tessarq grid(int nx, int ny, float side = 1.0f);

/**
 * Open tube of `sides` x `rings` quads around the z axis from z = 0, facing
 * outwards: two boundary loops of `sides` edges. The radius at height z is
 * radius + taper * z.
 */
Tessarq tube(int sides, int rings, float radius = 1.0f, float ringHeight = 1.0f,
  float taper = 0.0f);

/**
 * Closed box [-1, 1]^3 with n x n squares on every side, two outward
 * triangles each. With a bump height, the vertices of the +Y side within one
 * square of its centre are raised (the centre by the full height, the others
 * by half), so the bump faces +Y.
 */
struct GridBox
{
  GridBox(int n, double bumpHeight);
  /** Index of the vertex at lattice position (i, j, k), each in [0, n]. */
  int vertex(int i, int j, int k) const;

  int n;
  Tessarq surface;
  std::map<std::array<int, 3>, int> index;
};

/** The record moved by (dx, dy, dz). */
Tessarq moved(Tessarq record, float dx, float dy, float dz);

/** Appends the second surface to the first (its indices shifted). */
void append(Tessarq& to, const Tessarq& from);

/** The record with points at equal positions merged into one (faces renumbered). */
Tessarq mergeCoincidentPoints(const Tessarq& record);

TriMesh toTriMesh(const Tessarq& record);

/**
 * Signed volume of the tetrahedron of the origin and the triangle (a, b, c):
 * summed over a closed surface's triangles, the volume it encloses.
 */
double tetrahedronVolume(
  const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c);

/** Signed volume by the divergence theorem: positive for outward closed surfaces. */
double signedVolume(const Tessarq& record);

/** V - E + F of the record, counting each undirected edge once. */
long long eulerCharacteristic(const Tessarq& record);

/** Number of edges used by exactly one face of the record. */
int boundaryEdgeCount(const Tessarq& record);

/** Positions of the vertices on boundary edges, sorted. */
std::vector<std::array<float, 3>> boundaryPositions(const Tessarq& record);

/** Path of a shipped sample mesh in data/. */
std::string dataFile(const std::string& name);

/** Reads a shipped sample mesh (fails the test when it cannot). */
Tessarq readSample(const std::string& name);
}

#endif
