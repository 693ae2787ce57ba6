/*
 * Implements geometry queries, cached per-element arrays, whole-surface edits (noise, rescaling,
 * quantization, edge splitting, subdivision, component extraction and reconnection) and mesh
 * statistics for a polygonal surface mesh. The cached arrays are built on first request and kept
 * until a Delete call drops them, so the getters return the same array until it is dropped. The
 * few edits that call DeleteCaches rebuild them afterwards; after any other edit, a caller who
 * needs fresh values must delete the caches first. Quantization keeps an origin and a scale factor
 * on the object, shared by the quantize, unquantize and scaling-factor methods, so unquantizing
 * reverses only the factors currently stored. The statistics methods build on the per-triangle
 * quality and minimum angle, and the property report builds on ComputeMeshProperties.
 */
#include "vtkSurface.h"

#include "Messages.h"
#include "OutputFile.h"
#include "vtkVolumeProperties.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDelaunay3D.h>
#include <vtkEdgeTable.h>
#include <vtkMath.h>
#include <vtkSmartPointer.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPriorityQueue.h>
#include <vtkSMPTools.h>
#include <vtkTriangle.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <queue>
#include <tuple>
#include <utility>

// Defines vtkSurface::New(), which lets the object factory supply an override before a plain
// instance is built.
vtkObjectFactoryNewMacro(vtkSurface);

namespace
{
// Key for an edge by its two endpoint ids, used where edge ids do not stay stable while faces are
// replaced.
typedef std::pair<vtkIdType, vtkIdType> VertexPair;

// Faces or vertices a worker thread takes at a time when the vertex areas
// are shared out: short loops stay on the calling thread.
const vtkIdType AreaGrain = 20000;

// The toolkit sets up the state of its worker threads on first use, without
// a lock: the first parallel loops of two host threads at once would race on
// it. Set up here, while the library loads, it exists before any host thread
// can call the library.
const int WorkerThreadsReady = vtkSMPTools::GetEstimatedNumberOfThreads();

// Smaller id first, so (7, 3) and (3, 7) give the same key (3, 7) and find the same midpoint in a
// map.
VertexPair Unordered(vtkIdType a, vtkIdType b)
{
  return VertexPair(std::min(a, b), std::max(a, b));
}

// The unnormalized normal direction is a cross product of two sides, whose length is twice the
// triangle area; collinear points give 0.
double TriangleArea(const double p0[3], const double p1[3], const double p2[3])
{
  double direction[3];
  vtkTriangle::ComputeNormalDirection(p0, p1, p2, direction);
  return 0.5 * vtkMath::Norm(direction);
}

// Dropping the reference and nulling the pointer lets the matching getter rebuild the cache on its
// next call; a second call on a null pointer does nothing. Works for any type with Delete,
// including the id list collection.
template <typename Array>
void DeleteArray(Array*& array)
{
  if (array)
  {
    array->Delete();
    array = nullptr;
  }
}

// The cached array, filled with value(id) for ids 0 .. count - 1 on first request.
template <typename Value>
vtkDoubleArray* CachedValues(vtkDoubleArray*& cache, vtkIdType count, Value value)
{
  // The values are computed only while the cache is null, so later edits of the mesh do not change
  // a cache that already exists.
  if (!cache)
  {
    cache = vtkDoubleArray::New();
    cache->SetNumberOfValues(count);
    for (vtkIdType id = 0; id < count; ++id)
    {
      cache->SetValue(id, value(id));
    }
  }
  return cache;
}

// Area of vertex v: the faces around it share their areas equally among
// their vertices. `faces` is scratch space.
template <typename FaceArea>
double SharedFaceArea(vtkSurface* surface, vtkIdType v, vtkIdList* faces, FaceArea faceArea)
{
  // Each face gives area / n to this vertex, where n is that face's own vertex count: a triangle
  // of area 6 gives 2 to each corner, a quad of area 8 also gives 2.
  surface->GetVertexNeighbourFaces(v, faces);
  double area = 0.0;
  for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
  {
    vtkIdType n;
    vtkIdType* vertices;
    surface->GetFaceVertices(faces->GetId(i), n, vertices);
    area += faceArea(faces->GetId(i)) / static_cast<double>(n);
  }
  return area;
}

// Angle in degrees at corner c between the edges towards a and b.
double CornerAngle(const double c[3], const double a[3], const double b[3])
{
  // Both edges are made unit length, so the dot product is the cosine of the corner; acos gives
  // radians, turned into degrees. Perpendicular edges give dot 0 and 90 degrees. A dot product
  // outside [-1, 1] from rounding gives NaN, which ComputeTrianglesStatistics replaces by 0.
  double u[3];
  double v[3];
  vtkMath::Subtract(a, c, u);
  vtkMath::Subtract(b, c, v);
  vtkMath::Normalize(u);
  vtkMath::Normalize(v);
  return std::acos(vtkMath::Dot(u, v)) * 180.0 / vtkMath::Pi();
}
}

// Every cache starts null, so each getter builds its array on first use. Scale factor 1 and origin
// zero make UnQuantizeCoordinates leave coordinates unchanged before any quantization.
vtkSurface::vtkSurface()
  : SharpVertices(nullptr)
  , VerticesAreas(nullptr)
  , TrianglesAreas(nullptr)
  , TrianglesNormals(nullptr)
  , EdgeLengths(nullptr)
  , QuantizationOrigin{ 0.0, 0.0, 0.0 }
  , ScaleFactor(1.0)
  , ConnectedComponents(nullptr)
{
}

vtkSurface::~vtkSurface()
{
  // Releases every cached array this object still holds.
  this->DeleteCaches();
}

void vtkSurface::PrintSelf(ostream& os, vtkIndent indent)
{
  // Adds the quantization state after what the superclass prints.
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ScaleFactor: " << this->ScaleFactor << "\n";
  os << indent << "QuantizationOrigin: (" << this->QuantizationOrigin[0] << ", "
     << this->QuantizationOrigin[1] << ", " << this->QuantizationOrigin[2] << ")\n";
}

// ---------------------------------------------------------------------------
// Geometry of single elements.

double vtkSurface::GetDistanceBetweenVertices(vtkIdType a, vtkIdType b)
{
  double pa[3];
  double pb[3];
  // Coordinates are read into local arrays, so the two lookups do not share a buffer.
  this->GetPointCoordinates(a, pa);
  this->GetPointCoordinates(b, pb);
  return std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb));
}

double vtkSurface::GetEdgeLength(vtkIdType e)
{
  vtkIdType a;
  vtkIdType b;
  // Looks up the endpoints by edge id and measures their straight-line distance.
  this->GetEdgeVertices(e, a, b);
  return this->GetDistanceBetweenVertices(a, b);
}

void vtkSurface::GetTriangleNormal(vtkIdType f, double* normal)
{
  vtkIdType v[3];
  // Only the first three vertices are read, so a polygon with more corners gets the normal of its
  // first triangle.
  this->GetFaceVertices(f, v[0], v[1], v[2]);
  double p[3][3];
  for (int k = 0; k < 3; ++k)
  {
    this->GetPointCoordinates(v[k], p[k]);
  }
  // Gives a unit normal whose orientation follows the order P, Q, R.
  vtkTriangle::ComputeNormal(p[0], p[1], p[2], normal);
}

