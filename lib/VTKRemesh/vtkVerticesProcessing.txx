// Definitions of vtkVerticesProcessing, included where the template is compiled.

#include "vtkVerticesProcessing.h"

#include "vtkSurface.h"

// A class template cannot be handed out by the toolkit's object factory (an
// override could not name which instantiation it replaces), so New always
// constructs directly.
template <class Base>
vtkVerticesProcessing<Base>* vtkVerticesProcessing<Base>::New()
{
  auto* created = new vtkVerticesProcessing<Base>;
  created->InitializeObjectBase();
  return created;
}

template <class Base>
vtkVerticesProcessing<Base>::vtkVerticesProcessing()
  : SameCluster(vtkSmartPointer<vtkIdList>::New())
{
  this->ClusteringType = 1;
}

template <class Base>
int vtkVerticesProcessing<Base>::GetNumberOfItems()
{
  return this->Input ? static_cast<int>(this->Input->GetNumberOfPoints()) : 0;
}

template <class Base>
void vtkVerticesProcessing<Base>::GetItemCoordinates(vtkIdType v, double* x)
{
  this->Input->GetPoint(v, x);
}

template <class Base>
void vtkVerticesProcessing<Base>::GetItemNeighbours(vtkIdType v, vtkIdList* neighbours)
{
  this->Input->GetVertexNeighbours(v, neighbours);
}

template <class Base>
void vtkVerticesProcessing<Base>::GetEdgeItems(vtkIdType e, vtkIdType& v1, vtkIdType& v2)
{
  this->Input->GetEdgeVertices(e, v1, v2);
}

template <class Base>
void vtkVerticesProcessing<Base>::GetItemEdges(vtkIdType v, vtkIdList* edges)
{
  this->Input->GetVertexNeighbourEdges(v, edges);
}

template <class Base>
int vtkVerticesProcessing<Base>::GetNumberOfDualItems()
{
  return this->Input ? static_cast<int>(this->Input->GetNumberOfCells()) : 0;
}

template <class Base>
double vtkVerticesProcessing<Base>::GetItemArea(vtkIdType v)
{
  return this->Input->GetVertexArea(v);
}

template <class Base>
void vtkVerticesProcessing<Base>::AddItemRingToProcess(vtkIdType v)
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  this->Input->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    this->EdgeQueue.push(edges[i]);
  }
}

template <class Base>
int vtkVerticesProcessing<Base>::ConnexityConstraintProblem(
  vtkIdType v, vtkIdType edge, vtkIdType fromCluster, vtkIdType)
{
  return this->ConnexityConstraintProblemLocal(
    v, edge, fromCluster, this->SameCluster, this->Front);
}

template <class Base>
int vtkVerticesProcessing<Base>::ConnexityConstraintProblemLocal(vtkIdType v, vtkIdType,
  vtkIdType fromCluster, vtkIdList* sameCluster, std::queue<vtkIdType>& front)
{
  if (!this->ConnexityConstraint)
  {
    return 0;
  }
  vtkSurface* input = this->Input;
  vtkIntArray* clustering = this->Clustering;
  // The neighbours of v that share its cluster.
  sameCluster->Reset();
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  input->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    vtkIdType v1;
    vtkIdType v2;
    input->GetEdgeVertices(edges[i], v1, v2);
    const vtkIdType other = v1 == v ? v2 : v1;
    if (clustering->GetValue(other) == fromCluster)
    {
      sameCluster->InsertNextId(other);
    }
  }
  const vtkIdType neighbours = sameCluster->GetNumberOfIds();
  if (neighbours == 0)
  {
    return 0;
  }
  // Are they connected through edges among themselves?
  front.push(sameCluster->GetId(0));
  sameCluster->DeleteId(sameCluster->GetId(0));
  vtkIdType reached = 1;
  while (!front.empty())
  {
    const vtkIdType u = front.front();
    front.pop();
    input->GetVertexNeighbourEdges(u, numberOfEdges, edges);
    for (vtkIdType i = 0; i < numberOfEdges; ++i)
    {
      vtkIdType v1;
      vtkIdType v2;
      input->GetEdgeVertices(edges[i], v1, v2);
      for (vtkIdType end : { v1, v2 })
      {
        if (sameCluster->IsId(end) >= 0)
        {
          sameCluster->DeleteId(end);
          front.push(end);
          ++reached;
        }
      }
    }
  }
  return reached != neighbours ? 1 : 0;
}
