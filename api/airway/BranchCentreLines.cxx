/*
 * Builds one centre line per branch from the surface distance field in two calls. branchLevelLoops
 * slices every face at the middle of distance bins of width spacing and sums the slice segments
 * per branch and bin, giving each level loop's centroid and perimeter in rising level order.
 * branchCentreLines then takes those loops, indexed like split.branches, keeps the loops before
 * each outlet, and estimates a radius from the median perimeter. It fits short lines near each
 * branch's start and end and puts every junction at the point nearest to the parent's end line and
 * its children's start lines. Each branch runs from its parent's junction (or the inlet) to its
 * own, through the centroids between, lightly smoothed.
 */
#include "BranchCentreLines.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lorandix
{
namespace
{
// Per bin, the sum of slice-segment midpoints weighted by segment length, and the total length;
// their ratio is the centroid of the level curve taken as a wire, and the length is its perimeter.
struct LoopSum
{
  OpenMesh::Vec3d weighted = OpenMesh::Vec3d(0.0);
  double length = 0.0;
};

// The point of edge a-b where the distance takes the value `level`.
OpenMesh::Vec3d levelCrossing(const OpenMesh::Vec3d& a, double da, const OpenMesh::Vec3d& b, double db,
  double level)
{
  // Linear interpolation along the edge; with da 1, db 3 and level 2, t is 0.5, the edge midpoint.
  // Callers only pass edges whose ends straddle the level with da below db, so the division is
  // never by zero.
  const double t = (level - da) / (db - da);
  return a + t * (b - a);
}

// A line through `through` along the unit `direction`.
struct FittedLine
{
  OpenMesh::Vec3d through = OpenMesh::Vec3d(0.0);
  OpenMesh::Vec3d direction = OpenMesh::Vec3d(0.0);
  bool valid = false;
};

// The line of least squares through the points, pointing from the first to the last.
FittedLine fitLine(const std::vector<OpenMesh::Vec3d>& points)
{
  FittedLine line;
  if (points.size() < 2)
  {
    return line;
  }
  for (const OpenMesh::Vec3d& p : points)
  {
    line.through += p;
  }
  line.through /= static_cast<double>(points.size());
  double covariance[3][3] = {};
  for (const OpenMesh::Vec3d& p : points)
  {
    const OpenMesh::Vec3d d = p - line.through;
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        covariance[i][j] += d[i] * d[j];
      }
    }
  }
  // The chord from the first to the last point seeds the power iteration. A zero chord (first and
  // last points equal) leaves the line invalid.
  OpenMesh::Vec3d direction = points.back() - points.front();
  if (direction.norm() == 0.0)
  {
    return line;
  }
  // Power iteration on the covariance converges towards its largest eigenvector, the direction of
  // greatest spread. If the product vanishes, the last direction is kept.
  for (int iteration = 0; iteration < 50; ++iteration)
  {
    OpenMesh::Vec3d next(0.0);
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        next[i] += covariance[i][j] * direction[j];
      }
    }
    if (next.norm() == 0.0)
    {
      break;
    }
    direction = next.normalized();
  }
  // The eigenvector's sign is arbitrary, so it is flipped to point from the first point to the
  // last.
  if (OpenMesh::dot(direction, points.back() - points.front()) < 0.0)
  {
    direction = -direction;
  }
  line.direction = direction.normalized();
  line.valid = true;
  return line;
}

