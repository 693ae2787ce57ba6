/*
 * Simplifies a triangle surface in place by collapsing edges, until no more than
 * NumberOfOutputVertices vertices with edges remain, the queue runs empty or a cancellation is
 * requested. Each vertex carries a quadric that sums the planes of its faces and, on the boundary,
 * the planes standing on its boundary edges. Each edge sits in a priority queue twice, once for
 * each end it may keep, priced by the quadric error the collapse adds. Simplify runs its steps in
 * a fixed order: check the input, allocate, build the quadrics, queue every edge, then pop and
 * collapse, each collapse merging two quadrics and repricing the edges around it, and finally free
 * the scratch memory.
 */
#include "vtkManifoldSimplification.h"

#include "Cancellation.h"
#include "DisplayWindows.h"
#include "vtkQuadricTools.h"
#include "vtkSurface.h"

#include <vtkBitArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPriorityQueue.h>

#include <algorithm>

namespace
{
// Doubles per vertex quadric; the slice of QuadricStorage for vertex v starts at QuadricSize * v.
const int QuadricSize = 10;

// Normal direction (not normalised) of the triangle p0, p1, p2.
void NormalDirection(const double p0[3], const double p1[3], const double p2[3], double normal[3])
{
  double side1[3];
  double side2[3];
  vtkMath::Subtract(p1, p0, side1);
  vtkMath::Subtract(p2, p0, side2);
  vtkMath::Cross(side1, side2, normal);
}
}

vtkManifoldSimplification* vtkManifoldSimplification::New()
{
  // Built with new rather than through the object factory, so no factory override applies.
  auto* simplification = new vtkManifoldSimplification;
  simplification->InitializeObjectBase();
  return simplification;
}

vtkManifoldSimplification::vtkManifoldSimplification()
  : DisplayWindow(nullptr)
  , Input(nullptr)
  , NumberOfOutputVertices(100)
  , EdgeQueue(vtkPriorityQueue::New())
  , RejectedEdges(vtkBitArray::New())
  , FaceList(vtkIdList::New())
  , Display(0)
{
}

vtkManifoldSimplification::~vtkManifoldSimplification()
{
  this->SetInput(nullptr);
  this->EdgeQueue->Delete();
  this->RejectedEdges->Delete();
  this->FaceList->Delete();
  DisplayWindows::Get().Delete(this->DisplayWindow);
}

void vtkManifoldSimplification::PrintSelf(ostream& os, vtkIndent indent)
{
  this->vtkObject::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "NumberOfOutputVertices: " << this->NumberOfOutputVertices << "\n";
  os << indent << "Display: " << this->Display << "\n";
}

void vtkManifoldSimplification::SetInput(vtkSurface* input)
{
  vtkSetObjectBodyMacro(Input, vtkSurface, input);
}

void vtkManifoldSimplification::SetDisplay(int display)
{
  if (this->Display != display)
  {
    this->Display = display;
    this->Modified();
  }
}

void vtkManifoldSimplification::SetNumberOfOutputVertices(int numberOfVertices)
{
  if (this->NumberOfOutputVertices != numberOfVertices)
  {
    this->NumberOfOutputVertices = numberOfVertices;
    this->Modified();
  }
}

void vtkManifoldSimplification::AllocateMemory()
{
  const vtkIdType numberOfPoints = this->Input->GetNumberOfPoints();
  // Quadrics holds pointers into QuadricStorage, so the storage must not be resized while they are
  // in use; the assign also zeroes every quadric.
  this->QuadricStorage.assign(static_cast<std::size_t>(QuadricSize * numberOfPoints), 0.0);
  this->Quadrics.resize(static_cast<std::size_t>(numberOfPoints));
  for (vtkIdType v = 0; v < numberOfPoints; ++v)
  {
    this->Quadrics[v] = this->QuadricStorage.data() + QuadricSize * v;
  }
  const vtkIdType numberOfEdges = this->Input->GetNumberOfEdges();
  // Each edge e has two keys, 2e and 2e+1, so 2E ids cover them all (with 3 edges the keys run
  // from 0 to 5); the max keeps the allocation positive for a surface with no edges.
  this->EdgeQueue->Allocate(std::max<vtkIdType>(2 * numberOfEdges, 1), 1000);
  // Every flag starts cleared, so no rejection carries over from an earlier run.
  this->RejectedEdges->SetNumberOfValues(numberOfEdges);
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    this->RejectedEdges->SetValue(e, 0);
  }
}

