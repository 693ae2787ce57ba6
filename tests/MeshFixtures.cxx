/*
 * Builds small triangle surfaces as Tessarq records, which hold a point list and index triples
 * into it, and measures them straight from the record so that tests can check the library's
 * results against figures the library did not compute. The builders push every point first and
 * then the faces that index those points. moved, append and mergeCoincidentPoints transform
 * records without the library's own tools. The topological measures all rest on edgeUse, which
 * counts the faces on each undirected edge. dataFile and readSample find and load shipped samples,
 * preferring the directory named in LORANDIX_DATA_DIR.
 */
#include "MeshFixtures.h"

#include "MeshConversions.h"
#include "MeshFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

namespace fixtures
{
namespace
{
// Stored with the smaller index first, so both directions of an edge fall on the same key.
typedef std::pair<int, int> Edge;

// Number of faces on each undirected edge.
std::map<Edge, int> edgeUse(const Tessarq& record)
{
  std::map<Edge, int> use;
  for (const auto& face : record.faces)
  {
    for (int k = 0; k < 3; ++k)
    {
      const int a = face[k];
      const int b = face[(k + 1) % 3];
      // A count of 1 marks a boundary edge and 2 an edge shared by two faces; for example, face
      // (0, 2, 1) adds one to (0, 2), (1, 2) and (0, 1).
      ++use[{ std::min(a, b), std::max(a, b) }];
    }
  }
  return use;
}
}

Tessarq cube()
{
  Tessarq c;
  c.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 },
    { 1, 1, 1 }, { 0, 1, 1 } };
  // Each side of the cube is split into two triangles whose order runs counter-clockwise seen from
  // outside. For example, (0, 2, 1) has normal (0, 0, -1) on the z = 0 side, so signedVolume gives
  // 1 and eulerCharacteristic gives 8 - 18 + 12 = 2.
  c.faces = { { 0, 2, 1 }, { 0, 3, 2 }, { 4, 5, 6 }, { 4, 6, 7 }, { 0, 1, 5 }, { 0, 5, 4 },
    { 1, 2, 6 }, { 1, 6, 5 }, { 2, 3, 7 }, { 2, 7, 6 }, { 3, 0, 4 }, { 3, 4, 7 } };
  return c;
}

Tessarq triangle()
{
  Tessarq t;
  t.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };
  t.faces = { { 0, 1, 2 } };
  return t;
}

Tessarq grid(int nx, int ny, float side)
{
  Tessarq g;
  for (int j = 0; j <= ny; ++j)
  {
    for (int i = 0; i <= nx; ++i)
    {
      // Points are stored row by row, so with nx = 2 the vertex (1, 1) has index 4.
      g.points.push_back({ side * i, side * j, 0.0f });
    }
  }
  for (int j = 0; j < ny; ++j)
  {
    for (int i = 0; i < nx; ++i)
    {
      const int p00 = j * (nx + 1) + i;
      const int p10 = p00 + 1;
      const int p01 = p00 + nx + 1;
      const int p11 = p01 + 1;
      // Both triangles share the diagonal p00-p11, and running x before y puts their normal on +z.
      g.faces.push_back({ p00, p10, p11 });
      g.faces.push_back({ p00, p11, p01 });
    }
  }
  return g;
}

Tessarq tube(int sides, int rings, float radius, float ringHeight, float taper)
{
  Tessarq t;
  // Each ring gets `sides` points with no repeated seam point, so the faces wrap with a modulo
  // instead.
  const double step = 2.0 * 3.14159265358979323846 / sides;
  for (int r = 0; r <= rings; ++r)
  {
    const float z = ringHeight * static_cast<float>(r);
    // The radius grows with height: with radius 1 and taper 0.5, the ring at z = 2 has radius 2.
    const double ringRadius = radius + taper * z;
    for (int s = 0; s < sides; ++s)
    {
      t.points.push_back({ static_cast<float>(ringRadius * std::cos(s * step)),
        static_cast<float>(ringRadius * std::sin(s * step)), z });
    }
  }
  for (int r = 0; r < rings; ++r)
  {
    for (int s = 0; s < sides; ++s)
    {
      const int p00 = r * sides + s;
      // The modulo joins the last column to the first: with 4 sides, s = 3 gives p10 = r * 4.
      const int p10 = r * sides + (s + 1) % sides;
      const int p01 = p00 + sides;
      const int p11 = p10 + sides;
      t.faces.push_back({ p00, p10, p11 });
      t.faces.push_back({ p00, p11, p01 });
    }
  }
  return t;
}

