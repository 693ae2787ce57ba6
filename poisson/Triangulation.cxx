/*
 * Turns one closed iso-polygon into triangles in a CoredMeshData store. AddPolygon passes a
 * triangle straight through; otherwise it reads every vertex position and builds either a centroid
 * fan or a minimal-area triangulation. The minimal-area path uses a Triangulation over local point
 * numbers. sideEdge keeps edgeMap and the edge list in step as addTriangle registers sides, factor
 * reads the corners back from those sides, and flipMinimize swaps shared edges while the area
 * drops, keeping each edge's two triangle links consistent.
 */
#include "Triangulation.h"

#include "Messages.h"

#include <cmath>

namespace poisson
{
// The key ignores direction: (5, 3) and (3, 5) both give 3 | (5 << 32), so both directions of a
// side find the same edge.
long long Triangulation::EdgeKey(int p, int q)
{
  const long long low = p < q ? p : q;
  const long long high = p < q ? q : p;
  return low | (high << 32);
}

// The first triangle to use a side creates the edge with pIndex in its own direction and sits in
// tIndex[0]. A later triangle that runs the side from pIndex[1] to pIndex[0] takes tIndex[1],
// while one that runs it the same way again hits the conflict. Without reportConflicts the
// existing edge is returned untouched.
int Triangulation::sideEdge(int p, int q, int t, bool reportConflicts)
{
  const long long key = EdgeKey(p, q);
  const auto found = this->edgeMap.find(key);
  if (found == this->edgeMap.end())
  {
    Edge edge;
    edge.pIndex[0] = p;
    edge.pIndex[1] = q;
    edge.tIndex[0] = t;
    this->edges.push_back(edge);
    const int e = static_cast<int>(this->edges.size()) - 1;
    this->edgeMap[key] = e;
    return e;
  }
  if (!reportConflicts)
  {
    return found->second;
  }
  Edge& edge = this->edges[found->second];
  const int side = edge.pIndex[0] == p ? 0 : 1;
  if (edge.tIndex[side] != -1)
  {
    lorandix::printWarning(side == 0 ? "Edge Triangle in use 1\n" : "Edge Triangle in use 2\n");
    return -1;
  }
  edge.tIndex[side] = t;
  return found->second;
}

int Triangulation::addTriangle(int p1, int p2, int p3)
{
  const int t = static_cast<int>(this->triangles.size());
  this->triangles.push_back(Triangle());
  const int p[3] = { p1, p2, p3 };
  for (int k = 0; k < 3; ++k)
  {
    const int e = this->sideEdge(p[k], p[(k + 1) % 3], t, true);
    if (e < 0)
    {
      return 0;
    }
    this->triangles[t].eIndex[k] = e;
  }
  return t;
}

bool Triangulation::factor(int t, int& p1, int& p2, int& p3) const
{
  int p[3];
  for (int k = 0; k < 3; ++k)
  {
    const int e = this->triangles[t].eIndex[k];
    if (e < 0)
    {
      return false;
    }
    const Edge& edge = this->edges[e];
    // tIndex[0] runs from pIndex[0] to pIndex[1], so the start of side k in t's order is pIndex[0]
    // there and pIndex[1] otherwise.
    p[k] = edge.tIndex[0] == t ? edge.pIndex[0] : edge.pIndex[1];
  }
  p1 = p[0];
  p2 = p[1];
  p3 = p[2];
  return true;
}

double Triangulation::area(int a, int b, int c) const
{
  const Point3D<float>& pa = this->points[a];
  float u[3];
  float v[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    u[axis] = this->points[b][axis] - pa[axis];
    v[axis] = this->points[c][axis] - pa[axis];
  }
  const float x = u[1] * v[2] - u[2] * v[1];
  const float y = u[2] * v[0] - u[0] * v[2];
  const float z = u[0] * v[1] - u[1] * v[0];
  return std::sqrt(static_cast<double>(x * x + y * y + z * z));
}

namespace
{
bool Contains(const int triangle[3], int p)
{
  return triangle[0] == p || triangle[1] == p || triangle[2] == p;
}

/** The point of a that is not in b; -1 when there is none. */
int PointNotIn(const int a[3], const int b[3])
{
  for (int k = 0; k < 3; ++k)
  {
    if (!Contains(b, a[k]))
    {
      return a[k];
    }
  }
  return -1;
}
}

int Triangulation::flipMinimize(int e)
{
  const int t0 = this->edges[e].tIndex[0];
  const int t1 = this->edges[e].tIndex[1];
  int a[3];
  int b[3];
  if (t0 < 0 || t1 < 0 || !this->factor(t0, a[0], a[1], a[2]) ||
    !this->factor(t1, b[0], b[1], b[2]))
  {
    return 0;
  }
  // c and d are the corners opposite the shared edge; -1 means the two triangles share all three
  // points.
  const int c = PointNotIn(a, b);
  const int d = PointNotIn(b, a);
  if (c < 0 || d < 0)
  {
    return 0;
  }
  // t0 = (c, u, v) in its own cyclic order.
  int first = 0;
  while (a[first] != c)
  {
    ++first;
  }
  const int u = a[(first + 1) % 3];
  const int v = a[(first + 2) % 3];
  const double oldArea = this->area(b[0], b[1], b[2]) + this->area(a[0], a[1], a[2]);
  // The shared edge runs u to v in t0, so t1 is (d, v, u), and the other diagonal gives (c, u, d)
  // and (d, v, c). For a flat convex quad both sums match and the strict test keeps the edge; a
  // NaN area also keeps it.
  const double newArea = this->area(c, u, d) + this->area(d, v, c);
  if (!(newArea < oldArea))
  {
    return 0;
  }
  Edge& edge = this->edges[e];
  this->edgeMap.erase(EdgeKey(edge.pIndex[0], edge.pIndex[1]));
  edge.pIndex[0] = c;
  edge.pIndex[1] = d;
  // The edge keeps its number and its tIndex pair, and pIndex now runs c to d, the way t0's new
  // corners (d, v, c) traverse it.
  this->edgeMap[EdgeKey(c, d)] = e;
  // t0 becomes (d, v, c) and t1 becomes (c, u, d); the sides each takes over
  // from the other triangle now name it.
  const int corners[2][3] = { { d, v, c }, { c, u, d } };
  const int replaced[2][2] = { { t0, t1 }, { t1, t0 } };
  for (int n = 0; n < 2; ++n)
  {
    const int t = replaced[n][0];
    const int other = replaced[n][1];
    for (int k = 0; k < 3; ++k)
    {
      const int side = this->sideEdge(corners[n][k], corners[n][(k + 1) % 3], t, false);
      this->triangles[t].eIndex[k] = side;
      if (side == e)
      {
        continue;
      }
      // Only the side inherited from the other triangle still names that triangle; the unchanged
      // sides already name t.
      for (int& neighbor : this->edges[side].tIndex)
      {
        if (neighbor == other)
        {
          neighbor = t;
        }
      }
    }
  }
  return 1;
}

namespace
{
bool PositionOf(const CoredMeshData& store, const CoredPointIndex& vertex,
  const std::vector<Point3D<float>>* blockPositions, int baseIndex, Point3D<float>& position)
{
  if (vertex.inCore)
  {
    if (vertex.index < 0 || vertex.index >= static_cast<int>(store.InCorePoints.size()))
    {
      return false;
    }
    position = store.InCorePoints[vertex.index];
    return true;
  }
  // Out-of-core indices are global; the block holds positions from baseIndex on.
  const int local = vertex.index - baseIndex;
  if (!blockPositions || local < 0 || local >= static_cast<int>(blockPositions->size()))
  {
    return false;
  }
  position = (*blockPositions)[local];
  return true;
}

/** Two vertices not adjacent along the polygon share their x, y or z. */
bool HasAlignedVertices(const std::vector<Point3D<float>>& positions)
{
  const int n = static_cast<int>(positions.size());
  for (int i = 0; i < n; ++i)
  {
    for (int j = 0; j < i; ++j)
    {
      // Adjacent pairs share a side and may share a coordinate freely. For a square in the plane z
      // = 0, the opposite corners share z, so the square gets a centroid fan.
      if ((i + 1) % n == j || (j + 1) % n == i)
      {
        continue;
      }
      for (int axis = 0; axis < 3; ++axis)
      {
        if (positions[i][axis] == positions[j][axis])
        {
          return true;
        }
      }
    }
  }
  return false;
}

void AppendTriangle(CoredMeshData& store, const CoredPointIndex& a, const CoredPointIndex& b,
  const CoredPointIndex& c)
{
  TriangleIndex triangle;
  triangle.idx[0] = a.index;
  triangle.idx[1] = b.index;
  triangle.idx[2] = c.index;
  const int flags = (a.inCore ? CoredMeshData::IN_CORE_FLAG_0 : 0) |
    (b.inCore ? CoredMeshData::IN_CORE_FLAG_1 : 0) | (c.inCore ? CoredMeshData::IN_CORE_FLAG_2 : 0);
  store.AppendTriangle(triangle, flags);
}

int AddCentroidFan(CoredMeshData& store, const std::vector<CoredPointIndex>& polygon,
  const std::vector<Point3D<float>>& positions)
{
  const int n = static_cast<int>(polygon.size());
  Point3D<float> centroid;
  for (const Point3D<float>& p : positions)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      centroid[axis] += p[axis];
    }
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    centroid[axis] /= n;
  }
  CoredPointIndex center;
  center.index = store.AppendOutOfCorePoint(centroid);
  center.inCore = false;
  for (int k = 1; k <= n; ++k)
  {
    // Each polygon side plus the new centre point makes one triangle, n in all.
    AppendTriangle(store, polygon[k - 1], polygon[k % n], center);
  }
  return n;
}

