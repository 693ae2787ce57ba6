/*
 * Measures a branching tubular surface as a tree of airway branches. measureAirwayTree runs its
 * steps in a fixed order over one shared TreeWork. It rejects faceless or looped surfaces, finds
 * the openings and the inlet, and splits the surface into branches by edge-path distance from the
 * inlet. It then traces a centre line per branch, cuts plane sections along each line through a
 * face grid, and finally labels vertices and adds notes. A failing step writes its message into
 * the result and stops the rest. airwayTree converts the host surface and runs the measure through
 * atHostBoundary.
 */
#include "AirwayTree.h"

#include "AirwayOpenings.h"
#include "BranchCentreLines.h"
#include "BranchSplitting.h"
#include "HostBoundary.h"
#include "MeshConversions.h"
#include "PlaneSections.h"
#include "SurfaceDistance.h"
#include "TriMeshOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <sstream>

namespace lorandix
{
namespace
{
std::array<double, 3> toArray(const OpenMesh::Vec3d& p)
{
  return { p[0], p[1], p[2] };
}

std::string pointText(const OpenMesh::Vec3d& p)
{
  std::ostringstream text;
  text.precision(4);
  text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
  return text.str();
}

// Marks the result unmeasured with the message and returns false, so callers can return its value
// directly.
bool fail(AirwayTreeResult& result, const std::string& message)
{
  result.measured = false;
  result.message = message;
  return false;
}

// Handles of a surface: V - E + F = 2 c - b - 2 g over c pieces with b
// borders (seams included: the mesh holds them as borders).
int countHandles(TriMesh& mesh)
{
  std::vector<BoundaryLoop> borders;
  collectBoundaryLoops(mesh, borders);
  std::vector<FaceComponent> components;
  const int pieces = collectFaceComponents(mesh, components);
  long long usedVertices = 0;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    usedVertices += mesh.is_isolated(vertex) ? 0 : 1;
  }
  // Isolated vertices are left out of V. A tube with two borders gives V - E + F = 0 and (2 - 2 -
  // 0) / 2 = 0 handles, and a closed torus gives (2 - 0 - 0) / 2 = 1.
  const long long euler = usedVertices - static_cast<long long>(mesh.n_edges()) +
    static_cast<long long>(mesh.n_faces());
  return static_cast<int>((2LL * pieces - static_cast<long long>(borders.size()) - euler) / 2);
}

double meanEdgeLength(const TriMesh& mesh)
{
  double sum = 0.0;
  for (TriMesh::EdgeHandle edge : mesh.edges())
  {
    sum += mesh.calc_edge_length(edge);
  }
  return mesh.n_edges() ? sum / static_cast<double>(mesh.n_edges()) : 0.0;
}

double boundingDiagonal(const TriMesh& mesh)
{
  OpenMesh::Vec3d low(std::numeric_limits<double>::max());
  OpenMesh::Vec3d high(-std::numeric_limits<double>::max());
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    low.minimize(mesh.point(vertex));
    high.maximize(mesh.point(vertex));
  }
  return mesh.n_vertices() ? (high - low).norm() : 0.0;
}

int nearestVertex(const TriMesh& mesh, const OpenMesh::Vec3d& point)
{
  int nearest = -1;
  double best = std::numeric_limits<double>::max();
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const double d = (mesh.point(vertex) - point).sqrnorm();
    // Isolated vertices are skipped, and on ties the lowest index wins; -1 means every vertex is
    // isolated.
    if (!mesh.is_isolated(vertex) && (nearest < 0 || d < best))
    {
      best = d;
      nearest = vertex.idx();
    }
  }
  return nearest;
}

// A point and the distance along a polyline, by arc length.
class ArcLine
{
public:
  // Arc[k] holds the distance along the line from the first point to point k. Points is held by
  // reference, so the vector must outlive the ArcLine.
  explicit ArcLine(const std::vector<OpenMesh::Vec3d>& points)
    : Points(points)
    , Arc(points.size(), 0.0)
  {
    for (std::size_t k = 1; k < points.size(); ++k)
    {
      Arc[k] = Arc[k - 1] + (points[k] - points[k - 1]).norm();
    }
  }

