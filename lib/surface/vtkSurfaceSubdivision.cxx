// Subdivision of vtkSurface: faces split at the midpoints of their edges,
// either where edges are long or everywhere.

#include "vtkSurfaceSubdivision.h"

#include <vtkIdList.h>
#include <vtkNew.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<vtkIdType, vtkIdType> VertexPair;

VertexPair Unordered(vtkIdType a, vtkIdType b)
{
  return VertexPair(std::min(a, b), std::max(a, b));
}

// Appends the corners of the triangles that replace the face (P, Q, R) when
// the edges with a midpoint (not -1) are split: two triangles for one split
// edge, three for two, four for three; each keeps the face's orientation.
void AppendSplitTriangles(vtkIdType P, vtkIdType Q, vtkIdType R, vtkIdType mPQ, vtkIdType mQR,
  vtkIdType mRP, std::vector<vtkIdType>& corners)
{
  const int pattern = (mPQ != -1 ? 1 : 0) | (mQR != -1 ? 2 : 0) | (mRP != -1 ? 4 : 0);
  switch (pattern)
  {
    case 0:
      corners.insert(corners.end(), { P, Q, R });
      break;
    case 1:
      corners.insert(corners.end(), { P, mPQ, R, mPQ, Q, R });
      break;
    case 2:
      corners.insert(corners.end(), { Q, mQR, P, mQR, R, P });
      break;
    case 4:
      corners.insert(corners.end(), { R, mRP, Q, mRP, P, Q });
      break;
    case 3:
      corners.insert(corners.end(), { Q, mQR, mPQ, mQR, R, P, P, mPQ, mQR });
      break;
    case 5:
      corners.insert(corners.end(), { P, mPQ, mRP, mPQ, Q, R, R, mRP, mPQ });
      break;
    case 6:
      corners.insert(corners.end(), { R, mRP, mQR, mRP, P, Q, Q, mQR, mRP });
      break;
    default:
      corners.insert(
        corners.end(), { P, mPQ, mRP, mPQ, Q, mQR, mQR, R, mRP, mPQ, mQR, mRP });
      break;
  }
}

// The ids of the `count` longest active edges in increasing order (the lower
// id first among edges of equal length, so the choice never varies).
std::vector<vtkIdType> LongestEdges(vtkSurface* surface, vtkIdType count)
{
  std::vector<std::pair<double, vtkIdType>> edges;
  edges.reserve(static_cast<std::size_t>(surface->GetNumberOfEdges()));
  for (vtkIdType e = 0; e < surface->GetNumberOfEdges(); ++e)
  {
    if (surface->IsEdgeActive(e))
    {
      edges.emplace_back(-surface->GetEdgeLength(e), e);
    }
  }
  if (count < static_cast<vtkIdType>(edges.size()))
  {
    const auto end = edges.begin() + std::max<vtkIdType>(count, 0);
    std::nth_element(edges.begin(), end, edges.end());
    edges.erase(end, edges.end());
  }
  std::vector<vtkIdType> ids;
  ids.reserve(edges.size());
  for (const auto& edge : edges)
  {
    ids.push_back(edge.second);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}
}

