#include "TangentialRelaxation.h"

#include "vtkDelaunay.h"
#include "vtkSurface.h"

#include <vtkGenericCell.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lorandix
{
namespace
{
typedef std::array<double, 3> Vector3;

// Twice the area times the unit normal of every face (zero for inactive ones).
std::vector<Vector3> faceAreaNormals(vtkSurface* surface)
{
  std::vector<Vector3> normals(static_cast<std::size_t>(surface->GetNumberOfCells()));
  vtkSMPTools::For(0, surface->GetNumberOfCells(), [&](vtkIdType begin, vtkIdType end) {
    for (vtkIdType f = begin; f < end; ++f)
    {
      Vector3& normal = normals[static_cast<std::size_t>(f)];
      normal = { 0, 0, 0 };
      if (!surface->IsFaceActive(f))
      {
        continue;
      }
      vtkIdType v[3];
      surface->GetFaceVertices(f, v[0], v[1], v[2]);
      double p[3][3];
      for (int k = 0; k < 3; ++k)
      {
        surface->GetPoint(v[k], p[k]);
      }
      double u[3];
      double w[3];
      vtkMath::Subtract(p[1], p[0], u);
      vtkMath::Subtract(p[2], p[0], w);
      vtkMath::Cross(u, w, normal.data());
    }
  });
  return normals;
}

// The unit normal of the triangle (a, b, c); zero when it has no area.
Vector3 unitNormal(vtkSurface* surface, vtkIdType a, vtkIdType b, vtkIdType c)
{
  double p[3][3];
  surface->GetPoint(a, p[0]);
  surface->GetPoint(b, p[1]);
  surface->GetPoint(c, p[2]);
  double u[3];
  double w[3];
  Vector3 normal;
  vtkMath::Subtract(p[1], p[0], u);
  vtkMath::Subtract(p[2], p[0], w);
  vtkMath::Cross(u, w, normal.data());
  vtkMath::Normalize(normal.data());
  return normal;
}

/**
 * Delaunay flips that keep the surface's shape: an edge flips only where its
 * two triangles lie almost in one plane (normals within about 20 degrees),
 * so that creases stay where they are and no triangle turns over.
 */
class ShapeKeepingDelaunay : public vtkDelaunay
{
public:
  static ShapeKeepingDelaunay* New()
  {
    auto* created = new ShapeKeepingDelaunay;
    created->InitializeObjectBase();
    return created;
  }

  bool IsEdgeFlippable(vtkIdType edge) override
  {
    if (!this->vtkDelaunay::IsEdgeFlippable(edge))
    {
      return false;
    }
    vtkIdType a;
    vtkIdType b;
    vtkIdType face1;
    vtkIdType face2;
    this->Input->GetEdgeVertices(edge, a, b);
    this->Input->GetEdgeFaces(edge, face1, face2);
    const vtkIdType f = this->Input->GetThirdPoint(face1, a, b);
    const vtkIdType l = this->Input->GetThirdPoint(face2, a, b);
    // The four triangles before and after the flip, in the orientation of
    // face1 (a, b, f as seen from its side).
    const Vector3 before1 = this->OrientedNormal(face1);
    const Vector3 before2 = this->OrientedNormal(face2);
    const double minimumCosine = 0.94;
    if (vtkMath::Dot(before1.data(), before2.data()) < minimumCosine)
    {
      return false;
    }
    // The new triangles (f, l, a) and (l, f, b) keep the orientation of the
    // old ones when face1 runs a -> b; otherwise both are reversed.
    const bool forward = this->RunsForward(face1, a, b);
    const Vector3 after1 = forward ? unitNormal(this->Input, f, a, l) : unitNormal(this->Input, f, l, a);
    const Vector3 after2 = forward ? unitNormal(this->Input, l, b, f) : unitNormal(this->Input, l, f, b);
    return vtkMath::Dot(after1.data(), before1.data()) >= minimumCosine &&
      vtkMath::Dot(after2.data(), before1.data()) >= minimumCosine;
  }

private:
  Vector3 OrientedNormal(vtkIdType face)
  {
    vtkIdType v[3];
    this->Input->GetFaceVertices(face, v[0], v[1], v[2]);
    return unitNormal(this->Input, v[0], v[1], v[2]);
  }

  bool RunsForward(vtkIdType face, vtkIdType a, vtkIdType b)
  {
    vtkIdType v[3];
    this->Input->GetFaceVertices(face, v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k)
    {
      if (v[k] == a)
      {
        return v[(k + 1) % 3] == b;
      }
    }
    return false;
  }
};

// The smallest angle, in radians, of the triangle (a, b, c).
double smallestAngle(vtkSurface* surface, vtkIdType a, vtkIdType b, vtkIdType c)
{
  double p[3][3];
  surface->GetPoint(a, p[0]);
  surface->GetPoint(b, p[1]);
  surface->GetPoint(c, p[2]);
  double smallest = vtkMath::Pi();
  for (int k = 0; k < 3; ++k)
  {
    double u[3];
    double w[3];
    vtkMath::Subtract(p[(k + 1) % 3], p[k], u);
    vtkMath::Subtract(p[(k + 2) % 3], p[k], w);
    smallest = std::min(smallest, vtkMath::AngleBetweenVectors(u, w));
  }
  return smallest;
}

/**
 * Flips the edges between two triangles that fold over each other (normals
 * more than 90 degrees apart, where the surface crumples) when the flip
 * raises the smaller of the two triangles' smallest angles and folds the
 * pair less. The Delaunay flips leave such pairs alone, and moving the
 * vertices does not open them. Edges are visited in the order of their ids,
 * one at a time, so the result does not depend on the number of threads; a
 * flip whose new edge exists already is refused, which keeps the surface
 * manifold, and no vertex moves.
 */
void unfoldByFlips(vtkSurface* surface)
{
  const vtkIdType numberOfEdges = surface->GetNumberOfEdges();
  for (vtkIdType edge = 0; edge < numberOfEdges; ++edge)
  {
    if (!surface->IsEdgeActive(edge) || surface->GetEdgeNumberOfAdjacentFaces(edge) != 2)
    {
      continue;
    }
    vtkIdType a;
    vtkIdType b;
    vtkIdType face1;
    vtkIdType face2;
    surface->GetEdgeVertices(edge, a, b);
    surface->GetEdgeFaces(edge, face1, face2);
    vtkIdType v1[3];
    vtkIdType v2[3];
    surface->GetFaceVertices(face1, v1[0], v1[1], v1[2]);
    surface->GetFaceVertices(face2, v2[0], v2[1], v2[2]);
    const Vector3 before1 = unitNormal(surface, v1[0], v1[1], v1[2]);
    const Vector3 before2 = unitNormal(surface, v2[0], v2[1], v2[2]);
    const double foldBefore = vtkMath::Dot(before1.data(), before2.data());
    const vtkIdType f = surface->GetThirdPoint(face1, a, b);
    const vtkIdType l = surface->GetThirdPoint(face2, a, b);
    if (foldBefore >= 0 || surface->IsEdge(f, l) != -1)
    {
      continue;
    }
    // The new triangles share the edge f-l in opposite directions, so their
    // normals compare as the old ones do.
    const Vector3 after1 = unitNormal(surface, f, a, l);
    const Vector3 after2 = unitNormal(surface, l, b, f);
    const double angleBefore =
      std::min(smallestAngle(surface, a, b, f), smallestAngle(surface, a, b, l));
    const double angleAfter =
      std::min(smallestAngle(surface, f, a, l), smallestAngle(surface, l, b, f));
    if (angleAfter > angleBefore && vtkMath::Dot(after1.data(), after2.data()) > foldBefore)
    {
      surface->FlipEdge(edge);
    }
  }
}

// The quality 4 sqrt(3) area / (perimeter x longest side) of the triangle
// (1 when equilateral), negative when it faces against `normal`.
double signedQuality(const double* p0, const double* p1, const double* p2, const double* normal)
{
  double u[3];
  double w[3];
  double cross[3];
  vtkMath::Subtract(p1, p0, u);
  vtkMath::Subtract(p2, p0, w);
  vtkMath::Cross(u, w, cross);
  const double sides[3] = { std::sqrt(vtkMath::Distance2BetweenPoints(p0, p1)),
    std::sqrt(vtkMath::Distance2BetweenPoints(p1, p2)),
    std::sqrt(vtkMath::Distance2BetweenPoints(p2, p0)) };
  const double perimeter = sides[0] + sides[1] + sides[2];
  const double longest = std::max({ sides[0], sides[1], sides[2] });
  if (perimeter * longest == 0)
  {
    return 0;
  }
  const double quality = 2 * std::sqrt(3.0) * vtkMath::Norm(cross) / (perimeter * longest);
  return vtkMath::Dot(cross, normal) < 0 ? -quality : quality;
}

// The worst quality of the triangles around v with v placed at `position`,
// the sign taken from each triangle's normal before the move.
double worstQualityAround(vtkSurface* surface, const std::vector<Vector3>& faceNormals,
  vtkIdType v, const double position[3])
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  surface->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  double worst = 1;
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    vtkIdType f1;
    vtkIdType f2;
    surface->GetEdgeFaces(edges[i], f1, f2);
    for (vtkIdType f : { f1, f2 })
    {
      if (f < 0)
      {
        continue;
      }
      vtkIdType corners[3];
      surface->GetFaceVertices(f, corners[0], corners[1], corners[2]);
      double p[3][3];
      for (int k = 0; k < 3; ++k)
      {
        if (corners[k] == v)
        {
          std::copy(position, position + 3, p[k]);
        }
        else
        {
          surface->GetPoint(corners[k], p[k]);
        }
      }
      worst = std::min(
        worst, signedQuality(p[0], p[1], p[2], faceNormals[static_cast<std::size_t>(f)].data()));
    }
  }
  return worst;
}