void vtkSurface::GetVertexNormal(vtkIdType v, double* normal)
{
  // Starts at zero, so a vertex with no faces ends with the zero vector, which normalizing leaves
  // as it is.
  normal[0] = normal[1] = normal[2] = 0.0;
  vtkNew<vtkIdList> faces;
  this->GetVertexNeighbourFaces(v, faces);
  for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
  {
    const vtkIdType f = faces->GetId(i);
    vtkIdType corners[3];
    this->GetFaceVertices(f, corners[0], corners[1], corners[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(corners[k], p[k]);
    }
    double faceNormal[3];
    vtkTriangle::ComputeNormal(p[0], p[1], p[2], faceNormal);
    // Each face normal is weighted by its area, so large faces count more than slivers around the
    // vertex.
    const double area = TriangleArea(p[0], p[1], p[2]);
    for (int k = 0; k < 3; ++k)
    {
      // The weighted normals are subtracted, so the sum points opposite to the face normals before
      // it is made unit length.
      normal[k] -= faceNormal[k] * area;
    }
  }
  vtkMath::Normalize(normal);
}

// Splits the polygon into a fan of triangles from its first vertex; the area is their sum and the
// centroid is the average of their centroids, each weighted by its area. Example: square
// (0,0),(2,0),(2,2),(0,2) gives triangles of area 2 with centroids (4/3,2/3) and (2/3,4/3), so
// area 4 and centroid (1,1).
void vtkSurface::GetCellMassProperties(vtkIdType f, double& area, double* centroid)
{
  area = 0.0;
  centroid[0] = centroid[1] = centroid[2] = 0.0;
  vtkIdType n;
  vtkIdType* vertices;
  this->GetFaceVertices(f, n, vertices);
  double p0[3];
  this->GetPointCoordinates(vertices[0], p0);
  for (vtkIdType j = 1; j + 1 < n; ++j)
  {
    double pj[3];
    double pk[3];
    this->GetPointCoordinates(vertices[j], pj);
    this->GetPointCoordinates(vertices[j + 1], pk);
    const double triangle = TriangleArea(p0, pj, pk);
    area += triangle;
    for (int c = 0; c < 3; ++c)
    {
      centroid[c] += triangle * (p0[c] + pj[c] + pk[c]) / 3.0;
    }
  }
  // A face with zero area, such as one with fewer than three vertices or all collinear, keeps the
  // centroid at the origin.
  if (area > 0.0)
  {
    for (int c = 0; c < 3; ++c)
    {
      centroid[c] /= area;
    }
  }
}

double vtkSurface::GetFaceArea(vtkIdType f)
{
  double area;
  double centroid[3];
  // Goes through the full fan, so polygons of any size get their whole area; the centroid is
  // discarded.
  this->GetCellMassProperties(f, area, centroid);
  return area;
}

double vtkSurface::GetVertexArea(vtkIdType v)
{
  vtkNew<vtkIdList> faces;
  // Computes every face area anew on each call; GetVerticesAreas caches the same sums for all
  // vertices.
  return SharedFaceArea(this, v, faces, [this](vtkIdType f) { return this->GetFaceArea(f); });
}

double vtkSurface::GetBoundingBoxDiagonalLength()
{
  // Bounds are recomputed first so they reflect the current coordinates, not bounds from before an
  // edit.
  this->ComputeBounds();
  const double* bounds = this->GetBounds();
  const double low[3] = { bounds[0], bounds[2], bounds[4] };
  const double high[3] = { bounds[1], bounds[3], bounds[5] };
  return std::sqrt(vtkMath::Distance2BetweenPoints(low, high));
}

int vtkSurface::IsSharpVertex(vtkIdType v)
{
  // Requires ComputeSharpVertices to have run; until then SharpVertices is null.
  return this->SharpVertices->GetValue(v);
}

// ---------------------------------------------------------------------------
// Cached arrays.

vtkDoubleArray* vtkSurface::GetEdgeLengths()
{
  // One length per edge id, in edge id order.
  return CachedValues(this->EdgeLengths, this->GetNumberOfEdges(),
    [this](vtkIdType e) { return this->GetEdgeLength(e); });
}

vtkDoubleArray* vtkSurface::GetTrianglesAreas()
{
  // One area per face id, from the first three vertices only, computed from squared side lengths
  // instead of a cross product.
  return CachedValues(this->TrianglesAreas, this->GetNumberOfCells(), [this](vtkIdType f) {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p0[3];
    double p1[3];
    double p2[3];
    this->GetPointCoordinates(v[0], p0);
    this->GetPointCoordinates(v[1], p1);
    this->GetPointCoordinates(v[2], p2);
    const double a2 = vtkMath::Distance2BetweenPoints(p0, p1);
    const double b2 = vtkMath::Distance2BetweenPoints(p1, p2);
    const double c2 = vtkMath::Distance2BetweenPoints(p2, p0);
    // With a2 and c2 the squared sides meeting at p0 and b2 the opposite one, 16 * area^2 = 4 a2
    // c2 - (a2 + c2 - b2)^2. Example: right angle at p0 with legs 3 and 4 gives a2 = 9, c2 = 16,
    // b2 = 25, term 0, sqrt(576) = 24, area 6.
    const double term = a2 - b2 + c2;
    // fabs keeps rounding on near-degenerate triangles from passing a tiny negative value to sqrt.
    return 0.25 * std::sqrt(std::fabs(4.0 * a2 * c2 - term * term));
  });
}

vtkDoubleArray* vtkSurface::GetTrianglesNormals()
{
  if (!this->TrianglesNormals)
  {
    this->TrianglesNormals = vtkDoubleArray::New();
    // Three components per face tuple, the unit normal of the face's first triangle.
    this->TrianglesNormals->SetNumberOfComponents(3);
    const vtkIdType numberOfFaces = this->GetNumberOfCells();
    this->TrianglesNormals->SetNumberOfTuples(numberOfFaces);
    for (vtkIdType f = 0; f < numberOfFaces; ++f)
    {
      double normal[3];
      this->GetTriangleNormal(f, normal);
      this->TrianglesNormals->SetTuple(f, normal);
    }
  }
  return this->TrianglesNormals;
}

vtkDoubleArray* vtkSurface::GetVerticesAreas()
{
  if (this->VerticesAreas)
  {
    return this->VerticesAreas;
  }
  // Each face's area is computed once for all its vertices. Each face and
  // each vertex writes only its own slot, and a vertex adds its faces in the
  // order they are listed around it, so the areas are the same whatever the
  // number of threads.
  std::vector<double> faceAreas(static_cast<std::size_t>(this->GetNumberOfCells()));
  // Faces are shared out in blocks of at least AreaGrain; a mesh with fewer faces runs on the
  // calling thread.
  vtkSMPTools::For(0, this->GetNumberOfCells(), AreaGrain,
    [this, &faceAreas](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType f = begin; f < end; ++f)
      {
        faceAreas[f] = this->GetFaceArea(f);
      }
    });
  this->VerticesAreas = vtkDoubleArray::New();
  this->VerticesAreas->SetNumberOfValues(this->GetNumberOfPoints());
  double* areas = this->VerticesAreas->GetPointer(0);
  // The second pass reads the finished faceAreas, so it must start only after the first loop
  // returns.
  vtkSMPTools::For(0, this->GetNumberOfPoints(), AreaGrain,
    [&](vtkIdType begin, vtkIdType end)
    {
      // Each block gets its own scratch list, so threads never share the neighbour-face buffer.
      vtkNew<vtkIdList> faces;
      for (vtkIdType v = begin; v < end; ++v)
      {
        areas[v] =
          SharedFaceArea(this, v, faces, [&faceAreas](vtkIdType f) { return faceAreas[f]; });
      }
    });
  return this->VerticesAreas;
}

