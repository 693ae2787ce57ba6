/*
 * Keeps the topology of a polygonal surface on top of vtkPolyData: faces live in a 64-bit cell
 * array whose ids are edited in place, each undirected edge is a record holding its two end
 * vertices, two faces and an optional list of further faces, and each vertex keeps a ring of the
 * edge ids touching it. Bit arrays mark active vertices, active faces and faces whose orientation
 * has been settled; deleted vertices, edges and faces are queued and reused first, faces only by
 * slots of the same vertex count. A surface is filled by Init, CreateFromPolyData or AddTriangles
 * and then changed by the editing methods, which update faces, edge records and rings together.
 * While Orientation is on, every added or changed face takes its orientation from its oriented
 * neighbours through a breadth-first walk over edges with exactly two faces. Adjacency queries,
 * statistics over the faces around each vertex and structure checks read this same state.
 */
#include "vtkSurfaceBase.h"

#include "Messages.h"
#include "OutputFile.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stack>

// New goes through the VTK object factory, so a class registered there as an override is returned
// instead.
vtkObjectFactoryNewMacro(vtkSurfaceBase);

namespace
{
// Sets the flags in the half-open range [from, to); the array must already hold `to` values, and
// nothing happens when from >= to.
void SetFlags(vtkBitArray* flags, vtkIdType from, vtkIdType to, int value)
{
  for (vtkIdType i = from; i < to; ++i)
  {
    flags->SetValue(i, value);
  }
}

// Grows the array to `to` flags, the new ones set to `value`.
void GrowFlags(vtkBitArray* flags, vtkIdType to, int value)
{
  const vtkIdType from = flags->GetNumberOfValues();
  if (from < to)
  {
    // Resizing does not set the added bits, so they are written explicitly with `value`.
    flags->SetNumberOfValues(to);
    SetFlags(flags, from, to, value);
  }
}

// Three vertices give a triangle and four a quad; any other count, fewer than three included,
// gives a generic polygon.
int CellTypeOf(int numberOfVertices)
{
  return numberOfVertices == 3 ? VTK_TRIANGLE
                               : (numberOfVertices == 4 ? VTK_QUAD : VTK_POLYGON);
}
}

// Orientation starts on; a vertex stays when its last edge goes (CleanVertices 0), while an edge
// that loses its last face is deleted (CleanEdges 1). FirstPolygon 1 makes face 0 the reference
// orientation once it is added.
vtkSurfaceBase::vtkSurfaceBase()
  : Orientation(1)
  , ActiveVertices(vtkBitArray::New())
  , OrientedPolygons(vtkBitArray::New())
  , ActivePolygons(vtkBitArray::New())
  , FirstPolygon(1)
  , CleanVertices(0)
  , CleanEdges(1)
{
  this->Init(50, 100, 150);
}

// Only the per-edge lists of further faces and the three bit arrays are reference-counted objects;
// rings, edges and free queues are standard containers released with the object.
vtkSurfaceBase::~vtkSurfaceBase()
{
  for (Edge& edge : this->Edges)
  {
    if (edge.NonManifoldFaces)
    {
      edge.NonManifoldFaces->Delete();
    }
  }
  this->ActiveVertices->Delete();
  this->OrientedPolygons->Delete();
  this->ActivePolygons->Delete();
}

void vtkSurfaceBase::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Orientation: " << static_cast<int>(this->Orientation) << "\n";
  os << indent << "CleanVertices: " << this->CleanVertices << "\n";
  os << indent << "CleanEdges: " << this->CleanEdges << "\n";
  os << indent << "Number of edge records: " << this->Edges.size() << "\n";
  os << indent << "Free vertices: " << this->FreeVertices.size() << "\n";
  os << indent << "Free edges: " << this->FreeEdges.size() << "\n";
}

// ---------------------------------------------------------------------------
// Face storage. VTK 9 keeps polygons in a vtkCellArray of offsets and
// connectivity; with 64-bit storage a face's vertex ids can be read through a
// pointer and rewritten in place, and a face keeps its id and slot for life.

void vtkSurfaceBase::UseEditablePolygons()
{
  if (!this->Polys)
  {
    vtkNew<vtkCellArray> polys;
    // FaceSlot reads offsets and connectivity through the 64-bit array accessors, so every cell
    // array the surface edits must use 64-bit storage.
    polys->Use64BitStorage();
    this->SetPolys(polys);
  }
  else if (!this->Polys->IsStorage64Bit())
  {
    // A shallow copy shares the input's cell array; convert a copy of it.
    vtkNew<vtkCellArray> polys;
    polys->DeepCopy(this->Polys);
    polys->ConvertTo64BitStorage();
    this->SetPolys(polys);
  }
}

vtkIdType vtkSurfaceBase::AppendFaceSlot(int numberOfVertices, const vtkIdType* vertices)
{
  // The surface reads its faces from the cell array alone. The toolkit's
  // cell map is built only when other code asks for it (it refuses polygons
  // of fewer than three vertices, which the surface keeps as deleted faces);
  // once built, it is kept in step.
  if (this->NeedToBuildCells())
  {
    // Verts, lines and strips are cleared whenever polygons are installed, so the cell id returned
    // here is also the polygon's index in the cell array.
    return this->Polys->InsertNextCell(numberOfVertices, vertices);
  }
  return this->InsertNextCell(CellTypeOf(numberOfVertices), numberOfVertices, vertices);
}

// Copies min(slot size, given count) ids into the existing slot; a slot never changes length,
// which is why AddPolygon reuses only free slots of the same vertex count.
void vtkSurfaceBase::RewriteFaceSlot(vtkIdType f, int numberOfVertices, const vtkIdType* vertices)
{
  vtkIdType n;
  vtkIdType* slot;
  this->FaceSlot(f, n, slot);
  std::copy(vertices, vertices + std::min<vtkIdType>(n, numberOfVertices), slot);
}

// offsets[f] and offsets[f + 1] bound the face's ids in the connectivity array; the returned
// pointer writes straight into that storage and stays valid only until the connectivity array is
// resized, for example by an appended face.
void vtkSurfaceBase::FaceSlot(vtkIdType f, vtkIdType& numberOfVertices, vtkIdType*& vertices)
{
  vtkTypeInt64Array* offsets = this->Polys->GetOffsetsArray64();
  const vtkIdType begin = offsets->GetValue(f);
  numberOfVertices = offsets->GetValue(f + 1) - begin;
  vertices = this->Polys->GetConnectivityArray64()->GetPointer(begin);
}

// Edits made through FaceSlot pointers bypass VTK's change tracking, so both the cell array's and
// the surface's modification times are bumped by hand.
void vtkSurfaceBase::PolygonsModified()
{
  this->Polys->Modified();
  this->Modified();
}

// ---------------------------------------------------------------------------
// Construction and bulk set-up.

void vtkSurfaceBase::Init(int numberOfVertices, int numberOfPolygons, int numberOfEdges)
{
  // Points and polygons start empty, so the topology starts empty with them.
  for (Edge& edge : this->Edges)
  {
    if (edge.NonManifoldFaces)
    {
      edge.NonManifoldFaces->Delete();
    }
  }
  // Edge records, rings and free queues describe the old faces, so they are dropped with them;
  // extra-face lists were released just above.
  this->Edges.clear();
  this->VertexRings.clear();
  this->ActiveVertices->Initialize();
  this->OrientedPolygons->Initialize();
  this->ActivePolygons->Initialize();
  // std::queue has no clear, so each queue is replaced by an empty one.
  this->FreeVertices = std::queue<vtkIdType>();
  this->FreePolygons.clear();
  this->FreeEdges = std::queue<int>();
  this->FirstPolygon = 1;

  vtkNew<vtkCellArray> polys;
  polys->Use64BitStorage();
  // Reserves room for numberOfPolygons cells of four ids each.
  polys->AllocateEstimate(numberOfPolygons, 4);
  this->SetVerts(nullptr);
  this->SetLines(nullptr);
  this->SetStrips(nullptr);
  this->SetPolys(polys);
  vtkNew<vtkPoints> points;
  points->Allocate(numberOfVertices, 1000);
  this->SetPoints(points);
  // Drops VTK's cell map, so AppendFaceSlot writes straight to the cell array until other code
  // asks for the map again.
  this->DeleteCells();

  // Rings and flags are sized to the estimate though no point exists yet; the new flags are 0, and
  // AddVertex marks each vertex active as it is created.
  this->AllocateVerticesAttributes(numberOfVertices);
  this->AllocatePolygonsAttributes(numberOfPolygons);
  // A negative estimate reserves nothing.
  this->Edges.reserve(static_cast<std::size_t>(std::max(numberOfEdges, 0)));
}

