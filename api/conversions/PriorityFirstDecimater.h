#ifndef LORANDIX_PRIORITYFIRSTDECIMATER_H
#define LORANDIX_PRIORITYFIRSTDECIMATER_H

// OpenMesh's incremental decimation with the same modules, heap and order of
// collapses, asking the modules for a collapse's priority before testing its
// topology.

#include "TriMesh.h"

#include <OpenMesh/Core/Utils/Property.hh>
#include <OpenMesh/Tools/Decimater/BaseDecimaterT.hh>
#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <cstddef>
#include <memory>

namespace lorandix
{
/**
 * Collapses, cheapest first, every halfedge its modules allow, as OpenMesh's
 * DecimaterT does: each vertex is kept on a heap under its best outgoing
 * collapse, the popped collapse is tested again and done, and the one-ring
 * around it is weighed again. A collapse is a candidate only when it is
 * topologically legal and every binary module accepts it; the modules'
 * answer is asked first, since a binary module (an edge too long) refuses most
 * candidates for a fraction of the cost of the one-ring test. The collapses,
 * their order and the result are those of DecimaterT with the same modules.
 */
class PriorityFirstDecimater : public OpenMesh::Decimater::BaseDecimaterT<TriMesh>
{
public:
  explicit PriorityFirstDecimater(TriMesh& mesh);
  ~PriorityFirstDecimater();
  PriorityFirstDecimater(const PriorityFirstDecimater&) = delete;
  PriorityFirstDecimater& operator=(const PriorityFirstDecimater&) = delete;

  /** Collapses until no candidate is left; returns the number of collapses. */
  std::size_t decimate();

private:
  using VertexHandle = TriMesh::VertexHandle;
  using HalfedgeHandle = TriMesh::HalfedgeHandle;

  /** The heap's view of a vertex: its priority and its place in the heap. */
  class HeapInterface
  {
  public:
    HeapInterface(TriMesh& mesh, OpenMesh::VPropHandleT<float> priority,
      OpenMesh::VPropHandleT<int> position)
      : Mesh(mesh)
      , Priority(priority)
      , Position(position)
    {
    }
    bool less(VertexHandle a, VertexHandle b)
    {
      return this->Mesh.property(this->Priority, a) < this->Mesh.property(this->Priority, b);
    }
    bool greater(VertexHandle a, VertexHandle b)
    {
      return this->Mesh.property(this->Priority, a) > this->Mesh.property(this->Priority, b);
    }
    int get_heap_position(VertexHandle v) { return this->Mesh.property(this->Position, v); }
    void set_heap_position(VertexHandle v, int position)
    {
      this->Mesh.property(this->Position, v) = position;
    }

  private:
    TriMesh& Mesh;
    OpenMesh::VPropHandleT<float> Priority;
    OpenMesh::VPropHandleT<int> Position;
  };
  using Heap = OpenMesh::Utils::HeapT<VertexHandle, HeapInterface>;

  /** Puts the vertex on the heap under its best candidate, or takes it off without one. */
  void weighVertex(VertexHandle vertex);
  /** Does the collapse of the halfedge and updates its faces' normals and the modules. */
  void collapse(HalfedgeHandle halfedge);

  std::unique_ptr<Heap> Candidates;
  OpenMesh::VPropHandleT<HalfedgeHandle> Target;
  OpenMesh::VPropHandleT<float> Priority;
  OpenMesh::VPropHandleT<int> Position;
};
}

#endif