void vtkManifoldSimplification::ReleaseMemory()
{
  this->QuadricStorage.clear();
  this->QuadricStorage.shrink_to_fit();
  this->Quadrics.clear();
  this->Quadrics.shrink_to_fit();
  for (std::vector<vtkIdType>* list : { &this->FarEnds1, &this->FarEnds2, &this->EdgesAround })
  {
    list->clear();
    list->shrink_to_fit();
  }
  this->FaceList->Initialize();
  // Shrinks the queue back to its smallest allocation instead of keeping one sized for the last
  // input.
  this->EdgeQueue->Allocate(1, 1000);
  this->RejectedEdges->Initialize();
}

void vtkManifoldSimplification::AddFacePlaneQuadric(double* quadric, vtkIdType face)
{
  double normal[3];
  // The plane of the face is taken through its first corner with the triangle normal, and every
  // corner of the triangle lies on it.
  this->Input->GetTriangleNormal(face, normal);
  vtkIdType corners[3];
  this->Input->GetFaceVertices(face, corners[0], corners[1], corners[2]);
  double corner[3];
  this->Input->GetPointCoordinates(corners[0], corner);
  vtkQuadricTools::AddPointWithNormalQuadric(quadric, corner, normal, 1.0, true);
}

void vtkManifoldSimplification::ComputeVertexQuadrics()
{
  const vtkIdType numberOfPoints = this->Input->GetNumberOfPoints();
  for (vtkIdType v = 0; v < numberOfPoints; ++v)
  {
    double* quadric = this->Quadrics[v];
    // Each quadric is rebuilt from zero, so a vertex with no faces keeps a zero quadric.
    std::fill(quadric, quadric + QuadricSize, 0.0);
    this->Input->GetVertexNeighbourFaces(v, this->FaceList);
    for (vtkIdType i = 0; i < this->FaceList->GetNumberOfIds(); ++i)
    {
      this->AddFacePlaneQuadric(quadric, this->FaceList->GetId(i));
    }
  }
  // Only active edges with exactly one face count as boundary edges here; each adds one plane to
  // both of its ends.
  const vtkIdType numberOfEdges = this->Input->GetNumberOfEdges();
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (this->Input->IsEdgeActive(e) && this->Input->GetEdgeNumberOfAdjacentFaces(e) == 1)
    {
      this->AddBoundaryPlaneQuadric(e);
    }
  }
}

void vtkManifoldSimplification::AddBoundaryPlaneQuadric(vtkIdType edge)
{
  vtkIdType v1, v2;
  this->Input->GetEdgeVertices(edge, v1, v2);
  vtkIdType face, none;
  this->Input->GetEdgeFaces(edge, face, none);
  double p1[3];
  double p2[3];
  double along[3];
  double faceNormal[3];
  double across[3];
  this->Input->GetPointCoordinates(v1, p1);
  this->Input->GetPointCoordinates(v2, p2);
  vtkMath::Subtract(p2, p1, along);
  this->Input->GetTriangleNormal(face, faceNormal);
  // The cross product of the edge direction and the face normal is the normal of the plane that
  // contains the edge and stands perpendicular to its face.
  vtkMath::Cross(along, faceNormal, across);
  // A zero-length edge or a face with a zero normal gives no direction, and then the edge adds
  // nothing.
  if (vtkMath::Normalize(across) == 0)
  {
    return;
  }
  // Both ends take the same plane; it passes through p1 and also contains p2, so using p1 for both
  // is exact.
  vtkQuadricTools::AddPointWithNormalQuadric(this->Quadrics[v1], p1, across, 1.0, true);
  vtkQuadricTools::AddPointWithNormalQuadric(this->Quadrics[v2], p1, across, 1.0, true);
}