  double length() const { return Arc.empty() ? 0.0 : Arc.back(); }

  OpenMesh::Vec3d at(double s) const
  {
    // Clamping maps positions before the start or past the end onto the end points, so callers can
    // look across either end.
    s = std::clamp(s, 0.0, length());
    // upper_bound finds the first point beyond s, so the point lies between k - 1 and k: with Arc
    // 0, 2, 5 and s = 3, k = 2 and t = 1/3.
    const std::size_t k = static_cast<std::size_t>(
      std::upper_bound(Arc.begin(), Arc.end(), s) - Arc.begin());
    if (k == 0)
    {
      return Points.front();
    }
    // Reached when s equals the full length, which upper_bound places past the last entry.
    if (k >= Points.size())
    {
      return Points.back();
    }
    const double span = Arc[k] - Arc[k - 1];
    // Repeated points make a zero span and return the earlier point.
    const double t = span > 0.0 ? (s - Arc[k - 1]) / span : 0.0;
    return Points[k - 1] + t * (Points[k] - Points[k - 1]);
  }

private:
  const std::vector<OpenMesh::Vec3d>& Points;
  std::vector<double> Arc;
};

double loopPerimeter(const SectionLoop& loop)
{
  double perimeter = 0.0;
  for (std::size_t k = 0; k < loop.points.size(); ++k)
  {
    // The modulo joins the last point to the first, counting the closing edge even for a loop that
    // stays open.
    perimeter += (loop.points[(k + 1) % loop.points.size()] - loop.points[k]).norm();
  }
  return perimeter;
}

class FaceGrid;

// Everything the steps of the measure share.
struct TreeWork
{
  TriMesh& mesh;
  std::vector<AirwayOpening> openings;
  // Index of the inlet in openings, or -1 on a closed surface, where the distance starts from a
  // single vertex.
  int inlet = -1;
  std::vector<double> distance;
  BranchSplit split;
  std::vector<BranchAxis> axes;
  // Built only at the end of splitIntoBranches; cutSection dereferences it, so sections can only
  // be cut after that step.
  std::unique_ptr<FaceGrid> faceGrid;
  AirwayTreeResult result;
};

// The faces by the cell of a uniform grid their first corner lies in, so
// that a section looks only at the faces near its centre.
class FaceGrid
{
public:
  // Each face goes into one cell only, by its first corner; LongestEdge lets cutBy accept faces
  // whose corner lies off the plane but which still cross it.
  FaceGrid(const TriMesh& mesh, double cellSize)
    : Mesh(mesh)
    , Cell(cellSize)
  {
    for (TriMesh::FaceHandle face : mesh.faces())
    {
      Cells[keyOf(corner(face.idx()))].push_back(face.idx());
    }
    for (TriMesh::EdgeHandle edge : mesh.edges())
    {
      LongestEdge = std::max(LongestEdge, mesh.calc_edge_length(edge));
    }
  }

  // Faces the plane may cut whose first corner lies within `reach` of the
  // plane's origin, in index order: the corner lies no farther from the plane
  // than the longest edge.
  std::vector<int> cutBy(const Plane& plane, double reach) const
  {
    const OpenMesh::Vec3d& centre = plane.origin;
    std::array<long long, 3> low;
    std::array<long long, 3> high;
    for (int a = 0; a < 3; ++a)
    {
      // The box spans every cell meeting the cube of half side reach around the origin: with Cell
      // 2, origin x 5 and reach 3, it covers cells 1 to 4 along x.
      low[a] = static_cast<long long>(std::floor((centre[a] - reach) / Cell));
      high[a] = static_cast<long long>(std::floor((centre[a] + reach) / Cell));
    }
    std::vector<int> faces;
    for (long long i = low[0]; i <= high[0]; ++i)
    {
      for (long long j = low[1]; j <= high[1]; ++j)
      {
        for (long long k = low[2]; k <= high[2]; ++k)
        {
          const auto found = Cells.find(key(i, j, k));
          if (found == Cells.end())
          {
            continue;
          }
          for (int face : found->second)
          {
            const OpenMesh::Vec3d p = corner(face);
            // A face the plane crosses has its first corner no farther from the plane than its
            // longest edge, so this test keeps every such face whose corner also lies within
            // reach.
            if (std::fabs(OpenMesh::dot(p - centre, plane.normal)) <= LongestEdge &&
              (p - centre).norm() < reach)
            {
              faces.push_back(face);
            }
          }
        }
      }
    }
    // Sorting makes the face list independent of the hash map's order.
    std::sort(faces.begin(), faces.end());
    return faces;
  }

private:
  OpenMesh::Vec3d corner(int face) const
  {
    return Mesh.point(Mesh.to_vertex_handle(Mesh.halfedge_handle(Mesh.face_handle(face))));
  }