// How a vertex may move: freely along the surface, along the boundary only
// (it lies on one boundary, with two boundary edges), or not at all.
enum class Freedom : char
{
  Fixed,
  AlongBoundary,
  AlongSurface
};

Freedom freedomOf(vtkSurface* surface, vtkIdType v)
{
  if (!surface->IsVertexActive(v))
  {
    return Freedom::Fixed;
  }
  if (surface->IsVertexManifold(v))
  {
    return Freedom::AlongSurface;
  }
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  surface->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  int boundaryEdges = 0;
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    const int faces = surface->GetEdgeNumberOfAdjacentFaces(edges[i]);
    if (faces < 1 || faces > 2)
    {
      return Freedom::Fixed;
    }
    boundaryEdges += faces == 1 ? 1 : 0;
  }
  return boundaryEdges == 2 ? Freedom::AlongBoundary : Freedom::Fixed;
}

// The mean of the other ends of v's edges that have one face: for a vertex
// that may move along the boundary, its two neighbours on it.
void boundaryNeighboursMean(vtkSurface* surface, vtkIdType v, double mean[3])
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  surface->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  mean[0] = mean[1] = mean[2] = 0;
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    if (surface->GetEdgeNumberOfAdjacentFaces(edges[i]) == 1)
    {
      vtkIdType a;
      vtkIdType b;
      surface->GetEdgeVertices(edges[i], a, b);
      double neighbour[3];
      surface->GetPoint(a == v ? b : a, neighbour);
      vtkMath::Add(mean, neighbour, mean);
    }
  }
  vtkMath::MultiplyScalar(mean, 0.5);
}

