/*
 * Gathers face neighbourhoods of a vtkSurface by walking its vertex-edge-face adjacency.
 * ComputeNRingCells resets both tags and seeds CurrentFront and the cell list through
 * StartFromVertex or StartFromFace. Each ring then calls ExpandFront, which expands each untagged
 * front vertex with ExpandVertex: this queues the edge far ends into NextFront and passes both
 * edge faces to CollectFace, which drops unset or tagged faces. ComputeDistanceRingCells instead
 * crosses edges through a queue, using only CellsTag. SetInputData must come first, because it
 * sizes the tags used by every query.
 */
#include "vtkNeighbourhoodComputation.h"

#include "Messages.h"
#include "vtkSurface.h"
#include "vtkTag.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>

#include <cmath>
#include <queue>
#include <utility>

vtkObjectFactoryNewMacro(vtkNeighbourhoodComputation);

// The tags and id lists are created here and owned by the object; the destructor deletes each of
// them.
vtkNeighbourhoodComputation::vtkNeighbourhoodComputation()
  : Input(nullptr)
  , CellType(0)
  , CellsTag(vtkTag::New())
  , VerticesTag(vtkTag::New())
  , CurrentFront(vtkIdList::New())
  , NextFront(vtkIdList::New())
  , SpareList(vtkIdList::New())
{
}

vtkNeighbourhoodComputation::~vtkNeighbourhoodComputation()
{
  this->CellsTag->Delete();
  this->VerticesTag->Delete();
  this->CurrentFront->Delete();
  this->NextFront->Delete();
  this->SpareList->Delete();
}

void vtkNeighbourhoodComputation::SetInputData(vtkSurface* input)
{
  // Modified is only signalled when a different surface is bound.
  if (this->Input != input)
  {
    this->Input = input;
    this->Modified();
  }
  // Sized even when the surface is the same one: its counts may have changed.
  this->CellsTag->SetNumberOfItems(static_cast<int>(input->GetNumberOfCells()));
  this->VerticesTag->SetNumberOfItems(static_cast<int>(input->GetNumberOfPoints()));
}

void vtkNeighbourhoodComputation::SetCellType(int cellType)
{
  if (this->CellType != cellType)
  {
    this->CellType = cellType;
    this->Modified();
  }
}

void vtkNeighbourhoodComputation::ComputeNRingCells(vtkIdType start, int rings, vtkIdList* cells)
{
  // Each query starts from empty tags, so no query sees the marks of an earlier one.
  this->CellsTag->Reset();
  this->VerticesTag->Reset();
  if (this->CellType)
  {
    // The start vertex is not tagged here, so the first ExpandFront expands it but finds only
    // faces already collected.
    this->StartFromVertex(start, cells);
  }
  else
  {
    this->StartFromFace(start, cells);
  }
  // Face start with rings = 1: the front a, b, c is expanded, and this adds every face around the
  // three corners.
  for (int ring = 0; ring < rings; ++ring)
  {
    this->ExpandFront(cells);
  }
}

void vtkNeighbourhoodComputation::StartFromVertex(vtkIdType vertex, vtkIdList* cells)
{
  this->CurrentFront->Reset();
  this->CurrentFront->InsertNextId(vertex);
  this->Input->GetVertexNeighbourFaces(vertex, cells);
  for (vtkIdType k = 0; k < cells->GetNumberOfIds(); ++k)
  {
    this->CellsTag->Tag(cells->GetId(k));
  }
}

void vtkNeighbourhoodComputation::StartFromFace(vtkIdType face, vtkIdList* cells)
{
  vtkIdType a, b, c;
  this->Input->GetFaceVertices(face, a, b, c);
  this->CurrentFront->Reset();
  this->CurrentFront->InsertNextId(a);
  this->CurrentFront->InsertNextId(b);
  this->CurrentFront->InsertNextId(c);
  // Unlike the vertex start, this clears cells here, before the start face goes in first.
  cells->Reset();
  cells->InsertNextId(face);
  this->CellsTag->Tag(face);
}

void vtkNeighbourhoodComputation::ExpandFront(vtkIdList* cells)
{
  this->NextFront->Reset();
  for (vtkIdType k = 0; k < this->CurrentFront->GetNumberOfIds(); ++k)
  {
    const vtkIdType vertex = this->CurrentFront->GetId(k);
    // A front may list a vertex several times, or one expanded in an earlier ring.
    if (!this->VerticesTag->IsTagged(vertex))
    {
      this->VerticesTag->Tag(vertex);
      this->ExpandVertex(vertex, cells);
    }
  }
  // The vertices queued in this ring become the front of the next one; the old front is reset when
  // the next call begins.
  std::swap(this->CurrentFront, this->NextFront);
}

