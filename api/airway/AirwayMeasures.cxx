/*
 * Measures airway surfaces read from mesh files: it finds the lowest and highest vertices along z,
 * computes the volume enclosed once openings are capped, and cuts the surface into equal z slices
 * whose section areas it measures. A slice is measured either from the smoothed outline of a thin
 * band of faces around its middle height or from the exact plane section there. readAirwaySurface
 * must run first, because measureAirwayProfile and measureSectionAtHeight index the mesh with the
 * extreme vertices it finds. The host entry points at the end run their work through
 * atHostBoundary under their own names, and measureAirwayFile resets every output when it fails.
 */
#include "AirwayMeasures.h"

#include "BandSectionArea.h"
#include "HostBoundary.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "Messages.h"
#include "PlaneSections.h"
#include "TriMeshOperations.h"


#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

namespace lorandix
{
namespace
{
// The z axis: the extremes, band heights and plane sections are all taken along it.
const OpenMesh::Vec3d upwards(0.0, 0.0, 1.0);

// Height of the face centroid above q along d, rounded to float.
float centroidHeight(const TriMesh& mesh, TriMesh::FaceHandle face, const OpenMesh::Vec3d& d,
  const OpenMesh::Vec3d& q)
{
  // Projects the centroid's offset from q onto d, so d is expected to be unit length: centroid
  // (1,2,5), q (0,0,1), d (0,0,1) gives 4.
  return static_cast<float>(OpenMesh::dot(mesh.calc_face_centroid(face) - q, d));
}

bool inBand(float height, float h)
{
  // Strict on both sides: with h = 3, heights in (2.75, 3.25) pass and exactly 3.25 does not.
  return std::fabs(height - h) < bandHalfWidth;
}

// Start vertex of each halfedge of the loop, in loop order.
Outline loopOutline(const TriMesh& mesh, const BoundaryLoop& loop)
{
  Outline outline;
  outline.reserve(loop.size());
  for (int halfedge : loop)
  {
    // Loop entries are halfedge indices, turned back into handles here.
    outline.push_back(mesh.point(mesh.from_vertex_handle(TriMesh::HalfedgeHandle(halfedge))));
  }
  return outline;
}

// The loop's outline after the three smoothing passes every measured border gets.
Outline smoothedOutline(const TriMesh& mesh, const BoundaryLoop& loop)
{
  Outline outline = loopOutline(mesh, loop);
  for (int pass = 0; pass < 3; ++pass)
  {
    // Three passes, each reading the positions left by the previous one.
    smoothClosedPolyline(outline);
  }
  return outline;
}

// Measures every component of the band; appends the smoothed outlines to
// `points` when given.
int measureBand(TriMesh& band, float& area, std::vector<std::array<float, 3>>* points)
{
  // The area starts at 0, so a band without faces measures 0.
  area = 0.0f;
  std::vector<FaceComponent> components;
  const int count = collectFaceComponents(band, components);
  for (const FaceComponent& component : components)
  {
    // Each component gets its own copy, so its boundary loops and outline are found apart from the
    // other components.
    std::unique_ptr<TriMesh> piece = copyWithFaces(band, component);
    std::vector<BoundaryLoop> loops;
    if (collectBoundaryLoops(*piece, loops) == 0)
    {
      // A component without a boundary adds nothing to the area but is still counted.
      continue;
    }
    const Outline outline = bandOutline(*piece, loops);
    // Component areas add up, so two disjoint airway sections give the sum of both.
    area = area + polygonAreaXY(outline);
    if (points)
    {
      for (const OpenMesh::Vec3d& p : outline)
      {
        points->push_back({ static_cast<float>(p[0]), static_cast<float>(p[1]),
          static_cast<float>(p[2]) });
      }
    }
  }
  // The count includes the components skipped above for having no boundary.
  return count;
}

}

bool readAirwaySurface(const char* fileName, TriMesh& mesh, int& highest, int& lowest)
{
  if (!fileName)
  {
    // A null name is reported the same way as an unreadable file.
    printError("read error\n");
    return false;
  }
  // The ends are only searched after a successful read; the quoted file name goes into the message
  // for an empty mesh.
  return readMeshOrReport(fileName, mesh) &&
    findAirwayEnds(mesh, std::string("'") + fileName + "'", highest, lowest);
}

bool findAirwayEnds(const TriMesh& mesh, const std::string& name, int& highest, int& lowest)
{
  findExtremeVertices(mesh, upwards, highest, lowest);
  // An empty mesh leaves lowest at -1, which ends the measurement here.
  if (lowest < 0)
  {
    printError("no vertices to measure in " + name + "\n");
    return false;
  }
  return true;
}

namespace
{
// The faces of one slice, in face order.
struct Slice
{
  int index;
  std::vector<int> faces;
};

// Distributes the faces to the slices by the height of their centroid in one
// pass; only slices that receive faces are listed, in slice order. A face at
// the top height joins the last slice; NaN heights (a flat surface has zero
// thickness) join none.
std::vector<Slice> facesBySlice(const TriMesh& mesh, int n, double bottomZ, float thickness)
{
  // Pairs of (slice index, face index), gathered in face order.
  std::vector<std::pair<int, int>> sliceOfFace;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const float height = static_cast<float>(mesh.calc_face_centroid(face)[2] - bottomZ);
    // Slice index of the centroid's height: with thickness 2.5, height 6.2 gives 2.48, truncated
    // to slice 2.
    float k = std::trunc(height / thickness);
    if (k == static_cast<float>(n))
    {
      // Only the top height lands exactly on n: with n = 4 and thickness 2.5, height 10 gives 4,
      // moved into slice 3.
      k = static_cast<float>(n - 1);
    }
    // NaN fails both comparisons, so such faces are dropped.
    if (k >= 0.0f && k < static_cast<float>(n))
    {
      sliceOfFace.emplace_back(static_cast<int>(k), face.idx());
    }
  }
  // The stable sort keeps face order within a slice, which the grouping below depends on.
  std::stable_sort(sliceOfFace.begin(), sliceOfFace.end(),
    [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
  std::vector<Slice> slices;
  for (const auto& [index, face] : sliceOfFace)
  {
    // Equal indices are now adjacent, so a new Slice starts whenever the index changes.
    if (slices.empty() || slices.back().index != index)
    {
      slices.push_back(Slice{ index, {} });
    }
    slices.back().faces.push_back(face);
  }
  return slices;
}

// Labels the vertices of the slice's faces with its area and their height
// inside it, as a fraction of the thickness clamped to [0, 1].
void labelSliceVertices(const TriMesh& mesh, const Slice& slice, float area, double bottomZ,
  float thickness, std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight)
{
  // Bottom of the slice above the lowest vertex: slice 1 of thickness 2 starts 2 above it.
  const float base = static_cast<float>(slice.index) * thickness;
  for (int face : slice.faces)
  {
    for (TriMesh::VertexHandle vertex : mesh.fv_range(mesh.face_handle(face)))
    {
      // Fractional height inside the slice: with bottomZ 0 and thickness 2 in slice 1, z 2.5 gives
      // 0.25, and z 4.6 gives 1.3, clamped to 1.
      const float r =
        static_cast<float>(mesh.point(vertex)[2] - (bottomZ + base)) / thickness;
      // A vertex shared by faces of several slices keeps the values of the last slice processed.
      perVertexArea[vertex.idx()] = area;
      perVertexHeight[vertex.idx()] = std::min(std::max(r, 0.0f), 1.0f);
    }
  }
}
}

bool readMeshOrReport(const std::string& fileName, TriMesh& mesh)
{
  // The library's own readers build the mesh as OpenMesh's reader would
  // (vertices in file order, STL corners merged in order of appearance);
  // OpenMesh's readers crash or never return on some malformed files.
  PolygonMesh read;
  if (!readMeshData(fileName, read))
  {
    // The mesh is emptied, so a failed read never leaves a partial or earlier mesh behind.
    mesh.clean();
    printError("read error\n");
    return false;
  }
  // Normals are dropped so that they are never carried into the TriMesh.
  read.normals.clear();
  polygonMeshToTriMesh(read, mesh);
  return true;
}

void findExtremeVertices(const TriMesh& mesh, const OpenMesh::Vec3d& direction, int& highest,
  int& lowest)
{
  // Sentinels: a vertex counts only when its projection beats them, so positions beyond +-1e10
  // never do.
  float maximum = -1e10f;
  float minimum = 1e10f;
  highest = -1;
  lowest = -1;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const float s = static_cast<float>(OpenMesh::dot(mesh.point(vertex), direction));
    // Strict comparisons keep the first vertex of a tie.
    if (s > maximum)
    {
      maximum = s;
      highest = vertex.idx();
    }
    if (s < minimum)
    {
      minimum = s;
      lowest = vertex.idx();
    }
  }
}

void smoothClosedPolyline(Outline& outline)
{
  const std::size_t n = outline.size();
  // The copy lets every new point be computed from the unmoved neighbours of this pass.
  const Outline before = outline;
  for (std::size_t k = 0; k < n; ++k)
  {
    const OpenMesh::Vec3d& previous = before[(k + n - 1) % n];
    const OpenMesh::Vec3d& next = before[(k + 1) % n];
    // Halfway to the neighbours' midpoint: neighbours (0,0,0) and (2,0,0) around (1,1,0) move it
    // to (1,0.5,0).
    outline[k] = before[k] + 0.5 * ((previous + next) / 2.0 - before[k]);
  }
}

float polygonAreaXY(const Outline& outline)
{
  const std::size_t n = outline.size();
  float sum = 0.0f;
  for (std::size_t k = 0; k < n; ++k)
  {
    const OpenMesh::Vec3d& a = outline[k];
    const OpenMesh::Vec3d& b = outline[(k + 1) % n];
    // Shoelace sum over consecutive points; the unit square (0,0),(1,0),(1,1),(0,1) gives terms
    // 0,1,1,0, so 2 and area 1.
    sum += a[0] * b[1] - b[0] * a[1];
  }
  // The absolute value makes the area independent of the loop's direction.
  return 0.5f * std::fabs(sum);
}

Outline bandOutline(const TriMesh& piece, const std::vector<BoundaryLoop>& borders)
{
  std::vector<Outline> outlines;
  std::vector<float> areas;
  for (const BoundaryLoop& border : borders)
  {
    outlines.push_back(smoothedOutline(piece, border));
    areas.push_back(polygonAreaXY(outlines.back()));
  }
  if (outlines.empty())
  {
    return Outline();
  }
  // The borders of a band around an airway are its two rims, which enclose
  // about the same area. A border that encloses much less than the largest is
  // the rim of a hole in the band (faces whose centroids fell outside it) or
  // the inner rim of a cap, not the airway's outline.
  const std::size_t largest = static_cast<std::size_t>(
    std::max_element(areas.begin(), areas.end()) - areas.begin());
  // Areas {2, 10} give 2 < 5, so the largest border is taken; areas {6, 10} keep the first.
  const bool firstIsOutline = areas.front() >= outlineShareOfLargestBorder * areas[largest];
  return outlines[firstIsOutline ? 0 : largest];
}

int sectionArea(TriMesh& band, float& area)
{
  // A null point list skips the collection of outline points.
  return measureBand(band, area, nullptr);
}

void sectionAreaAndOutline(TriMesh& band, float& area, std::vector<std::array<float, 3>>& points)
{
  // The component count is discarded here.
  measureBand(band, area, &points);
}

float enclosedVolume(const TriMesh& mesh)
{
  float sum = 0.0f;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(face);
    const TriMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h);
    const TriMesh::HalfedgeHandle h3 = mesh.next_halfedge_handle(h2);
    const TriMesh::Point& p1 = mesh.point(mesh.to_vertex_handle(h));
    const TriMesh::Point& p2 = mesh.point(mesh.to_vertex_handle(h2));
    const TriMesh::Point& p3 = mesh.point(mesh.to_vertex_handle(h3));
    // p3 . (p1 x p2) is six times the signed volume of the triangle's tetrahedron with the origin:
    // (1,0,0),(0,1,0),(0,0,1) gives 1, so 1/6.
    sum += OpenMesh::dot(p3, OpenMesh::cross(p1, p2)) / 6.0;
  }
  // The absolute value makes the result independent of the faces' common orientation.
  return std::fabs(sum);
}