double median(std::vector<double> values)
{
  if (values.empty())
  {
    return 0.0;
  }
  // For an even count this picks the upper middle value: {1, 2, 3, 4} gives 3. The vector is taken
  // by value, so the caller's order is untouched.
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The loops that stand for a branch's tube: those before its outlet is cut,
// where the level curves still go round the airway.
std::vector<LevelLoop> tubeLoops(const std::vector<LevelLoop>& loops, const LevelBranch& branch,
  const BranchEnds& ends)
{
  std::vector<LevelLoop> kept;
  for (const LevelLoop& loop : loops)
  {
    // A branch with no outlet keeps all its loops.
    if (branch.outlet < 0 || loop.level < ends.outletLevels[branch.outlet])
    {
      kept.push_back(loop);
    }
  }
  return kept;
}

std::vector<OpenMesh::Vec3d> centroidsBetween(const std::vector<LevelLoop>& loops, double from,
  double to)
{
  std::vector<OpenMesh::Vec3d> points;
  for (const LevelLoop& loop : loops)
  {
    if (loop.level >= from && loop.level <= to)
    {
      points.push_back(loop.centroid);
    }
  }
  return points;
}

std::vector<OpenMesh::Vec3d> centroidsOf(const std::vector<LevelLoop>& loops)
{
  return centroidsBetween(loops, -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::infinity());
}

// A branch's loops with its lines fitted near the start and the end, before
// the junction points are known.
struct BranchShape
{
  std::vector<LevelLoop> loops;
  double radius = 0.0;
  double meanDiameter = 0.0;
  FittedLine start;
  FittedLine end;
};

// Lines fitted over a radius and a half, short enough to stay before a bend:
// after the start, and before the junction that ends the branch (which lies
// about a radius and a half before the level where the children part, for
// branches at usual angles).
BranchShape shapeOf(const std::vector<LevelLoop>& all, const LevelBranch& branch,
  const BranchEnds& ends)
{
  BranchShape shape;
  shape.loops = tubeLoops(all, branch, ends);
  std::vector<double> perimeters;
  for (const LevelLoop& loop : shape.loops)
  {
    perimeters.push_back(loop.perimeter);
  }
  // The median perimeter sets the radius: a median of 31.4 gives a radius of about 5.
  const double typical = median(perimeters);
  shape.radius = typical / (2.0 * M_PI);
  double sum = 0.0;
  int count = 0;
  for (double perimeter : perimeters)
  {
    // Loops more than half again the typical perimeter are left out of the mean diameter. When
    // none remain, the diameter falls back to twice the radius.
    if (perimeter <= 1.5 * typical)
    {
      sum += perimeter / M_PI;
      count += 1;
    }
  }
  shape.meanDiameter = count ? sum / count : 2.0 * shape.radius;
  const double r = shape.radius;
  // Child branches start their fit half a radius past their start level; the root starts right at
  // it.
  const double first = branch.startLevel + (branch.parent >= 0 ? 0.5 * r : 0.0);
  shape.start = fitLine(centroidsBetween(shape.loops, first, first + 1.5 * r));
  // A leaf fits its last stretch right up to its end level. A parent stops 1.5 radii earlier, so
  // its fit ends before the junction.
  const double last = branch.children.empty() ? branch.endLevel : branch.endLevel - 1.5 * r;
  shape.end = fitLine(centroidsBetween(shape.loops, last - 1.5 * r, last));
  const FittedLine whole = fitLine(centroidsOf(shape.loops));
  // Windows with fewer than two centroids fall back to the line through all the branch's
  // centroids, which may itself be invalid.
  shape.start = shape.start.valid ? shape.start : whole;
  shape.end = shape.end.valid ? shape.end : whole;
  return shape;
}

// The point nearest, in least squares, to all the lines; `fallback` when they
// are (nearly) parallel.
OpenMesh::Vec3d nearestToLines(const std::vector<FittedLine>& lines, const OpenMesh::Vec3d& fallback)
{
  double a[3][3] = {};
  double b[3] = {};
  for (const FittedLine& line : lines)
  {
    if (!line.valid)
    {
      continue;
    }
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        // Summing the projectors I − d dᵀ and solving A x = b minimises the summed squared
        // distance from x to the valid lines.
        const double projector = (i == j ? 1.0 : 0.0) - line.direction[i] * line.direction[j];
        a[i][j] += projector;
        b[i] += projector * line.through[j];
      }
    }
  }
  const auto det3 = [](double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double det = det3(a);
  // The determinant of a sum of n projectors grows roughly as n³, so the threshold scales with the
  // cube of the line count. Parallel lines share a null direction and give a near-zero
  // determinant, so the fallback point is used.
  if (std::fabs(det) < 1e-6 * static_cast<double>(lines.size() * lines.size() * lines.size()))
  {
    return fallback;
  }
  OpenMesh::Vec3d point;
  for (int column = 0; column < 3; ++column)
  {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        m[i][j] = j == column ? b[i] : a[i][j];
      }
    }
    // Cramer's rule: each coordinate is the determinant with one column replaced by b, divided by
    // det.
    point[column] = det3(m) / det;
  }
  return point;
}