void vtkSurfaceBase::Init(vtkSurfaceBase* model)
{
  // Sizes the fresh surface like the model: its point count, cell count and count of edge records,
  // deleted ones included.
  this->Init(static_cast<int>(model->GetNumberOfPoints()),
    static_cast<int>(model->GetNumberOfCells()), model->GetNumberOfEdges());
}

void vtkSurfaceBase::CreateFromPolyData(vtkPolyData* input)
{
  if (!input)
  {
    // A null input yields an empty surface with no reserved room.
    this->Init(0, 0, 0);
    return;
  }
  // Shares the input's points and polygon cells; the cells are converted or replaced below before
  // any face is edited.
  this->ShallowCopy(input);
  // Vertex, line and strip cells are dropped so that cell ids index polygons only, as FaceSlot
  // requires.
  this->SetVerts(nullptr);
  this->SetLines(nullptr);
  this->SetStrips(nullptr);
  this->Modified();
  this->DeleteCells();
  this->UseEditablePolygons();

  const vtkIdType numberOfPoints = this->GetNumberOfPoints();
  const vtkIdType numberOfCells = this->GetNumberOfCells();
  this->AllocateVerticesAttributes(numberOfPoints);
  // Every input point is active, including points no face uses.
  SetFlags(this->ActiveVertices, 0, numberOfPoints, 1);
  this->AllocatePolygonsAttributes(numberOfCells);
  // Each interior edge is named by two faces, so half the connectivity ids plus slack is the
  // estimate; 1000 triangles give 3000 / 2 + 125 + 16 = 1641 records.
  this->Edges.reserve(static_cast<std::size_t>(
    this->Polys->GetNumberOfConnectivityIds() / 2 + numberOfCells / 8 + 16));

  vtkIdType cellsNamingMissingPoints = 0;
  for (vtkIdType i = 0; i < numberOfCells; ++i)
  {
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(i, n, vertices);
    const bool namesMissingPoint = std::any_of(vertices, vertices + n,
      [numberOfPoints](vtkIdType v) { return v < 0 || v >= numberOfPoints; });
    cellsNamingMissingPoints += namesMissingPoint ? 1 : 0;
    // A cell with fewer than two vertices, an id outside the points or equal first two vertices is
    // kept as a deleted face: its id stays, it becomes inactive and is queued for reuse by its
    // vertex count.
    if (n < 2 || namesMissingPoint || vertices[0] == vertices[1])
    {
      this->ActivePolygons->SetValue(i, 0);
      this->FreePolygons[static_cast<int>(n)].push(static_cast<int>(i));
      continue;
    }
    // Consecutive vertices, wrapping round, make the edges: the triangle (4, 7, 9) adds 4-7, 7-9
    // and 9-4, each recording face i.
    for (vtkIdType k = 0; k < n; ++k)
    {
      this->AddEdge(vertices[k], vertices[(k + 1) % n], i);
    }
    this->ActivePolygons->SetValue(i, 1);
  }
  if (cellsNamingMissingPoints > 0)
  {
    std::ostringstream message;
    message << "vtkSurfaceBase: " << cellsNamingMissingPoints
            << " cells name points the input does not have; they are kept as deleted faces\n";
    lorandix::printWarning(message.str());
  }
  if (this->Orientation)
  {
    // Orients every connected component from its lowest-numbered active face.
    this->CheckNormals();
  }
}

// Trims storage to the current counts; the ring vector and two bit arrays are cut to the number of
// points and cells before the superclass squeezes its own arrays.
void vtkSurfaceBase::SQueeze()
{
  const vtkIdType numberOfPoints = this->GetNumberOfPoints();
  this->VertexRings.resize(static_cast<std::size_t>(numberOfPoints));
  this->VertexRings.shrink_to_fit();
  this->ActiveVertices->SetNumberOfValues(numberOfPoints);
  this->ActiveVertices->Squeeze();
  this->OrientedPolygons->SetNumberOfValues(this->GetNumberOfCells());
  this->OrientedPolygons->Squeeze();
  this->Squeeze();
  this->PolygonsModified();
}

// ---------------------------------------------------------------------------
// Counting and state.

int vtkSurfaceBase::GetNumberOfEdges()
{
  // Counts every edge record, including deleted ones waiting in FreeEdges for reuse.
  return static_cast<int>(this->Edges.size());
}

int vtkSurfaceBase::IsVertexActive(const vtkIdType& v)
{
  return this->ActiveVertices->GetValue(v);
}

int vtkSurfaceBase::IsFaceActive(const vtkIdType& f)
{
  return this->ActivePolygons->GetValue(f);
}

int vtkSurfaceBase::IsEdgeActive(const vtkIdType& e)
{
  // 0 after DeleteEdge, until the record is handed out again by NewEdgeRecord.
  return this->Edges[e].Active;
}

void vtkSurfaceBase::SetCleanVertices(int clean)
{
  this->CleanVertices = clean;
}

int vtkSurfaceBase::GetCleanVerticesState()
{
  return this->CleanVertices;
}

void vtkSurfaceBase::SetCleanEdges(int clean)
{
  this->CleanEdges = clean;
}

int vtkSurfaceBase::GetCleanEdgesState()
{
  return this->CleanEdges;
}

void vtkSurfaceBase::SetOrientationOn()
{
  this->Orientation = 1;
}

void vtkSurfaceBase::SetOrientationOff()
{
  this->Orientation = 0;
}

int vtkSurfaceBase::GetValence(const vtkIdType& v)
{
  // One ring entry per distinct neighbour, since AddEdge never makes a second record for a pair of
  // vertices.
  return static_cast<int>(this->VertexRings[v].size());
}

