/*
 * Reads the topology and points of vtkSurfaceBase surfaces into plain values such as id vectors,
 * coordinate arrays and counts, and computes checks that do not use the surface classes:
 * orientation conflicts, signed volume and Euler characteristic. The distance helpers gather
 * unsigned point-to-surface distances from vtkImplicitPolyDataDistance into a DistanceSummary that
 * adds up across calls. AreaSampler builds a running sum of triangle areas once at construction,
 * and TriangleAt, Weights and PointAt or UnitTupleAt then use it to place samples. Fingerprints
 * hash exact coordinates and cells and keep eight spread points, so expectFingerprint compares
 * counts and points within a tolerance and the hash only when asked for bitwise equality.
 */
#include "SurfaceFixtures.h"

#include "MeshFixtures.h"

#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace fixtures
{
// Copies the ids in list order; an empty list gives an empty vector.
Ids toIds(vtkIdList* list)
{
  Ids ids;
  for (vtkIdType i = 0; i < list->GetNumberOfIds(); ++i)
  {
    ids.push_back(list->GetId(i));
  }
  return ids;
}

Ids face(vtkSurfaceBase* s, vtkIdType f)
{
  vtkIdType n = 0;
  vtkIdType* vertices = nullptr;
  s->GetFaceVertices(f, n, vertices);
  // The range constructor copies the n ids, so later changes to the surface do not alter the
  // returned vector.
  return Ids(vertices, vertices + n);
}

Ids edgeFaces(vtkSurfaceBase* s, vtkIdType e)
{
  vtkNew<vtkIdList> faces;
  s->GetEdgeFaces(e, faces);
  return toIds(faces);
}

std::pair<vtkIdType, vtkIdType> edgeVertices(vtkSurfaceBase* s, vtkIdType e)
{
  vtkIdType a = -2;
  vtkIdType b = -2;
  s->GetEdgeVertices(e, a, b);
  return { a, b };
}

Ids ring(vtkSurfaceBase* s, vtkIdType v)
{
  vtkNew<vtkIdList> edges;
  s->GetVertexNeighbourEdges(v, edges);
  return toIds(edges);
}

Surface build(int numberOfVertices, const std::vector<Ids>& polygons, bool orientation)
{
  Surface s = Surface::New();
  if (!orientation)
  {
    s->SetOrientationOff();
  }
  for (int i = 0; i < numberOfVertices; ++i)
  {
    // Vertex i sits at (i, i² / 2, 1 / (i + 1)), so no two vertices coincide; for example, vertex
    // 2 is at (2, 2, 1/3).
    s->AddVertex(i, 0.5 * i * i, 1.0 / (i + 1));
  }
  // Each polygon is taken by value, so data() gives a non-const pointer into a local copy rather
  // than into the caller's list.
  for (Ids polygon : polygons)
  {
    s->AddPolygon(static_cast<int>(polygon.size()), polygon.data());
  }
  return s;
}
std::string orientationConflicts(vtkSurfaceBase* s)
{
  // In a consistently oriented surface each directed edge is used by at most one face. For
  // example, faces (0, 1, 2) and (0, 1, 3) both run 0 to 1, which marks one of them as flipped.
  std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    const Ids v = face(s, f);
    for (std::size_t k = 0; k < v.size(); ++k)
    {
      ++directed[{ v[k], v[(k + 1) % v.size()] }];
    }
  }
  std::ostringstream conflicts;
  for (const auto& [edge, count] : directed)
  {
    // The map's ordering lists conflicts by first and then second vertex, so the text is the same
    // on every run.
    if (count > 1)
    {
      conflicts << "[" << edge.first << " " << edge.second << "] ";
    }
  }
  return conflicts.str();
}

std::array<double, 3> point(vtkSurfaceBase* s, vtkIdType v)
{
  std::array<double, 3> x;
  s->GetPointCoordinates(v, x.data());
  return x;
}

vtkIdType activeFaceCount(vtkSurfaceBase* s)
{
  vtkIdType count = 0;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    count += s->IsFaceActive(f) ? 1 : 0;
  }
  return count;
}