  static long long key(long long i, long long j, long long k)
  {
    // 21 bits per axis: grids of up to two million cells a side.
    const long long mask = (1LL << 21) - 1;
    // Indices are kept modulo 2^21 per axis, negative ones included through the mask. Cells 2^21
    // apart share a key, and cutBy's distance test drops the far faces that then turn up.
    return ((i & mask) << 42) | ((j & mask) << 21) | (k & mask);
  }

  long long keyOf(const OpenMesh::Vec3d& p) const
  {
    return key(static_cast<long long>(std::floor(p[0] / Cell)),
      static_cast<long long>(std::floor(p[1] / Cell)), static_cast<long long>(std::floor(p[2] / Cell)));
  }

  const TriMesh& Mesh;
  const double Cell;
  double LongestEdge = 0.0;
  std::unordered_map<long long, std::vector<int>> Cells;
};

// The loop of the plane around its origin among the faces within `reach`,
// or within twice that when the loop runs out of them; a loop that stays
// open then runs into an opening.
AirwayTreeSection cutSection(const TreeWork& work, int b, const Plane& plane, double reach)
{
  std::vector<SectionLoop> loops =
    planeSectionLoops(work.mesh, plane, work.faceGrid->cutBy(plane, reach));
  int chosen = loopAround(loops, plane);
  // The second search is wider; it only runs when the first finds no loop around the origin, or
  // only an open one.
  if (chosen < 0 || !loops[chosen].closed)
  {
    loops = planeSectionLoops(work.mesh, plane, work.faceGrid->cutBy(plane, 2.0 * reach));
    chosen = loopAround(loops, plane);
  }
  AirwayTreeSection section;
  section.branch = b;
  section.centre = toArray(plane.origin);
  section.direction = toArray(plane.normal);
  // With no loop at all, the section is open and takes its centre as centroid, leaving its area,
  // perimeter and diameter unset.
  if (chosen < 0)
  {
    section.closed = false;
    section.centroid = section.centre;
    return section;
  }
  const PlaneSection measured = measureSection({ loops[chosen] }, plane);
  section.area = measured.area;
  section.centroid = toArray(measured.centroid);
  section.perimeter = loopPerimeter(loops[chosen]);
  // Hydraulic diameter is 4 A / P: a circle of radius 1 gives 4 pi / 2 pi = 2, its true diameter.
  section.hydraulicDiameter = section.perimeter > 0.0 ? 4.0 * section.area / section.perimeter : 0.0;
  section.closed = loops[chosen].closed;
  return section;
}

