// Definitions of vtkVerticesProcessing, included where the template is compiled.

#include "vtkVerticesProcessing.h"

#include "vtkSurface.h"

#include <algorithm>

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
  if (!this->HasTopologyCopy())
  {
    this->Input->GetVertexNeighbours(v, neighbours);
    return;
  }
  // The other ends of the edges around v, in ring order, as the surface gives them.
  const vtkIdType count = this->ItemEdgeCount(v);
  neighbours->SetNumberOfIds(count);
  std::copy(this->ItemNeighbours(v), this->ItemNeighbours(v) + count, neighbours->GetPointer(0));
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
int vtkVerticesProcessing<Base>::ConnexityConstraintProblem(
  vtkIdType v, vtkIdType edge, vtkIdType fromCluster, vtkIdType toCluster)
{
  if (!this->ConnexityConstraint)
  {
    return 0;
  }
  if (!this->HasTopologyCopy())
  {
    // Asked outside a run: answered from a copy taken for this question only.
    this->CopyTopology();
    const int problem = this->ConnexityConstraintProblem(v, edge, fromCluster, toCluster);
    this->ReleaseTopologyCopy();
    return problem;
  }
  const int* clustering = this->Clustering->GetPointer(0);
  // The neighbours of v that share its cluster.
  std::vector<vtkIdType>& sameCluster = this->SameCluster;
  sameCluster.clear();
  const std::int32_t* others = this->ItemNeighbours(v);
  for (vtkIdType i = 0; i < this->ItemEdgeCount(v); ++i)
  {
    if (clustering[others[i]] == fromCluster)
    {
      sameCluster.push_back(others[i]);
    }
  }
  const vtkIdType neighbours = static_cast<vtkIdType>(sameCluster.size());
  if (neighbours == 0)
  {
    return 0;
  }
  // Are they connected through edges among themselves? A neighbour listed
  // twice (two edges to it) is reached once, so it always counts as cut off.
  // A reached neighbour has left the list, so only the far ends of its edges
  // can be taken from it.
  std::vector<vtkIdType>& front = this->Front;
  front.assign(1, sameCluster[0]);
  TakeFromList(sameCluster, sameCluster[0]);
  vtkIdType reached = 1;
  for (std::size_t next = 0; next < front.size(); ++next)
  {
    const vtkIdType u = front[next];
    others = this->ItemNeighbours(u);
    for (vtkIdType i = 0; i < this->ItemEdgeCount(u); ++i)
    {
      if (TakeFromList(sameCluster, others[i]))
      {
        front.push_back(others[i]);
        ++reached;
      }
    }
  }
  return reached != neighbours ? 1 : 0;
}

template <class Base>
bool vtkVerticesProcessing<Base>::TakeFromList(std::vector<vtkIdType>& list, vtkIdType item)
{
  const auto kept = std::remove(list.begin(), list.end(), item);
  const bool found = kept != list.end();
  list.erase(kept, list.end());
  return found;
}
