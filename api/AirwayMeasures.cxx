/*
 * Measures cross-section areas of an airway surface read from a mesh file. The surface is read and
 * its lowest and highest vertices along z are found. Faces whose centroid lies within
 * bandHalfWidth of a height form a band. The band is split into face components, and the first
 * boundary loop of each component is smoothed three times; the xy-projected areas of these loops
 * are summed. The profile path groups faces into n equal slices by centroid height, measures each
 * slice at its middle height through bandSectionArea, tracks the extreme areas and labels the
 * vertices; the two exported functions at the end chain these steps into caller-owned outputs.
 */
#include "AirwayMeasures.h"

#include "BandSectionArea.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "Messages.h"
#include "TriMeshOperations.h"


#include <algorithm>
#include <cmath>
#include <utility>

namespace lorandix
{
namespace
{
// Every height in this file is measured along z, both for the extreme vertices and for the face
// centroids.
const OpenMesh::Vec3d upwards(0.0, 0.0, 1.0);

// Height of the face centroid above q along d, rounded to float.
float centroidHeight(const TriMesh& mesh, TriMesh::FaceHandle face, const OpenMesh::Vec3d& d,
  const OpenMesh::Vec3d& q)
{
  return static_cast<float>(OpenMesh::dot(mesh.calc_face_centroid(face) - q, d));
}

bool inBand(float height, float h)
{
  // The comparison is strict, so a centroid exactly 0.25 from h is outside the band: with h = 2.0,
  // a height of 1.75 is excluded and a height of 1.76 is included.
  return std::fabs(height - h) < bandHalfWidth;
}

// Start vertex of each halfedge of the loop, in loop order.
Outline loopOutline(const TriMesh& mesh, const BoundaryLoop& loop)
{
  Outline outline;
  outline.reserve(loop.size());
  for (int halfedge : loop)
  {
    // Each loop entry is a halfedge index, and its from-vertex starts that boundary edge, so the
    // outline has one point per edge and closes implicitly.
    outline.push_back(mesh.point(mesh.from_vertex_handle(TriMesh::HalfedgeHandle(halfedge))));
  }
  return outline;
}

// Measures every component of the band; appends the smoothed outlines to
// `points` when given.
int measureBand(TriMesh& band, float& area, std::vector<std::array<float, 3>>* points)
{
  area = 0.0f;
  std::vector<FaceComponent> components;
  // The component count is returned whether or not the components have a boundary.
  const int count = collectFaceComponents(band, components);
  for (const FaceComponent& component : components)
  {
    std::unique_ptr<TriMesh> piece = copyWithFaces(band, component);
    std::vector<BoundaryLoop> loops;
    // A closed component has no loop, so it adds neither area nor points.
    if (collectBoundaryLoops(*piece, loops) == 0)
    {
      continue;
    }
    // Only the first loop of a component is used; any further loops of the same component add
    // nothing.
    Outline outline = loopOutline(*piece, loops.front());
    // Each of the three passes smooths the result of the previous pass.
    for (int pass = 0; pass < 3; ++pass)
    {
      smoothClosedPolyline(outline);
    }
    // Areas of separate components add, so two rings of area 3 and 5 give 8.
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
  return count;
}

}

bool readAirwaySurface(const char* fileName, TriMesh& mesh, int& highest, int& lowest)
{
  if (!fileName)
  {
    // A null name gets the same message as an unreadable file.
    printError("read error\n");
    return false;
  }
  if (!readMeshOrReport(fileName, mesh))
  {
    return false;
  }
  findExtremeVertices(mesh, upwards, highest, lowest);
  // findExtremeVertices leaves -1 when no vertex projects strictly inside ±1e10, which includes an
  // empty mesh.
  if (lowest < 0)
  {
    printError(std::string("no vertices to measure in '") + fileName + "'\n");
    return false;
  }
  return true;
}

namespace
{
// The faces of one slice, in face order.
struct Slice
{
  // The index lies in [0, n) and is the slice's position counted from the bottom.
  int index;
  std::vector<int> faces;
};

// Distributes the faces to the slices by the height of their centroid in one
// pass; only slices that receive faces are listed, in slice order. A face at
// the top height joins the last slice; NaN heights (a flat surface has zero
// thickness) join none.
std::vector<Slice> facesBySlice(const TriMesh& mesh, int n, double bottomZ, float thickness)
{
  std::vector<std::pair<int, int>> sliceOfFace;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    const float height = static_cast<float>(mesh.calc_face_centroid(face)[2] - bottomZ);
    float k = std::trunc(height / thickness);
    // A centroid at the very top gives k == n; for example, n = 4 with thickness 2.5 and height 10
    // gives 4, which is moved to slice 3.
    if (k == static_cast<float>(n))
    {
      k = static_cast<float>(n - 1);
    }
    // trunc rounds towards zero, so a height slightly below zero gives -0, which passes this test
    // and joins slice 0.
    if (k >= 0.0f && k < static_cast<float>(n))
    {
      sliceOfFace.emplace_back(static_cast<int>(k), face.idx());
    }
  }
  // The stable sort keeps each slice's faces in increasing face index, the order in which the
  // single pass visited them.
  std::stable_sort(sliceOfFace.begin(), sliceOfFace.end(),
    [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
  std::vector<Slice> slices;
  for (const auto& [index, face] : sliceOfFace)
  {
    // Because the pairs are sorted, a new Slice starts whenever the index changes, and slices
    // without faces get no entry.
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
  const float base = static_cast<float>(slice.index) * thickness;
  for (int face : slice.faces)
  {
    for (TriMesh::VertexHandle vertex : mesh.fv_range(mesh.face_handle(face)))
    {
      // Faces are assigned by centroid, so a vertex can lie outside its slice. For example,
      // thickness 2, slice 1 (base 2) and a vertex 5 above the bottom give r = 1.5, which is
      // clamped to 1.
      const float r =
        static_cast<float>(mesh.point(vertex)[2] - (bottomZ + base)) / thickness;
      // A vertex shared by several slices keeps the values of the last one processed, which is the
      // highest index because slices arrive in increasing order.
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
  MeshFileData data;
  if (!readMeshData(fileName, data))
  {
    // Clearing the mesh means a failed read leaves it empty.
    mesh.clean();
    printError("read error\n");
    return false;
  }
  // Normals are dropped before conversion, so the resulting mesh carries none.
  data.normals.clear();
  meshDataToTriMesh(data, mesh);
  return true;
}

void findExtremeVertices(const TriMesh& mesh, const OpenMesh::Vec3d& direction, int& highest,
  int& lowest)
{
  // Sentinels for the search. The strict comparisons let the first vertex in index order win ties,
  // and a projection that never beats ±1e10 leaves both indices at -1.
  float maximum = -1e10f;
  float minimum = 1e10f;
  highest = -1;
  lowest = -1;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const float s = static_cast<float>(OpenMesh::dot(mesh.point(vertex), direction));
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
  // Working from a copy means every point moves using its unsmoothed neighbours; updating in place
  // would let point k see the already-moved point k-1.
  const Outline before = outline;
  for (std::size_t k = 0; k < n; ++k)
  {
    const OpenMesh::Vec3d& previous = before[(k + n - 1) % n];
    const OpenMesh::Vec3d& next = before[(k + 1) % n];
    // The update equals 0.5·p + 0.25·(previous + next). Example: previous (0,0), point (1,1) and
    // next (2,0) give (1,0.5). An empty outline skips the loop, so no modulo by zero is evaluated.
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
    // This is the shoelace sum with z ignored. For the unit square (0,0),(1,0),(1,1),(0,1) the
    // terms are 0, 1, 1 and 0, giving a sum of 2 and an area of 1; fabs makes the loop's
    // orientation irrelevant.
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return 0.5f * std::fabs(sum);
}

int sectionArea(TriMesh& band, float& area)
{
  return measureBand(band, area, nullptr);
}

void sectionAreaAndOutline(TriMesh& band, float& area, std::vector<std::array<float, 3>>& points)
{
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
    // Each face adds the signed volume of the tetrahedron it forms with the origin, divided by 6
    // in double and accumulated in float; fabs removes the dependence on face orientation.
    sum += OpenMesh::dot(p3, OpenMesh::cross(p1, p2)) / 6.0;
  }
  return std::fabs(sum);
}

void sliceSectionArea(const TriMesh& mesh, const OpenMesh::Vec3d& d, const OpenMesh::Vec3d& q,
  float h, const std::vector<int>& faces, float& area)
{
  std::vector<int> band;
  for (int index : faces)
  {
    // Face indices outside the mesh are skipped silently.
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
  // lowest must be a valid vertex index. Only the z of its position matters, because heights are
  // taken along the z axis.
  const OpenMesh::Vec3d lowestPoint = mesh.point(mesh.vertex_handle(lowest));
  std::vector<int> band;
  for (TriMesh::FaceHandle face : mesh.faces())
  {
    if (inBand(centroidHeight(mesh, face, upwards, lowestPoint), h))
    {
      band.push_back(face.idx());
    }
  }
  // Measuring a copy holding only the band leaves the input mesh unmodified.
  std::unique_ptr<TriMesh> bandMesh = copyWithFaces(mesh, band);
  float area = 0.0f;
  sectionAreaAndOutline(*bandMesh, area, points);
  return area;
}

float sliceMiddle(int j, float thickness)
{
  // For example, j = 2 with thickness 2.5 gives 6.25; the product is formed in double and then
  // rounded to float.
  return static_cast<float>((j + 0.5) * static_cast<double>(thickness));
}

AirwayProfile measureAirwayProfile(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight)
{
  const double topZ = mesh.point(mesh.vertex_handle(highest))[2];
  const OpenMesh::Vec3d bottom = mesh.point(mesh.vertex_handle(lowest));
  AirwayProfile profile;
  // For example, top 12, bottom 2 and n = 4 give 2.5; a flat surface gives 0.
  profile.thickness = static_cast<float>(topZ - bottom[2]) / static_cast<float>(n);
  const std::vector<Slice> slices = facesBySlice(mesh, n, bottom[2], profile.thickness);

  // Slices without faces measure 0; they matter only to the extremes.
  const bool someSliceEmpty = slices.size() < static_cast<std::size_t>(n);
  // Areas are non-negative, so starting both extremes at 0 lets the missing slices' 0 count. When
  // every slice has faces, the sentinels give way to the first slice's area.
  profile.largest = someSliceEmpty ? 0.0f : -1e10f;
  profile.smallest = someSliceEmpty ? 0.0f : 1e10f;
  // resize keeps the caller's existing entries; only newly added entries start at 0.
  perVertexArea.resize(mesh.n_vertices(), 0.0f);
  perVertexHeight.resize(mesh.n_vertices(), 0.0f);
  for (const Slice& slice : slices)
  {
    float area = 0.0f;
    // The slice's faces are filtered again by the band test around the middle height, so only
    // faces within bandHalfWidth of the middle count towards the area.
    sliceSectionArea(mesh, upwards, bottom, sliceMiddle(slice.index, profile.thickness),
      slice.faces, area);
    profile.sliceAreas.emplace_back(slice.index, area);
    profile.largest = std::max(profile.largest, area);
    profile.smallest = std::min(profile.smallest, area);
    labelSliceVertices(mesh, slice, area, bottom[2], profile.thickness, perVertexArea,
      perVertexHeight);
  }
  return profile;
}
}

void computeAWROIArea(char* fileName, float h, float& area, Tessarq& record)
{
  // area is zeroed first, so a failed read returns 0 and leaves record.points untouched.
  area = 0.0f;
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  if (!lorandix::readAirwaySurface(fileName, mesh, highest, lowest))
  {
    return;
  }
  area = lorandix::measureSectionAtHeight(mesh, lowest, h, record.points);
}

void getAirwayInfo(char* fileName, int n, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& record)
{
  // The reset clears every output, so a failure leaves no data from earlier calls.
  const auto giveNothing = [&] {
    perVertexArea.clear();
    perVertexHeight.clear();
    largest = 0.0f;
    smallest = 0.0f;
    volume = 0.0f;
    record = Tessarq();
  };
  // Rejecting n < 1 before reading keeps the thickness division away from zero or negative counts.
  if (n < 1)
  {
    lorandix::printError("the number of slices must be at least 1, not " + std::to_string(n) +
      "\n");
    giveNothing();
    return;
  }
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  if (!lorandix::readAirwaySurface(fileName, mesh, highest, lowest))
  {
    giveNothing();
    return;
  }
  volume = lorandix::enclosedVolume(mesh);
  const lorandix::AirwayProfile profile =
    lorandix::measureAirwayProfile(mesh, n, highest, lowest, perVertexArea, perVertexHeight);
  largest = profile.largest;
  smallest = profile.smallest;
  // The record is filled last, from the mesh as read.
  lorandix::triMeshToTessarq(mesh, record);
}
