// The connected components of vtkSurface: finding them, copying some of them
// out, and joining them into one.

#include "vtkSurface.h"

#include "Messages.h"

#include <vtkCleanPolyData.h>
#include <vtkDelaunay3D.h>
#include <vtkEdgeTable.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPriorityQueue.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<vtkIdType, vtkIdType> VertexPair;
}

// Vertices are grouped by a breadth-first walk from each vertex not yet reached. The result stays
// cached in ConnectedComponents until DeleteConnectedComponents or DeleteCaches. Components come
// out in order of their lowest vertex id, and each list begins with that seed. A vertex with no
// neighbours forms a component of its own.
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
      // A vertex can be queued by several neighbours before it is reached, so it is checked again
      // here. This keeps each vertex in exactly one component.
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
    component->Squeeze();
    // The collection takes its own reference to the list, so the list outlives the vtkNew that
    // made it.
    this->ConnectedComponents->AddItem(component);
  }
  return this->ConnectedComponents;
}

// Builds a new surface that the caller owns. It holds the listed vertices renumbered 0, 1, ... in
// the order given, for example {5, 2} becomes newId[5] = 0 and newId[2] = 1. A face is kept only
// if every one of its corners is listed. An empty list gives an empty surface.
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
    // The corners are copied because they are translated in place, and the pointer refers to this
    // surface's own storage.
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

vtkSurface* vtkSurface::GetBiggestConnectedComponent()
{
  vtkIdListCollection* components = this->GetConnectedComponents();
  vtkIdList* largest = nullptr;
  for (int i = 0; i < components->GetNumberOfItems(); ++i)
  {
    vtkIdList* component = components->GetItem(i);
    // The comparison is strict, so among components of equal size the first one listed wins. With
    // no components the copy is empty.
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

vtkSurface* vtkSurface::GetBiggestConnectedComponents(int n)
{
  vtkIdListCollection* components = this->GetConnectedComponents();
  std::vector<std::pair<int, vtkIdType>> sizes;
  for (int i = 0; i < components->GetNumberOfItems(); ++i)
  {
    sizes.emplace_back(i, components->GetItem(i)->GetNumberOfIds());
  }
  // The sort is stable, so components of equal size keep their discovery order, both in the
  // printed index:size report and in which ones are kept.
  std::stable_sort(sizes.begin(), sizes.end(),
    [](const auto& a, const auto& b) { return a.second > b.second; });
  std::ostringstream report;
  for (const auto& [index, size] : sizes)
  {
    report << index << ":" << size << "\n";
  }
  lorandix::printMessage(report.str());
  std::vector<vtkIdType> vertices;
  // A negative n keeps nothing, and an n above the component count keeps them all.
  const std::size_t kept = std::min(sizes.size(), static_cast<std::size_t>(std::max(n, 0)));
  for (std::size_t i = 0; i < kept; ++i)
  {
    vtkIdList* component = components->GetItem(sizes[i].first);
    vertices.insert(vertices.end(), component->GetPointer(0),
      component->GetPointer(0) + component->GetNumberOfIds());
  }
  return this->CopyVertices(vertices);
}

// Merges points closer than tolerance times the bounding-box diagonal (0.001 on a diagonal of 50
// gives 0.05). It then links the components by adding the shortest Delaunay edges between
// different components until one is left. Returns a new surface that the caller owns.
vtkSurface* vtkSurface::CleanConnectivity(double tolerance)
{
  vtkNew<vtkCleanPolyData> cleaner;
  cleaner->SetInputData(this);
  cleaner->SetTolerance(tolerance * this->GetBoundingBoxDiagonalLength());
  cleaner->Update();
  vtkSurface* joined = vtkSurface::New();
  joined->CreateFromPolyData(cleaner->GetOutput());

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
  // label gives each vertex's current component. members lists each component's vertices, so a
  // merge relabels only the vertices of the absorbed side.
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
  edges->InitEdgeInsertion(numberOfVertices);
  vtkNew<vtkIdList> cellPoints;
  for (vtkIdType cell = 0; cell < tetrahedra->GetNumberOfCells(); ++cell)
  {
    tetrahedra->GetCellPoints(cell, cellPoints);
    for (vtkIdType i = 0; i < cellPoints->GetNumberOfIds(); ++i)
    {
      for (vtkIdType j = i + 1; j < cellPoints->GetNumberOfIds(); ++j)
      {
        // Neighbouring tetrahedra share edges; the check stores each edge once.
        if (edges->IsEdge(cellPoints->GetId(i), cellPoints->GetId(j)) == -1)
        {
          edges->InsertEdge(cellPoints->GetId(i), cellPoints->GetId(j));
        }
      }
    }
  }
  report << edges->GetNumberOfEdges() << " edges for the tetraedral mesh\n";

  // The queue pops the smallest priority first, so edges are tried from shortest to longest. Each
  // item id indexes ends.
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
    shortest->Insert(joined->GetDistanceBetweenVertices(u, w), static_cast<vtkIdType>(ends.size()));
    ends.emplace_back(u, w);
  }
  int remaining = components->GetNumberOfItems();
  while (remaining > 1)
  {
    double length;
    const vtkIdType next = shortest->Pop(0, length);
    // The queue has run dry before the components became one, so the result still has several
    // components.
    if (next == -1)
    {
      report << "***************PROBLEM*******************," << remaining
             << " remaining components\n";
      break;
    }
    std::tie(u, w) = ends[next];
    // Edges inside one component cannot join anything, and an edge the surface already has must
    // not be added twice.
    if (u == w || label[u] == label[w] || joined->IsEdge(u, w) != -1)
    {
      continue;
    }
    joined->AddEdge(u, w);
    const int kept = label[u];
    const int absorbed = label[w];
    for (vtkIdType v : members[absorbed])
    {
      label[v] = kept;
    }
    members[kept].insert(members[kept].end(), members[absorbed].begin(), members[absorbed].end());
    members[absorbed].clear();
    --remaining;
  }
  // The added edges make the cached edge lengths and components stale, so both are dropped and
  // recomputed on the next request.
  joined->DeleteEdgeLengths();
  joined->DeleteConnectedComponents();
  report << "pro\n";
  lorandix::printMessage(report.str());
  return joined;
}
