/*
 * Turns each non-empty border loop of a mesh into an opening with its vertices, centroid, area and
 * normal, and picks the inlet among them. findOpenings takes the loops from openingLoops and
 * measures each, and chooseInlet compares the stored centroids or areas.
 */
#include "AirwayOpenings.h"

#include "AirwayMeasures.h"
#include "TriMeshOperations.h"

namespace lorandix
{
namespace
{
AirwayOpening measureOpening(const TriMesh& mesh, const BoundaryLoop& loop)
{
  AirwayOpening opening;
  for (int halfedge : loop)
  {
    opening.vertices.push_back(mesh.from_vertex_handle(mesh.halfedge_handle(halfedge)).idx());
  }
  const std::size_t n = opening.vertices.size();
  // Indices wrap modulo n, so point(n) is point(0) and the last edge closes the loop.
  const auto point = [&](std::size_t k) { return mesh.point(mesh.vertex_handle(opening.vertices[k % n])); };
  double perimeter = 0.0;
  OpenMesh::Vec3d weighted(0.0);
  for (std::size_t k = 0; k < n; ++k)
  {
    const double length = (point(k + 1) - point(k)).norm();
    weighted += 0.5 * length * (point(k) + point(k + 1));
    perimeter += length;
  }
  // A loop whose points all coincide has no perimeter and takes its first point as centroid.
  opening.centroid = perimeter > 0.0 ? weighted / perimeter : point(0);
  OpenMesh::Vec3d vectorArea(0.0);
  for (std::size_t k = 0; k < n; ++k)
  {
    // Cross products about the centroid add up to the vector area; for a flat loop its length is
    // the enclosed area.
    vectorArea += 0.5 * OpenMesh::cross(point(k) - opening.centroid, point(k + 1) - opening.centroid);
  }
  opening.area = vectorArea.norm();
  opening.normal = opening.area > 0.0 ? vectorArea / opening.area : OpenMesh::Vec3d(0.0);
  return opening;
}
}

std::vector<AirwayOpening> findOpenings(TriMesh& mesh)
{
  std::vector<AirwayOpening> openings;
  for (const BoundaryLoop& loop : openingLoops(mesh))
  {
    if (!loop.empty())
    {
      openings.push_back(measureOpening(mesh, loop));
    }
  }
  return openings;
}

int chooseInlet(const std::vector<AirwayOpening>& openings, const OpenMesh::Vec3d* near)
{
  int chosen = -1;
  for (std::size_t k = 0; k < openings.size(); ++k)
  {
    const bool better = chosen < 0 ||
      (near ? (openings[k].centroid - *near).sqrnorm() < (openings[chosen].centroid - *near).sqrnorm()
            : openings[k].area > openings[chosen].area);
    chosen = better ? static_cast<int>(k) : chosen;
  }
  return chosen;
}
}
