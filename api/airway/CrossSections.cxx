#include "CrossSections.h"

#include "MeshCutting.h"
#include "PlaneSections.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lorandix
{
namespace
{
// Smoothing passes of the centre line: enough to even out the jitter of the
// section centroids, few enough to leave a bend in place.
const int centreLineSmoothing = 10;

// Sections of the centre line at least, however few are asked for.
const int minimumCentreLineSamples = 64;

// A polyline with the arc length at each of its points.
class ArcLengthLine
{
public:
  explicit ArcLengthLine(const std::vector<OpenMesh::Vec3d>& points)
    : Points(points)
    , Lengths(points.size(), 0.0)
  {
    for (std::size_t k = 1; k < points.size(); ++k)
    {
      Lengths[k] = Lengths[k - 1] + (points[k] - points[k - 1]).norm();
    }
  }

  double length() const { return Lengths.empty() ? 0.0 : Lengths.back(); }

  OpenMesh::Vec3d pointAt(double s) const
  {
    const std::size_t k = segmentAt(s);
    const double span = Lengths[k + 1] - Lengths[k];
    const double t = span > 0.0 ? (s - Lengths[k]) / span : 0.0;
    return Points[k] + t * (Points[k + 1] - Points[k]);
  }

  // Direction of the chord over `window` around s, kept inside the line.
  OpenMesh::Vec3d directionAt(double s, double window) const
  {
    const double from = std::max(0.0, s - 0.5 * window);
    const double to = std::min(length(), s + 0.5 * window);
    const OpenMesh::Vec3d chord = pointAt(to) - pointAt(from);
    return chord.norm() > 0.0 ? chord.normalized() : OpenMesh::Vec3d(0.0, 0.0, 1.0);
  }

  // Arc length of the point of the line nearest to p.
  double arcLengthNearest(const OpenMesh::Vec3d& p) const
  {
    double best = std::numeric_limits<double>::max();
    double arcLength = 0.0;
    for (std::size_t k = 0; k + 1 < Points.size(); ++k)
    {
      const OpenMesh::Vec3d segment = Points[k + 1] - Points[k];
      const double squared = segment.sqrnorm();
      const double t = squared > 0.0
        ? std::min(1.0, std::max(0.0, OpenMesh::dot(p - Points[k], segment) / squared))
        : 0.0;
      const double distance = (Points[k] + t * segment - p).sqrnorm();
      if (distance < best)
      {
        best = distance;
        arcLength = Lengths[k] + t * (Lengths[k + 1] - Lengths[k]);
      }
    }
    return arcLength;
  }

private:
  std::size_t segmentAt(double s) const
  {
    const auto above = std::upper_bound(Lengths.begin(), Lengths.end(), s);
    const std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, above - Lengths.begin()));
    return std::min(k, Lengths.size() - 1) - 1;
  }

  std::vector<OpenMesh::Vec3d> Points;
  std::vector<double> Lengths;
};

// Every vertex used by a face takes the area of the section whose step holds
// its nearest point of the centre line.
void labelVertices(const TriMesh& mesh, const ArcLengthLine& line,
  const CrossSectionProfile& profile, std::vector<float>& perVertexArea)
{
  perVertexArea.assign(mesh.n_vertices(), 0.0f);
  const int last = static_cast<int>(profile.sections.size()) - 1;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    if (mesh.is_isolated(vertex))
    {
      continue;
    }
    const double s = line.arcLengthNearest(mesh.point(vertex));
    const int j = static_cast<int>(std::min<double>(last, std::max(0.0, std::floor(s / profile.step))));
    perVertexArea[vertex.idx()] = profile.sections[j].area;
  }
}
}

std::vector<OpenMesh::Vec3d> airwayCentreLine(const TriMesh& mesh, int highest, int lowest,
  int samples)
{
  const double bottomZ = mesh.point(mesh.vertex_handle(lowest))[2];
  const double height = mesh.point(mesh.vertex_handle(highest))[2] - bottomZ;
  std::vector<OpenMesh::Vec3d> centroids;
  for (int k = 0; k < samples; ++k)
  {
    const double z = bottomZ + (k + 0.5) * height / samples;
    const PlaneSection section =
      planeSection(mesh, Plane{ OpenMesh::Vec3d(0.0, 0.0, z), OpenMesh::Vec3d(0.0, 0.0, 1.0) });
    if (section.area > 0.0)
    {
      centroids.push_back(section.centroid);
    }
  }
  for (int pass = 0; pass < centreLineSmoothing; ++pass)
  {
    smoothOpenPolyline(centroids);
  }
  return centroids;
}

CrossSectionProfile measureCrossSections(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea)
{
  CrossSectionProfile profile;
  profile.centreLine =
    airwayCentreLine(mesh, highest, lowest, std::max(n, minimumCentreLineSamples));
  perVertexArea.assign(mesh.n_vertices(), 0.0f);
  const ArcLengthLine line(profile.centreLine);
  if (profile.centreLine.size() < 2 || !(line.length() > 0.0))
  {
    return profile;
  }
  profile.length = line.length();
  profile.step = profile.length / n;
  profile.largest = -1e10f;
  profile.smallest = 1e10f;
  // The plane follows the line's direction over a few centre-line samples,
  // not the kinks between two of them.
  const double window = 4.0 * profile.length / static_cast<double>(profile.centreLine.size());
  for (int j = 0; j < n; ++j)
  {
    CrossSection section;
    section.arcLength = (j + 0.5) * profile.step;
    section.centre = line.pointAt(section.arcLength);
    section.direction = line.directionAt(section.arcLength, window);
    const Plane plane{ section.centre, section.direction };
    const PlaneSection measured = measureSectionAround(planeSectionLoops(mesh, plane), plane);
    section.area = static_cast<float>(measured.area);
    section.centroid = measured.centroid;
    profile.largest = std::max(profile.largest, section.area);
    profile.smallest = std::min(profile.smallest, section.area);
    profile.sections.push_back(section);
  }
  labelVertices(mesh, line, profile, perVertexArea);
  return profile;
}
}
