#ifndef LORANDIX_TESTS_SURFACEFIXTURES_H
#define LORANDIX_TESTS_SURFACEFIXTURES_H

// Small surfaces built vertex by vertex, and readers of a surface's topology
// as plain id lists, shared by the surface suites.

#include "MeshConversions.h"
#include "Tessarq.h"
#include "vtkSurface.h"
#include "vtkSurfaceBase.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class vtkDataArray;

namespace fixtures
{
typedef std::vector<vtkIdType> Ids;
typedef vtkSmartPointer<vtkSurfaceBase> Surface;

Ids toIds(vtkIdList* list);

/** Vertices of face f, in the surface's order. */
Ids face(vtkSurfaceBase* s, vtkIdType f);

/** Coordinates of vertex v. */
std::array<double, 3> point(vtkSurfaceBase* s, vtkIdType v);

/** Number of active faces. */
vtkIdType activeFaceCount(vtkSurfaceBase* s);

/** Faces of edge e in the surface's order. */
Ids edgeFaces(vtkSurfaceBase* s, vtkIdType e);

std::pair<vtkIdType, vtkIdType> edgeVertices(vtkSurfaceBase* s, vtkIdType e);

/** Edges around vertex v, in ring order. */
Ids ring(vtkSurfaceBase* s, vtkIdType v);

/**
 * Edges run through in the same direction by two active faces, as text;
 * empty when the orientation is consistent.
 */
std::string orientationConflicts(vtkSurfaceBase* s);

/**
 * The poly-data as a surface of the given class (vtkSurface or
 * vtkSurfaceBase), its faces made consistent as CreateFromPolyData does.
 */
template <class SurfaceClass = vtkSurface>
vtkSmartPointer<SurfaceClass> surfaceOf(vtkPolyData* polyData)
{
  auto surface = vtkSmartPointer<SurfaceClass>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

/** The record as a surface of the given class. */
template <class SurfaceClass = vtkSurface>
vtkSmartPointer<SurfaceClass> surfaceOf(const Tessarq& record)
{
  return surfaceOf<SurfaceClass>(lorandix::tessarqToPolyData(record));
}

/**
 * Signed volume of the active triangles from `firstFace` up to, not
 * including, `endFace` (all faces when it is negative): positive for an
 * outward closed surface.
 */
double signedVolume(vtkSurfaceBase* s, vtkIdType firstFace = 0, vtkIdType endFace = -1);

/** V - E + F over the vertices, edges and faces in use by active faces. */
long long eulerCharacteristic(vtkSurfaceBase* s);

/** Unsigned distances from points to a surface, gathered over one or more sets of points. */
struct DistanceSummary
{
  double largest = 0;
  double sum = 0;
  vtkIdType count = 0;

  /** The mean distance; 0 before any point. */
  double Mean() const;
};

/**
 * Adds the distances from the points of `from` (only those of its faces
 * when `facePointsOnly`) to the surface `to`, computed by the toolkit's
 * implicit poly-data distance.
 */
void addDistancesToSurface(
  vtkPolyData* from, vtkPolyData* to, DistanceSummary& summary, bool facePointsOnly = false);

/** Largest and mean distance from the points of `from` to the surface `to`. */
std::pair<double, double> distancesToSurface(vtkPolyData* from, vtkPolyData* to);

/**
 * Points on a surface of triangles, each on a triangle chosen in proportion
 * to its area: the caller gives the fraction of the total area that picks
 * the triangle and the two numbers in [0, 1) that place the point in it.
 */
class AreaSampler
{
public:
  explicit AreaSampler(vtkPolyData* surface);

  /** The triangle where the running sum of areas passes `fraction` of the total. */
  vtkIdType TriangleAt(double fraction) const;

  /** Barycentric weights of (r1, r2) folded into the triangle: uniform for uniform inputs. */
  static std::array<double, 3> Weights(double r1, double r2);

  /** The point of triangle t at the barycentric weights. */
  std::array<double, 3> PointAt(vtkIdType t, const std::array<double, 3>& weights) const;

  /** The tuples of a point array (normals, say) at the weights, unit length. */
  std::array<double, 3> UnitTupleAt(
    vtkIdType t, const std::array<double, 3>& weights, vtkDataArray* tuples) const;

  /** Unit normal of triangle t by the right-hand rule; zero for a degenerate one. */
  std::array<double, 3> UnitNormal(vtkIdType t) const;

private:
  std::array<std::array<double, 3>, 3> Corners(vtkIdType t) const;

  vtkPolyData* Surface;
  std::vector<double> CumulativeArea;
};

/**
 * What pins a computed surface: its counts, a hash of its exact coordinates
 * and cells, and a few of its points spread over the point list. The points
 * allow a comparison within a tolerance where only the order of
 * floating-point sums may differ from the pinned run.
 */
struct Fingerprint
{
  vtkIdType points = 0;
  vtkIdType cells = 0;
  std::uint64_t hash = 0;
  std::vector<std::array<double, 3>> samples;
};

Fingerprint fingerprintOf(vtkPolyData* surface);

/** The fingerprint as initialiser text, to pin a new result. */
std::string fingerprintText(const Fingerprint& fingerprint);

/**
 * Expects the surface to have the pinned counts and sampled points within
 * 1e-6 of its bounding-box diagonal, and, when `bitwise`, the pinned hash.
 */
void expectFingerprint(
  vtkPolyData* surface, const Fingerprint& pinned, bool bitwise, const std::string& name);

/** A surface of `numberOfVertices` distinct points with the polygons added in order. */
Surface build(int numberOfVertices, const std::vector<Ids>& polygons, bool orientation = true);
}

#endif