// Sections every step along the branch, at (k + 0.5) steps from its start.
void cutBranchSections(TreeWork& work, int b, double asked, double startDistance)
{
  const BranchAxis& axis = work.axes[b];
  const ArcLine line(axis.line);
  const double length = line.length();
  // Without a given step, sections come ten to a mean diameter; a zero diameter then gives no step
  // and no sections.
  const double step = asked > 0.0 ? asked : 0.1 * axis.meanDiameter;
  if (!(step > 0.0) || !(length > 0.0))
  {
    return;
  }
  // reach exceeds the mean radius, so the faces searched cover more than a section of mean size.
  const double reach = 0.75 * axis.meanDiameter + step;
  // The tangent is a chord between points at least a quarter diameter before and after s.
  const double across = std::max(step, 0.25 * axis.meanDiameter);
  const long long count = std::max(1LL, static_cast<long long>(std::floor(length / step)));
  for (long long k = 0; k < count; ++k)
  {
    // Sections sit at the middles of whole steps: length 10 and step 3 give s = 1.5, 4.5 and 7.5.
    // A branch of length 2 gets one section at 1.
    const double s = count == 1 && length < step ? 0.5 * length : (k + 0.5) * step;
    const OpenMesh::Vec3d tangent = line.at(s + across) - line.at(s - across);
    // A zero tangent gives no plane, so that position gets no section.
    if (tangent.norm() == 0.0)
    {
      continue;
    }
    const Plane plane{ line.at(s), tangent.normalized() };
    AirwayTreeSection section = cutSection(work, b, plane, reach);
    section.arcLength = s;
    section.distanceFromInlet = startDistance + s;
    work.result.sections.push_back(section);
  }
}

double degreesBetween(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b)
{
  // The dot product is clamped because rounding can push it just past plus or minus 1, where acos
  // would give NaN.
  return std::acos(std::clamp(OpenMesh::dot(a, b), -1.0, 1.0)) * 180.0 / M_PI;
}

void describeBranch(TreeWork& work, int b, std::size_t firstSection)
{
  AirwayTreeBranch& branch = work.result.branches[b];
  const std::vector<AirwayTreeSection>& sections = work.result.sections;
  double areaSum = 0.0;
  double diameterSum = 0.0;
  // Only the sections cut for this branch, from firstSection on, count, and ties keep the first
  // smallest.
  std::size_t smallest = firstSection;
  for (std::size_t k = firstSection; k < sections.size(); ++k)
  {
    areaSum += sections[k].area;
    diameterSum += sections[k].hydraulicDiameter;
    smallest = sections[k].area < sections[smallest].area ? k : smallest;
    branch.largestArea = std::max(branch.largestArea, sections[k].area);
  }
  const std::size_t count = sections.size() - firstSection;
  if (count == 0)
  {
    return;
  }
  branch.meanArea = areaSum / static_cast<double>(count);
  branch.meanHydraulicDiameter = diameterSum / static_cast<double>(count);
  branch.smallestArea = sections[smallest].area;
  branch.smallestAt = sections[smallest].arcLength;
  branch.smallestCentre = sections[smallest].centre;
}

// Sections beyond this many would only fill the memory: a step far below the
// airway's size is refused.
const double mostSections = 1e6;

bool measureBranches(TreeWork& work, const AirwayTreeSettings& settings)
{
  const std::size_t count = work.split.branches.size();
  double sections = 0.0;
  for (const BranchAxis& axis : work.axes)
  {
    // Estimates the count with the same default step as cutBranchSections. A branch 100 long with
    // step 0.00005 would need two million sections and is refused. The negated test also refuses a
    // NaN or infinite estimate.
    sections += axis.length / (settings.step > 0.0 ? settings.step : 0.1 * axis.meanDiameter);
  }
  if (!(sections <= mostSections))
  {
    std::ostringstream message;
    message << "a step of " << settings.step << " would cut more than " << mostSections
            << " sections; give a larger one";
    return fail(work.result, message.str());
  }
  // Branches are filled in index order and each reads its parent's generation, start distance and
  // length, so a parent must precede its children in split.branches.
  work.result.branches.resize(count);
  for (std::size_t b = 0; b < count; ++b)
  {
    const LevelBranch& level = work.split.branches[b];
    const BranchAxis& axis = work.axes[b];
    AirwayTreeBranch& branch = work.result.branches[b];
    branch.id = static_cast<int>(b);
    branch.parent = level.parent;
    // Outlets are numbered among the openings without the inlet.
    branch.outlet = level.outlet < 0 ? -1 : level.outlet - (work.inlet >= 0 && level.outlet > work.inlet ? 1 : 0);
    branch.length = axis.length;
    for (const OpenMesh::Vec3d& p : axis.line)
    {
      branch.centreLine.push_back(toArray(p));
    }
    if (level.parent >= 0)
    {
      const AirwayTreeBranch& parent = work.result.branches[level.parent];
      branch.generation = parent.generation + 1;
      branch.startDistance = parent.startDistance + parent.length;
      branch.angleToParent = degreesBetween(work.axes[level.parent].endDirection, axis.startDirection);
    }
    // Sections of branch b are appended from here, so describeBranch reads only its own.
    const std::size_t first = work.result.sections.size();
    cutBranchSections(work, static_cast<int>(b), settings.step, branch.startDistance);
    describeBranch(work, static_cast<int>(b), first);
  }
  return true;
}