double signedVolume(vtkSurfaceBase* s, vtkIdType firstFace, vtkIdType endFace)
{
  double volume = 0.0;
  // A negative endFace means every cell.
  for (vtkIdType f = firstFace; f < (endFace < 0 ? s->GetNumberOfCells() : endFace); ++f)
  {
    if (s->IsFaceActive(f))
    {
      const Ids v = face(s, f);
      // Only the first three vertices are used, so each face is taken as a triangle.
      volume += tetrahedronVolume(point(s, v[0]), point(s, v[1]), point(s, v[2]));
    }
  }
  return volume;
}

long long eulerCharacteristic(vtkSurfaceBase* s)
{
  std::set<vtkIdType> vertices;
  std::set<std::pair<vtkIdType, vtkIdType>> edges;
  long long faces = 0;
  for (vtkIdType f = 0; f < s->GetNumberOfCells(); ++f)
  {
    if (!s->IsFaceActive(f))
    {
      continue;
    }
    ++faces;
    const Ids v = face(s, f);
    vertices.insert(v.begin(), v.end());
    for (std::size_t k = 0; k < v.size(); ++k)
    {
      // minmax puts both directions of an edge on one key. Vertices count only when an active face
      // uses them, unlike the Tessarq version, which counts every point.
      edges.insert(std::minmax(v[k], v[(k + 1) % v.size()]));
    }
  }
  return static_cast<long long>(vertices.size()) - static_cast<long long>(edges.size()) + faces;
}

double DistanceSummary::Mean() const
{
  // With no points the count is raised to 1, so the mean is 0 / 1 = 0 instead of a division by
  // zero.
  return this->sum / static_cast<double>(std::max<vtkIdType>(this->count, 1));
}

namespace
{
// Whether each point of the poly-data is a corner of one of its cells.
std::vector<bool> pointsOfFaces(vtkPolyData* polyData)
{
  // Points that no cell uses stay false.
  std::vector<bool> used(static_cast<std::size_t>(polyData->GetNumberOfPoints()), false);
  vtkNew<vtkIdList> corners;
  for (vtkIdType c = 0; c < polyData->GetNumberOfCells(); ++c)
  {
    polyData->GetCellPoints(c, corners);
    for (vtkIdType k = 0; k < corners->GetNumberOfIds(); ++k)
    {
      used[static_cast<std::size_t>(corners->GetId(k))] = true;
    }
  }
  return used;
}
}

void addDistancesToSurface(
  vtkPolyData* from, vtkPolyData* to, DistanceSummary& summary, bool facePointsOnly)
{
  vtkNew<vtkImplicitPolyDataDistance> distance;
  distance->SetInput(to);
  // The vector stays empty when every point counts; short-circuit evaluation below never indexes
  // it then.
  const std::vector<bool> used = facePointsOnly ? pointsOfFaces(from) : std::vector<bool>();
  for (vtkIdType v = 0; v < from->GetNumberOfPoints(); ++v)
  {
    if (facePointsOnly && !used[static_cast<std::size_t>(v)])
    {
      continue;
    }
    // EvaluateFunction gives a signed distance, so fabs takes its size.
    const double d = std::fabs(distance->EvaluateFunction(from->GetPoint(v)));
    // The summary is added to, never reset, so several calls combine; `largest` starts at 0, which
    // is below any distance.
    summary.largest = std::max(summary.largest, d);
    summary.sum += d;
    ++summary.count;
  }
}

std::pair<double, double> distancesToSurface(vtkPolyData* from, vtkPolyData* to)
{
  DistanceSummary summary;
  addDistancesToSurface(from, to, summary);
  return { summary.largest, summary.Mean() };
}

namespace
{
// The cross product of the two edges from corner 0 has a length of twice the triangle's area and
// points by the right-hand rule.
std::array<double, 3> crossOfEdges(const std::array<std::array<double, 3>, 3>& corner)
{
  std::array<double, 3> u;
  std::array<double, 3> v;
  for (int axis = 0; axis < 3; ++axis)
  {
    u[axis] = corner[1][axis] - corner[0][axis];
    v[axis] = corner[2][axis] - corner[0][axis];
  }
  return { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0] };
}

