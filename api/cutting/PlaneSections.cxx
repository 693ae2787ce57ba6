/*
 * Cuts a triangle mesh with a plane and measures the cut. SectionChains sorts each vertex by its
 * signed distance to the plane. For every face whose corners lie on both sides, it stores one
 * segment keyed by the edge it enters by and the edge it leaves by. It then follows those keys
 * from face to neighbouring face, chaining segments into closed loops or open polylines.
 * PlaneFrame projects loop points into 2D plane coordinates, where shoelace moments and an
 * even-odd test give each loop's signed area and nesting depth; measureSection and loopAround are
 * built on these, and measureSectionAround combines them.
 */
#include "PlaneSections.h"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace lorandix
{
namespace
{
// The two crossing edges of one cut face: the surface passes from the
// positive to the negative side across `entry` and back across `exit`.
struct Segment
{
  int entry;
  int exit;
};

class SectionChains
{
public:
  SectionChains(const TriMesh& mesh, const Plane& plane)
    : Mesh(mesh)
    , Section(plane)
  {
    for (TriMesh::FaceHandle face : mesh.faces())
    {
      cutFace(face);
    }
  }

  SectionChains(const TriMesh& mesh, const Plane& plane, const std::vector<int>& faces)
    : Mesh(mesh)
    , Section(plane)
  {
    for (int face : faces)
    {
      cutFace(mesh.face_handle(face));
    }
  }

  // Each chain is walked once: chainThrough marks every segment it visits, so a later seed already
  // taken is skipped and the loops come out in the order of the first cut face they contain.
  std::vector<SectionLoop> loops()
  {
    std::vector<bool> chained(Segments.size(), false);
    std::vector<SectionLoop> loops;
    for (std::size_t first = 0; first < Segments.size(); ++first)
    {
      if (!chained[first])
      {
        loops.push_back(chainThrough(static_cast<int>(first), chained));
      }
    }
    return loops;
  }

private:
  double distance(TriMesh::VertexHandle vertex) const
  {
    return OpenMesh::dot(Mesh.point(vertex) - Section.origin, Section.normal);
  }

  bool positive(TriMesh::VertexHandle vertex) const { return distance(vertex) >= 0.0; }

  static int segmentAt(const std::unordered_map<int, int>& segments, int edge)
  {
    const auto found = segments.find(edge);
    return found == segments.end() ? -1 : found->second;
  }

  // Around a triangle whose corners are not all on one side the sign changes exactly twice, once
  // each way; a face wholly on one side sets neither edge and adds no segment.
  void cutFace(TriMesh::FaceHandle face)
  {
    Segment segment{ -1, -1 };
    for (TriMesh::HalfedgeHandle h : Mesh.fh_range(face))
    {
      const bool fromPositive = positive(Mesh.from_vertex_handle(h));
      const bool toPositive = positive(Mesh.to_vertex_handle(h));
      if (fromPositive && !toPositive)
      {
        segment.entry = Mesh.edge_handle(h).idx();
      }
      else if (!fromPositive && toPositive)
      {
        segment.exit = Mesh.edge_handle(h).idx();
      }
    }
    if (segment.entry >= 0 && segment.exit >= 0)
    {
      // A neighbouring face walks the shared edge the other way, so the edge this face leaves by
      // is the one the neighbour enters by; the two maps let chainThrough step in either direction
      // with one lookup.
      SegmentEntering[segment.entry] = static_cast<int>(Segments.size());
      SegmentLeaving[segment.exit] = static_cast<int>(Segments.size());
      Segments.push_back(segment);
    }
  }

  // The crossing of an edge, computed from its lower-numbered vertex so that
  // both faces of the edge agree on it to the bit.
  OpenMesh::Vec3d crossing(int edge) const
  {
    const TriMesh::HalfedgeHandle h = Mesh.halfedge_handle(Mesh.edge_handle(edge), 0);
    TriMesh::VertexHandle a = Mesh.from_vertex_handle(h);
    TriMesh::VertexHandle b = Mesh.to_vertex_handle(h);
    if (b.idx() < a.idx())
    {
      std::swap(a, b);
    }
    // One end is at or above the plane and the other below, so the denominator is never zero and t
    // lies in [0, 1); distances 1 and -3 give t = 1 / 4, a quarter of the way from the
    // lower-numbered vertex.
    const double t = distance(a) / (distance(a) - distance(b));
    return Mesh.point(a) + t * (Mesh.point(b) - Mesh.point(a));
  }

  // The whole polyline the segment belongs to, from its start when it has one.
  SectionLoop chainThrough(int segment, std::vector<bool>& chained) const
  {
    // Walks back through predecessors to the chain's first segment; arriving back at the seed
    // means the chain is a closed loop, which then starts at the seed.
    int start = segment;
    for (int previous = segmentAt(SegmentLeaving, Segments[start].entry); previous >= 0;
         previous = segmentAt(SegmentLeaving, Segments[start].entry))
    {
      if (previous == segment)
      {
        start = segment;
        break;
      }
      start = previous;
    }
    SectionLoop loop;
    loop.points.push_back(crossing(Segments[start].entry));
    int current = start;
    while (true)
    {
      chained[current] = true;
      const int next = segmentAt(SegmentEntering, Segments[current].exit);
      // Closing adds no point: the last exit crossing is the start's entry crossing, already
      // stored as the first point.
      if (next == start)
      {
        return loop;
      }
      loop.points.push_back(crossing(Segments[current].exit));
      // No face across the exit edge means the border of the surface or of the listed faces; the
      // final exit crossing was just added, so an open polyline keeps both of its end points.
      if (next < 0 || chained[next])
      {
        loop.closed = false;
        return loop;
      }
      current = next;
    }
  }

  const TriMesh& Mesh;
  const Plane Section;
  std::vector<Segment> Segments;
  // Segment by the edge it enters or leaves the cut face by: only the cut
  // faces' edges, so that a section of a few faces costs little.
  std::unordered_map<int, int> SegmentEntering;
  std::unordered_map<int, int> SegmentLeaving;
};

// Coordinates in the plane: along two unit vectors that make a right-handed
// frame with the normal.
struct PlaneFrame
{
  explicit PlaneFrame(const Plane& plane)
    : Origin(plane.origin)
  {
    const OpenMesh::Vec3d& n = plane.normal;
    int axis = 0;
    // Takes the axis where the normal is smallest, so for a unit normal e x n has length at least
    // sqrt(2/3) and never vanishes; V = n x U is then unit as well and U x V = n.
    for (int a = 1; a < 3; ++a)
    {
      if (std::fabs(n[a]) < std::fabs(n[axis]))
      {
        axis = a;
      }
    }
    OpenMesh::Vec3d e(0.0);
    e[axis] = 1.0;
    U = OpenMesh::cross(e, n).normalized();
    V = OpenMesh::cross(n, U);
  }

  std::vector<std::array<double, 2>> project(const std::vector<OpenMesh::Vec3d>& points) const
  {
    std::vector<std::array<double, 2>> projected;
    projected.reserve(points.size());
    for (const OpenMesh::Vec3d& p : points)
    {
      projected.push_back({ OpenMesh::dot(p - Origin, U), OpenMesh::dot(p - Origin, V) });
    }
    return projected;
  }

  OpenMesh::Vec3d lift(double x, double y) const { return Origin + x * U + y * V; }

  OpenMesh::Vec3d Origin;
  OpenMesh::Vec3d U;
  OpenMesh::Vec3d V;
};

typedef std::vector<std::array<double, 2>> Polygon;

// Signed area (positive counter-clockwise) and area centroid of a polygon.
struct PolygonMoments
{
  double area = 0.0;
  double x = 0.0;
  double y = 0.0;
};

PolygonMoments momentsOf(const Polygon& polygon)
{
  PolygonMoments moments;
  double sumX = 0.0;
  double sumY = 0.0;
  const std::size_t n = polygon.size();
  // Shoelace sums over every edge, the last joining the final point back to the first, which is
  // how an open polyline gets closed by a straight line. For the unit square (0,0), (1,0), (1,1),
  // (0,1): area 1, both sums 3, centroid (0.5, 0.5).
  for (std::size_t k = 0; k < n; ++k)
  {
    const auto& a = polygon[k];
    const auto& b = polygon[(k + 1) % n];
    const double cross = a[0] * b[1] - b[0] * a[1];
    moments.area += 0.5 * cross;
    sumX += (a[0] + b[0]) * cross;
    sumY += (a[1] + b[1]) * cross;
  }
  // A loop without area keeps its centroid at (0, 0); callers skip such loops in their sums.
  if (moments.area != 0.0)
  {
    moments.x = sumX / (6.0 * moments.area);
    moments.y = sumY / (6.0 * moments.area);
  }
  return moments;
}

// Even-odd test of a point against a polygon.
bool encloses(const Polygon& polygon, const std::array<double, 2>& point)
{
  bool inside = false;
  const std::size_t n = polygon.size();
  // Casts a ray towards +x and flips at each edge it crosses; the first condition makes the two y
  // values differ, so the division is never by zero. An empty polygon runs no iteration and
  // encloses nothing.
  for (std::size_t k = 0, j = n - 1; k < n; j = k++)
  {
    const auto& a = polygon[k];
    const auto& b = polygon[j];
    if ((a[1] > point[1]) != (b[1] > point[1]) &&
      point[0] < (b[0] - a[0]) * (point[1] - a[1]) / (b[1] - a[1]) + a[0])
    {
      inside = !inside;
    }
  }
  return inside;
}
}

std::vector<SectionLoop> planeSectionLoops(const TriMesh& mesh, const Plane& plane)
{
  return SectionChains(mesh, plane).loops();
}

PlaneSection measureSection(const std::vector<SectionLoop>& loops, const Plane& plane)
{
  const PlaneFrame frame(plane);
  std::vector<Polygon> polygons;
  std::vector<PolygonMoments> moments;
  PlaneSection section;
  for (const SectionLoop& loop : loops)
  {
    polygons.push_back(frame.project(loop.points));
    moments.push_back(momentsOf(polygons.back()));
    // Every loop is counted, even one without area that the area sums below skip.
    section.loops += 1;
    section.openLoops += loop.closed ? 0 : 1;
  }
  double x = 0.0;
  double y = 0.0;
  for (std::size_t i = 0; i < polygons.size(); ++i)
  {
    if (moments[i].area == 0.0)
    {
      continue;
    }
    // Depth counts the other loops with area that contain this loop's first point. An outer loop
    // of area 10 around an inner loop of area 2 gives depths 0 and 1, so 10 - 2 = 8, whichever way
    // each loop runs.
    int depth = 0;
    for (std::size_t j = 0; j < polygons.size(); ++j)
    {
      depth += j != i && moments[j].area != 0.0 && encloses(polygons[j], polygons[i].front()) ? 1 : 0;
    }
    const double area = (depth % 2 == 0 ? 1.0 : -1.0) * std::fabs(moments[i].area);
    section.area += area;
    x += area * moments[i].x;
    y += area * moments[i].y;
  }
  // The centroid is the area-weighted mean of the loop centroids with holes weighted negatively;
  // with no positive total area the plane's origin is returned.
  section.centroid = section.area > 0.0 ? frame.lift(x / section.area, y / section.area)
                                        : plane.origin;
  return section;
}

std::vector<SectionLoop> planeSectionLoops(const TriMesh& mesh, const Plane& plane,
  const std::vector<int>& faces)
{
  return SectionChains(mesh, plane, faces).loops();
}

int loopAround(const std::vector<SectionLoop>& loops, const Plane& plane)
{
  const PlaneFrame frame(plane);
  // The plane's origin is the frame's origin, so it projects to (0, 0).
  const std::array<double, 2> centre{ 0.0, 0.0 };
  int chosen = -1;
  double smallestEnclosing = std::numeric_limits<double>::max();
  double nearest = std::numeric_limits<double>::max();
  bool enclosed = false;
  for (std::size_t i = 0; i < loops.size(); ++i)
  {
    const Polygon polygon = frame.project(loops[i].points);
    const double area = std::fabs(momentsOf(polygon).area);
    // Once any loop encloses the origin, only a smaller enclosing loop replaces it, and a nearer
    // loop chosen earlier that does not enclose it is overridden.
    if (encloses(polygon, centre))
    {
      if (!enclosed || area < smallestEnclosing)
      {
        chosen = static_cast<int>(i);
        smallestEnclosing = area;
        enclosed = true;
      }
      continue;
    }
    // Nearness is the squared distance to the loop's points, not to its segments; on a tie the
    // earlier loop stays.
    for (const OpenMesh::Vec3d& p : loops[i].points)
    {
      const double distance = (p - plane.origin).sqrnorm();
      if (!enclosed && distance < nearest)
      {
        nearest = distance;
        chosen = static_cast<int>(i);
      }
    }
  }
  return chosen;
}

PlaneSection measureSectionAround(const std::vector<SectionLoop>& loops, const Plane& plane)
{
  const int chosen = loopAround(loops, plane);
  if (chosen < 0)
  {
    // No loop at all gives an empty section: area 0, no loops, centroid at the plane's origin.
    return measureSection({}, plane);
  }
  return measureSection({ loops[chosen] }, plane);
}

PlaneSection planeSection(const TriMesh& mesh, const Plane& plane)
{
  return measureSection(planeSectionLoops(mesh, plane), plane);
}
}