void vtkManifoldSimplification::UpdateEdgePriority(vtkIdType edge)
{
  // Both keys are removed before repricing, so an edge never keeps a stale priority.
  this->EdgeQueue->DeleteId(2 * edge);
  this->EdgeQueue->DeleteId(2 * edge + 1);
  if (!this->RejectedEdges->GetValue(edge) && this->Input->IsEdgeActive(edge))
  {
    vtkIdType v1, v2;
    this->Input->GetEdgeVertices(edge, v1, v2);
    double p1[3];
    double p2[3];
    this->Input->GetPointCoordinates(v1, p1);
    this->Input->GetPointCoordinates(v2, p2);
    const double* q1 = this->Quadrics[v1];
    const double* q2 = this->Quadrics[v2];
    double sum[QuadricSize];
    for (int k = 0; k < QuadricSize; ++k)
    {
      sum[k] = q1[k] + q2[k];
    }
    // The error both ends already carry; a collapse costs what it adds.
    const double current =
      vtkQuadricTools::Evaluate(q1, p1, true) + vtkQuadricTools::Evaluate(q2, p2, true);
    // Key 2e prices keeping v1, with v2 moved onto p1, and key 2e+1 prices keeping v2. The queue
    // pops its lowest priority first, so the cheapest collapse comes next.
    this->EdgeQueue->Insert(vtkQuadricTools::Evaluate(sum, p1, true) - current, 2 * edge);
    this->EdgeQueue->Insert(vtkQuadricTools::Evaluate(sum, p2, true) - current, 2 * edge + 1);
    return;
  }
  // A rejected or inactive edge stays out of the queue, and its flag is cleared here. A rejected
  // edge comes back only when a later collapse reprices it as one of the edges around it.
  this->RejectedEdges->SetValue(edge, 0);
}

void vtkManifoldSimplification::RejectEdge(vtkIdType edge)
{
  // The flag only steers the next UpdateEdgePriority into removing the edge's keys, and that call
  // clears it again.
  this->RejectedEdges->SetValue(edge, 1);
  this->UpdateEdgePriority(edge);
}

bool vtkManifoldSimplification::CollectRing(vtkIdType v, std::vector<vtkIdType>& farEnds)
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  this->Input->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  bool onBoundary = false;
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    vtkIdType a, b;
    this->Input->GetEdgeVertices(edges[i], a, b);
    farEnds.push_back(a == v ? b : a);
    // EdgesAround gathers the edges of both rings once each; the collapsed edge belongs to both
    // rings but is listed only once. The linear search makes this quadratic in the valence.
    if (std::find(this->EdgesAround.begin(), this->EdgesAround.end(), edges[i]) ==
      this->EdgesAround.end())
    {
      this->EdgesAround.push_back(edges[i]);
    }
    // Any edge at v with a single face makes v a boundary vertex.
    onBoundary = onBoundary || this->Input->GetEdgeNumberOfAdjacentFaces(edges[i]) == 1;
  }
  return onBoundary;
}