// The move of v towards the mean of its neighbours, along the tangent plane
// given by the area-weighted normals of its faces.
void tangentialMove(vtkSurface* surface, const std::vector<Vector3>& faceNormals, vtkIdType v,
  const double p[3], double target[3])
{
  vtkIdType numberOfEdges;
  vtkIdType* edges;
  surface->GetVertexNeighbourEdges(v, numberOfEdges, edges);
  double mean[3] = { 0, 0, 0 };
  double normal[3] = { 0, 0, 0 };
  for (vtkIdType i = 0; i < numberOfEdges; ++i)
  {
    vtkIdType a;
    vtkIdType b;
    surface->GetEdgeVertices(edges[i], a, b);
    double neighbour[3];
    surface->GetPoint(a == v ? b : a, neighbour);
    vtkMath::Add(mean, neighbour, mean);
    // Each face of a closed fan lies on two of the vertex's edges.
    vtkIdType f1;
    vtkIdType f2;
    surface->GetEdgeFaces(edges[i], f1, f2);
    for (vtkIdType f : { f1, f2 })
    {
      if (f >= 0)
      {
        vtkMath::Add(normal, faceNormals[static_cast<std::size_t>(f)].data(), normal);
      }
    }
  }
  double move[3];
  vtkMath::MultiplyScalar(mean, 1.0 / static_cast<double>(numberOfEdges));
  vtkMath::Subtract(mean, p, move);
  if (vtkMath::Normalize(normal) > 0)
  {
    double alongNormal[3] = { normal[0], normal[1], normal[2] };
    vtkMath::MultiplyScalar(alongNormal, vtkMath::Dot(move, normal));
    vtkMath::Subtract(move, alongNormal, move);
  }
  vtkMath::Add(p, move, target);
}