// The vector scaled to unit length; zero stays zero.
std::array<double, 3> unit(std::array<double, 3> x)
{
  const double length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  // When the length is zero the loop does not run, so a zero vector comes back unchanged.
  for (int axis = 0; axis < 3 && length > 0; ++axis)
  {
    x[axis] /= length;
  }
  return x;
}
}

AreaSampler::AreaSampler(vtkPolyData* surface)
  : Surface(surface)
  , CumulativeArea(static_cast<std::size_t>(surface->GetNumberOfCells()))
{
  double total = 0;
  for (vtkIdType t = 0; t < surface->GetNumberOfCells(); ++t)
  {
    const std::array<double, 3> n = crossOfEdges(this->Corners(t));
    // CumulativeArea[t] holds the sum of the areas of triangles 0..t; areas 1, 3 and 2 give 1, 4
    // and 6.
    total += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    this->CumulativeArea[static_cast<std::size_t>(t)] = total;
  }
}

vtkIdType AreaSampler::TriangleAt(double fraction) const
{
  // lower_bound finds the first running sum at or above the target. With sums 1, 4, 6 and fraction
  // 0.5, the target is 3 and triangle 1 is chosen.
  const double target = fraction * (this->CumulativeArea.empty() ? 0 : this->CumulativeArea.back());
  const auto found =
    std::lower_bound(this->CumulativeArea.begin(), this->CumulativeArea.end(), target);
  // Clamps the result to the last triangle when fraction is 1 or more, or when rounding passes the
  // total.
  return std::min<vtkIdType>(found - this->CumulativeArea.begin(),
    static_cast<vtkIdType>(this->CumulativeArea.size()) - 1);
}

std::array<double, 3> AreaSampler::Weights(double r1, double r2)
{
  // Points in the upper half of the unit square are reflected into the lower triangle, which keeps
  // them uniform. For example, (0.8, 0.6) becomes (0.2, 0.4) with weights (0.4, 0.2, 0.4).
  if (r1 + r2 > 1)
  {
    r1 = 1 - r1;
    r2 = 1 - r2;
  }
  return { 1 - r1 - r2, r1, r2 };
}

std::array<std::array<double, 3>, 3> AreaSampler::Corners(vtkIdType t) const
{
  vtkIdType size;
  const vtkIdType* ids;
  this->Surface->GetCellPoints(t, size, ids);
  std::array<std::array<double, 3>, 3> corner;
  for (int k = 0; k < 3; ++k)
  {
    // Only the cell's first three point ids are read.
    this->Surface->GetPoint(ids[k], corner[k].data());
  }
  return corner;
}

std::array<double, 3> AreaSampler::PointAt(
  vtkIdType t, const std::array<double, 3>& weights) const
{
  const std::array<std::array<double, 3>, 3> corner = this->Corners(t);
  std::array<double, 3> p{ 0, 0, 0 };
  for (int k = 0; k < 3; ++k)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      p[axis] += weights[k] * corner[k][axis];
    }
  }
  return p;
}

std::array<double, 3> AreaSampler::UnitTupleAt(
  vtkIdType t, const std::array<double, 3>& weights, vtkDataArray* tuples) const
{
  vtkIdType size;
  const vtkIdType* ids;
  this->Surface->GetCellPoints(t, size, ids);
  std::array<double, 3> sum{ 0, 0, 0 };
  for (int k = 0; k < 3; ++k)
  {
    double tuple[3];
    // Each corner's tuple is weighted, and the sum is then scaled to unit length; a zero sum stays
    // zero.
    tuples->GetTuple(ids[k], tuple);
    for (int axis = 0; axis < 3; ++axis)
    {
      sum[axis] += weights[k] * tuple[axis];
    }
  }
  return unit(sum);
}

std::array<double, 3> AreaSampler::UnitNormal(vtkIdType t) const
{
  return unit(crossOfEdges(this->Corners(t)));
}
}