namespace lorandix
{
vtkSurface* subdivideLongestEdges(
  vtkSurface* surface, vtkIdType newVertices, vtkIntArray* parent1, vtkIntArray* parent2)
{
  const vtkIdType numberOfVertices = surface->GetNumberOfPoints();
  const vtkIdType numberOfEdges = surface->GetNumberOfEdges();
  const vtkIdType numberOfFaces = surface->GetNumberOfCells();
  const std::vector<vtkIdType> split = LongestEdges(surface, newVertices);
  const vtkIdType numberOfSplitEdges = static_cast<vtkIdType>(split.size());
  vtkSurface* subdivided = vtkSurface::New();
  subdivided->Init(static_cast<int>(numberOfVertices + numberOfSplitEdges),
    static_cast<int>(numberOfFaces + 3 * numberOfSplitEdges),
    static_cast<int>(numberOfEdges + 3 * numberOfSplitEdges));
  const bool withParents = parent1 && parent2;
  if (withParents)
  {
    parent1->SetNumberOfValues(numberOfVertices + numberOfSplitEdges);
    parent2->SetNumberOfValues(numberOfVertices + numberOfSplitEdges);
  }
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    surface->GetPointCoordinates(v, p);
    subdivided->AddVertex(p);
  }
  std::vector<vtkIdType> midpoints(static_cast<std::size_t>(numberOfEdges), -1);
  for (vtkIdType e : split)
  {
    vtkIdType a;
    vtkIdType b;
    surface->GetEdgeVertices(e, a, b);
    double pa[3];
    double pb[3];
    surface->GetPointCoordinates(a, pa);
    surface->GetPointCoordinates(b, pb);
    double midpoint[3] = { (pa[0] + pb[0]) / 2.0, (pa[1] + pb[1]) / 2.0,
      (pa[2] + pb[2]) / 2.0 };
    midpoints[e] = subdivided->AddVertex(midpoint);
    if (withParents)
    {
      parent1->SetValue(midpoints[e], static_cast<int>(a));
      parent2->SetValue(midpoints[e], static_cast<int>(b));
    }
  }
  std::vector<vtkIdType> corners;
  corners.reserve(static_cast<std::size_t>(3 * (numberOfFaces + 3 * numberOfSplitEdges)));
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    if (!surface->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType P, Q, R;
    surface->GetFaceVertices(f, P, Q, R);
    AppendSplitTriangles(P, Q, R, midpoints[surface->IsEdge(P, Q)],
      midpoints[surface->IsEdge(Q, R)], midpoints[surface->IsEdge(R, P)], corners);
  }
  subdivided->AddTriangles(corners);
  return subdivided;
}
}

void vtkSurface::SplitFaceAtMidpoints(vtkIdType f, const std::vector<vtkIdType>& m)
{
  // m holds P, Q, R and the midpoints of PQ, QR, RP (-1 where an edge stays whole).
  if (m[3] == -1 && m[4] == -1 && m[5] == -1)
  {
    return;
  }
  std::vector<vtkIdType> corners;
  AppendSplitTriangles(m[0], m[1], m[2], m[3], m[4], m[5], corners);
  this->DeleteFace(f);
  for (std::size_t c = 0; c < corners.size(); c += 3)
  {
    this->AddPolygon(3, &corners[c]);
  }
}

void vtkSurface::SplitLongEdges(double ratio)
{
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
  const double threshold =
    lengths->GetNumberOfValues() > 0 ? ratio * sum / lengths->GetNumberOfValues() : 0.0;
  this->DeleteEdgeLengths();

  vtkNew<vtkIdList> faces;
  for (bool split = true; split;)
  {
    split = false;
    // Midpoints are recorded by vertex pair: edge ids change as faces are replaced.
    std::map<VertexPair, vtkIdType> midpoints;
    for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
    {
      this->GetEdgeFaces(e, faces);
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
    const vtkIdType numberOfFaces = this->GetNumberOfCells();
    for (vtkIdType f = 0; f < numberOfFaces; ++f)
    {
      vtkIdType n;
      vtkIdType* vertices;
      this->GetFaceVertices(f, n, vertices);
      if (n != 3 || !this->IsFaceActive(f))
      {
        continue;
      }
      std::vector<vtkIdType> corners(vertices, vertices + 3);
      for (int k = 0; k < 3; ++k)
      {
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

vtkSurface* vtkSurface::Subdivide(vtkIntArray* parent1, vtkIntArray* parent2)
{
  return lorandix::subdivideLongestEdges(this, this->GetNumberOfEdges(), parent1, parent2);
}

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
    const vtkIdType mPQ = midpoints.at(Unordered(P, Q));
    const vtkIdType mQR = midpoints.at(Unordered(Q, R));
    const vtkIdType mRP = midpoints.at(Unordered(R, P));
    this->DeleteFace(f);
    this->AddFace(P, mPQ, mRP);
    this->AddFace(mPQ, Q, mQR);
    this->AddFace(mQR, R, mRP);
    this->AddFace(mPQ, mQR, mRP);
  }
  this->Modified();
  this->SetCleanEdges(cleanEdges);
  this->SetCleanVertices(cleanVertices);
}