void vtkNeighbourhoodComputation::ExpandVertex(vtkIdType vertex, vtkIdList* cells)
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  this->Input->GetVertexNeighbourEdges(vertex, numberOfEdges, edges);
  for (vtkIdType k = 0; k < numberOfEdges; ++k)
  {
    vtkIdType end1, end2, face1, face2;
    this->Input->GetEdgeVertices(edges[k], end1, end2);
    // The far end is queued even when it has been expanded already; ExpandFront filters it by
    // VerticesTag.
    this->NextFront->InsertNextId(end1 == vertex ? end2 : end1);
    this->Input->GetEdgeFaces(edges[k], face1, face2);
    this->CollectFace(face1, cells);
    this->CollectFace(face2, cells);
  }
}

void vtkNeighbourhoodComputation::CollectFace(vtkIdType face, vtkIdList* cells)
{
  // A face id of -1 stands for the missing side of a boundary edge.
  if (face != -1 && !this->CellsTag->IsTagged(face))
  {
    cells->InsertNextId(face);
    this->CellsTag->Tag(face);
  }
}

void vtkNeighbourhoodComputation::ComputeDistanceRingCells(
  vtkIdType startFace, double distance, vtkIdList* cells)
{
  // Only faces are tagged in this walk; VerticesTag is left as it is.
  this->CellsTag->Reset();
  if (this->CellType)
  {
    // Ending the process would take the host with it: the query answers
    // with no faces instead.
    lorandix::printError("NOT IMPLEMENTED...\n");
    cells->Reset();
    return;
  }

  vtkIdType a, b, c;
  this->Input->GetFaceVertices(startFace, a, b, c);
  double startCentroid[3];
  this->GetCentroid(a, b, c, startCentroid);
  cells->Reset();
  cells->InsertNextId(startFace);
  this->CellsTag->Tag(startFace);

  // Edges still to cross, each from a face already collected.
  std::queue<int> edgesToCross;
  // IsEdge gives the edge id between two vertices; these are the three edges of the start
  // triangle.
  edgesToCross.push(static_cast<int>(this->Input->IsEdge(a, b)));
  edgesToCross.push(static_cast<int>(this->Input->IsEdge(a, c)));
  edgesToCross.push(static_cast<int>(this->Input->IsEdge(c, b)));

  while (!edgesToCross.empty())
  {
    const vtkIdType edge = edgesToCross.front();
    edgesToCross.pop();
    vtkIdType u, w, face1, face2;
    this->Input->GetEdgeVertices(edge, u, w);
    this->Input->GetEdgeFaces(edge, face1, face2);
    // The face across the edge is the one not collected yet.
    const vtkIdType across =
      (face1 == -1 || !this->CellsTag->IsTagged(face1)) ? face1 : face2;
    // The edge is skipped when there is no face on its far side, or when that face was already
    // entered from another edge.
    if (across == -1 || this->CellsTag->IsTagged(across))
    {
      continue;
    }
    this->CellsTag->Tag(across);
    cells->InsertNextId(across);

    // The vertex of the new face opposite the crossed edge; only its two other edges are queued,
    // since u-w leads back.
    const vtkIdType t = this->Input->GetThirdPoint(across, u, w);
    double centroid[3];
    this->GetCentroid(u, w, t, centroid);
    // The face is collected before this test. With distance 1, a face whose centroid lies 1.2 away
    // is kept, but nothing is crossed beyond it.
    if (std::sqrt(vtkMath::Distance2BetweenPoints(centroid, startCentroid)) < distance)
    {
      edgesToCross.push(static_cast<int>(this->Input->IsEdge(u, t)));
      edgesToCross.push(static_cast<int>(this->Input->IsEdge(w, t)));
    }
  }
}

void vtkNeighbourhoodComputation::GetCentroid(
  vtkIdType a, vtkIdType b, vtkIdType c, double centroid[3])
{
  double pa[3], pb[3], pc[3];
  this->Input->GetPointCoordinates(a, pa);
  this->Input->GetPointCoordinates(b, pb);
  this->Input->GetPointCoordinates(c, pc);
  for (int axis = 0; axis < 3; ++axis)
  {
    centroid[axis] = (pa[axis] + pb[axis] + pc[axis]) / 3.0;
  }
}