// Breadth-first search over vertex neighbours: each vertex not yet reached starts a new component.
// Components appear in order of their lowest vertex id, and a vertex with no neighbours forms a
// component of its own.
vtkIdListCollection* vtkSurface::GetConnectedComponents()
{
  if (this->ConnectedComponents)
  {
    return this->ConnectedComponents;
  }
  this->ConnectedComponents = vtkIdListCollection::New();
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  std::vector<bool> visited(static_cast<std::size_t>(numberOfVertices), false);
  vtkNew<vtkIdList> neighbours;
  for (vtkIdType seed = 0; seed < numberOfVertices; ++seed)
  {
    if (visited[seed])
    {
      continue;
    }
    vtkNew<vtkIdList> component;
    std::queue<std::int32_t> pending;
    pending.push(static_cast<std::int32_t>(seed));
    while (!pending.empty())
    {
      const vtkIdType v = pending.front();
      pending.pop();
      // A vertex can be queued by several neighbours before it is reached; the second and later
      // pops are skipped here.
      if (visited[v])
      {
        continue;
      }
      component->InsertNextId(v);
      visited[v] = true;
      this->GetVertexNeighbours(v, neighbours);
      for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
      {
        if (!visited[neighbours->GetId(i)])
        {
          pending.push(static_cast<std::int32_t>(neighbours->GetId(i)));
        }
      }
    }
    // Frees spare capacity, since the lists are kept in the cache.
    component->Squeeze();
    this->ConnectedComponents->AddItem(component);
  }
  return this->ConnectedComponents;
}

void vtkSurface::ComputeSharpVertices(double threshold)
{
  // Once computed, the array is kept: a call with another threshold changes nothing until
  // DeleteSharpVertices runs.
  if (this->SharpVertices)
  {
    return;
  }
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  std::vector<std::array<double, 3>> normals(static_cast<std::size_t>(numberOfFaces));
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(v[k], p[k]);
    }
    double u[3];
    double w[3];
    vtkMath::Subtract(p[1], p[0], u);
    vtkMath::Subtract(p[2], p[0], w);
    // Unit face normals from the first three vertices, computed once for all vertices.
    vtkMath::Cross(u, w, normals[f].data());
    vtkMath::Normalize(normals[f].data());
  }
  this->SharpVertices = vtkIntArray::New();
  this->SharpVertices->SetName("SharpVertices");
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  this->SharpVertices->SetNumberOfValues(numberOfVertices);
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    vtkIdType valence;
    vtkIdType* ring;
    this->GetVertexNeighbourEdges(v, valence, ring);
    int sharp = 0;
    // The scan of a vertex's edges stops at the first sharp one.
    for (vtkIdType i = 0; i < valence && !sharp; ++i)
    {
      vtkIdType f1;
      vtkIdType f2;
      this->GetEdgeFaces(ring[i], f1, f2);
      // An edge with only one face is a boundary edge, which always makes its vertices sharp.
      if (f2 == -1)
      {
        sharp = 1;
        continue;
      }
      double cross[3];
      vtkMath::Cross(normals[f1].data(), normals[f2].data(), cross);
      // The cross product of two unit normals has length sin of the angle between them. Threshold
      // 0.5 marks edges whose normals differ by between 30 and 150 degrees, since sin 30 = sin 150
      // = 0.5.
      sharp = vtkMath::Norm(cross) > threshold ? 1 : 0;
    }
    this->SharpVertices->SetValue(v, sharp);
  }
  // Set as the point scalars, which is why DeleteSharpVertices clears the scalars before deleting
  // the array.
  this->GetPointData()->SetScalars(this->SharpVertices);
}

void vtkSurface::DeleteSharpVertices()
{
  if (this->SharpVertices)
  {
    this->GetPointData()->SetScalars(nullptr);
    DeleteArray(this->SharpVertices);
  }
}

void vtkSurface::DeleteVerticesAreas()
{
  DeleteArray(this->VerticesAreas);
}

void vtkSurface::DeleteEdgeLengths()
{
  DeleteArray(this->EdgeLengths);
}

void vtkSurface::DeleteTrianglesAreas()
{
  DeleteArray(this->TrianglesAreas);
}

void vtkSurface::DeleteTrianglesNormals()
{
  DeleteArray(this->TrianglesNormals);
}

void vtkSurface::DeleteConnectedComponents()
{
  DeleteArray(this->ConnectedComponents);
}

// Drops every cache, so the next getter call recomputes from the current mesh.
void vtkSurface::DeleteCaches()
{
  this->DeleteEdgeLengths();
  this->DeleteSharpVertices();
  this->DeleteTrianglesAreas();
  this->DeleteTrianglesNormals();
  this->DeleteConnectedComponents();
  this->DeleteVerticesAreas();
}

// ---------------------------------------------------------------------------
// Whole-surface operations.

void vtkSurface::EnsureOutwardsNormals()
{
  vtkNew<vtkVolumeProperties> properties;
  properties->SetInputData(this);
  // A negative signed volume means the faces are oriented inwards, so every face is flipped.
  if (properties->GetSignedVolume() < 0.0)
  {
    this->SwitchOrientation();
  }
}

void vtkSurface::AddNoise(double amplitude)
{
  const double diagonal = this->GetBoundingBoxDiagonalLength();
  // The fixed seed gives the same offsets on every call for the same mesh.
  vtkMath::RandomSeed(10);
  vtkMath::RandomSeed(10);
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (double& coordinate : p)
    {
      // Random() lies in [0, 1), so each coordinate moves by up to diagonal * amplitude either
      // way: diagonal 10 and amplitude 0.01 give offsets within plus or minus 0.1.
      coordinate += (vtkMath::Random() - 0.5) * 2.0 * diagonal * amplitude;
    }
    this->SetPointCoordinates(v, p);
  }
  // Marks the points changed; the cached arrays are not dropped here.
  this->GetPoints()->Modified();
}