int vtkSurfaceBase::GetEdgeNumberOfAdjacentFaces(const vtkIdType& e)
{
  const Edge& edge = this->Edges[e];
  if (edge.NonManifoldFaces)
  {
    // The list holds only the faces beyond the first two: an edge with four faces has a list of
    // two.
    return static_cast<int>(edge.NonManifoldFaces->GetNumberOfIds()) + 2;
  }
  if (edge.Face2 != -1)
  {
    return 2;
  }
  return edge.Face1 != -1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Element access.

void vtkSurfaceBase::GetPointCoordinates(vtkIdType v, double* x)
{
  this->Points->GetPoint(v, x);
}

void vtkSurfaceBase::SetPointCoordinates(const vtkIdType& v, double* x)
{
  this->Points->SetPoint(v, x);
  // Marks the points modified so that anything reading them sees the new coordinates.
  this->Points->Modified();
}

void vtkSurfaceBase::GetEdgeVertices(const vtkIdType& e, vtkIdType& v1, vtkIdType& v2)
{
  v1 = this->Edges[e].Vertex1;
  v2 = this->Edges[e].Vertex2;
}

void vtkSurfaceBase::GetEdgeFaces(const vtkIdType& e, vtkIdType& f1, vtkIdType& f2)
{
  // Only the first two faces, -1 where absent; further faces of a non-manifold edge need the
  // vtkIdList overload.
  f1 = this->Edges[e].Face1;
  f2 = this->Edges[e].Face2;
}

void vtkSurfaceBase::GetEdgeFaces(vtkIdType e, vtkIdList* faces)
{
  faces->Reset();
  const Edge& edge = this->Edges[e];
  // Removing a face moves Face2 into Face1, so an empty Face1 means the edge has no face at all.
  if (edge.Face1 == -1)
  {
    return;
  }
  faces->InsertNextId(edge.Face1);
  if (edge.Face2 == -1)
  {
    return;
  }
  faces->InsertNextId(edge.Face2);
  if (edge.NonManifoldFaces)
  {
    // Further faces follow Face1 and Face2, from the last listed to the first.
    for (vtkIdType j = edge.NonManifoldFaces->GetNumberOfIds() - 1; j >= 0; --j)
    {
      faces->InsertNextId(edge.NonManifoldFaces->GetId(j));
    }
  }
}

void vtkSurfaceBase::GetFaceVertices(
  const vtkIdType& f, vtkIdType& v1, vtkIdType& v2, vtkIdType& v3)
{
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  v1 = vertices[0];
  v2 = vertices[1];
  v3 = vertices[2];
}

void vtkSurfaceBase::GetFaceVertices(
  const vtkIdType& f, vtkIdType& numberOfVertices, vtkIdType*& vertices)
{
  this->FaceSlot(f, numberOfVertices, vertices);
}

void vtkSurfaceBase::GetVertexNeighbourEdges(
  const vtkIdType& v, vtkIdType& numberOfEdges, vtkIdType*& edges)
{
  // The pointer aims into the ring vector and is invalidated by any change to that ring.
  std::vector<vtkIdType>& ring = this->VertexRings[v];
  numberOfEdges = static_cast<vtkIdType>(ring.size());
  edges = ring.data();
}

void vtkSurfaceBase::GetVertexNeighbourEdges(vtkIdType v, vtkIdList* edges)
{
  edges->Reset();
  for (vtkIdType e : this->VertexRings[v])
  {
    edges->InsertNextId(e);
  }
}

vtkIdType vtkSurfaceBase::GetFirstEdge(const vtkIdType& v)
{
  const std::vector<vtkIdType>& ring = this->VertexRings[v];
  // -1 for a vertex with no edge.
  return ring.empty() ? -1 : ring.front();
}

vtkIdType vtkSurfaceBase::GetBoundaryEdge(const vtkIdType& v)
{
  for (vtkIdType e : this->VertexRings[v])
  {
    // A boundary edge has exactly one face; with none found, the first ring edge is returned, or
    // -1 for an isolated vertex.
    if (this->Edges[e].Face1 != -1 && this->Edges[e].Face2 == -1)
    {
      return e;
    }
  }
  return this->GetFirstEdge(v);
}

// ---------------------------------------------------------------------------
// Adjacency queries.

vtkIdType vtkSurfaceBase::IsEdge(const vtkIdType& a, const vtkIdType& b)
{
  const std::vector<vtkIdType>& ring = this->VertexRings[a];
  // Scans the ring from its end, so the most recently added edge is tested first; the cost grows
  // with the valence of a, and -1 means no edge joins a and b.
  for (auto e = ring.rbegin(); e != ring.rend(); ++e)
  {
    const Edge& edge = this->Edges[*e];
    if (edge.Vertex1 == b || edge.Vertex2 == b)
    {
      return *e;
    }
  }
  return -1;
}

vtkIdType vtkSurfaceBase::GetThirdPoint(const vtkIdType& f, const vtkIdType& a, const vtkIdType& b)
{
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  // Looks only at the first three vertices, so the answer is meant for triangles; -1 when all
  // three equal a or b, as in a deleted face.
  for (vtkIdType k = 0; k < std::min<vtkIdType>(n, 3); ++k)
  {
    if (vertices[k] != a && vertices[k] != b)
    {
      return vertices[k];
    }
  }
  return -1;
}

void vtkSurfaceBase::Conquer(
  const vtkIdType& f, const vtkIdType& a, const vtkIdType& b, vtkIdType& f2, vtkIdType& t)
{
  const vtkIdType e = this->IsEdge(a, b);
  if (e == -1)
  {
    f2 = -1;
    t = -1;
    return;
  }
  const Edge& edge = this->Edges[e];
  // The face across the edge from f: Face1 when f is Face2, otherwise Face2; on a boundary both f2
  // and t are -1.
  f2 = edge.Face2 == f ? edge.Face1 : edge.Face2;
  t = edge.Face2 == -1 ? -1 : this->GetThirdPoint(f2, a, b);
}

vtkIdType vtkSurfaceBase::IsFace(const vtkIdType& a, const vtkIdType& b, const vtkIdType& c)
{
  const vtkIdType e = this->IsEdge(a, b);
  if (e == -1 || this->Edges[e].Face1 == -1)
  {
    return -1;
  }
  const Edge& edge = this->Edges[e];
  // Checks every face on edge a-b, whichever way round it runs, for c as its third vertex; -1 when
  // none matches.
  if (this->GetThirdPoint(edge.Face1, a, b) == c)
  {
    return edge.Face1;
  }
  if (edge.Face2 == -1)
  {
    return -1;
  }
  if (this->GetThirdPoint(edge.Face2, a, b) == c)
  {
    return edge.Face2;
  }
  if (edge.NonManifoldFaces)
  {
    for (vtkIdType j = edge.NonManifoldFaces->GetNumberOfIds() - 1; j >= 0; --j)
    {
      const vtkIdType face = edge.NonManifoldFaces->GetId(j);
      if (this->GetThirdPoint(face, a, b) == c)
      {
        return face;
      }
    }
  }
  return -1;
}

vtkIdType vtkSurfaceBase::IsEdgeBetweenFaces(const vtkIdType& f1, const vtkIdType& f2)
{
  vtkIdType n1;
  vtkIdType* vertices1;
  this->FaceSlot(f1, n1, vertices1);
  vtkIdType n2;
  vtkIdType* vertices2;
  this->FaceSlot(f2, n2, vertices2);
  vtkIdType shared[2];
  int found = 0;
  // Takes the first two vertices of f1, in f1's order, that also occur in f2, then looks up the
  // edge joining them; -1 when the faces share fewer than two vertices.
  for (vtkIdType k = 0; k < n1 && found < 2; ++k)
  {
    if (std::find(vertices2, vertices2 + n2, vertices1[k]) != vertices2 + n2)
    {
      shared[found++] = vertices1[k];
    }
  }
  return found < 2 ? -1 : this->IsEdge(shared[0], shared[1]);
}

void vtkSurfaceBase::GetVertexNeighbourFaces(const vtkIdType& v, vtkIdList* faces)
{
  faces->Reset();
  // Each face is listed once, though it reaches the union through two of v's edges; InsertUniqueId
  // scans the list, so the cost grows with its square.
  for (vtkIdType e : this->VertexRings[v])
  {
    const Edge& edge = this->Edges[e];
    if (edge.Face1 != -1)
    {
      faces->InsertUniqueId(edge.Face1);
    }
    if (edge.Face2 != -1)
    {
      faces->InsertUniqueId(edge.Face2);
    }
    if (edge.NonManifoldFaces)
    {
      for (vtkIdType j = 0; j < edge.NonManifoldFaces->GetNumberOfIds(); ++j)
      {
        faces->InsertUniqueId(edge.NonManifoldFaces->GetId(j));
      }
    }
  }
}

void vtkSurfaceBase::GetVertexNeighbours(vtkIdType v, vtkIdList* vertices)
{
  vertices->Reset();
  for (vtkIdType e : this->VertexRings[v])
  {
    const Edge& edge = this->Edges[e];
    // One neighbour per ring edge, with no repeats since each pair of vertices has at most one
    // edge.
    vertices->InsertNextId(edge.Vertex1 == v ? edge.Vertex2 : edge.Vertex1);
  }
}

void vtkSurfaceBase::GetNeighbours(vtkIdList* input, vtkIdList* output)
{
  output->Reset();
  vtkNew<vtkIdList> neighbours;
  for (vtkIdType i = 0; i < input->GetNumberOfIds(); ++i)
  {
    const vtkIdType v = input->GetId(i);
    // The input vertices and their direct neighbours, each once: one ring of growth around the
    // input set.
    output->InsertUniqueId(v);
    this->GetVertexNeighbours(v, neighbours);
    for (vtkIdType j = 0; j < neighbours->GetNumberOfIds(); ++j)
    {
      output->InsertUniqueId(neighbours->GetId(j));
    }
  }
}

void vtkSurfaceBase::GetFaceNeighbours(vtkIdType f, vtkIdList* faces)
{
  faces->Reset();
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  vtkNew<vtkIdList> edgeFaces;
  for (vtkIdType k = 0; k < n; ++k)
  {
    // The output holds every face across f's edges and f itself, since f lies on each of them.
    const vtkIdType e = this->IsEdge(vertices[k], vertices[(k + 1) % n]);
    if (e == -1)
    {
      continue;
    }
    this->GetEdgeFaces(e, edgeFaces);
    for (vtkIdType j = 0; j < edgeFaces->GetNumberOfIds(); ++j)
    {
      faces->InsertUniqueId(edgeFaces->GetId(j));
    }
  }
}

void vtkSurfaceBase::GetFaceNeighbours(vtkIdType f, vtkIdListCollection* lists)
{
  vtkIdType x[3];
  this->GetFaceVertices(f, x[0], x[1], x[2]);
  // Reads the face as a triangle; one list per existing side, each list including f.
  const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
  for (const auto& pair : pairs)
  {
    const vtkIdType e = this->IsEdge(x[pair[0]], x[pair[1]]);
    if (e != -1)
    {
      vtkNew<vtkIdList> faces;
      this->GetEdgeFaces(e, faces);
      lists->AddItem(faces);
    }
  }
}

bool vtkSurfaceBase::IsEdgeManifold(const vtkIdType& e)
{
  // Exactly two faces: a boundary edge or an edge with further faces is not manifold.
  return this->Edges[e].Face2 != -1 && !this->Edges[e].NonManifoldFaces;
}

bool vtkSurfaceBase::IsVertexManifold(const vtkIdType& v)
{
  const std::vector<vtkIdType>& ring = this->VertexRings[v];
  const int valence = static_cast<int>(ring.size());
  if (valence < 2)
  {
    // Every ring edge must have two faces, so any boundary vertex, and any vertex with fewer than
    // two edges, fails.
    return false;
  }
  for (vtkIdType e : ring)
  {
    if (!this->IsEdgeManifold(e))
    {
      return false;
    }
  }
  const Edge& first = this->Edges[ring.front()];
  const vtkIdType a = first.Vertex1 == v ? first.Vertex2 : first.Vertex1;

  // Walks around v from the face `face`, crossing up to `crossings` edges;
  // returns the crossings done, or -1 when the fan closed too early.
  auto walk = [this, v, a](vtkIdType face, int crossings, bool& edgeMissing) {
    vtkIdType t = this->GetThirdPoint(face, v, a);
    for (int done = 0; done < crossings; ++done)
    {
      const vtkIdType e = this->IsEdge(v, t);
      if (e == -1)
      {
        edgeMissing = true;
        return done;
      }
      const Edge& edge = this->Edges[e];
      const vtkIdType next = edge.Face2 == face ? edge.Face1 : edge.Face2;
      const vtkIdType third = this->GetThirdPoint(next, v, t);
      if (third == a)
      {
        return -1;
      }
      face = next;
      t = third;
    }
    return crossings;
  };
  bool edgeMissing = false;
  // In a single closed fan of k triangles, walking from the face holding v-a crosses k - 2 edges
  // without meeting a; with two fans of three faces at valence 6, the third face already holds a,
  // so the walk returns -1.
  const int forward = walk(first.Face1, valence - 2, edgeMissing);
  if (forward < 0)
  {
    return false;
  }
  if (!edgeMissing)
  {
    return true;
  }
  edgeMissing = false;
  // When the forward walk stopped at a missing edge, the rest of the crossings must be made
  // backwards from Face2 of the first edge, again without finding a gap.
  const int left = valence - 2 - forward;
  const int backward = walk(first.Face2, left, edgeMissing);
  return backward == left && !edgeMissing;
}

int vtkSurfaceBase::GetNumberOfBoundaries(const vtkIdType& v)
{
  int open = 0;
  for (vtkIdType e : this->VertexRings[v])
  {
    open += this->Edges[e].Face2 == -1 ? 1 : 0;
  }
  // Counts ring edges lacking a second face, edges with no face included; each border loop through
  // v enters and leaves by two of them, so four such edges give 2.
  return open / 2;
}

// ---------------------------------------------------------------------------
// Editing.

vtkIdType vtkSurfaceBase::AddVertex(double x, double y, double z)
{
  vtkIdType v;
  // Freed ids are reused in the order they were freed; the reused id's ring is cleared and its
  // coordinates overwritten.
  if (!this->FreeVertices.empty())
  {
    v = this->FreeVertices.front();
    this->FreeVertices.pop();
    this->VertexRings[v].clear();
    this->Points->SetPoint(v, x, y, z);
  }
  else
  {
    v = this->Points->InsertNextPoint(x, y, z);
    // A new id equals the old point count, so the attributes must cover v + 1 vertices.
    this->AllocateVerticesAttributes(v + 1);
  }
  this->Points->Modified();
  this->ActiveVertices->InsertValue(v, 1);
  return v;
}

vtkIdType vtkSurfaceBase::AddVertex(double* point)
{
  return this->AddVertex(point[0], point[1], point[2]);
}

void vtkSurfaceBase::GetMidpoint(vtkIdType a, vtkIdType b, double* midpoint)
{
  double pa[3];
  double pb[3];
  this->GetPointCoordinates(a, pa);
  this->GetPointCoordinates(b, pb);
  for (int c = 0; c < 3; ++c)
  {
    midpoint[c] = (pa[c] + pb[c]) / 2.0;
  }
}

vtkIdType vtkSurfaceBase::NewEdgeRecord()
{
  if (this->FreeEdges.empty())
  {
    this->Edges.emplace_back();
    return static_cast<vtkIdType>(this->Edges.size()) - 1;
  }
  const vtkIdType e = this->FreeEdges.front();
  this->FreeEdges.pop();
  // An edge deleted while it still had faces may keep its list.
  if (this->Edges[e].NonManifoldFaces)
  {
    this->Edges[e].NonManifoldFaces->Delete();
  }
  this->Edges[e] = Edge();
  return e;
}

vtkIdType vtkSurfaceBase::AddEdge(const vtkIdType& a, const vtkIdType& b, const vtkIdType& face)
{
  // A self-loop gets no record: the error is printed and -1 returned.
  if (a == b)
  {
    std::ostringstream message;
    message << "Error : creation of a self-loop for vertex " << a << "\n";
    lorandix::printError(message.str());
    return -1;
  }
  const vtkIdType existing = this->IsEdge(a, b);
  if (existing != -1)
  {
    Edge& edge = this->Edges[existing];
    // The face fills Face1, then Face2, then the extra list; a face already recorded is not looked
    // for and would be listed twice.
    if (edge.Face1 == -1)
    {
      edge.Face1 = face;
    }
    else if (edge.Face2 == -1)
    {
      edge.Face2 = face;
    }
    else
    {
      if (!edge.NonManifoldFaces)
      {
        edge.NonManifoldFaces = vtkIdList::New();
      }
      edge.NonManifoldFaces->InsertNextId(face);
    }
    return existing;
  }
  const vtkIdType e = this->NewEdgeRecord();
  Edge& edge = this->Edges[e];
  // A new record has one face and joins the rings of both ends; Vertex1 keeps a, so the record
  // remembers the direction in which its first face runs.
  edge.Face1 = face;
  edge.Face2 = -1;
  edge.Vertex1 = a;
  edge.Vertex2 = b;
  edge.Active = 1;
  this->InsertEdgeInRing(e, a);
  this->InsertEdgeInRing(e, b);
  return e;
}

vtkIdType vtkSurfaceBase::AddEdge(const vtkIdType& a, const vtkIdType& b)
{
  // An existing edge is returned untouched; only a missing one is created, then with no face.
  if (a != b)
  {
    const vtkIdType existing = this->IsEdge(a, b);
    if (existing != -1)
    {
      return existing;
    }
  }
  return this->AddEdge(a, b, -1);
}

vtkIdType vtkSurfaceBase::AddFace(const vtkIdType& a, const vtkIdType& b, const vtkIdType& c)
{
  vtkIdType vertices[3] = { a, b, c };
  return this->AddPolygon(3, vertices);
}

vtkIdType vtkSurfaceBase::AddPolygon(int numberOfVertices, vtkIdType* vertices)
{
  const vtkIdType numberOfPoints = this->GetNumberOfPoints();
  // An id outside the points is reported and the whole program ends with status 1.
  if (std::any_of(vertices, vertices + numberOfVertices,
        [numberOfPoints](vtkIdType v) { return v < 0 || v >= numberOfPoints; }))
  {
    std::ostringstream message;
    message << "ERROR : attempt to create the Cell with vertices : ";
    for (int i = 0; i < numberOfVertices; ++i)
    {
      message << vertices[i] << " ";
    }
    message << "\nBut Only " << numberOfPoints
            << " vertices have been created. Exiting program\n";
    lorandix::printError(message.str());
    std::exit(1);
  }
  vtkIdType f;
  auto free = this->FreePolygons.find(numberOfVertices);
  // A freed slot of the same vertex count is reused first, in the order freed; otherwise the face
  // is appended and the face flags grow to cover it.
  if (free != this->FreePolygons.end() && !free->second.empty())
  {
    f = free->second.front();
    free->second.pop();
    this->RewriteFaceSlot(f, numberOfVertices, vertices);
  }
  else
  {
    f = this->AppendFaceSlot(numberOfVertices, vertices);
    this->AllocatePolygonsAttributes(f + 1);
  }
  for (int i = 0; i < numberOfVertices; ++i)
  {
    this->AddEdge(vertices[i], vertices[(i + 1) % numberOfVertices], f);
  }
  // Only face 0 added while FirstPolygon is set becomes the reference orientation; any other face
  // starts unoriented and takes its orientation from oriented neighbours just below.
  if (this->FirstPolygon && f == 0)
  {
    this->OrientedPolygons->SetValue(0, 1);
    this->FirstPolygon = 0;
  }
  else
  {
    this->OrientedPolygons->SetValue(f, 0);
  }
  this->ActivePolygons->SetValue(f, 1);
  if (this->Orientation)
  {
    this->ConquerOrientationFromFace(f);
  }
  this->PolygonsModified();
  return f;
}

void vtkSurfaceBase::AddTriangles(const std::vector<vtkIdType>& corners)
{
  // The bulk path applies only to a fresh surface: no face or edge record yet, no freed edge, face
  // 0 still pending, orientation on and no VTK cell map to keep in step.
  const bool empty = this->GetNumberOfCells() == 0 && this->Edges.empty() &&
    this->FreeEdges.empty() && this->FirstPolygon && this->Orientation && this->NeedToBuildCells();
  if (empty && this->BuildOrientedManifoldEdges(corners))
  {
    // Gives the same faces, edges, rings and orientation flags as adding each triangle with
    // AddFace, without the per-face orientation walk.
    this->StoreTriangles(corners);
    this->MarkComponentOfFirstFaceOriented();
    this->PolygonsModified();
    return;
  }
  // Fallback one triangle at a time; one or two corners left over at the end are ignored.
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
  {
    this->AddFace(corners[i], corners[i + 1], corners[i + 2]);
  }
}

bool vtkSurfaceBase::BuildOrientedManifoldEdges(const std::vector<vtkIdType>& corners)
{
  // Edges are numbered, and rings filled, in the order AddFace would create
  // them. A triangle that would share an edge with two others, or run the same
  // way along it as its neighbour (which AddFace would turn over), stops the
  // pass: the edges built so far are dropped.
  const vtkIdType numberOfPoints = this->GetNumberOfPoints();
  const vtkIdType numberOfTriangles = static_cast<vtkIdType>(corners.size() / 3);
  this->ReserveRings(corners);
  for (vtkIdType f = 0; f < numberOfTriangles; ++f)
  {
    for (int k = 0; k < 3; ++k)
    {
      const vtkIdType a = corners[3 * f + k];
      const vtkIdType b = corners[3 * f + (k + 1) % 3];
      // -2 marks a self-loop or an id outside the points and sends the triangle to the failure
      // branch below.
      const vtkIdType e = a == b || a < 0 || b < 0 || a >= numberOfPoints || b >= numberOfPoints
        ? -2
        : this->IsEdge(a, b);
      if (e == -1)
      {
        Edge edge;
        edge.Face1 = f;
        edge.Vertex1 = a;
        edge.Vertex2 = b;
        edge.Active = 1;
        this->Edges.push_back(edge);
        this->VertexRings[a].push_back(static_cast<vtkIdType>(this->Edges.size()) - 1);
        this->VertexRings[b].push_back(static_cast<vtkIdType>(this->Edges.size()) - 1);
      }
      else if (e >= 0 && this->Edges[e].Face2 == -1 && this->Edges[e].Vertex1 == b)
      {
        this->Edges[e].Face2 = f;
      }
      else
      {
        // The rings keep their reserved capacity, and AddTriangles falls back to adding faces one
        // by one.
        this->Edges.clear();
        for (auto& ring : this->VertexRings)
        {
          ring.clear();
        }
        return false;
      }
    }
  }
  return true;
}

void vtkSurfaceBase::ReserveRings(const std::vector<vtkIdType>& corners)
{
  // A vertex inside a surface has as many edges as faces, one on a border
  // one more: reserving that much at once spares each ring the successive
  // reallocations of growing one edge at a time, and the unused room they
  // leave.
  const vtkIdType numberOfPoints = this->GetNumberOfPoints();
  // A vertex lies in as many triangles as it appears in corners; ids outside the points are
  // skipped.
  std::vector<std::int32_t> faces(static_cast<std::size_t>(numberOfPoints), 0);
  for (const vtkIdType corner : corners)
  {
    if (corner >= 0 && corner < numberOfPoints)
    {
      ++faces[corner];
    }
  }
  for (vtkIdType v = 0; v < numberOfPoints; ++v)
  {
    if (faces[v] > 0)
    {
      // A vertex in six triangles reserves seven ring entries.
      this->VertexRings[v].reserve(static_cast<std::size_t>(faces[v]) + 1);
    }
  }
}

void vtkSurfaceBase::StoreTriangles(const std::vector<vtkIdType>& corners)
{
  const vtkIdType numberOfTriangles = static_cast<vtkIdType>(corners.size() / 3);
  vtkTypeInt64Array* offsets = this->Polys->GetOffsetsArray64();
  vtkTypeInt64Array* connectivity = this->Polys->GetConnectivityArray64();
  // Triangle f's ids start at offset 3f: two triangles give offsets 0, 3, 6 and six connectivity
  // ids; corners beyond the last whole triangle are ignored.
  offsets->SetNumberOfValues(numberOfTriangles + 1);
  for (vtkIdType f = 0; f <= numberOfTriangles; ++f)
  {
    offsets->SetValue(f, 3 * f);
  }
  connectivity->SetNumberOfValues(3 * numberOfTriangles);
  std::copy(corners.begin(), corners.begin() + 3 * numberOfTriangles, connectivity->GetPointer(0));
  this->AllocatePolygonsAttributes(numberOfTriangles);
  // All triangles become active; their orientation flags, allocated as 0, are set afterwards by
  // MarkComponentOfFirstFaceOriented.
  SetFlags(this->ActivePolygons, 0, numberOfTriangles, 1);
}

void vtkSurfaceBase::MarkComponentOfFirstFaceOriented()
{
  // Adding faces one at a time orients the first face and spreads from it
  // across every edge of two faces: with no face ever turned over, the faces
  // marked oriented are those joined to face 0 through such edges.
  const vtkIdType numberOfFaces = this->OrientedPolygons->GetNumberOfValues();
  if (numberOfFaces == 0)
  {
    return;
  }
  std::vector<vtkIdType> root(static_cast<std::size_t>(numberOfFaces));
  // Union-find over faces: each face starts as its own root, and find halves the path on its way
  // up.
  std::iota(root.begin(), root.end(), 0);
  auto find = [&root](vtkIdType f) {
    while (root[f] != f)
    {
      root[f] = root[root[f]];
      f = root[f];
    }
    return f;
  };
  for (const Edge& edge : this->Edges)
  {
    // Only edges with two faces join components, the same edges the orientation walk crosses.
    if (edge.Face2 != -1)
    {
      root[find(edge.Face1)] = find(edge.Face2);
    }
  }
  const vtkIdType first = find(0);
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    this->OrientedPolygons->SetValue(f, find(f) == first ? 1 : 0);
  }
  // Face 0 is settled, so later faces are oriented from their neighbours.
  this->FirstPolygon = 0;
}