bool vtkManifoldSimplification::CollapseKeepsManifold(vtkIdType edge, vtkIdType v1, vtkIdType v2)
{
  this->FarEnds1.clear();
  this->FarEnds2.clear();
  this->EdgesAround.clear();
  const bool boundary1 = this->CollectRing(v1, this->FarEnds1);
  const bool boundary2 = this->CollectRing(v2, this->FarEnds2);
  // Counts the vertices that are neighbours of both v1 and v2.
  const auto common = std::count_if(this->FarEnds1.begin(), this->FarEnds1.end(),
    [this](vtkIdType end) {
      return std::find(this->FarEnds2.begin(), this->FarEnds2.end(), end) != this->FarEnds2.end();
    });
  const int faces = this->Input->GetEdgeNumberOfAdjacentFaces(edge);
  // A triangle edge must share exactly one neighbour per face: two for an inner edge, one on the
  // boundary. Any further shared neighbour means the collapse would pinch the surface.
  if (common != faces)
  {
    return false;
  }
  // When the two rings hold no vertex beyond the far corners of the edge's
  // faces, the piece is as small as a closed or open surface can be (a
  // tetrahedron, a lone triangle): a collapse would flatten it into doubled
  // faces or a bare edge and lose more than one vertex.
  const auto around = (this->FarEnds1.size() - 1) + (this->FarEnds2.size() - 1) -
    static_cast<std::size_t>(common);
  // around counts the ring vertices other than v1 and v2. A tetrahedron gives 2 + 2 - 2 = 2
  // against 2 faces, and a lone triangle gives 1 + 1 - 1 = 1 against 1 face, so both are refused.
  if (around <= static_cast<std::size_t>(faces))
  {
    return false;
  }
  // An inner edge between two boundary vertices: the collapse would join two
  // stretches of boundary at one vertex.
  return !(faces == 2 && boundary1 && boundary2);
}

bool vtkManifoldSimplification::CollapseTurnsAFaceOver(
  vtkIdType edge, vtkIdType kept, vtkIdType moving)
{
  double keptPosition[3];
  this->Input->GetPointCoordinates(kept, keptPosition);
  vtkIdType face1, face2;
  this->Input->GetEdgeFaces(edge, face1, face2);
  // Only the faces around the moving vertex change shape; the edge's own faces vanish in the
  // collapse and are skipped.
  this->Input->GetVertexNeighbourFaces(moving, this->FaceList);
  for (vtkIdType i = 0; i < this->FaceList->GetNumberOfIds(); ++i)
  {
    const vtkIdType face = this->FaceList->GetId(i);
    if (face == face1 || face == face2)
    {
      continue;
    }
    vtkIdType vertices[3];
    this->Input->GetFaceVertices(face, vertices[0], vertices[1], vertices[2]);
    double before[3][3];
    double after[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->Input->GetPointCoordinates(vertices[k], before[k]);
      // The after triangle is the before triangle with the moving vertex set to the kept position.
      // The normals are left unnormalised because only the sign of their dot product matters, and
      // a negative sign means the face turns over.
      const double* position = vertices[k] == moving ? keptPosition : before[k];
      std::copy(position, position + 3, after[k]);
    }
    double normalBefore[3];
    double normalAfter[3];
    NormalDirection(before[0], before[1], before[2], normalBefore);
    NormalDirection(after[0], after[1], after[2], normalAfter);
    if (vtkMath::Dot(normalBefore, normalAfter) < 0)
    {
      return true;
    }
  }
  return false;
}

bool vtkManifoldSimplification::CollapseEdge(vtkIdType key)
{
  // A key holds both the edge and the end to keep: key 14 is edge 7 keeping v1, and key 15 is edge
  // 7 keeping v2.
  const vtkIdType edge = key / 2;
  vtkIdType v1, v2;
  this->Input->GetEdgeVertices(edge, v1, v2);
  const vtkIdType kept = key % 2 == 0 ? v1 : v2;
  const vtkIdType moving = key % 2 == 0 ? v2 : v1;
  // CollapseKeepsManifold must run first, because it also fills EdgesAround, which the repricing
  // below relies on.
  if (!this->CollapseKeepsManifold(edge, v1, v2) ||
    this->CollapseTurnsAFaceOver(edge, kept, moving))
  {
    // A refused edge leaves the queue with both of its keys.
    this->RejectEdge(edge);
    return false;
  }
  // The kept vertex stays where it is, which matches the position at which this key's cost was
  // measured.
  this->Input->MergeVertices(kept, moving);
  // The quadrics must be summed before the repricing, because the repricing reads them.
  double* keptQuadric = this->Quadrics[kept];
  const double* movingQuadric = this->Quadrics[moving];
  for (int k = 0; k < QuadricSize; ++k)
  {
    keptQuadric[k] += movingQuadric[k];
  }
  // EdgesAround lists the rings as they were before the merge; any of those edges that is no
  // longer active is simply dropped from the queue by UpdateEdgePriority.
  for (vtkIdType around : this->EdgesAround)
  {
    this->UpdateEdgePriority(around);
  }
  return true;
}