namespace
{
typedef std::array<double, 6> DirectedSegment;

DirectedSegment directedSegment(const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to)
{
  // Segments are compared by exact coordinates, so borders meeting at split vertices with equal
  // positions match.
  return { from[0], from[1], from[2], to[0], to[1], to[2] };
}

// Six times the signed volume of the tetrahedron of the triangle and the reference point.
double tetrahedronVolume6(const OpenMesh::Vec3d& p1, const OpenMesh::Vec3d& p2,
  const OpenMesh::Vec3d& p3, const OpenMesh::Vec3d& reference)
{
  return OpenMesh::dot(p3 - reference, OpenMesh::cross(p1 - reference, p2 - reference));
}

OpenMesh::Vec3d boundingBoxCentre(const TriMesh& mesh)
{
  // Starts inverted so the first vertex sets both corners; an empty mesh gives the origin.
  OpenMesh::Vec3d low(std::numeric_limits<double>::max());
  OpenMesh::Vec3d high(-std::numeric_limits<double>::max());
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    low.minimize(mesh.point(vertex));
    high.maximize(mesh.point(vertex));
  }
  return 0.5 * (low + high);
}
}

std::vector<bool> seamLoops(const TriMesh& mesh, const std::vector<BoundaryLoop>& loops)
{
  std::vector<Outline> outlines;
  std::set<DirectedSegment> borderSegments;
  for (const BoundaryLoop& loop : loops)
  {
    outlines.push_back(loopOutline(mesh, loop));
    const Outline& outline = outlines.back();
    for (std::size_t k = 0; k < outline.size(); ++k)
    {
      // Every border segment is stored in its own direction, across all loops.
      borderSegments.insert(directedSegment(outline[k], outline[(k + 1) % outline.size()]));
    }
  }
  std::vector<bool> seams;
  for (const Outline& outline : outlines)
  {
    bool seam = true;
    for (std::size_t k = 0; k < outline.size() && seam; ++k)
    {
      // The loop stays a seam only while the reversed segment is found among the stored ones; the
      // first miss ends the check, and a loop without halfedges counts as a seam.
      seam = borderSegments.count(directedSegment(outline[(k + 1) % outline.size()], outline[k])) > 0;
    }
    seams.push_back(seam);
  }
  return seams;
}