GridBox::GridBox(int size, double bumpHeight)
  : n(size)
{
  // Each lattice point gets one vertex, found again through `index`, so neighbouring sides share
  // their edge and corner vertices and the box is closed. Lattice 0..n maps to -1..1: with n = 4,
  // lattice 1 lies at -0.5.
  auto vertexAt = [this, bumpHeight](std::array<int, 3> lattice) {
    auto found = index.find(lattice);
    if (found != index.end())
    {
      return found->second;
    }
    std::array<float, 3> p;
    for (int a = 0; a < 3; ++a)
    {
      p[a] = static_cast<float>(-1.0 + 2.0 * lattice[a] / n);
    }
    // di and dk are twice the lattice distance from the centre line, so a value of at most 2 means
    // within one square. With an odd n, di is never 0 and every raised vertex gets half the
    // height.
    const int di = std::abs(2 * lattice[0] - n);
    const int dk = std::abs(2 * lattice[2] - n);
    if (lattice[1] == n && di <= 2 && dk <= 2)
    {
      p[1] += static_cast<float>(di == 0 && dk == 0 ? bumpHeight : bumpHeight / 2);
    }
    const int id = static_cast<int>(surface.points.size());
    surface.points.push_back(p);
    index[lattice] = id;
    return id;
  };
  for (int a = 0; a < 3; ++a)
  {
    const int b = (a + 1) % 3;
    const int c = (a + 2) % 3;
    // These are the two sides perpendicular to axis a, at lattice[a] = 0 and lattice[a] = n.
    for (int side : { 0, n })
    {
      for (int u = 0; u < n; ++u)
      {
        for (int v = 0; v < n; ++v)
        {
          auto corner = [&](int du, int dv) {
            std::array<int, 3> lattice;
            lattice[a] = side;
            lattice[b] = u + du;
            lattice[c] = v + dv;
            return vertexAt(lattice);
          };
          const int p00 = corner(0, 0);
          const int p10 = corner(1, 0);
          const int p11 = corner(1, 1);
          const int p01 = corner(0, 1);
          // (b, c) turns counter-clockwise around +a: reverse on the low side.
          if (side == n)
          {
            surface.faces.push_back({ p00, p10, p11 });
            surface.faces.push_back({ p00, p11, p01 });
          }
          else
          {
            surface.faces.push_back({ p00, p11, p10 });
            surface.faces.push_back({ p00, p01, p11 });
          }
        }
      }
    }
  }
}

int GridBox::vertex(int i, int j, int k) const
{
  // at() throws std::out_of_range for a lattice point not on the surface, such as (1, 1, 1) when n
  // = 4.
  return index.at({ i, j, k });
}

Tessarq moved(Tessarq record, float dx, float dy, float dz)
{
  for (auto& p : record.points)
  {
    p = { p[0] + dx, p[1] + dy, p[2] + dz };
  }
  return record;
}

void append(Tessarq& to, const Tessarq& from)
{
  // from's vertex 0 becomes the first appended point, so every index of `from` moves up by the old
  // point count.
  const int shift = static_cast<int>(to.points.size());
  to.points.insert(to.points.end(), from.points.begin(), from.points.end());
  for (auto face : from.faces)
  {
    to.faces.push_back({ face[0] + shift, face[1] + shift, face[2] + shift });
  }
}

// Positions are compared for exact float equality, so points that differ only by rounding stay
// separate. The kept points stay in the order they were first seen.
Tessarq mergeCoincidentPoints(const Tessarq& record)
{
  Tessarq merged;
  std::map<std::array<float, 3>, int> indexOfPosition;
  std::vector<int> newIndex(record.points.size());
  for (std::size_t i = 0; i < record.points.size(); ++i)
  {
    // emplace leaves an existing entry unchanged, so a repeated position takes the index of its
    // first occurrence.
    auto inserted = indexOfPosition.emplace(record.points[i], static_cast<int>(merged.points.size()));
    if (inserted.second)
    {
      merged.points.push_back(record.points[i]);
    }
    newIndex[i] = inserted.first->second;
  }
  for (const auto& face : record.faces)
  {
    merged.faces.push_back({ newIndex[face[0]], newIndex[face[1]], newIndex[face[2]] });
  }
  return merged;
}

TriMesh toTriMesh(const Tessarq& record)
{
  TriMesh mesh;
  lorandix::tessarqToTriMesh(record, mesh);
  return mesh;
}

double tetrahedronVolume(
  const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c)
{
  // This is the determinant a · (b × c) divided by 6.
  return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0])) /
    6.0;
}

double signedVolume(const Tessarq& record)
{
  const auto corner = [&record](int v) {
    const auto& p = record.points[v];
    return std::array<double, 3>{ p[0], p[1], p[2] };
  };
  double volume = 0.0;
  for (const auto& face : record.faces)
  {
    volume += tetrahedronVolume(corner(face[0]), corner(face[1]), corner(face[2]));
  }
  return volume;
}

// Points that no face uses still count in V.
long long eulerCharacteristic(const Tessarq& record)
{
  return static_cast<long long>(record.points.size()) -
    static_cast<long long>(edgeUse(record).size()) + static_cast<long long>(record.faces.size());
}

// A lone triangle gives 3, and a closed surface such as the cube gives 0.
int boundaryEdgeCount(const Tessarq& record)
{
  int count = 0;
  for (const auto& [edge, faces] : edgeUse(record))
  {
    count += faces == 1 ? 1 : 0;
  }
  return count;
}

// The set keeps a vertex on two boundary edges only once, and sorting the positions makes
// comparisons independent of vertex numbering.
std::vector<std::array<float, 3>> boundaryPositions(const Tessarq& record)
{
  std::set<int> vertices;
  for (const auto& [edge, faces] : edgeUse(record))
  {
    if (faces == 1)
    {
      vertices.insert(edge.first);
      vertices.insert(edge.second);
    }
  }
  std::vector<std::array<float, 3>> positions;
  for (int v : vertices)
  {
    positions.push_back(record.points[v]);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

std::string dataFile(const std::string& name)
{
  const char* directory = std::getenv("LORANDIX_DATA_DIR");
  return std::string(directory ? directory : LORANDIX_SOURCE_DATA_DIR) + "/" + name;
}

Tessarq readSample(const std::string& name)
{
  Tessarq record;
  // EXPECT rather than ASSERT lets the test go on with whatever the record holds; the failure
  // message carries the path.
  EXPECT_TRUE(lorandix::readMeshFile(dataFile(name), record)) << dataFile(name);
  return record;
}
}