void smoothKeepingEnds(std::vector<OpenMesh::Vec3d>& line, int passes)
{
  for (int pass = 0; pass < passes; ++pass)
  {
    // Each pass reads only the previous pass's points. The ends stay fixed, and lines of two
    // points or fewer are unchanged.
    std::vector<OpenMesh::Vec3d> smoothed = line;
    for (std::size_t k = 1; k + 1 < line.size(); ++k)
    {
      smoothed[k] = 0.25 * line[k - 1] + 0.5 * line[k] + 0.25 * line[k + 1];
    }
    line.swap(smoothed);
  }
}

double polylineLength(const std::vector<OpenMesh::Vec3d>& line)
{
  double length = 0.0;
  for (std::size_t k = 1; k < line.size(); ++k)
  {
    length += (line[k] - line[k - 1]).norm();
  }
  return length;
}

// The centre line from `start` to `end` through the loop centroids that lie
// between them, away from the junctions by half a radius.
std::vector<OpenMesh::Vec3d> lineBetween(const BranchShape& shape, const OpenMesh::Vec3d& start,
  const OpenMesh::Vec3d& end, const OpenMesh::Vec3d& startDirection,
  const OpenMesh::Vec3d& endDirection)
{
  std::vector<OpenMesh::Vec3d> line{ start };
  const double margin = 0.5 * shape.radius;
  for (const LevelLoop& loop : shape.loops)
  {
    // A centroid is kept only if it lies more than half a radius ahead of the start along the
    // start direction and more than half a radius short of the end along the end direction. Loops
    // arrive in rising level order.
    if (OpenMesh::dot(loop.centroid - start, startDirection) > margin &&
      OpenMesh::dot(end - loop.centroid, endDirection) > margin)
    {
      line.push_back(loop.centroid);
    }
  }
  line.push_back(end);
  smoothKeepingEnds(line, 3);
  return line;
}
}

std::vector<std::vector<LevelLoop>> branchLevelLoops(const TriMesh& mesh,
  const std::vector<double>& distance, const BranchSplit& split, double spacing)
{
  std::vector<std::vector<LoopSum>> sums(split.branches.size());
  std::vector<int> lowestBin(split.branches.size(), 0);
  for (std::size_t b = 0; b < split.branches.size(); ++b)
  {
    // Bins are counted from two below the branch's start bin. Crossings lower than that are
    // clamped into index 0 below and reported at that bin's level.
    lowestBin[b] = static_cast<int>(std::floor(split.branches[b].startLevel / spacing)) - 2;
  }
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    TriMesh::VertexHandle v[3];
    int k = 0;
    for (TriMesh::VertexHandle vertex : mesh.fv_range(face))
    {
      v[k++] = vertex;
    }
    // Ties in distance are broken by vertex index, so each face's order, and with it the slicing,
    // is the same on every run.
    std::sort(v, v + 3, [&](TriMesh::VertexHandle a, TriMesh::VertexHandle b) {
      return distance[a.idx()] != distance[b.idx()] ? distance[a.idx()] < distance[b.idx()]
                                                    : a.idx() < b.idx();
    });
    const double d0 = distance[v[0].idx()];
    const double d1 = distance[v[1].idx()];
    const double d2 = distance[v[2].idx()];
    // A face belongs to the branch of its farthest vertex. Faces with an unreached (infinite) far
    // vertex, no branch, or no distance change are skipped.
    const int branch = split.vertexBranch[v[2].idx()];
    if (!std::isfinite(d2) || branch < 0 || d2 == d0)
    {
      continue;
    }
    const OpenMesh::Vec3d& p0 = mesh.point(v[0]);
    const OpenMesh::Vec3d& p1 = mesh.point(v[1]);
    const OpenMesh::Vec3d& p2 = mesh.point(v[2]);
    // Levels sit at bin centres, (bin + 0.5) × spacing. With spacing 1, d0 = 2.3 and d2 = 4.1,
    // bins start at ceil(1.8) = 2, giving levels 2.5 and 3.5; 4.5 is past d2, so the loop stops
    // there.
    for (int bin = static_cast<int>(std::ceil(d0 / spacing - 0.5)); (bin + 0.5) * spacing < d2; ++bin)
    {
      const double level = (bin + 0.5) * spacing;
      // Guards against rounding that would put the first level just below d0.
      if (level < d0)
      {
        continue;
      }
      const OpenMesh::Vec3d a = levelCrossing(p0, d0, p2, d2, level);
      // One end of the segment is always on the long edge p0–p2. The other is on p0–p1 below the
      // middle vertex's distance and on p1–p2 from it onward.
      const OpenMesh::Vec3d b =
        level < d1 ? levelCrossing(p0, d0, p1, d1, level) : levelCrossing(p1, d1, p2, d2, level);
      const int index = std::max(0, bin - lowestBin[branch]);
      std::vector<LoopSum>& binSums = sums[branch];
      if (binSums.size() <= static_cast<std::size_t>(index))
      {
        binSums.resize(index + 1);
      }
      const double length = (b - a).norm();
      binSums[index].weighted += 0.5 * length * (a + b);
      binSums[index].length += length;
    }
  }
  std::vector<std::vector<LevelLoop>> loops(split.branches.size());
  for (std::size_t b = 0; b < sums.size(); ++b)
  {
    for (std::size_t index = 0; index < sums[b].size(); ++index)
    {
      // Bins that no segment reached give no loop.
      if (sums[b][index].length > 0.0)
      {
        LevelLoop loop;
        loop.level = (static_cast<double>(index) + lowestBin[b] + 0.5) * spacing;
        loop.centroid = sums[b][index].weighted / sums[b][index].length;
        loop.perimeter = sums[b][index].length;
        loops[b].push_back(loop);
      }
    }
  }
  return loops;
}