// Scans the points for their extent, then maps them so the largest extent becomes 1 and every axis
// starts at -0.5. Example: x from 2 to 6 and y from 0 to 1 give largest 4, x in [-0.5, 0.5] and y
// in [-0.5, -0.25].
void vtkSurface::RescaleCoordinates()
{
  double low[3] = { 1e300, 1e300, 1e300 };
  double high[3] = { -1e300, -1e300, -1e300 };
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      low[c] = std::min(low[c], p[c]);
      high[c] = std::max(high[c], p[c]);
    }
  }
  double largest = 0.0;
  for (int c = 0; c < 3; ++c)
  {
    // Negative extents, which only happen with no points, are clamped to 0.
    largest = std::max(largest, std::max(high[c] - low[c], 0.0));
  }
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      p[c] = (p[c] - low[c]) / largest - 0.5;
    }
    this->SetPointCoordinates(v, p);
  }
}

void vtkSurface::QuantizeCoordinates(int bits)
{
  // Fresh bounds are needed, since the origin and factor come from them.
  this->ComputeBounds();
  const double* bounds = this->GetBounds();
  lorandix::printMessage("\n");
  const double largest = std::max(std::max(std::max(bounds[1] - bounds[0], 0.0),
                                    bounds[3] - bounds[2]),
    bounds[5] - bounds[4]);
  // Both branches equal 2^bits: bits 10 gives 1024 levels and bits -2 gives 1/4.
  const double levels = bits >= 0 ? std::ldexp(1.0, bits) : 1.0 / std::ldexp(1.0, -bits);
  this->QuantizationOrigin[0] = bounds[0];
  this->QuantizationOrigin[1] = bounds[2];
  this->QuantizationOrigin[2] = bounds[4];
  // The largest extent maps onto levels - 1 steps. Example: bits 10 and largest 2 give factor
  // 511.5, so a coordinate at the top of that axis becomes floor(2 * 511.5 + 0.5) = 1023.
  this->ScaleFactor = (levels - 1.0) / largest;
  this->QuantizeWithCurrentFactors();
  this->Modified();
}

void vtkSurface::QuantizeCoordinates(double factor, double x, double y, double z)
{
  // Quantizes with the given factors instead of ones derived from this surface's bounds.
  this->SetScalingFactors(factor, x, y, z);
  this->QuantizeWithCurrentFactors();
}

void vtkSurface::QuantizeCoordinatesLike(vtkSurface* model)
{
  // Taking another surface's factors puts both on the same integer grid, so equal points get equal
  // quantized coordinates.
  this->SetScalingFactors(model);
  this->QuantizeWithCurrentFactors();
}

void vtkSurface::QuantizeWithCurrentFactors()
{
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      // floor(x + 0.5) rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5
      // becomes -2.
      p[c] = std::floor((p[c] - this->QuantizationOrigin[c]) * this->ScaleFactor + 0.5);
    }
    this->SetPointCoordinates(v, p);
  }
}

void vtkSurface::UnQuantizeCoordinates()
{
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      // Inverts the quantizing map with the factors stored now; rounding done during quantizing is
      // not recovered.
      p[c] = p[c] / this->ScaleFactor + this->QuantizationOrigin[c];
    }
    this->SetPointCoordinates(v, p);
  }
}

void vtkSurface::GetScalingFactors(double& factor, double& x, double& y, double& z)
{
  // Returns the state set by the last quantizing or SetScalingFactors call.
  factor = this->ScaleFactor;
  x = this->QuantizationOrigin[0];
  y = this->QuantizationOrigin[1];
  z = this->QuantizationOrigin[2];
}

void vtkSurface::SetScalingFactors(double factor, double x, double y, double z)
{
  this->ScaleFactor = factor;
  this->QuantizationOrigin[0] = x;
  this->QuantizationOrigin[1] = y;
  this->QuantizationOrigin[2] = z;
}

void vtkSurface::SetScalingFactors(vtkSurface* model)
{
  double factor;
  double x;
  double y;
  double z;
  model->GetScalingFactors(factor, x, y, z);
  this->SetScalingFactors(factor, x, y, z);
}

// Replaces one triangle by two, three or four triangles, depending on which of its edges have a
// midpoint.
void vtkSurface::SplitFaceAtMidpoints(vtkIdType f, const std::vector<vtkIdType>& m)
{
  // m holds P, Q, R and the midpoints of PQ, QR, RP (-1 where an edge stays whole).
  const vtkIdType P = m[0], Q = m[1], R = m[2], mPQ = m[3], mQR = m[4], mRP = m[5];
  std::vector<std::array<vtkIdType, 3>> triangles;
  // Bit 1 marks PQ, bit 2 QR, bit 4 RP: only QR split gives 2 and two triangles meeting at P; all
  // three split give 7 and four triangles with a middle one.
  const int pattern = (mPQ != -1 ? 1 : 0) | (mQR != -1 ? 2 : 0) | (mRP != -1 ? 4 : 0);
  switch (pattern)
  {
    case 2:
      // Each replacement keeps the cyclic order of P, Q, R, so the new triangles face the same way
      // as the old one.
      triangles = { { Q, mQR, P }, { mQR, R, P } };
      break;
    case 4:
      triangles = { { R, mRP, Q }, { mRP, P, Q } };
      break;
    case 1:
      triangles = { { P, mPQ, R }, { mPQ, Q, R } };
      break;
    case 6:
      triangles = { { R, mRP, mQR }, { mRP, P, Q }, { Q, mQR, mRP } };
      break;
    case 3:
      triangles = { { Q, mQR, mPQ }, { mQR, R, P }, { P, mPQ, mQR } };
      break;
    case 5:
      triangles = { { P, mPQ, mRP }, { mPQ, Q, R }, { R, mRP, mPQ } };
      break;
    case 7:
      triangles = { { P, mPQ, mRP }, { mPQ, Q, mQR }, { mQR, R, mRP }, { mPQ, mQR, mRP } };
      break;
    default:
      // Pattern 0, no edge split, leaves the face untouched.
      return;
  }
  // The old face is deleted before the new triangles are appended.
  this->DeleteFace(f);
  for (auto& triangle : triangles)
  {
    this->AddPolygon(3, triangle.data());
  }
}

