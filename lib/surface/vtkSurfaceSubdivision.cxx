// Subdivision of vtkSurface: faces split at the midpoints of their edges,
// either where edges are long or everywhere.

#include "vtkSurface.h"

#include <vtkIdList.h>
#include <vtkNew.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<vtkIdType, vtkIdType> VertexPair;

// Keys an edge by its two end vertices in either order, so (7, 3) and (3, 7) both give (3, 7) and
// both faces of the edge find the same midpoint.
VertexPair Unordered(vtkIdType a, vtkIdType b)
{
  return VertexPair(std::min(a, b), std::max(a, b));
}
}

void vtkSurface::SplitFaceAtMidpoints(vtkIdType f, const std::vector<vtkIdType>& m)
{
  // m holds P, Q, R and the midpoints of PQ, QR, RP (-1 where an edge stays whole).
  const vtkIdType P = m[0], Q = m[1], R = m[2], mPQ = m[3], mQR = m[4], mRP = m[5];
  std::vector<std::array<vtkIdType, 3>> triangles;
  // One bit per split edge: 1 for PQ, 2 for QR, 4 for RP. With PQ and RP split the pattern is 1 |
  // 4 = 5. Each triangle below keeps the cyclic order P, Q, R.
  const int pattern = (mPQ != -1 ? 1 : 0) | (mQR != -1 ? 2 : 0) | (mRP != -1 ? 4 : 0);
  switch (pattern)
  {
    case 2:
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
    // Only pattern 0 gets here: no edge is split and the face stays as it was.
    default:
      return;
  }
  this->DeleteFace(f);
  for (auto& triangle : triangles)
  {
    this->AddPolygon(3, triangle.data());
  }
}

void vtkSurface::SplitLongEdges(double ratio)
{
  // The edge and vertex cleaning states are changed for the splitting and restored after the loop,
  // so the caller's settings survive.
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
  // The threshold is ratio times the mean edge length, measured once before any split. Lengths 1,
  // 2 and 3 with ratio 1.5 give 1.5 * 6 / 3 = 3, so only edges longer than 3 split. With no edges
  // the threshold is 0.
  const double threshold =
    lengths->GetNumberOfValues() > 0 ? ratio * sum / lengths->GetNumberOfValues() : 0.0;
  this->DeleteEdgeLengths();

  vtkNew<vtkIdList> faces;
  // Passes repeat until one splits nothing. The threshold stays fixed, so the halves of a long
  // edge can split again in a later pass.
  for (bool split = true; split;)
  {
    split = false;
    // Midpoints are recorded by vertex pair: edge ids change as faces are replaced.
    std::map<VertexPair, vtkIdType> midpoints;
    for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
    {
      this->GetEdgeFaces(e, faces);
      // An edge is split only when it has faces and every one of them is a triangle, since
      // SplitFaceAtMidpoints handles triangles only.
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
    // The face count is taken before the loop, so triangles added during this pass are only looked
    // at in the next pass.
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
      // After the three corners come the midpoints of PQ, QR and RP, or -1, which is the layout
      // SplitFaceAtMidpoints reads.
      std::vector<vtkIdType> corners(vertices, vertices + 3);
      for (int k = 0; k < 3; ++k)
      {
        auto found = midpoints.find(Unordered(corners[k], corners[(k + 1) % 3]));
        corners.push_back(found == midpoints.end() ? -1 : found->second);
      }
      if (corners[3] != -1 || corners[4] != -1 || corners[5] != -1)
      {
        this->SplitFaceAtMidpoints(f, corners);
        // Any split in this pass triggers another pass.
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
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  const vtkIdType numberOfEdges = this->GetNumberOfEdges();
  const vtkIdType numberOfFaces = this->GetNumberOfCells();
  vtkSurface* subdivided = vtkSurface::New();
  // Capacities: each edge adds a vertex, each face becomes four, and each edge gives two halves
  // plus three inner edges per face. A tetrahedron (4, 6, 4) gives 10 vertices, 16 faces and 24
  // edges.
  subdivided->Init(static_cast<int>(numberOfVertices + numberOfEdges),
    static_cast<int>(4 * numberOfFaces), static_cast<int>(3 * numberOfFaces + 2 * numberOfEdges));
  const bool withParents = parent1 && parent2;
  if (withParents)
  {
    // Only the slots of midpoints are filled below; the slots of the old vertices are left unset.
    parent1->SetNumberOfValues(numberOfVertices + numberOfEdges);
    parent2->SetNumberOfValues(numberOfVertices + numberOfEdges);
  }
  // Copying the vertices in order keeps their ids, so the face corners read from this surface stay
  // valid in the new one.
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    subdivided->AddVertex(p);
  }
  // Indexed by edge id; inactive edges keep -1.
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
    const vtkIdType mPQ = midpoints[this->IsEdge(P, Q)];
    const vtkIdType mQR = midpoints[this->IsEdge(Q, R)];
    const vtkIdType mRP = midpoints[this->IsEdge(R, P)];
    // Each face gives 12 ids: the three corner triangles, then the middle one, all with the
    // orientation of P, Q, R.
    corners.insert(corners.end(), { P, mPQ, mRP, mPQ, Q, mQR, mQR, R, mRP, mPQ, mQR, mRP });
  }
  subdivided->AddTriangles(corners);
  // The caller owns the returned surface, made with New.
  return subdivided;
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
    // at throws std::out_of_range when an edge of the face got no midpoint, such as an inactive
    // edge.
    const vtkIdType mPQ = midpoints.at(Unordered(P, Q));
    const vtkIdType mQR = midpoints.at(Unordered(Q, R));
    const vtkIdType mRP = midpoints.at(Unordered(R, P));
    // Each face is deleted before its four replacements are added, all keeping the orientation P,
    // Q, R.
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
