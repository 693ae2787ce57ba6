/*
 * Computes shortest edge-path lengths from a set of sources with a min-heap of (distance, vertex)
 * pairs. An improved distance is pushed again instead of being updated in place.
 */
#include "SurfaceDistance.h"

#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace lorandix
{
std::vector<double> edgePathDistance(const TriMesh& mesh, const std::vector<int>& sources)
{
  std::vector<double> distance(mesh.n_vertices(), std::numeric_limits<double>::infinity());
  typedef std::pair<double, int> Reached;
  std::priority_queue<Reached, std::vector<Reached>, std::greater<Reached>> front;
  for (int source : sources)
  {
    distance[source] = 0.0;
    front.push({ 0.0, source });
  }
  while (!front.empty())
  {
    const auto [reached, vertex] = front.top();
    front.pop();
    // A stale entry, whose vertex has since been reached by a shorter path, is skipped, so each
    // vertex spreads only from its final distance.
    if (reached > distance[vertex])
    {
      continue;
    }
    const TriMesh::VertexHandle from = mesh.vertex_handle(vertex);
    for (TriMesh::VertexHandle to : mesh.vv_range(from))
    {
      const double through = reached + (mesh.point(to) - mesh.point(from)).norm();
      if (through < distance[to.idx()])
      {
        distance[to.idx()] = through;
        front.push({ through, to.idx() });
      }
    }
  }
  return distance;
}
}
