#ifndef LORANDIX_TESTS_SURFACEFIXTURES_H
#define LORANDIX_TESTS_SURFACEFIXTURES_H

// Small surfaces built vertex by vertex, and readers of a surface's topology
// as plain id lists, shared by the surface suites.

#include "Tessarq.h"
#include "vtkSurface.h"
#include "vtkSurfaceBase.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures
{
typedef std::vector<vtkIdType> Ids;
typedef vtkSmartPointer<vtkSurfaceBase> Surface;

Ids toIds(vtkIdList* list);

/** Vertices of face f, in the surface's order. */
Ids face(vtkSurfaceBase* s, vtkIdType f);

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

/** The record as a vtkSurface (its faces made consistent as CreateFromPolyData does). */
vtkSmartPointer<vtkSurface> surfaceOf(const Tessarq& record);

/**
 * Largest and mean distance from the points of `from` to the surface `to`,
 * computed by the toolkit's implicit poly-data distance.
 */
std::pair<double, double> distancesToSurface(vtkPolyData* from, vtkPolyData* to);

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