std::vector<BoundaryLoop> openingLoops(TriMesh& mesh)
{
  std::vector<BoundaryLoop> loops;
  // The returned count is not needed; the loops themselves are read.
  collectBoundaryLoops(mesh, loops);
  const std::vector<bool> seams = seamLoops(mesh, loops);
  std::vector<BoundaryLoop> openings;
  for (std::size_t k = 0; k < loops.size(); ++k)
  {
    if (!seams[k])
    {
      // The loops are local, so their halfedge lists are moved rather than copied.
      openings.push_back(std::move(loops[k]));
    }
  }
  return openings;
}

std::vector<Outline> surfaceOpenings(TriMesh& mesh)
{
  std::vector<Outline> outlines;
  for (const BoundaryLoop& loop : openingLoops(mesh))
  {
    outlines.push_back(loopOutline(mesh, loop));
  }
  return outlines;
}

float cappedVolume(TriMesh& mesh, int& openingsClosed)
{
  const std::vector<Outline> openings = surfaceOpenings(mesh);
  // Every opening found is counted as closed.
  openingsClosed = static_cast<int>(openings.size());
  if (openings.empty())
  {
    // Without openings the result comes from enclosedVolume, so closed surfaces measure the same
    // by either function.
    return enclosedVolume(mesh);
  }
  // Summing about the box centre keeps the terms small wherever the surface lies in space.
  const OpenMesh::Vec3d reference = boundingBoxCentre(mesh);
  double sum = 0.0;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(face);
    const TriMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h);
    const TriMesh::HalfedgeHandle h3 = mesh.next_halfedge_handle(h2);
    sum += tetrahedronVolume6(mesh.point(mesh.to_vertex_handle(h)),
      mesh.point(mesh.to_vertex_handle(h2)), mesh.point(mesh.to_vertex_handle(h3)), reference);
  }
  // A cap triangle lies across each border edge from the face beside it, so
  // it runs along the edge the other way.
  for (const Outline& opening : openings)
  {
    OpenMesh::Vec3d centroid(0.0);
    for (const OpenMesh::Vec3d& p : opening)
    {
      centroid += p;
    }
    // Fan apex: the mean of the opening's points.
    centroid /= static_cast<double>(opening.size());
    for (std::size_t k = 0; k < opening.size(); ++k)
    {
      // One fan triangle per border edge, with the edge's ends swapped: an opening of four points
      // adds four triangles.
      sum += tetrahedronVolume6(opening[(k + 1) % opening.size()], opening[k], centroid, reference);
    }
  }
  // The six-fold tetrahedron volumes are divided by 6 here; the absolute value hides the
  // orientation.
  return static_cast<float>(std::fabs(sum) / 6.0);
}