// Every vertex takes the area of the section of its branch whose centre lies nearest.
void labelVertices(TreeWork& work)
{
  AirwayTreeResult& result = work.result;
  // Vertices the split did not reach keep a branch index below 0 and an area of 0.
  result.perVertexBranch = work.split.vertexBranch;
  result.perVertexArea.assign(work.mesh.n_vertices(), 0.0f);
  std::vector<std::vector<std::size_t>> byBranch(result.branches.size());
  for (std::size_t k = 0; k < result.sections.size(); ++k)
  {
    // Groups section indices by branch, so each vertex only compares the sections of its own
    // branch.
    byBranch[result.sections[k].branch].push_back(k);
  }
  for (TriMesh::VertexHandle vertex : work.mesh.vertices())
  {
    const int b = result.perVertexBranch[vertex.idx()];
    if (b < 0 || byBranch[b].empty())
    {
      continue;
    }
    const OpenMesh::Vec3d& p = work.mesh.point(vertex);
    double best = std::numeric_limits<double>::max();
    for (std::size_t k : byBranch[b])
    {
      const auto& c = result.sections[k].centre;
      const double d = (p - OpenMesh::Vec3d(c[0], c[1], c[2])).sqrnorm();
      if (d < best)
      {
        best = d;
        result.perVertexArea[vertex.idx()] = static_cast<float>(result.sections[k].area);
      }
    }
  }
}

// What the user should know of the tree found: openings that end no branch,
// nearly closed outlets, branches that end closed, pieces left out.
void addNotes(TreeWork& work)
{
  AirwayTreeResult& result = work.result;
  std::vector<int> branchOfOutlet(work.openings.size(), -1);
  for (std::size_t b = 0; b < work.split.branches.size(); ++b)
  {
    if (work.split.branches[b].outlet >= 0)
    {
      // Maps each opening to the branch ending at it; openings no branch ends at stay -1.
      branchOfOutlet[work.split.branches[b].outlet] = static_cast<int>(b);
    }
  }
  // Counts outlets the way measureBranches numbers them: openings in order, with the inlet
  // skipped.
  int outletNumber = 0;
  for (std::size_t k = 0; k < work.openings.size(); ++k)
  {
    if (static_cast<int>(k) == work.inlet)
    {
      continue;
    }
    const AirwayOpening& opening = work.openings[k];
    const int b = branchOfOutlet[k];
    std::ostringstream note;
    if (b < 0)
    {
      note << "opening " << outletNumber << " at " << pointText(opening.centroid)
           << " ends no branch: it lies on the side of the airway or in a piece the inlet does not reach";
      result.notes.push_back(note.str());
    }
    else if (opening.area < 0.25 * result.branches[b].meanArea)
    {
      note << "outlet " << outletNumber << " at " << pointText(opening.centroid)
           << " is nearly closed: it encloses " << std::lround(100.0 * opening.area / result.branches[b].meanArea)
           << " % of the mean section of branch " << b
           << "; the branch is measured up to the opening's centroid";
      result.notes.push_back(note.str());
    }
    outletNumber += 1;
  }
  for (const AirwayTreeBranch& branch : result.branches)
  {
    // A branch with no outlet and no children is a dead end where the surface closes.
    if (branch.outlet < 0 && work.split.branches[branch.id].children.empty())
    {
      result.notes.push_back("branch " + std::to_string(branch.id) +
        " ends closed, without an opening; its length runs to the centroid of its last level loop");
    }
  }
  int unreached = 0;
  for (int b : work.split.vertexBranch)
  {
    unreached += b < 0 ? 1 : 0;
  }
  int isolated = 0;
  for (TriMesh::VertexHandle vertex : work.mesh.vertices())
  {
    isolated += work.mesh.is_isolated(vertex) ? 1 : 0;
  }
  // Isolated vertices are subtracted, so only unreached vertices beyond their number are reported
  // as left out.
  if (unreached > isolated)
  {
    result.notes.push_back(std::to_string(unreached - isolated) +
      " vertices lie in pieces of the surface not joined to the inlet and are left out");
  }
  const auto open = std::count_if(result.sections.begin(), result.sections.end(),
    [](const AirwayTreeSection& section) { return !section.closed; });
  if (open > 0)
  {
    result.notes.push_back(std::to_string(open) +
      " sections run into an opening; each is measured as if its ends were joined by a straight line");
  }
}