void vtkSurface::SplitLongEdges(double ratio)
{
  // The clean-edges and clean-vertices settings are saved so they can be restored after the split.
  const int cleanEdges = this->GetCleanEdgesState();
  const int cleanVertices = this->GetCleanVerticesState();
  this->SetCleanEdges(1);
  this->SetCleanVertices(0);

  vtkDoubleArray* lengths = this->GetEdgeLengths();
  double sum = 0.0;
  for (vtkIdType e = 0; e < lengths->GetNumberOfValues(); ++e)
  {
    sum += lengths->GetValue(e);
  }
  // The threshold is ratio times the mean edge length at the start and stays fixed across passes.
  // Ratio 2 with mean 1 splits edges above 2, so an edge of 5 becomes halves of 2.5 and then
  // quarters of 1.25 over two passes. With no edges it is 0.
  const double threshold =
    lengths->GetNumberOfValues() > 0 ? ratio * sum / lengths->GetNumberOfValues() : 0.0;
  // The lengths are stale once faces are split, so the cache is dropped.
  this->DeleteEdgeLengths();

  vtkNew<vtkIdList> faces;
  // Passes repeat until one pass splits no face.
  for (bool split = true; split;)
  {
    split = false;
    // Midpoints are recorded by vertex pair: edge ids change as faces are replaced.
    std::map<VertexPair, vtkIdType> midpoints;
    for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
    {
      this->GetEdgeFaces(e, faces);
      // An edge with no faces is never split, nor is one next to any face that is not a triangle.
      bool splittable = faces->GetNumberOfIds() > 0 && this->GetEdgeLength(e) > threshold;
      for (vtkIdType i = 0; i < faces->GetNumberOfIds() && splittable; ++i)
      {
        vtkIdType n;
        vtkIdType* vertices;
        this->GetFaceVertices(faces->GetId(i), n, vertices);
        splittable = n == 3;
      }
      if (!splittable)
      {
        continue;
      }
      vtkIdType a;
      vtkIdType b;
      this->GetEdgeVertices(e, a, b);
      double midpoint[3];
      this->GetMidpoint(a, b, midpoint);
      midpoints[Unordered(a, b)] = this->AddVertex(midpoint);
    }
    // Captured before the loop, so triangles appended during this pass are looked at in the next
    // one.
    const vtkIdType numberOfFaces = this->GetNumberOfCells();
    for (vtkIdType f = 0; f < numberOfFaces; ++f)
    {
      vtkIdType n;
      vtkIdType* vertices;
      this->GetFaceVertices(f, n, vertices);
      // Deleted faces and non-triangles are skipped.
      if (n != 3 || !this->IsFaceActive(f))
      {
        continue;
      }
      // The corners come first and the midpoints of PQ, QR and RP are appended in that order, the
      // layout SplitFaceAtMidpoints reads.
      std::vector<vtkIdType> corners(vertices, vertices + 3);
      for (int k = 0; k < 3; ++k)
      {
        // (k + 1) % 3 wraps k = 2 round to the edge from R back to P.
        auto found = midpoints.find(Unordered(corners[k], corners[(k + 1) % 3]));
        corners.push_back(found == midpoints.end() ? -1 : found->second);
      }
      if (corners[3] != -1 || corners[4] != -1 || corners[5] != -1)
      {
        this->SplitFaceAtMidpoints(f, corners);
        split = true;
      }
    }
  }
  this->SetCleanEdges(cleanEdges);
  this->SetCleanVertices(cleanVertices);
  this->CheckNormals();
  this->DeleteCaches();
  this->Modified();
}

// Builds a new surface with every active triangle cut into four; the caller owns the returned
// reference. Vertex ids are kept and midpoint ids follow them in edge order.
vtkSurface* vtkSurface::Subdivide(vtkIntArray* parent1, vtkIntArray* parent2)
{
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  vtkSurface* subdivided = vtkSurface::New();
  // Preallocates room for every vertex plus one midpoint per edge, four triangles per face and the
  // edges they create.
  subdivided->Init(static_cast<int>(numberOfVertices + numberOfEdges),
    static_cast<int>(4 * numberOfFaces), static_cast<int>(3 * numberOfFaces + 2 * numberOfEdges));
  // Parent ids are recorded only when both arrays are given; entries are set only for midpoint
  // vertices, each to its edge's two endpoints.
  const bool withParents = parent1 && parent2;
  if (withParents)
  {
    parent1->SetNumberOfValues(numberOfVertices + numberOfEdges);
    parent2->SetNumberOfValues(numberOfVertices + numberOfEdges);
  }
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    subdivided->AddVertex(p);
  }
  // Inactive edges keep -1 and get no midpoint vertex.
  std::vector<vtkIdType> midpoints(static_cast<std::size_t>(numberOfEdges), -1);
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (!this->IsEdgeActive(e))
    {
      continue;
    }
    vtkIdType a;
    vtkIdType b;
    this->GetEdgeVertices(e, a, b);
    double midpoint[3];
    this->GetMidpoint(a, b, midpoint);
    midpoints[e] = subdivided->AddVertex(midpoint);
    if (withParents)
    {
      parent1->SetValue(midpoints[e], static_cast<int>(a));
      parent2->SetValue(midpoints[e], static_cast<int>(b));
    }
  }
  std::vector<vtkIdType> corners;
  corners.reserve(static_cast<std::size_t>(12 * numberOfFaces));
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType P, Q, R;
    this->GetFaceVertices(f, P, Q, R);
    // IsEdge gives the edge id joining two vertices, which indexes the midpoint table.
    const vtkIdType mPQ = midpoints[this->IsEdge(P, Q)];
    const vtkIdType mQR = midpoints[this->IsEdge(Q, R)];
    const vtkIdType mRP = midpoints[this->IsEdge(R, P)];
    // Twelve ids per face: three triangles at the corners and the middle triangle last, each in
    // the order of P, Q, R.
    corners.insert(corners.end(), { P, mPQ, mRP, mPQ, Q, mQR, mQR, R, mRP, mPQ, mQR, mRP });
  }
  subdivided->AddTriangles(corners);
  return subdivided;
}

// Same four-way split as Subdivide, but on this surface: midpoints are appended after the existing
// vertices and each active face is replaced by four.
void vtkSurface::SubdivideInPlace(vtkIntArray* parent1, vtkIntArray* parent2)
{
  const int cleanEdges = this->GetCleanEdgesState();
  const int cleanVertices = this->GetCleanVerticesState();
  this->SetCleanVertices(0);
  this->SetCleanEdges(1);
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  const bool withParents = parent1 && parent2;
  if (withParents)
  {
    parent1->SetNumberOfValues(numberOfVertices + numberOfEdges);
    parent2->SetNumberOfValues(numberOfVertices + numberOfEdges);
  }
  // By vertex pair: an edge loses its id once both its faces are replaced.
  std::map<VertexPair, vtkIdType> midpoints;
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (!this->IsEdgeActive(e))
    {
      continue;
    }
    vtkIdType a;
    vtkIdType b;
    this->GetEdgeVertices(e, a, b);
    double midpoint[3];
    this->GetMidpoint(a, b, midpoint);
    const vtkIdType m = this->AddVertex(midpoint);
    midpoints[Unordered(a, b)] = m;
    if (withParents)
    {
      // A midpoint id past the end of the parent arrays grows them before the entry is set.
      if (m >= parent1->GetNumberOfValues())
      {
        parent1->InsertValue(m, static_cast<int>(a));
        parent2->InsertValue(m, static_cast<int>(b));
      }
      parent1->SetValue(m, static_cast<int>(a));
      parent2->SetValue(m, static_cast<int>(b));
    }
  }
  // The faces to split are fixed first: the new triangles may take the ids of
  // faces deleted earlier, which must not be split again.
  std::vector<vtkIdType> faces;
  // Faces already deleted are left out, so only active faces are replaced.
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (this->IsFaceActive(f))
    {
      faces.push_back(f);
    }
  }
  for (vtkIdType f : faces)
  {
    vtkIdType P, Q, R;
    this->GetFaceVertices(f, P, Q, R);
    // at throws std::out_of_range if an edge of an active face has no midpoint in the map.
    const vtkIdType mPQ = midpoints.at(Unordered(P, Q));
    const vtkIdType mQR = midpoints.at(Unordered(Q, R));
    const vtkIdType mRP = midpoints.at(Unordered(R, P));
    // Deleting first lets the new faces take freed ids; the fixed list keeps those from being
    // split again.
    this->DeleteFace(f);
    this->AddFace(P, mPQ, mRP);
    this->AddFace(mPQ, Q, mQR);
    this->AddFace(mQR, R, mRP);
    this->AddFace(mPQ, mQR, mRP);
  }
  this->Modified();
  // Restores the cleaning settings saved at the start.
  this->SetCleanEdges(cleanEdges);
  this->SetCleanVertices(cleanVertices);
}