void vtkSurfaceBase::FreeVertex(vtkIdType v)
{
  // The id is queued for reuse and marked inactive; its coordinates and ring stay until AddVertex
  // hands it out again.
  this->FreeVertices.push(v);
  this->ActiveVertices->SetValue(v, 0);
}

void vtkSurfaceBase::DeleteVertex(vtkIdType v)
{
  // Only frees the id; edges and faces that still name v are left as they are.
  this->FreeVertex(v);
}

void vtkSurfaceBase::DeleteEdge(vtkIdType e)
{
  if (this->Edges[e].Face1 != -1)
  {
    lorandix::printError("ERROR: Trying to remove an edge which is not free !\n");
  }
  Edge& edge = this->Edges[e];
  edge.Active = 0;
  // The record is queued for reuse and removed from both rings, so IsEdge can no longer find it;
  // with CleanVertices on, an end left without edges is freed.
  this->FreeEdges.push(static_cast<int>(e));
  this->DeleteEdgeInRing(e, edge.Vertex1);
  this->DeleteEdgeInRing(e, edge.Vertex2);
  this->CleanVertex(edge.Vertex1);
  this->CleanVertex(edge.Vertex2);
  edge.Vertex2 = edge.Vertex1;
}

void vtkSurfaceBase::DeleteFace(vtkIdType f)
{
  // An inactive face is left alone, so deleting a face twice changes nothing.
  if (!this->ActivePolygons->GetValue(f))
  {
    return;
  }
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  for (vtkIdType k = 0; k < n; ++k)
  {
    // The face leaves each of its edges; with CleanEdges on, an edge left with no face is deleted
    // and may in turn free its ends.
    const vtkIdType e = this->IsEdge(vertices[k], vertices[(k + 1) % n]);
    if (e == -1)
    {
      continue;
    }
    this->DeleteFaceInRing(f, e);
    this->CleanEdge(e);
  }
  // Every id is set to the first, so (4, 7, 9) becomes (4, 4, 4); a face whose first two ids match
  // is also taken as deleted by CreateFromPolyData.
  std::fill(vertices + 1, vertices + n, vertices[0]);
  this->FreePolygons[static_cast<int>(n)].push(static_cast<int>(f));
  this->ActivePolygons->SetValue(f, 0);
  this->PolygonsModified();
}