// The inlet and the sources of the distance: the inlet's border, or the vertex
// nearest the given point on a closed surface.
bool findInlet(TreeWork& work, const AirwayTreeSettings& settings, std::vector<int>& sources)
{
  const OpenMesh::Vec3d given(settings.inlet[0], settings.inlet[1], settings.inlet[2]);
  if (settings.inletGiven &&
    !(std::isfinite(given[0]) && std::isfinite(given[1]) && std::isfinite(given[2])))
  {
    return fail(work.result, "the inlet point " + pointText(given) + " is not a finite point");
  }
  if (work.openings.empty())
  {
    if (!settings.inletGiven)
    {
      return fail(work.result, "the surface is closed: it has no opening to take as the inlet; "
                               "give the point where the air enters as the inlet");
    }
    const int seed = nearestVertex(work.mesh, given);
    // A far but finite point can still overflow the squared distance, which the finite test
    // catches.
    if (seed < 0 || !std::isfinite((work.mesh.point(work.mesh.vertex_handle(seed)) - given).sqrnorm()))
    {
      return fail(work.result, "the inlet point " + pointText(given) +
          " lies too far from the surface to find the vertex nearest it");
    }
    // On a closed surface work.inlet stays -1, and the nearest vertex is the only source.
    sources = { seed };
    work.result.inlet.centroid = toArray(work.mesh.point(work.mesh.vertex_handle(seed)));
    work.result.notes.push_back("the surface is closed: the distances run from the vertex nearest "
      "the given inlet, at " + pointText(work.mesh.point(work.mesh.vertex_handle(seed))) +
      ", and branches end where the surface closes");
    return true;
  }
  // Openings exist here, so chooseInlet returns a valid index.
  work.inlet = chooseInlet(work.openings, settings.inletGiven ? &given : nullptr);
  const AirwayOpening& inlet = work.openings[work.inlet];
  sources = inlet.vertices;
  work.result.inlet.centroid = toArray(inlet.centroid);
  work.result.inlet.area = inlet.area;
  for (std::size_t k = 0; k < work.openings.size(); ++k)
  {
    if (static_cast<int>(k) != work.inlet)
    {
      // Outlets are listed in opening order without the inlet, matching the branches' outlet
      // numbers.
      work.result.outlets.push_back({ toArray(work.openings[k].centroid), work.openings[k].area });
    }
  }
  if (work.openings.size() == 1)
  {
    work.result.notes.push_back("the surface has one opening, the inlet, and no outlet: "
                                "branches end where the surface closes");
  }
  return true;
}