// Builds a new surface holding only vertices that have at least one neighbour, renumbered in their
// original order, and the active faces translated to the new ids. Example: with vertex 1 isolated,
// 0, 2, 3 become 0, 1, 2.
vtkSurface* vtkSurface::CleanMemory()
{
  vtkSurface* compact = vtkSurface::New();
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  std::vector<vtkIdType> newId(static_cast<std::size_t>(numberOfVertices), -1);
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    if (this->GetValence(v) > 0)
    {
      double p[3];
      this->GetPointCoordinates(v, p);
      newId[v] = compact->AddVertex(p);
    }
  }
  std::vector<vtkIdType> translated;
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType n;
    vtkIdType* vertices;
    this->GetFaceVertices(f, n, vertices);
    translated.clear();
    for (vtkIdType k = 0; k < n; ++k)
    {
      translated.push_back(newId[vertices[k]]);
    }
    compact->AddPolygon(static_cast<int>(n), translated.data());
  }
  return compact;
}

// Copies the listed vertices in list order and keeps only faces whose corners are all listed. If
// an id is listed twice, faces use its last copy and the earlier copy stays unused.
vtkSurface* vtkSurface::CopyVertices(const std::vector<vtkIdType>& vertices)
{
  vtkSurface* copy = vtkSurface::New();
  std::vector<vtkIdType> newId(static_cast<std::size_t>(this->GetNumberOfPoints()), -1);
  for (vtkIdType v : vertices)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    newId[v] = copy->AddVertex(p);
  }
  std::vector<vtkIdType> translated;
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    // A deleted face reads as a degenerate polygon; it is not part of any component.
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType n;
    vtkIdType* corners;
    this->GetFaceVertices(f, n, corners);
    translated.assign(corners, corners + n);
    bool mapped = true;
    for (vtkIdType& corner : translated)
    {
      corner = newId[corner];
      mapped = mapped && corner != -1;
    }
    if (mapped)
    {
      copy->AddPolygon(static_cast<int>(n), translated.data());
    }
  }
  return copy;
}

// Component sizes are vertex counts; on a tie the earlier component wins because the comparison is
// strict. An empty surface gives an empty copy.
vtkSurface* vtkSurface::GetBiggestConnectedComponent()
{
  // The components come from the cache when one exists.
  vtkIdListCollection* components = this->GetConnectedComponents();
  vtkIdList* largest = nullptr;
  for (int i = 0; i < components->GetNumberOfItems(); ++i)
  {
    vtkIdList* component = components->GetItem(i);
    if (!largest || component->GetNumberOfIds() > largest->GetNumberOfIds())
    {
      largest = component;
    }
  }
  std::vector<vtkIdType> vertices;
  if (largest)
  {
    vertices.assign(largest->GetPointer(0), largest->GetPointer(0) + largest->GetNumberOfIds());
  }
  return this->CopyVertices(vertices);
}

// Sorts components by size, largest first, prints each as index:size, then copies the vertices of
// the first n. Stable sorting keeps ties in index order: sizes 5, 9, 9 give order 1, 2, 0, so n =
// 2 keeps components 1 and 2.
vtkSurface* vtkSurface::GetBiggestConnectedComponents(int n)
{
  vtkIdListCollection* components = this->GetConnectedComponents();
  std::vector<std::pair<int, vtkIdType>> sizes;
  for (int i = 0; i < components->GetNumberOfItems(); ++i)
  {
    sizes.emplace_back(i, components->GetItem(i)->GetNumberOfIds());
  }
  std::stable_sort(sizes.begin(), sizes.end(),
    [](const auto& a, const auto& b) { return a.second > b.second; });
  std::ostringstream report;
  for (const auto& [index, size] : sizes)
  {
    report << index << ":" << size << "\n";
  }
  lorandix::printMessage(report.str());
  std::vector<vtkIdType> vertices;
  // n is clamped to between 0 and the number of components.
  const std::size_t kept = std::min(sizes.size(), static_cast<std::size_t>(std::max(n, 0)));
  for (std::size_t i = 0; i < kept; ++i)
  {
    vtkIdList* component = components->GetItem(sizes[i].first);
    vertices.insert(vertices.end(), component->GetPointer(0),
      component->GetPointer(0) + component->GetNumberOfIds());
  }
  return this->CopyVertices(vertices);
}