int AddMinimalAreaTriangles(CoredMeshData& store, const std::vector<CoredPointIndex>& polygon,
  const std::vector<Point3D<float>>& positions)
{
  const int n = static_cast<int>(polygon.size());
  Triangulation triangulation;
  triangulation.points = positions;
  for (int i = 1; i < n - 1; ++i)
  {
    // A fan from local point 0 gives n - 2 triangles in the polygon's order, with each inner edge
    // shared by two of them in opposite directions.
    triangulation.addTriangle(0, i, i + 1);
  }
  // Each flip lowers the total area, so the scan ends.
  for (int e = 0; e < static_cast<int>(triangulation.edges.size());)
  {
    // A flip changes the triangles around other edges, so the scan restarts at edge 0.
    e = triangulation.flipMinimize(e) ? 0 : e + 1;
  }
  for (int t = 0; t < static_cast<int>(triangulation.triangles.size()); ++t)
  {
    int p[3];
    if (triangulation.factor(t, p[0], p[1], p[2]))
    {
      AppendTriangle(store, polygon[p[0]], polygon[p[1]], polygon[p[2]]);
    }
  }
  return n - 2;
}
}

int AddPolygon(CoredMeshData& store, const std::vector<CoredPointIndex>& polygon,
  const std::vector<Point3D<float>>* blockPositions, int baseIndex)
{
  const int n = static_cast<int>(polygon.size());
  if (n < 3)
  {
    return 0;
  }
  if (n == 3)
  {
    AppendTriangle(store, polygon[0], polygon[1], polygon[2]);
    return 1;
  }
  std::vector<Point3D<float>> positions(n);
  for (int i = 0; i < n; ++i)
  {
    // One vertex without a position drops the whole polygon.
    if (!PositionOf(store, polygon[i], blockPositions, baseIndex, positions[i]))
    {
      return 0;
    }
  }
  return HasAlignedVertices(positions) ? AddCentroidFan(store, polygon, positions)
                                       : AddMinimalAreaTriangles(store, polygon, positions);
}
}