bool splitIntoBranches(TreeWork& work, const std::vector<int>& sources)
{
  work.distance = edgePathDistance(work.mesh, sources);
  std::vector<int> vertexOutlet(work.mesh.n_vertices(), -1);
  BranchEnds ends;
  ends.inlet = work.inlet >= 0 ? work.openings[work.inlet].centroid
                               : work.mesh.point(work.mesh.vertex_handle(sources.front()));
  for (std::size_t k = 0; k < work.openings.size(); ++k)
  {
    double nearest = std::numeric_limits<double>::infinity();
    for (int vertex : work.openings[k].vertices)
    {
      // Opening vertices are tagged with their opening index so the split can end branches there;
      // the inlet's vertices stay untagged.
      vertexOutlet[vertex] = static_cast<int>(k) == work.inlet ? -1 : static_cast<int>(k);
      nearest = std::min(nearest, work.distance[vertex]);
    }
    // Every opening, the inlet included, gets its centroid and its level, the smallest distance on
    // its border, so both lists stay indexed like openings.
    ends.outletCentroids.push_back(work.openings[k].centroid);
    ends.outletLevels.push_back(nearest);
  }
  const double edge = meanEdgeLength(work.mesh);
  // The scale is the radius of a circle with the inlet's area, or 5 % of the bounding diagonal
  // without an inlet. An inlet area of 314.16 with mean edge 1 gives radius 10 and a split size of
  // max(4, 5) = 5.
  const double scale = work.inlet >= 0 ? std::sqrt(work.openings[work.inlet].area / M_PI)
                                       : 0.05 * boundingDiagonal(work.mesh);
  work.split = splitBranches(work.mesh, work.distance, vertexOutlet, std::max(4.0 * edge, 0.5 * scale));
  // An edgeless mesh has a mean edge length of zero and is refused here too.
  if (work.split.branches.empty() || !(edge > 0.0))
  {
    return fail(work.result, "no branch found: the surface has no edges the inlet reaches");
  }
  work.axes = branchCentreLines(work.split,
    branchLevelLoops(work.mesh, work.distance, work.split, edge), ends);
  double smallestDiameter = std::numeric_limits<double>::max();
  for (const BranchAxis& axis : work.axes)
  {
    smallestDiameter = axis.meanDiameter > 0.0 ? std::min(smallestDiameter, axis.meanDiameter) : smallestDiameter;
  }
  // Cells are at least two mean edges wide and no smaller than the thinnest positive branch
  // diameter.
  work.faceGrid = std::make_unique<FaceGrid>(work.mesh,
    std::max(smallestDiameter < std::numeric_limits<double>::max() ? smallestDiameter : 0.0, 2.0 * edge));
  return true;
}
}

AirwayTreeResult measureAirwayTree(TriMesh& mesh, const AirwayTreeSettings& settings)
{
  TreeWork work{ mesh, {}, -1, {}, {}, {}, nullptr, {} };
  if (mesh.n_faces() == 0)
  {
    fail(work.result, "the surface has no faces");
    return work.result;
  }
  work.openings = findOpenings(mesh);
  // A surface with any handle or loop is refused before the inlet is sought.
  const int handles = countHandles(mesh);
  if (handles > 0)
  {
    fail(work.result, "the surface is not a tree: it has " + std::to_string(handles) +
        (handles == 1 ? " loop" : " loops") +
        " (branches that part and join again, or a handle); cut the loop open first");
    return work.result;
  }
  std::vector<int> sources;
  if (!findInlet(work, settings, sources) || !splitIntoBranches(work, sources))
  {
    return work.result;
  }
  const bool measured = measureBranches(work, settings);
  // A tube needs at least one section with positive area. Otherwise, or when the step was refused,
  // branches and sections are cleared, so the result carries only the message and notes.
  const bool tube = std::any_of(work.result.sections.begin(), work.result.sections.end(),
    [](const AirwayTreeSection& section) { return section.area > 0.0; });
  if (!measured || !tube)
  {
    if (measured)
    {
      fail(work.result, "no section across the surface encloses any area: it is no tube");
    }
    work.result.branches.clear();
    work.result.sections.clear();
    return work.result;
  }
  // Labels and notes come last, since both read the finished branches and sections.
  labelVertices(work);
  addNotes(work);
  work.result.measured = true;
  return work.result;
}
}

bool airwayTree(const Tessarq& surface, const AirwayTreeSettings& settings, AirwayTreeResult& result)
{
  return lorandix::atHostBoundary("airwayTree", [&] {
    TriMesh mesh;
    // The host surface is converted into a local mesh that measureAirwayTree works on.
    lorandix::tessarqToTriMesh(surface, mesh);
    result = lorandix::measureAirwayTree(mesh, settings);
    return result.measured;
  });
}