namespace fixtures
{
namespace
{
// Number of points kept per fingerprint, spread from the first point to the last.
constexpr int FingerprintSamples = 8;

/** FNV-1a over the bytes of a value, folded into `hash`. */
template <class T>
void hashInto(std::uint64_t& hash, const T& value)
{
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char byte : bytes)
  {
    // Each byte is xor-ed in and then multiplied, so the hash depends on the order of the bytes,
    // including the host's byte order.
    hash = (hash ^ byte) * 1099511628211ull;
  }
}

vtkIdType sampledPoint(vtkIdType points, int sample)
{
  // With 100 points the samples are 0, 14, 28, 42, 56, 70, 84 and 99, so the first and last points
  // always appear. With 3 points the indices repeat: 0, 0, 0, 0, 1, 1, 1, 2.
  return (points - 1) * sample / (FingerprintSamples - 1);
}
}

Fingerprint fingerprintOf(vtkPolyData* surface)
{
  Fingerprint fingerprint;
  fingerprint.points = surface->GetNumberOfPoints();
  fingerprint.cells = surface->GetNumberOfCells();
  fingerprint.hash = 14695981039346656037ull;
  for (vtkIdType v = 0; v < fingerprint.points; ++v)
  {
    const double* x = surface->GetPoint(v);
    for (int k = 0; k < 3; ++k)
    {
      hashInto(fingerprint.hash, x[k]);
    }
  }
  vtkNew<vtkIdList> cell;
  for (vtkIdType c = 0; c < fingerprint.cells; ++c)
  {
    surface->GetCellPoints(c, cell);
    // The cell size is hashed before its ids, so the same id sequence split into cells differently
    // gives a different hash.
    hashInto(fingerprint.hash, static_cast<std::int64_t>(cell->GetNumberOfIds()));
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
    {
      hashInto(fingerprint.hash, static_cast<std::int64_t>(cell->GetId(k)));
    }
  }
  // An empty surface gives no samples, and the guard keeps sampledPoint from computing an index
  // from a point count of 0.
  for (int sample = 0; fingerprint.points > 0 && sample < FingerprintSamples; ++sample)
  {
    const double* x = surface->GetPoint(sampledPoint(fingerprint.points, sample));
    fingerprint.samples.push_back({ x[0], x[1], x[2] });
  }
  return fingerprint;
}

std::string fingerprintText(const Fingerprint& fingerprint)
{
  std::ostringstream text;
  char number[32];
  // The hash is written as 16 hex digits with a ull suffix, so the text compiles as an
  // initialiser.
  std::snprintf(number, sizeof(number), "0x%016llx", static_cast<unsigned long long>(fingerprint.hash));
  text << "{ " << fingerprint.points << ", " << fingerprint.cells << ", " << number << "ull, {";
  for (const auto& x : fingerprint.samples)
  {
    text << " {";
    for (int k = 0; k < 3; ++k)
    {
      // %.17g writes enough digits to read each double back exactly.
      std::snprintf(number, sizeof(number), " %.17g", x[k]);
      text << number << (k < 2 ? "," : " },");
    }
  }
  text << " } }";
  return text.str();
}

void expectFingerprint(
  vtkPolyData* surface, const Fingerprint& pinned, bool bitwise, const std::string& name)
{
  const Fingerprint found = fingerprintOf(surface);
  // On any failure the trace shows the fingerprint that was found, ready to paste in as the new
  // pinned value.
  SCOPED_TRACE(name + " gave " + fingerprintText(found));
  // ASSERT stops the check on a count mismatch, before the sample loop indexes both sample lists.
  ASSERT_EQ(found.points, pinned.points);
  ASSERT_EQ(found.cells, pinned.cells);
  ASSERT_EQ(found.samples.size(), pinned.samples.size());
  // The tolerance is relative to the bounding-box diagonal: a diagonal of 2 allows 2e-6.
  const double tolerance = 1e-6 * surface->GetLength();
  for (std::size_t s = 0; s < pinned.samples.size(); ++s)
  {
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_NEAR(found.samples[s][k], pinned.samples[s][k], tolerance) << "sample " << s;
    }
  }
  if (bitwise)
  {
    // Any difference in the last bits of a coordinate or cell id changes the hash, so the hash is
    // checked only when bitwise equality is asked for.
    EXPECT_EQ(found.hash, pinned.hash) << "coordinates or cells differ in their last bits";
  }
}
}