std::vector<BranchAxis> branchCentreLines(const BranchSplit& split,
  const std::vector<std::vector<LevelLoop>>& loops, const BranchEnds& ends)
{
  const std::size_t count = split.branches.size();
  std::vector<BranchShape> shapes;
  for (std::size_t b = 0; b < count; ++b)
  {
    shapes.push_back(shapeOf(loops[b], split.branches[b], ends));
  }
  // Where each branch ends: its junction with its children, its outlet, or
  // the last loop of a branch that ends closed.
  std::vector<OpenMesh::Vec3d> endPoint(count);
  // All end points are found before any branch is built, so a child can start at its parent's
  // junction whatever the branch order.
  for (std::size_t b = 0; b < count; ++b)
  {
    const LevelBranch& branch = split.branches[b];
    const BranchShape& shape = shapes[b];
    const OpenMesh::Vec3d lastCentroid = shape.loops.empty() ? ends.inlet : shape.loops.back().centroid;
    if (!branch.children.empty())
    {
      std::vector<FittedLine> lines{ shape.end };
      for (int child : branch.children)
      {
        lines.push_back(shapes[child].start);
      }
      // The junction is nearest to the parent's end line and every child's start line. When they
      // are nearly parallel, the branch's last centroid is used, or the inlet if it has no loops.
      endPoint[b] = nearestToLines(lines, lastCentroid);
    }
    else
    {
      endPoint[b] = branch.outlet >= 0 ? ends.outletCentroids[branch.outlet] : lastCentroid;
    }
  }
  std::vector<BranchAxis> axes(count);
  for (std::size_t b = 0; b < count; ++b)
  {
    const LevelBranch& branch = split.branches[b];
    // Starting each branch at its parent's end point makes parent and child lines meet at the same
    // junction.
    const OpenMesh::Vec3d start = branch.parent >= 0 ? endPoint[branch.parent] : ends.inlet;
    BranchAxis& axis = axes[b];
    const OpenMesh::Vec3d chord = endPoint[b] - start;
    // With a zero chord the directions fall back to +z.
    const OpenMesh::Vec3d fallback = chord.norm() > 0.0 ? chord.normalized() : OpenMesh::Vec3d(0, 0, 1);
    axis.startDirection = shapes[b].start.valid ? shapes[b].start.direction : fallback;
    axis.endDirection = shapes[b].end.valid ? shapes[b].end.direction : fallback;
    axis.line = lineBetween(shapes[b], start, endPoint[b], axis.startDirection, axis.endDirection);
    axis.length = polylineLength(axis.line);
    axis.meanDiameter = shapes[b].meanDiameter;
  }
  return axes;
}
}
