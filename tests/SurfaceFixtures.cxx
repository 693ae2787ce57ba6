#include "SurfaceFixtures.h"

#include <algorithm>
#include <cmath>

#include "MeshConversions.h"

#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace fixtures
{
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
    s->AddVertex(i, 0.5 * i * i, 1.0 / (i + 1));
  }
  for (Ids polygon : polygons)
  {
    s->AddPolygon(static_cast<int>(polygon.size()), polygon.data());
  }
  return s;
}
std::string orientationConflicts(vtkSurfaceBase* s)
{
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
    if (count > 1)
    {
      conflicts << "[" << edge.first << " " << edge.second << "] ";
    }
  }
  return conflicts.str();
}

vtkSmartPointer<vtkSurface> surfaceOf(const Tessarq& record)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(lorandix::tessarqToPolyData(record));
  return surface;
}

std::pair<double, double> distancesToSurface(vtkPolyData* from, vtkPolyData* to)
{
  vtkNew<vtkImplicitPolyDataDistance> distance;
  distance->SetInput(to);
  double largest = 0;
  double sum = 0;
  for (vtkIdType v = 0; v < from->GetNumberOfPoints(); ++v)
  {
    const double d = std::fabs(distance->EvaluateFunction(from->GetPoint(v)));
    largest = std::max(largest, d);
    sum += d;
  }
  const double count = static_cast<double>(std::max<vtkIdType>(from->GetNumberOfPoints(), 1));
  return { largest, sum / count };
}
}

namespace fixtures
{
namespace
{
constexpr int FingerprintSamples = 8;

/** FNV-1a over the bytes of a value, folded into `hash`. */
template <class T>
void hashInto(std::uint64_t& hash, const T& value)
{
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char byte : bytes)
  {
    hash = (hash ^ byte) * 1099511628211ull;
  }
}

vtkIdType sampledPoint(vtkIdType points, int sample)
{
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
    hashInto(fingerprint.hash, static_cast<std::int64_t>(cell->GetNumberOfIds()));
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
    {
      hashInto(fingerprint.hash, static_cast<std::int64_t>(cell->GetId(k)));
    }
  }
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
  std::snprintf(number, sizeof(number), "0x%016llx", static_cast<unsigned long long>(fingerprint.hash));
  text << "{ " << fingerprint.points << ", " << fingerprint.cells << ", " << number << "ull, {";
  for (const auto& x : fingerprint.samples)
  {
    text << " {";
    for (int k = 0; k < 3; ++k)
    {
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
  SCOPED_TRACE(name + " gave " + fingerprintText(found));
  ASSERT_EQ(found.points, pinned.points);
  ASSERT_EQ(found.cells, pinned.cells);
  ASSERT_EQ(found.samples.size(), pinned.samples.size());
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
    EXPECT_EQ(found.hash, pinned.hash) << "coordinates or cells differ in their last bits";
  }
}
}
