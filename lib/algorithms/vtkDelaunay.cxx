/*
 * Makes a triangle surface Delaunay by flipping edges. DelaunayConform queues every active edge
 * whose criterion exceeds a tolerance, keyed so that the worst violation leaves first. Update pops
 * edges and flips each one that still lies between two triangles whose far corners are not already
 * joined, then re-queues the edges around the flip. The criterion is the sum of the two angles
 * opposite an edge minus pi, positive when the edge should flip. UpdateEdge is an empty hook
 * called after every flip.
 */
#include "vtkDelaunay.h"

#include "vtkSurface.h"

#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPriorityQueue.h>

#include <algorithm>
#include <cmath>

vtkObjectFactoryNewMacro(vtkDelaunay);

namespace
{
const double Pi = 3.141592653589793;

// Violations this small are rounding noise, as for four points on a circle.
const double ViolationTolerance = 1e-5;

// The angle at `apex` between the directions to a and b.
double AngleAt(const double apex[3], const double a[3], const double b[3])
{
  double toA[3];
  double toB[3];
  vtkMath::Subtract(a, apex, toA);
  vtkMath::Subtract(b, apex, toB);
  double cosine = vtkMath::Dot(toA, toB);
  const double lengths = vtkMath::Norm(toA) * vtkMath::Norm(toB);
  if (lengths != 0)
  {
    cosine /= lengths;
  }
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}
}

// The queue lives as long as the object. Input is reference-counted through SetInputData, and the
// destructor releases it by setting null.
vtkDelaunay::vtkDelaunay()
  : Input(nullptr)
  , EdgeQueue(vtkPriorityQueue::New())
  , NumberOfFlipedEdges(0)
{
}

vtkDelaunay::~vtkDelaunay()
{
  this->SetInputData(nullptr);
  this->EdgeQueue->Delete();
}

void vtkDelaunay::PrintSelf(ostream& os, vtkIndent indent)
{
  this->vtkObject::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "Queued edges: " << this->EdgeQueue->GetNumberOfItems() << "\n";
  os << indent << "NumberOfFlipedEdges: " << this->NumberOfFlipedEdges << "\n";
}

void vtkDelaunay::SetInputData(vtkSurface* input)
{
  vtkSetObjectBodyMacro(Input, vtkSurface, input);
}

bool vtkDelaunay::CheckInput()
{
  if (!this->Input)
  {
    vtkErrorMacro(<< "No input surface: set one with SetInputData first.");
    return false;
  }
  return true;
}

void vtkDelaunay::DelaunayConform()
{
  this->NumberOfFlipedEdges = 0;
  if (!this->CheckInput())
  {
    return;
  }
  // Edges left over from an earlier or interrupted run are dropped before the full rescan.
  this->EdgeQueue->Reset();
  const vtkIdType numberOfEdges = this->Input->GetNumberOfEdges();
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (this->Input->IsEdgeActive(e))
    {
      this->PushEdge(e);
    }
  }
  this->Update();
}

bool vtkDelaunay::HasTwoTriangles(vtkIdType edge)
{
  if (this->Input->GetEdgeNumberOfAdjacentFaces(edge) != 2)
  {
    return false;
  }
  vtkIdType faces[2];
  this->Input->GetEdgeFaces(edge, faces[0], faces[1]);
  for (vtkIdType face : faces)
  {
    vtkIdType numberOfVertices;
    vtkIdType* vertices;
    this->Input->GetFaceVertices(face, numberOfVertices, vertices);
    if (numberOfVertices != 3)
    {
      return false;
    }
  }
  return true;
}

bool vtkDelaunay::IsEdgeFlippable(vtkIdType edge)
{
  vtkIdType a, b, face1, face2;
  this->Input->GetEdgeVertices(edge, a, b);
  this->Input->GetEdgeFaces(edge, face1, face2);
  if (face2 == -1)
  {
    return false;
  }
  // An edge whose far corners are already joined cannot be flipped, since the flip would create a
  // second edge between the same two points.
  return this->Input->IsEdge(
           this->Input->GetThirdPoint(face1, a, b), this->Input->GetThirdPoint(face2, a, b)) == -1;
}

void vtkDelaunay::UpdateEdge(vtkIdType) {}

double vtkDelaunay::ComputeDelaunayConformingCriterion(vtkSurface* surface, const vtkIdType& edge)
{
  vtkIdType a, b, face1, face2;
  surface->GetEdgeVertices(edge, a, b);
  surface->GetEdgeFaces(edge, face1, face2);
  if (face2 == -1)
  {
    // A boundary edge scores -1, below the tolerance, so it is never queued.
    return -1;
  }
  double pa[3], pb[3], pf[3], pl[3];
  surface->GetPointCoordinates(a, pa);
  surface->GetPointCoordinates(b, pb);
  surface->GetPointCoordinates(surface->GetThirdPoint(face1, a, b), pf);
  surface->GetPointCoordinates(surface->GetThirdPoint(face2, a, b), pl);
  // Two opposite angles of 90 degrees, four points on a circle, give 0. Two of 100 degrees give
  // 200 - 180 = 20 degrees, about 0.349, a violation.
  return AngleAt(pf, pa, pb) + AngleAt(pl, pa, pb) - Pi;
}

void vtkDelaunay::PushEdge(vtkIdType edge)
{
  if (!this->CheckInput() || !this->IsEdgeFlippable(edge) || !this->HasTwoTriangles(edge))
  {
    return;
  }
  const double violation = ComputeDelaunayConformingCriterion(this->Input, edge);
  // Removing the edge first means an edge already in the queue is re-keyed rather than held twice
  // with a stale priority, and an edge that no longer violates the criterion leaves the queue.
  this->EdgeQueue->DeleteId(edge);
  if (violation > ViolationTolerance)
  {
    // The queue hands out its smallest priority first: the worst violation.
    this->EdgeQueue->Insert(-violation, edge);
  }
}

void vtkDelaunay::Update()
{
  // The count is reset here as well, so after DelaunayConform it holds only this run's flips.
  this->NumberOfFlipedEdges = 0;
  if (!this->CheckInput())
  {
    return;
  }
  while (this->EdgeQueue->GetNumberOfItems() > 0)
  {
    const vtkIdType e = this->EdgeQueue->Pop();
    // A subclass hook may have changed the surface since the edge was queued.
    if (!this->HasTwoTriangles(e))
    {
      continue;
    }
    vtkIdType a, b, face1, face2;
    this->Input->GetEdgeVertices(e, a, b);
    this->Input->GetEdgeFaces(e, face1, face2);
    const vtkIdType f = this->Input->GetThirdPoint(face1, a, b);
    const vtkIdType l = this->Input->GetThirdPoint(face2, a, b);
    // The far corners may have become joined by an earlier flip since this edge was queued.
    if (this->Input->IsEdge(f, l) != -1)
    {
      continue;
    }
    this->Input->FlipEdge(e);
    ++this->NumberOfFlipedEdges;
    this->UpdateEdge(e);
    // The edge now joins f and l: re-queue it and the four sides around it.
    const vtkIdType sides[5][2] = { { f, a }, { f, l }, { f, b }, { l, a }, { l, b } };
    for (const auto& side : sides)
    {
      const vtkIdType edge = this->Input->IsEdge(side[0], side[1]);
      if (edge != -1)
      {
        this->PushEdge(edge);
      }
    }
  }
}
