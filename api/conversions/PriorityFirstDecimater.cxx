#include "PriorityFirstDecimater.h"

#include <cfloat>
#include <vector>

namespace lorandix
{
PriorityFirstDecimater::PriorityFirstDecimater(TriMesh& mesh)
  : BaseDecimaterT<TriMesh>(mesh)
  , Mesh(mesh)
{
  this->Mesh.add_property(this->Target);
  this->Mesh.add_property(this->Priority);
  this->Mesh.add_property(this->Position);
}

PriorityFirstDecimater::~PriorityFirstDecimater()
{
  this->Mesh.remove_property(this->Target);
  this->Mesh.remove_property(this->Priority);
  this->Mesh.remove_property(this->Position);
}

void PriorityFirstDecimater::weighVertex(VertexHandle vertex)
{
  float best = FLT_MAX;
  HalfedgeHandle target;
  for (const HalfedgeHandle halfedge : this->Mesh.voh_range(vertex))
  {
    const CollapseInfo collapse(this->Mesh, halfedge);
    const float priority = this->collapse_priority(collapse);
    if (priority >= 0.0f && priority < best && this->is_collapse_legal(collapse))
    {
      best = priority;
      target = halfedge;
    }
  }
  if (target.is_valid())
  {
    this->Mesh.property(this->Target, vertex) = target;
    this->Mesh.property(this->Priority, vertex) = best;
    if (this->Candidates->is_stored(vertex))
    {
      this->Candidates->update(vertex);
    }
    else
    {
      this->Candidates->insert(vertex);
    }
    return;
  }
  if (this->Candidates->is_stored(vertex))
  {
    this->Candidates->remove(vertex);
  }
  this->Mesh.property(this->Target, vertex) = target;
  this->Mesh.property(this->Priority, vertex) = -1.0f;
}

void PriorityFirstDecimater::collapse(HalfedgeHandle halfedge)
{
  CollapseInfo collapse(this->Mesh, halfedge);
  this->preprocess_collapse(collapse);
  this->Mesh.collapse(halfedge);
  if (this->Mesh.has_face_normals())
  {
    for (const TriMesh::FaceHandle face : this->Mesh.vf_range(collapse.v1))
    {
      if (!this->Mesh.status(face).deleted())
      {
        this->Mesh.set_normal(face, this->Mesh.calc_face_normal(face));
      }
    }
  }
  this->postprocess_collapse(collapse);
}

std::size_t PriorityFirstDecimater::decimate()
{
  if (!this->is_initialized())
  {
    return 0;
  }
  this->Candidates =
    std::make_unique<Heap>(HeapInterface(this->Mesh, this->Priority, this->Position));
  this->Candidates->reserve(this->Mesh.n_vertices());
  for (const VertexHandle vertex : this->Mesh.vertices())
  {
    this->Candidates->reset_heap_position(vertex);
    this->weighVertex(vertex);
  }

  std::size_t collapses = 0;
  std::vector<VertexHandle> oneRing;
  while (!this->Candidates->empty())
  {
    const VertexHandle vertex = this->Candidates->front();
    const HalfedgeHandle halfedge = this->Mesh.property(this->Target, vertex);
    this->Candidates->pop_front();
    // Collapses done since the vertex was weighed may have made it illegal.
    if (!this->is_collapse_legal(CollapseInfo(this->Mesh, halfedge)))
    {
      continue;
    }
    oneRing.assign(this->Mesh.vv_begin(vertex), this->Mesh.vv_end(vertex));
    this->collapse(halfedge);
    ++collapses;
    for (const VertexHandle neighbour : oneRing)
    {
      this->weighVertex(neighbour);
    }
  }
  this->Candidates.reset();
  return collapses;
}
}