void sliceSectionArea(const TriMesh& mesh, const OpenMesh::Vec3d& d, const OpenMesh::Vec3d& q,
  float h, const std::vector<int>& faces, float& area)
{
  std::vector<int> band;
  for (int index : faces)
  {
    // Indices outside the mesh's face range are skipped.
    if (index >= 0 && index < static_cast<int>(mesh.n_faces()) &&
      inBand(centroidHeight(mesh, mesh.face_handle(index), d, q), h))
    {
      band.push_back(index);
    }
  }
  area = bandSectionArea(mesh, std::move(band));
}

float measureSectionAtHeight(const TriMesh& mesh, int lowest, float h,
  std::vector<std::array<float, 3>>& points)
{
  // lowest must be a valid vertex index, as readAirwaySurface provides.
  const OpenMesh::Vec3d lowestPoint = mesh.point(mesh.vertex_handle(lowest));
  std::vector<int> band;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    if (inBand(centroidHeight(mesh, face, upwards, lowestPoint), h))
    {
      band.push_back(face.idx());
    }
  }
  // Only the band's faces are copied, so the section outlines come from the band alone.
  std::unique_ptr<TriMesh> bandMesh = copyWithFaces(mesh, band);
  float area = 0.0f;
  // Outline points are appended to whatever `points` already holds.
  sectionAreaAndOutline(*bandMesh, area, points);
  return area;
}