void vtkSurfaceBase::SetFace(
  const vtkIdType& f, const vtkIdType& a, const vtkIdType& b, const vtkIdType& c)
{
  const vtkIdType vertices[3] = { a, b, c };
  // Rewrites the vertex ids only: edges and rings are not touched, so callers such as FlipEdge and
  // BisectEdge bring them into line themselves.
  this->RewriteFaceSlot(f, 3, vertices);
  this->PolygonsModified();
}

void vtkSurfaceBase::InsertEdgeInRing(const vtkIdType& e, const vtkIdType& v)
{
  std::vector<vtkIdType>& ring = this->VertexRings[v];
  // Adding an edge already in the ring changes nothing.
  if (std::find(ring.begin(), ring.end(), e) == ring.end())
  {
    ring.push_back(e);
  }
}

void vtkSurfaceBase::DeleteEdgeInRing(const vtkIdType& e, const vtkIdType& v)
{
  std::vector<vtkIdType>& ring = this->VertexRings[v];
  auto found = std::find(ring.begin(), ring.end(), e);
  if (found != ring.end())
  {
    *found = ring.back();
    ring.pop_back();
  }
}

void vtkSurfaceBase::InsertFaceInRing(const vtkIdType& f, const vtkIdType& e)
{
  Edge& edge = this->Edges[e];
  // Puts f in the first free place, skipping it when it is already Face1, Face2 or in the extra
  // list.
  if (edge.Face1 == -1)
  {
    edge.Face1 = f;
  }
  else if (edge.Face1 != f)
  {
    if (edge.Face2 == -1)
    {
      edge.Face2 = f;
    }
    else if (edge.Face2 != f)
    {
      if (!edge.NonManifoldFaces)
      {
        edge.NonManifoldFaces = vtkIdList::New();
      }
      edge.NonManifoldFaces->InsertUniqueId(f);
    }
  }
}