// Where vertex v goes before projection: towards the mean of its neighbours
// (on the boundary, of its two neighbours there). A move that would leave a
// poor triangle around v (quality below 0.6) worse than the worst one there
// now is shortened to a half or a quarter, or not made: the simultaneous
// moves of neighbours then rarely fold triangles over where the corners are
// already tight.
void relaxedTarget(vtkSurface* surface, const std::vector<Vector3>& faceNormals, vtkIdType v,
  Freedom freedom, double target[3])
{
  double p[3];
  surface->GetPoint(v, p);
  if (freedom == Freedom::Fixed)
  {
    std::copy(p, p + 3, target);
    return;
  }
  if (freedom == Freedom::AlongBoundary)
  {
    boundaryNeighboursMean(surface, v, target);
  }
  else
  {
    tangentialMove(surface, faceNormals, v, p, target);
  }
  // A shorter step where the whole one would make a poor triangle worse.
  const double worstBefore = worstQualityAround(surface, faceNormals, v, p);
  double full[3];
  vtkMath::Subtract(target, p, full);
  for (const double step : { 1.0, 0.5, 0.25 })
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      target[axis] = p[axis] + step * full[axis];
    }
    const double worstAfter = worstQualityAround(surface, faceNormals, v, target);
    if (worstAfter >= 0.6 || worstAfter >= worstBefore)
    {
      return;
    }
  }
  std::copy(p, p + 3, target);
}

}

void relaxTangentially(vtkSurface* surface, vtkPolyData* reference, int rounds)
{
  const vtkIdType numberOfVertices = surface->GetNumberOfPoints();
  if (rounds <= 0 || numberOfVertices == 0 || reference->GetNumberOfCells() == 0)
  {
    return;
  }
  vtkNew<vtkStaticCellLocator> locator;
  locator->SetDataSet(reference);
  locator->BuildLocator();
  vtkNew<vtkGenericCell> cell;
  std::vector<Vector3> targets(static_cast<std::size_t>(numberOfVertices));
  vtkNew<ShapeKeepingDelaunay> flips;
  flips->SetInputData(surface);
  std::vector<Freedom> freedom(static_cast<std::size_t>(numberOfVertices));
  for (int round = 0; round < rounds; ++round)
  {
    // Flips first: smoothing evens the triangles around a vertex only as far
    // as its number of neighbours lets it.
    flips->DelaunayConform();
    unfoldByFlips(surface);
    for (vtkIdType v = 0; v < numberOfVertices; ++v)
    {
      freedom[static_cast<std::size_t>(v)] = freedomOf(surface, v);
    }
    const std::vector<Vector3> faceNormals = faceAreaNormals(surface);
    vtkSMPTools::For(0, numberOfVertices, [&](vtkIdType begin, vtkIdType end) {
      for (vtkIdType v = begin; v < end; ++v)
      {
        relaxedTarget(surface, faceNormals, v, freedom[static_cast<std::size_t>(v)],
          targets[static_cast<std::size_t>(v)].data());
      }
    });
    // The locator's queries share its visit marks: one query at a time.
    // Each move is judged again where it lands, beside the neighbours
    // already moved: one that would leave a poor triangle (quality below
    // 0.6) worse than the worst one around the vertex now is not made, and
    // the vertex only comes down onto the input where it is.
    for (vtkIdType v = 0; v < numberOfVertices; ++v)
    {
      if (!surface->IsVertexActive(v))
      {
        continue;
      }
      double closest[3];
      vtkIdType cellId;
      int subId;
      double distance2;
      locator->FindClosestPoint(
        targets[static_cast<std::size_t>(v)].data(), closest, cell, cellId, subId, distance2);
      double p[3];
      surface->GetPoint(v, p);
      const double worstAfter = worstQualityAround(surface, faceNormals, v, closest);
      if (worstAfter < 0.6 && worstAfter < worstQualityAround(surface, faceNormals, v, p))
      {
        locator->FindClosestPoint(p, closest, cell, cellId, subId, distance2);
      }
      surface->GetPoints()->SetPoint(v, closest);
    }
  }
  surface->GetPoints()->Modified();
}
}