float sliceMiddle(int j, float thickness)
{
  // Computed in double, then rounded: j = 2 with thickness 1.5 gives 3.75.
  return static_cast<float>((j + 0.5) * static_cast<double>(thickness));
}

std::vector<float> sliceAreaTable(const AirwayProfile& profile, int n)
{
  std::vector<float> areas(static_cast<std::size_t>(n), 0.0f);
  for (const auto& [slice, area] : profile.sliceAreas)
  {
    // Each listed slice index must lie below n; slices not listed stay 0.
    areas[static_cast<std::size_t>(slice)] = area;
  }
  return areas;
}

namespace
{
void recordSliceArea(AirwayProfile& profile, int slice, float area)
{
  // The extremes start from sentinels set by the caller.
  profile.sliceAreas.emplace_back(slice, area);
  profile.largest = std::max(profile.largest, area);
  profile.smallest = std::min(profile.smallest, area);
}

// The slices whose middle plane crosses a face lying outside their band.
int countSlicesWithBandGaps(const TriMesh& mesh, int n, double bottomZ, float thickness)
{
  std::vector<bool> gap(static_cast<std::size_t>(n), false);
  // Zero, negative or NaN thickness reports no gaps.
  if (!(thickness > 0.0f))
  {
    return 0;
  }
  // Slice index range of a height range, clamped before conversion.
  const auto sliceBelow = [n, thickness](double height) {
    // Slice j's middle lies at (j + 0.5) * thickness, so heights are turned back into indices this
    // way; with thickness 2 and low 3.1, floor(1.05) gives slice 1.
    return static_cast<int>(std::max(0.0, std::min<double>(n - 1, std::floor(height / thickness - 0.5))));
  };
  const auto sliceAbove = [n, thickness](double height) {
    return static_cast<int>(std::max(0.0, std::min<double>(n - 1, std::ceil(height / thickness - 0.5))));
  };
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    double low = std::numeric_limits<double>::max();
    double high = -low;
    for (TriMesh::VertexHandle vertex : mesh.fv_range(face))
    {
      low = std::min(low, mesh.point(vertex)[2] - bottomZ);
      high = std::max(high, mesh.point(vertex)[2] - bottomZ);
    }
    const float centroid = static_cast<float>(mesh.calc_face_centroid(face)[2] - bottomZ);
    for (int j = sliceBelow(low); j <= sliceAbove(high); ++j)
    {
      const float h = sliceMiddle(j, thickness);
      // A gap needs the middle strictly inside the face's z range with its centroid out of band: a
      // face from 3.1 to 7 with centroid 4.5 leaves a gap at middle 5, since 0.5 >= 0.25.
      gap[j] = gap[j] || (low < h && h < high && !inBand(centroid, h));
    }
  }
  return static_cast<int>(std::count(gap.begin(), gap.end(), true));
}
}

float planeSectionAreaZ(const TriMesh& mesh, double z)
{
  // The cutting plane passes through (0,0,z) with z as its normal.
  return static_cast<float>(planeSection(mesh, Plane{ OpenMesh::Vec3d(0.0, 0.0, z), upwards }).area);
}