bool vtkManifoldSimplification::CheckTriangles()
{
  const vtkIdType numberOfFaces = this->Input->GetNumberOfCells();
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    vtkIdType numberOfVertices;
    vtkIdType* vertices;
    // Vertices are read for every face, but only active faces are checked; the first bad face
    // stops the run before anything is allocated.
    this->Input->GetFaceVertices(f, numberOfVertices, vertices);
    if (this->Input->IsFaceActive(f) && numberOfVertices != 3)
    {
      vtkErrorMacro(<< "Face " << f << " has " << numberOfVertices
                    << " vertices: only triangle surfaces can be simplified.");
      return false;
    }
  }
  return true;
}

void vtkManifoldSimplification::ShowProgress()
{
  this->Input->DisplayMeshProperties();
  DisplayWindows& windows = DisplayWindows::Get();
  if (windows.IsShowingEdges(this->DisplayWindow))
  {
    windows.DisplayInputEdges(this->DisplayWindow);
  }
  windows.Render(this->DisplayWindow);
  windows.Interact(this->DisplayWindow);
}

void vtkManifoldSimplification::Simplify()
{
  if (!this->Input)
  {
    vtkErrorMacro(<< "No input surface: set one with SetInput first.");
    return;
  }
  if (!this->CheckTriangles())
  {
    return;
  }
  this->AllocateMemory();
  this->ComputeVertexQuadrics();
  const vtkIdType numberOfEdges = this->Input->GetNumberOfEdges();
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    this->UpdateEdgePriority(e);
  }

  const vtkIdType numberOfPoints = this->Input->GetNumberOfPoints();
  // Vertices of valence 0 can never be collapsed, so they do not count towards the target.
  vtkIdType remaining = numberOfPoints;
  for (vtkIdType v = 0; v < numberOfPoints; ++v)
  {
    remaining -= this->Input->GetValence(v) == 0 ? 1 : 0;
  }
  // The surface is shown each time remaining reaches the threshold, which then drops to 70%: with
  // 10000 vertices it is shown at 10000, 7000, 4900 and so on.
  vtkIdType displayThreshold = numberOfPoints;
  if (this->Display)
  {
    DisplayWindows& windows = DisplayWindows::Get();
    if (!this->DisplayWindow)
    {
      // The window is created once and kept for later runs; the destructor deletes it.
      this->DisplayWindow = windows.New();
    }
    windows.SetInputData(this->DisplayWindow, this->Input);
    windows.SetWindowName(this->DisplayWindow, "Simplification");
  }

  // An interrupted run leaves the loop, frees its queues and stops.
  while (this->EdgeQueue->GetNumberOfItems() > 0 && remaining > this->NumberOfOutputVertices &&
    !lorandix::cancellationRequested())
  {
    if (this->Display && remaining == displayThreshold)
    {
      this->ShowProgress();
      displayThreshold = displayThreshold * 7 / 10;
    }
    // A failed collapse drops its edge from the queue, and a rejected edge returns only after a
    // successful collapse nearby, which lowers remaining; so the loop always ends.
    remaining -= this->CollapseEdge(this->EdgeQueue->Pop()) ? 1 : 0;
  }

  if (this->Display)
  {
    DisplayWindows::Get().SetWindowName(this->DisplayWindow, "Final Simplification");
    this->ShowProgress();
  }
  // Frees the quadrics and the queue's storage in every case; a new Simplify allocates them again
  // from the surface as it stands then.
  this->ReleaseMemory();
  lorandix::stopIfCancelled();
}