void vtkSurfaceBase::DeleteFaceInRing(const vtkIdType& f, const vtkIdType& e)
{
  Edge& edge = this->Edges[e];
  if (!edge.NonManifoldFaces)
  {
    // Without extra faces: when f is Face1, Face2 moves up into Face1; Face2 ends as -1 either
    // way.
    if (edge.Face1 == f)
    {
      edge.Face1 = edge.Face2;
    }
    edge.Face2 = -1;
    return;
  }
  vtkIdList* others = edge.NonManifoldFaces;
  if (others->IsId(f) != -1)
  {
    others->DeleteId(f);
  }
  else
  {
    // f is Face1 or Face2: the last extra face takes its place, so the edge keeps exactly two
    // faces plus a shorter list.
    const vtkIdType last = others->GetId(others->GetNumberOfIds() - 1);
    others->SetNumberOfIds(others->GetNumberOfIds() - 1);
    (edge.Face1 == f ? edge.Face1 : edge.Face2) = last;
  }
  if (others->GetNumberOfIds() == 0)
  {
    // An empty list is released so that IsEdgeManifold sees the edge as manifold again.
    others->Delete();
    edge.NonManifoldFaces = nullptr;
  }
}

void vtkSurfaceBase::CleanEdge(const vtkIdType& e)
{
  // Only with CleanEdges on, and only for an edge with no face left.
  if (this->CleanEdges && this->Edges[e].Face1 == -1)
  {
    this->DeleteEdge(e);
  }
}

void vtkSurfaceBase::CleanVertex(const vtkIdType& v)
{
  // Only with CleanVertices on, and only for a vertex with no edge left.
  if (this->CleanVertices && this->VertexRings[v].empty())
  {
    this->FreeVertex(v);
  }
}

void vtkSurfaceBase::AllocateVerticesAttributes(vtkIdType n)
{
  // Grows and never shrinks; new vertices start inactive.
  if (static_cast<vtkIdType>(this->VertexRings.size()) < n)
  {
    this->VertexRings.resize(static_cast<std::size_t>(n));
  }
  GrowFlags(this->ActiveVertices, n, 0);
}

void vtkSurfaceBase::AllocatePolygonsAttributes(vtkIdType n)
{
  // Face flags grow together, keyed on the orientation array's size; new faces start inactive and
  // unoriented.
  if (this->OrientedPolygons->GetNumberOfValues() < n)
  {
    GrowFlags(this->OrientedPolygons, n, 0);
    GrowFlags(this->ActivePolygons, n, 0);
  }
}

// ---------------------------------------------------------------------------
// Orientation.

void vtkSurfaceBase::ReverseFace(vtkIdType f)
{
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  // Reverses the ids in place, (4, 7, 9) becoming (9, 7, 4); the orientation flag is left to the
  // caller.
  std::reverse(vertices, vertices + n);
}

void vtkSurfaceBase::ConquerOrientationFromFace(vtkIdType f)
{
  std::queue<vtkIdType> pending;
  auto queueManifoldEdges = [this, &pending](vtkIdType face, vtkIdType except) {
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(face, n, vertices);
    for (vtkIdType k = 0; k < n; ++k)
    {
      const vtkIdType e = this->IsEdge(vertices[k], vertices[(k + 1) % n]);
      // Only edges with exactly two faces are crossed, so a boundary or a non-manifold edge stops
      // the spread.
      if (e != -1 && e != except && this->IsEdgeManifold(e))
      {
        pending.push(e);
      }
    }
  };
  // True when w directly follows v somewhere in the face.
  auto runsFrom = [this](vtkIdType face, vtkIdType v, vtkIdType w) {
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(face, n, vertices);
    for (vtkIdType k = 0; k < n; ++k)
    {
      if (vertices[k] == v && vertices[(k + 1) % n] == w)
      {
        return true;
      }
    }
    return false;
  };

  queueManifoldEdges(f, -1);
  while (!pending.empty())
  {
    const vtkIdType g = pending.front();
    pending.pop();
    const Edge& edge = this->Edges[g];
    if (edge.Face2 == -1)
    {
      continue;
    }
    const int oriented1 = this->OrientedPolygons->GetValue(edge.Face1);
    const int oriented2 = this->OrientedPolygons->GetValue(edge.Face2);
    // Both faces oriented or both unoriented: nothing to learn here, so the walk only spreads from
    // oriented faces into unoriented ones.
    if (oriented1 == oriented2)
    {
      continue;
    }
    const vtkIdType reference = oriented1 ? edge.Face1 : edge.Face2;
    const vtkIdType turned = oriented1 ? edge.Face2 : edge.Face1;
    // Consistent neighbours run along their shared edge in opposite directions; when both go from
    // Vertex1 to Vertex2, as (0, 1, 2) and (1, 3, 0)... would not but (0, 1, 3) would, the
    // unoriented face is reversed.
    if (runsFrom(reference, edge.Vertex1, edge.Vertex2) ==
      runsFrom(turned, edge.Vertex1, edge.Vertex2))
    {
      this->ReverseFace(turned);
    }
    this->OrientedPolygons->SetValue(turned, 1);
    // The face just settled seeds the walk further, except back across the edge it came by.
    queueManifoldEdges(turned, g);
  }
}

void vtkSurfaceBase::CheckNormals()
{
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    // All flags are cleared first so every face is reconsidered.
    this->OrientedPolygons->SetValue(f, 0);
  }
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    if (this->ActivePolygons->GetValue(f) && !this->OrientedPolygons->GetValue(f))
    {
      // The lowest-numbered active unoriented face of each component keeps its orientation and
      // seeds the walk over its component.
      this->OrientedPolygons->SetValue(f, 1);
      this->ConquerOrientationFromFace(f);
    }
  }
  this->Orientation = 1;
  this->PolygonsModified();
}

void vtkSurfaceBase::SwitchOrientation()
{
  if (this->GetNumberOfCells() > 0)
  {
    // Reversing face 0 before recomputing turns its whole component over, face 0 included, as long
    // as face 0 is active; other components keep their current orientation.
    this->ReverseFace(0);
  }
  this->CheckNormals();
}

// ---------------------------------------------------------------------------
// Local edits.