AirwayProfile measureAirwayProfile(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight, SectionMethod method)
{
  const double topZ = mesh.point(mesh.vertex_handle(highest))[2];
  const OpenMesh::Vec3d bottom = mesh.point(mesh.vertex_handle(lowest));
  AirwayProfile profile;
  // Height over slice count: top 12, bottom 2 and n = 4 give 2.5; n must be at least 1.
  profile.thickness = static_cast<float>(topZ - bottom[2]) / static_cast<float>(n);
  const std::vector<Slice> slices = facesBySlice(mesh, n, bottom[2], profile.thickness);
  perVertexArea.resize(mesh.n_vertices(), 0.0f);
  perVertexHeight.resize(mesh.n_vertices(), 0.0f);
  // Sentinels that the first recorded slice replaces.
  profile.largest = -1e10f;
  profile.smallest = 1e10f;
  if (method == SectionMethod::Plane)
  {
    // The plane method measures every slice, also those without faces, but labels vertices only
    // from slices with faces.
    std::vector<float> areas;
    for (int j = 0; j < n; ++j)
    {
      areas.push_back(planeSectionAreaZ(mesh, bottom[2] + sliceMiddle(j, profile.thickness)));
      recordSliceArea(profile, j, areas.back());
    }
    for (const Slice& slice : slices)
    {
      labelSliceVertices(mesh, slice, areas[slice.index], bottom[2], profile.thickness,
        perVertexArea, perVertexHeight);
    }
    return profile;
  }
  // Slices without faces measure 0; they matter only to the extremes.
  if (slices.size() < static_cast<std::size_t>(n))
  {
    // With n = 5 and faces in only 4 slices, the empty slice makes the smallest area 0.
    profile.largest = 0.0f;
    profile.smallest = 0.0f;
  }
  for (const Slice& slice : slices)
  {
    float area = 0.0f;
    sliceSectionArea(mesh, upwards, bottom, sliceMiddle(slice.index, profile.thickness),
      slice.faces, area);
    recordSliceArea(profile, slice.index, area);
    labelSliceVertices(mesh, slice, area, bottom[2], profile.thickness, perVertexArea,
      perVertexHeight);
  }
  // Only the band method counts band gaps.
  profile.slicesWithBandGaps = countSlicesWithBandGaps(mesh, n, bottom[2], profile.thickness);
  return profile;
}
}

bool computeAWROIArea(char* fileName, float h, float& area, Tessarq& record)
{
  return lorandix::atHostBoundary("computeAWROIArea", [&] {
    // The area is reset first, so every failure leaves 0.
    area = 0.0f;
    TriMesh mesh;
    int highest = -1;
    int lowest = -1;
    if (!lorandix::readAirwaySurface(fileName, mesh, highest, lowest))
    {
      return false;
    }
    area = lorandix::measureSectionAtHeight(mesh, lowest, h, record.points);
    return true;
  });
}

namespace
{
bool measureAirwayFile(char* fileName, int n, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& record, lorandix::SectionMethod method)
{
  // Resets every output to empty or zero and returns false, so each failure returns it directly.
  const auto giveNothing = [&] {
    perVertexArea.clear();
    perVertexHeight.clear();
    largest = 0.0f;
    smallest = 0.0f;
    volume = 0.0f;
    record = Tessarq();
    return false;
  };
  if (n < 1)
  {
    lorandix::printError("the number of slices must be at least 1, not " + std::to_string(n) +
      "\n");
    return giveNothing();
  }
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  if (!lorandix::readAirwaySurface(fileName, mesh, highest, lowest))
  {
    return giveNothing();
  }
  int openings = 0;
  // The count of capped openings is not passed to the host.
  volume = lorandix::cappedVolume(mesh, openings);
  const lorandix::AirwayProfile profile = lorandix::measureAirwayProfile(
    mesh, n, highest, lowest, perVertexArea, perVertexHeight, method);
  largest = profile.largest;
  smallest = profile.smallest;
  // The record is overwritten with the mesh as read.
  lorandix::triMeshToTessarq(mesh, record);
  return true;
}
}

bool getAirwayInfo(char* fileName, int n, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& record)
{
  // Differs from getAirwayPlaneInfo only in measuring slices by bands of faces.
  return lorandix::atHostBoundary("getAirwayInfo", [&] {
    return measureAirwayFile(fileName, n, perVertexArea, perVertexHeight, largest, smallest,
      volume, record, lorandix::SectionMethod::Band);
  });
}

bool getAirwayPlaneInfo(char* fileName, int n, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& record)
{
  // Measures each slice by the exact plane section at its middle height.
  return lorandix::atHostBoundary("getAirwayPlaneInfo", [&] {
    return measureAirwayFile(fileName, n, perVertexArea, perVertexHeight, largest, smallest,
      volume, record, lorandix::SectionMethod::Plane);
  });
}