// Merges points closer than tolerance times the bounding box diagonal, then joins the remaining
// components with new edges taken from a Delaunay tetrahedralization of the points, shortest
// first, until one component remains. The caller owns the returned surface.
vtkSurface* vtkSurface::CleanConnectivity(double tolerance)
{
  vtkNew<vtkCleanPolyData> cleaner;
  cleaner->SetInputData(this);
  cleaner->SetTolerance(tolerance * this->GetBoundingBoxDiagonalLength());
  cleaner->Update();
  vtkSurface* joined = vtkSurface::New();
  joined->CreateFromPolyData(cleaner->GetOutput());

  // Components are found on the merged surface before any edge is added; their labels are then
  // updated by hand.
  vtkIdListCollection* components = joined->GetConnectedComponents();
  vtkNew<vtkDelaunay3D> delaunay;
  delaunay->SetInputData(joined);
  delaunay->DebugOff();
  delaunay->Update();
  vtkUnstructuredGrid* tetrahedra = delaunay->GetOutput();
  std::ostringstream report;
  report << tetrahedra->GetNumberOfCells() << " Tetras\n"
         << tetrahedra->GetNumberOfPoints() << " Points in the tetras\n";

  const vtkIdType numberOfVertices = joined->GetNumberOfPoints();
  std::vector<int> label(static_cast<std::size_t>(numberOfVertices), -1);
  std::vector<std::vector<vtkIdType>> members(static_cast<std::size_t>(components->GetNumberOfItems()));
  for (int c = 0; c < components->GetNumberOfItems(); ++c)
  {
    vtkIdList* component = components->GetItem(c);
    for (vtkIdType i = 0; i < component->GetNumberOfIds(); ++i)
    {
      label[component->GetId(i)] = c;
      members[c].push_back(component->GetId(i));
    }
  }
  vtkNew<vtkEdgeTable> edges;
  // The table is sized by the number of points, which the tetrahedra share with the merged
  // surface.
  edges->InitEdgeInsertion(numberOfVertices);
  vtkNew<vtkIdList> cellPoints;
  for (vtkIdType cell = 0; cell < tetrahedra->GetNumberOfCells(); ++cell)
  {
    tetrahedra->GetCellPoints(cell, cellPoints);
    for (vtkIdType i = 0; i < cellPoints->GetNumberOfIds(); ++i)
    {
      for (vtkIdType j = i + 1; j < cellPoints->GetNumberOfIds(); ++j)
      {
        // Neighbouring tetrahedra share edges, so each pair is inserted only once.
        if (edges->IsEdge(cellPoints->GetId(i), cellPoints->GetId(j)) == -1)
        {
          edges->InsertEdge(cellPoints->GetId(i), cellPoints->GetId(j));
        }
      }
    }
  }
  report << edges->GetNumberOfEdges() << " edges for the tetraedral mesh\n";

  vtkNew<vtkPriorityQueue> shortest;
  std::vector<VertexPair> ends;
  // Without stored attributes the table's traversal answers -1 for every
  // edge, so it is walked by count rather than until -1.
  edges->InitTraversal();
  vtkIdType u;
  vtkIdType w;
  for (vtkIdType k = 0; k < edges->GetNumberOfEdges(); ++k)
  {
    edges->GetNextEdge(u, w);
    // The priority is the edge length and the stored id is the edge's index in ends.
    shortest->Insert(joined->GetDistanceBetweenVertices(u, w), static_cast<vtkIdType>(ends.size()));
    ends.emplace_back(u, w);
  }
  int remaining = components->GetNumberOfItems();
  while (remaining > 1)
  {
    double length;
    // Pops the shortest edge still queued.
    const vtkIdType next = shortest->Pop(0, length);
    // The queue ran out before all components were joined; the count left is reported.
    if (next == -1)
    {
      report << "***************PROBLEM*******************," << remaining
             << " remaining components\n";
      break;
    }
    std::tie(u, w) = ends[next];
    // Skips loops, edges inside one component and edges the surface already has.
    if (u == w || label[u] == label[w] || joined->IsEdge(u, w) != -1)
    {
      continue;
    }
    joined->AddEdge(u, w);
    const int kept = label[u];
    const int absorbed = label[w];
    // The component of w is merged into that of u by relabelling its members, at a cost that grows
    // with the size of the absorbed component.
    for (vtkIdType v : members[absorbed])
    {
      label[v] = kept;
    }
    members[kept].insert(members[kept].end(), members[absorbed].begin(), members[absorbed].end());
    members[absorbed].clear();
    --remaining;
  }
  // The added edges make these caches stale.
  joined->DeleteEdgeLengths();
  joined->DeleteConnectedComponents();
  report << "pro\n";
  lorandix::printMessage(report.str());
  return joined;
}

// Builds a separate object with one line cell per edge id; it uses the surface's points object,
// and the caller owns the result.
vtkPolyData* vtkSurface::GetEdgesPolyData()
{
  vtkPolyData* edges = vtkPolyData::New();
  edges->SetPoints(this->GetPoints());
  vtkNew<vtkCellArray> lines;
  lines->AllocateEstimate(this->GetNumberOfEdges(), 2);
  for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
  {
    vtkIdType ends[2];
    this->GetEdgeVertices(e, ends[0], ends[1]);
    lines->InsertNextCell(2, ends);
  }
  edges->SetLines(lines);
  return edges;
}

// One vertex cell per point, sharing the surface's points; the caller owns the result.
vtkPolyData* vtkSurface::GetVerticesPolyData()
{
  vtkPolyData* vertices = vtkPolyData::New();
  vertices->SetPoints(this->GetPoints());
  vtkNew<vtkCellArray> cells;
  cells->AllocateEstimate(this->GetNumberOfPoints(), 1);
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    cells->InsertNextCell(1, &v);
  }
  vertices->SetVerts(cells);
  return vertices;
}

// ---------------------------------------------------------------------------
// Statistics.

void vtkSurface::TriangleQualityAndMinimumAngle(
  vtkIdType f, double& quality, double& minimumAngle)
{
  // From the first three vertices: quality is (12 / sqrt 3) * area / (perimeter * longest side),
  // which is 1 for an equilateral triangle; side 1 gives area sqrt3/4, perimeter 3 and quality 1.
  // Flatter triangles approach 0.
  vtkIdType v[3];
  this->GetFaceVertices(f, v[0], v[1], v[2]);
  double p[3][3];
  for (int k = 0; k < 3; ++k)
  {
    this->GetPointCoordinates(v[k], p[k]);
  }
  const double area = TriangleArea(p[0], p[1], p[2]);
  double perimeter = 0.0;
  double longest = 0.0;
  for (int k = 0; k < 3; ++k)
  {
    const double side = std::sqrt(vtkMath::Distance2BetweenPoints(p[k], p[(k + 1) % 3]));
    perimeter += side;
    longest = std::max(longest, side);
  }
  // A triangle with no perimeter gets quality 0 instead of a division by zero.
  quality = perimeter * longest == 0.0
    ? 0.0
    : (12.0 / std::sqrt(3.0)) * area / (perimeter * longest);
  minimumAngle = std::min({ CornerAngle(p[0], p[1], p[2]), CornerAngle(p[1], p[2], p[0]),
    CornerAngle(p[2], p[0], p[1]) });
}

void vtkSurface::ComputeTrianglesStatistics(
  double& angleMin, double& averageMinAngle, double& qMin, double& qAverage, double& p30)
{
  // The minimums start above any real value: an angle is at most 180 and quality here at most 1.
  // With no active face, angleMin stays 180, qMin stays 10 and the averages are 0.
  angleMin = 180.0;
  qMin = 10.0;
  double angleSum = 0.0;
  double qualitySum = 0.0;
  double below30 = 0.0;
  double faces = 0.0;
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    // The negated range test is also true for NaN, so a degenerate triangle counts with angle 0.
    if (!(angle >= -180.0 && angle <= 180.0))
    {
      angle = 0.0;
    }
    angleMin = std::min(angleMin, angle);
    qMin = std::min(qMin, quality);
    angleSum += angle;
    qualitySum += quality;
    below30 += angle < 30.0 ? 1.0 : 0.0;
    faces += 1.0;
  }
  averageMinAngle = faces > 0.0 ? angleSum / faces : 0.0;
  qAverage = faces > 0.0 ? qualitySum / faces : 0.0;
  // Faces with a minimum angle under 30 degrees as a percentage of all corners: 3 such faces out
  // of 10 give 100 * 3 / 30 = 10.
  p30 = faces > 0.0 ? 100.0 * below30 / (3.0 * faces) : 0.0;
}