void vtkSurfaceBase::ReplaceFaceInEdge(vtkIdType e, vtkIdType oldFace, vtkIdType newFace)
{
  // Only the first place holding oldFace is changed; nothing happens when the edge does not hold
  // it.
  Edge& edge = this->Edges[e];
  if (edge.Face1 == oldFace)
  {
    edge.Face1 = newFace;
    return;
  }
  if (edge.Face2 == oldFace)
  {
    edge.Face2 = newFace;
    return;
  }
  // The face may be one of a non-manifold edge's further faces.
  const vtkIdType position = edge.NonManifoldFaces ? edge.NonManifoldFaces->IsId(oldFace) : -1;
  if (position >= 0)
  {
    edge.NonManifoldFaces->SetId(position, newFace);
  }
}

vtkIdType vtkSurfaceBase::FlipEdge(vtkIdType e)
{
  // A copy, because record e is rewritten below while the old ends and faces are still needed.
  const Edge edge = this->Edges[e];
  if (edge.Face2 == -1)
  {
    // A boundary edge cannot flip: it is returned unchanged.
    return e;
  }
  const vtkIdType f1 = edge.Face1;
  const vtkIdType f2 = edge.Face2;
  const vtkIdType a = edge.Vertex1;
  const vtkIdType b = edge.Vertex2;
  const vtkIdType p1 = this->GetThirdPoint(f1, a, b);
  const vtkIdType p2 = this->GetThirdPoint(f2, a, b);
  const vtkIdType blocking = this->IsEdge(p1, p2);
  if (blocking != -1)
  {
    // The diagonal p1-p2 already exists: nothing changes and that edge is returned; success
    // returns -1.
    return blocking;
  }
  // Record e is reused as the new diagonal p1-p2 and moves from the rings of a and b to those of
  // p1 and p2.
  this->DeleteEdgeInRing(e, a);
  this->DeleteEdgeInRing(e, b);
  this->Edges[e].Vertex1 = p1;
  this->Edges[e].Vertex2 = p2;
  this->InsertEdgeInRing(e, p1);
  this->InsertEdgeInRing(e, p2);

  // The new triangles keep f1's orientation; the row depends on where a and
  // b sit in f1.
  vtkIdType x[3];
  this->GetFaceVertices(f1, x[0], x[1], x[2]);
  const int positionOfA = static_cast<int>(std::find(x, x + 3, a) - x);
  const int positionOfB = static_cast<int>(std::find(x, x + 3, b) - x);
  struct Row
  {
    vtkIdType face1[3];
    vtkIdType face2[3];
  };
  Row row;
  // The key 3 * position of a + position of b names where a and b sit in f1: a at x1 and b at x2
  // gives 5.
  switch (3 * positionOfA + positionOfB)
  {
    case 1: // a = x0, b = x1
      // With f1 = (a, b, p1) and f2 holding p2 across a-b, the new faces are (a, p2, p1) and (p2,
      // b, p1), both running as f1 did.
      row = { { a, p2, p1 }, { p2, b, p1 } };
      break;
    case 2: // a = x0, b = x2
      row = { { a, p1, p2 }, { p2, p1, b } };
      break;
    case 5: // a = x1, b = x2
      row = { { a, p2, p1 }, { p1, p2, b } };
      break;
    case 3: // a = x1, b = x0
      row = { { p1, p2, a }, { p2, p1, b } };
      break;
    case 7: // a = x2, b = x1
      row = { { a, p1, p2 }, { b, p2, p1 } };
      break;
    default: // a = x2, b = x0
      row = { { a, p2, p1 }, { p1, p2, b } };
      break;
  }
  this->SetFace(f1, row.face1[0], row.face1[1], row.face1[2]);
  this->SetFace(f2, row.face2[0], row.face2[1], row.face2[2]);

  // Edge a-p2 now borders f1 instead of f2, and b-p1 borders f2 instead of f1; the other two outer
  // edges keep their faces.
  this->ReplaceFaceInEdge(this->IsEdge(a, p2), f2, f1);
  this->ReplaceFaceInEdge(this->IsEdge(b, p1), f1, f2);
  this->PolygonsModified();
  return -1;
}

vtkIdType vtkSurfaceBase::FlipEdgeSure(vtkIdType e)
{
  // When an edge is blocked by an existing diagonal, that diagonal is flipped first and the
  // blocked edge retried, depth-first.
  std::vector<vtkIdType> pending{ e };
  while (!pending.empty())
  {
    const vtkIdType top = pending.back();
    const vtkIdType result = this->FlipEdge(top);
    if (result == -1)
    {
      pending.pop_back();
      continue;
    }
    // An edge that cannot be flipped (fewer than two faces), or a blocking
    // edge already waiting below, would never let the stack empty: stop and
    // report the edge that could not be flipped.
    if (result == top || std::find(pending.begin(), pending.end(), result) != pending.end())
    {
      // Returns the edge that could not be flipped; -1 means the starting edge was flipped.
      return result;
    }
    pending.push_back(result);
  }
  return -1;
}

vtkIdType vtkSurfaceBase::BisectEdge(vtkIdType e)
{
  const vtkIdType a = this->Edges[e].Vertex1;
  const vtkIdType b = this->Edges[e].Vertex2;
  vtkNew<vtkIdList> faces;
  // The faces are read before any change, since the new faces added below join the edges being
  // rewritten.
  this->GetEdgeFaces(e, faces);

  double midpoint[3];
  this->GetMidpoint(a, b, midpoint);
  const vtkIdType m = this->AddVertex(midpoint);

  // Record e becomes m-b; taking it out of a's ring first keeps IsEdge(a, m) from finding it, so
  // AddFace below creates a new edge a-m.
  this->DeleteEdgeInRing(e, a);
  this->Edges[e].Vertex1 = m;
  for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
  {
    const vtkIdType f = faces->GetId(i);
    const vtkIdType t = this->GetThirdPoint(f, a, b);
    const vtkIdType sideAT = this->IsEdge(a, t);
    if (sideAT != -1)
    {
      // f will no longer contain a, so it leaves side a-t, which the new face joins instead.
      this->DeleteFaceInRing(f, sideAT);
    }
    vtkIdType x[3];
    this->GetFaceVertices(f, x[0], x[1], x[2]);
    const int positionOfA = static_cast<int>(std::find(x, x + 3, a) - x);
    // Keeps the face's direction: when f runs a to b, the two halves (a, m, t) and (m, b, t) both
    // run a, m, b.
    if (x[(positionOfA + 1) % 3] == b)
    {
      this->AddFace(a, m, t);
      this->SetFace(f, m, b, t);
    }
    else
    {
      this->AddFace(t, m, a);
      this->SetFace(f, m, t, b);
    }
    // f now borders the new side t-m, which AddFace has already created with the new face.
    this->AddEdge(t, m, f);
  }
  // Returns the new midpoint vertex; a triangle is split for every face of the edge.
  this->InsertEdgeInRing(e, m);
  return m;
}

void vtkSurfaceBase::MergeVertices(vtkIdType kept, vtkIdType removed)
{
  const vtkIdType joining = this->IsEdge(kept, removed);
  if (joining != -1)
  {
    vtkNew<vtkIdList> faces;
    this->GetEdgeFaces(joining, faces);
    for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
    {
      // Faces on the joining edge would collapse once both ends merge, so they are deleted first.
      this->DeleteFace(faces->GetId(i));
    }
  }

  vtkNew<vtkIdList> around;
  this->GetVertexNeighbourFaces(removed, around);
  for (vtkIdType i = 0; i < around->GetNumberOfIds(); ++i)
  {
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(around->GetId(i), n, vertices);
    // Each face around `removed` now names `kept` instead, leaving edges and rings to the loop
    // below.
    vtkIdType* corner = std::find(vertices, vertices + n, removed);
    if (corner != vertices + n)
    {
      *corner = kept;
    }
  }

  // A copy, because deleting and moving edges below changes the ring being walked.
  const std::vector<vtkIdType> ring = this->VertexRings[removed];
  vtkNew<vtkIdList> faces;
  for (vtkIdType e : ring)
  {
    const vtkIdType b = this->Edges[e].Vertex1 == removed ? this->Edges[e].Vertex2
                                                          : this->Edges[e].Vertex1;
    if (b == kept)
    {
      // The joining edge lost its faces above; with CleanEdges off it is still here.
      this->DeleteEdge(e);
      continue;
    }
    // A shared neighbour b would end with two edges to kept, so the faces of removed-b move onto
    // kept-b and the old record is deleted.
    const vtkIdType existing = this->IsEdge(kept, b);
    if (existing != -1)
    {
      this->GetEdgeFaces(e, faces);
      for (vtkIdType i = 0; i < faces->GetNumberOfIds(); ++i)
      {
        this->DeleteFaceInRing(faces->GetId(i), e);
        this->InsertFaceInRing(faces->GetId(i), existing);
      }
      this->DeleteEdge(e);
    }
    else
    {
      // Otherwise the record itself is redirected to kept-b, keeping its id and faces.
      this->Edges[e].Vertex1 = kept;
      this->Edges[e].Vertex2 = b;
      this->DeleteEdgeInRing(e, removed);
      this->InsertEdgeInRing(e, kept);
    }
  }
  // DeleteEdge may already have freed `removed` through CleanVertex; freeing it twice would queue
  // the id twice.
  if (this->ActiveVertices->GetValue(removed))
  {
    this->FreeVertex(removed);
  }
  this->PolygonsModified();
}