void vtkSurface::ComputeQualityHistogram(const char* fileName)
{
  // 100 bins, each 0.01 wide in quality.
  std::vector<int> bins(100, 0);
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    // A perfect triangle joins the top bin; a degenerate one (NaN) no bin.
    const double bin = std::floor(100.0 * std::min(quality, 0.999999999));
    if (bin >= 0.0 && bin < 100.0)
    {
      ++bins[static_cast<std::size_t>(bin)];
    }
  }
  lorandix::OutputFile file(fileName ? fileName : "");
  for (int count : bins)
  {
    // One count per line, lowest quality bin first.
    file.Stream() << count << "\n";
  }
  file.Finish();
}

// Writes one line per face id to the areas, qualities and angles files, and one valence per vertex
// to the last file.
void vtkSurface::WriteMeshStatisticsFile(const char* areasFile, const char* qualitiesFile,
  const char* anglesFile, const char* valencesFile)
{
  lorandix::OutputFile areasOut(areasFile ? areasFile : "");
  lorandix::OutputFile qualitiesOut(qualitiesFile ? qualitiesFile : "");
  lorandix::OutputFile anglesOut(anglesFile ? anglesFile : "");
  lorandix::OutputFile valencesOut(valencesFile ? valencesFile : "");
  std::ostream& areas = areasOut.Stream();
  std::ostream& qualities = qualitiesOut.Stream();
  std::ostream& angles = anglesOut.Stream();
  std::ostream& valences = valencesOut.Stream();
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(v[k], p[k]);
    }
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    // Area of the first three vertices, matching the corners quality and angle were measured on.
    areas << TriangleArea(p[0], p[1], p[2]) << "\n";
    qualities << quality << "\n";
    angles << angle << "\n";
  }
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    valences << this->GetValence(v) << "\n";
  }
  // Each file is complete or absent; every one that fails says so.
  for (lorandix::OutputFile* file : { &areasOut, &qualitiesOut, &anglesOut, &valencesOut })
  {
    file->Finish();
  }
}

// Gathers counts, bounds, edge kinds, components, valences and, for all-triangle meshes, quality
// statistics in one pass each.
vtkSurface::MeshProperties vtkSurface::ComputeMeshProperties()
{
  MeshProperties properties;
  properties.Polygons = this->GetNumberOfCells();
  properties.Points = this->GetNumberOfPoints();
  properties.Edges = this->GetNumberOfEdges();
  this->ComputeBounds();
  // Bounds are recomputed first so they match the current coordinates.
  this->GetBounds(properties.Bounds);
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      ++properties.InactiveFaces;
      continue;
    }
    vtkIdType n;
    vtkIdType* vertices;
    this->GetFaceVertices(f, n, vertices);
    (n == 3 ? properties.Triangles : (n == 4 ? properties.Quads : properties.OtherPolygons))++;
  }
  for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
  {
    if (!this->IsEdgeActive(e))
    {
      ++properties.InactiveEdges;
      continue;
    }
    vtkIdType f1;
    vtkIdType f2;
    this->GetEdgeFaces(e, f1, f2);
    const bool open = f2 == -1;
    // Edges with one face count both as boundary and as non-manifold, as do edges with more than
    // two faces.
    properties.NonManifoldEdges += (open || this->GetEdgeNumberOfAdjacentFaces(e) > 2) ? 1 : 0;
    properties.BoundaryEdges += open ? 1 : 0;
  }
  properties.ConnectedComponents = this->GetConnectedComponents()->GetNumberOfItems();
  // The component cache is dropped afterwards, so the next request rebuilds it.
  this->DeleteConnectedComponents();
  properties.ValenceEntropy = this->GetValenceEntropy();
  vtkIdType irregular = 0;
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    const int valence = this->GetValence(v);
    ++(valence == 0 ? properties.DisconnectedVertices : properties.ConnectedVertices);
    // A connected vertex is irregular when its valence is not 6.
    irregular += (valence != 0 && valence != 6) ? 1 : 0;
  }
  properties.IrregularVertexPercentage =
    100.0 * static_cast<double>(irregular) / static_cast<double>(properties.ConnectedVertices);
  // Triangle statistics are computed only when no active face has four or more vertices.
  properties.HasTriangleStatistics = properties.Quads + properties.OtherPolygons == 0;
  if (properties.HasTriangleStatistics)
  {
    this->ComputeTrianglesStatistics(properties.AngleMin, properties.AverageMinAngle,
      properties.QualityMin, properties.QualityAverage, properties.PercentageBelow30Degrees);
  }
  return properties;
}

void vtkSurface::GetMeshProperties(std::stringstream& report)
{
  // Everything reported comes from ComputeMeshProperties; this method only formats it.
  const MeshProperties properties = this->ComputeMeshProperties();
  const std::string stars(77, '*');
  report << stars << "\n";
  report << "Mesh with " << properties.Polygons << " polygons, " << properties.Points
         << " points, " << properties.Edges << " edges\n";
  const double* b = properties.Bounds;
  report << "Bounding Box: [" << b[0] << ", " << b[2] << ", " << b[4] << "]\n"
         << "              [" << b[1] << ", " << b[3] << ", " << b[5] << "] \n";
  // A mesh with no polygons is reported as made only of 0 triangles.
  if (properties.Polygons == 0)
  {
    report << "The mesh is made only of " << 0 << " triangles\n";
  }
  else if (!properties.HasTriangleStatistics)
  {
    report << "The mesh is made of " << properties.Triangles << " triangles, " << properties.Quads
           << " quads and " << properties.OtherPolygons << " other polygons\n";
  }
  else
  {
    report << "The mesh is made only of " << properties.Triangles << " triangles\n";
  }
  if (properties.InactiveFaces > 0)
  {
    report << properties.InactiveFaces << " cells are not used (not active)\n";
  }
  report << properties.NonManifoldEdges << " non-manifold edges and " << properties.BoundaryEdges
         << " boundary edges\n";
  if (properties.InactiveEdges > 0)
  {
    report << properties.InactiveEdges << " edges cells are not used (not active)\n";
  }
  report << "The mesh has " << properties.ConnectedComponents << " connected components\n";
  report << " Valences entropy: " << properties.ValenceEntropy << "\n";
  // The vertex counts are printed as doubles.
  report << static_cast<double>(properties.DisconnectedVertices) << " disconnected vertices, "
         << static_cast<double>(properties.ConnectedVertices) << " connected vertices\n"
         << properties.IrregularVertexPercentage << " percent of irregular vertices\n";
  if (properties.HasTriangleStatistics)
  {
    report << "Mesh geometry quality:\n"
           << "  AngleMin=" << properties.AngleMin << "\n"
           << "  AverageMinAngle=" << properties.AverageMinAngle << "\n"
           << "  Qmin=" << properties.QualityMin << "\n"
           << "  Qav=" << properties.QualityAverage << "\n"
           << "  P30=" << properties.PercentageBelow30Degrees << "\n";
  }
  report << stars << "\n";
}

void vtkSurface::DisplayMeshProperties()
{
  std::stringstream report;
  this->GetMeshProperties(report);
  // Passes the formatted report to the message printer in one piece.
  lorandix::printMessage(report.str());
}