void vtkSurfaceBase::ChangeFaceVertex(vtkIdType f, vtkIdType u, vtkIdType w)
{
  vtkIdType n;
  vtkIdType* vertices;
  this->FaceSlot(f, n, vertices);
  // u must be a corner of f; its two neighbours in f are the sides that change.
  const vtkIdType j = std::find(vertices, vertices + n, u) - vertices;
  const vtkIdType next = vertices[(j + 1) % n];
  const vtkIdType previous = vertices[(j + n - 1) % n];
  vertices[j] = w;

  for (vtkIdType x : { next, previous })
  {
    const vtkIdType e = this->IsEdge(u, x);
    // A side edge u-x with at most one face and no w-x edge yet is moved whole to w-x, keeping its
    // record and face.
    if (e != -1 && this->Edges[e].Face2 == -1 && this->IsEdge(w, x) == -1)
    {
      this->Edges[e].Vertex1 = w;
      this->Edges[e].Vertex2 = x;
      this->DeleteEdgeInRing(e, u);
      this->InsertEdgeInRing(e, w);
      this->CleanVertex(u);
      continue;
    }
    if (e != -1)
    {
      // Otherwise f leaves u-x, which is cleaned if left faceless, and joins w-x, created when
      // missing.
      this->DeleteFaceInRing(f, e);
      this->CleanEdge(e);
    }
    this->AddEdge(w, x, f);
  }
  // The face is unoriented again and takes its orientation from its neighbours.
  this->OrientedPolygons->SetValue(f, 0);
  this->ConquerOrientationFromFace(f);
  this->PolygonsModified();
}

// ---------------------------------------------------------------------------
// Diagnostics.

bool vtkSurfaceBase::CheckStructure()
{
  std::ostringstream problems;
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  for (vtkIdType i = 0; i < numberOfFaces; ++i)
  {
    if (!this->ActivePolygons->GetValue(i))
    {
      continue;
    }
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(i, n, vertices);
    // Every pair of consecutive vertices of an active face, wrapping round, must have an edge
    // record.
    for (vtkIdType j = 1; j <= n; ++j)
    {
      const vtkIdType x = vertices[j - 1];
      const vtkIdType y = vertices[j % n];
      if (this->IsEdge(x, y) == -1)
      {
        problems << "Problem ! Face " << i << " misses edge [" << x << " " << y << "]\n";
      }
    }
  }
  vtkNew<vtkIdList> faces;
  for (std::size_t i = 0; i < this->Edges.size(); ++i)
  {
    this->GetEdgeFaces(static_cast<vtkIdType>(i), faces);
    for (vtkIdType k = 0; k < faces->GetNumberOfIds(); ++k)
    {
      const vtkIdType face = faces->GetId(k);
      vtkIdType n;
      vtkIdType* vertices;
      this->FaceSlot(face, n, vertices);
      // Every face recorded on an edge must contain both of its ends.
      for (vtkIdType vertex : { this->Edges[i].Vertex1, this->Edges[i].Vertex2 })
      {
        if (std::find(vertices, vertices + n, vertex) == vertices + n)
        {
          problems << "Problem ! In edge " << i << ": Vertex " << vertex << " should be in face "
                   << face << " but it is not.\n";
        }
      }
    }
  }
  lorandix::printMessage(problems.str());
  // True when a problem was found; the problems are printed either way.
  return !problems.str().empty();
}

void vtkSurfaceBase::DisplayInternals(bool exitOnProblem)
{
  std::ostringstream out;
  out << "********************************************\n"
      << "*******    Internals:                  *****\n"
      << this->GetNumberOfPoints() << " Vertices \n"
      << this->GetNumberOfCells() << " Polygons \n"
      << this->Edges.size() << " Edges \n"
      << "********************************************\n"
      << "*******    Polygons:                  ******\n";
  // Every face slot is listed, deleted ones included, as are all edge records.
  for (vtkIdType i = 0; i < this->GetNumberOfCells(); ++i)
  {
    vtkIdType n;
    vtkIdType* vertices;
    this->FaceSlot(i, n, vertices);
    out << "Face " << i << " vertices :";
    for (vtkIdType k = 0; k < n; ++k)
    {
      out << " " << vertices[k];
    }
    out << "\n";
  }
  out << "********************************************\n"
      << "*******    Edges:                     ******\n";
  vtkNew<vtkIdList> faces;
  for (std::size_t i = 0; i < this->Edges.size(); ++i)
  {
    out << "Edge " << i << " vertices :" << this->Edges[i].Vertex1 << " "
        << this->Edges[i].Vertex2;
    this->GetEdgeFaces(static_cast<vtkIdType>(i), faces);
    if (faces->GetNumberOfIds() == 0)
    {
      out << ", no adjacent face";
    }
    else
    {
      out << ", faces :";
      for (vtkIdType k = 0; k < faces->GetNumberOfIds(); ++k)
      {
        out << " " << faces->GetId(k);
      }
    }
    out << "\n";
  }
  lorandix::printMessage(out.str());
  // Ends the program with status 1 when a structure problem was found and exitOnProblem is set.
  if (this->CheckStructure() && exitOnProblem)
  {
    std::exit(1);
  }
}

namespace
{
// Number of vertices by the number of distinct faces around them; the
// histogram has at least 1000 bins and always one more than the largest count.
std::vector<int> FacesPerVertexHistogram(vtkSurfaceBase* surface)
{
  // Vertex ids outside active use are counted too, in bin 0 when they have no face.
  std::vector<int> histogram(1000, 0);
  vtkNew<vtkIdList> faces;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    surface->GetVertexNeighbourFaces(v, faces);
    const std::size_t count = static_cast<std::size_t>(faces->GetNumberOfIds());
    // Grows to count + 2 bins, so the largest count is always followed by an empty bin, which
    // GetValenceTab's scan for the end relies on.
    if (count + 2 > histogram.size())
    {
      histogram.resize(count + 2, 0);
    }
    ++histogram[count];
  }
  return histogram;
}
}

double vtkSurfaceBase::GetValenceEntropy()
{
  const std::vector<int> histogram = FacesPerVertexHistogram(this);
  const double numberOfPoints = static_cast<double>(this->GetNumberOfPoints());
  double entropy = 0.0;
  for (int count : histogram)
  {
    if (count > 0)
    {
      // Shannon entropy in bits over all points: counts 6, 6, 5, 5 give p = 0.5 twice and 1 bit;
      // with no points no bin is filled and the result is 0.
      const double p = count / numberOfPoints;
      entropy -= p * std::log(p) / std::log(2.0);
    }
  }
  return entropy;
}

void vtkSurfaceBase::GetValenceTab(char* fileName)
{
  const std::vector<int> histogram = FacesPerVertexHistogram(this);
  int first = 0;
  for (std::size_t i = 0; i + 1 < histogram.size(); ++i)
  {
    // first is the empty bin just before the first non-empty one that follows an empty bin: bins
    // [0, 0, 0, 2, 5, 3, 0] give first = 2.
    if (histogram[i] == 0 && histogram[i + 1] != 0)
    {
      first = static_cast<int>(i);
      break;
    }
  }
  int end = 0;
  // Scans down from the second-to-last bin for a non-empty bin followed by an empty one; the same
  // bins give j = 5 and end = 7, so degrees 2 to 6 are written.
  for (std::size_t j = histogram.size() - 1; j-- > 0;)
  {
    if (histogram[j] != 0 && histogram[j + 1] == 0)
    {
      end = static_cast<int>(j) + 2;
      break;
    }
  }
  std::ostringstream bounds;
  bounds << first << "\n" << end << "\n";
  lorandix::printMessage(bounds.str());
  // A null name is passed on as an empty string.
  lorandix::OutputFile file(fileName ? fileName : "");
  for (int j = first; j < end; ++j)
  {
    file.Stream() << "Degree " << j << " : " << (histogram[j] ? histogram[j] + 1 : 0) << "\n";
  }
  file.Finish();
}
