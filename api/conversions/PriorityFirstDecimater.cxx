/*
 * Runs greedy edge-collapse decimation over a TriMesh. The constructor attaches three vertex
 * properties (best outgoing halfedge, its priority, heap slot), and the destructor removes them
 * again. decimate fills a heap of vertices through weighVertex, then repeatedly pops the cheapest
 * vertex, checks its collapse again, performs it through collapse and weighs the former one-ring
 * again. collapse wraps the mesh's own collapse in the modules' pre- and post-processing and
 * refreshes face normals around the kept vertex. decimate does nothing until initialize has
 * succeeded.
 */
#include "PriorityFirstDecimater.h"

#include <cfloat>
#include <vector>

namespace lorandix
{
PriorityFirstDecimater::PriorityFirstDecimater(TriMesh& mesh)
  : BaseDecimaterT<TriMesh>(mesh)
{
  this->mesh().add_property(this->Target);
  this->mesh().add_property(this->Priority);
  this->mesh().add_property(this->Position);
}

PriorityFirstDecimater::~PriorityFirstDecimater()
{
  this->mesh().remove_property(this->Target);
  this->mesh().remove_property(this->Priority);
  this->mesh().remove_property(this->Position);
}

void PriorityFirstDecimater::weighVertex(VertexHandle vertex)
{
  // Starting at FLT_MAX lets any non-negative priority win. A negative priority counts as a
  // refusal. Because of the strict less-than, the first outgoing halfedge with the lowest priority
  // wins a tie, and the costlier legality test runs only for a halfedge that would win.
  float best = FLT_MAX;
  HalfedgeHandle target;
  for (const HalfedgeHandle halfedge : this->mesh().voh_range(vertex))
  {
    const CollapseInfo collapse(this->mesh(), halfedge);
    const float priority = this->collapse_priority(collapse);
    if (priority >= 0.0f && priority < best && this->is_collapse_legal(collapse))
    {
      best = priority;
      target = halfedge;
    }
  }
  if (target.is_valid())
  {
    this->mesh().property(this->Target, vertex) = target;
    this->mesh().property(this->Priority, vertex) = best;
    // The heap needs update for a vertex it already holds and insert for one it does not; calling
    // the wrong one would corrupt its order.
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
  // With no acceptable collapse the vertex leaves the heap, and its target becomes the invalid
  // handle with priority -1.
  if (this->Candidates->is_stored(vertex))
  {
    this->Candidates->remove(vertex);
  }
  this->mesh().property(this->Target, vertex) = target;
  this->mesh().property(this->Priority, vertex) = -1.0f;
}

void PriorityFirstDecimater::collapse(HalfedgeHandle halfedge)
{
  CollapseInfo collapse(this->mesh(), halfedge);
  // Module pre-processing has to see the mesh before the collapse changes it, and post-processing
  // after.
  this->preprocess_collapse(collapse);
  this->mesh().collapse(halfedge);
  if (this->mesh().has_face_normals())
  {
    // Only faces around the kept vertex v1 changed shape; faces the collapse marked deleted are
    // skipped.
    for (const TriMesh::FaceHandle face : this->mesh().vf_range(collapse.v1))
    {
      if (!this->mesh().status(face).deleted())
      {
        this->mesh().set_normal(face, this->mesh().calc_face_normal(face));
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
    std::make_unique<Heap>(HeapInterface(this->mesh(), this->Priority, this->Position));
  this->Candidates->reserve(this->mesh().n_vertices());
  for (const VertexHandle vertex : this->mesh().vertices())
  {
    // Marks each vertex as off the heap, so that weighVertex's is_stored check is false on this
    // first pass.
    this->Candidates->reset_heap_position(vertex);
    this->weighVertex(vertex);
  }

  std::size_t collapses = 0;
  std::vector<VertexHandle> oneRing;
  while (!this->Candidates->empty())
  {
    const VertexHandle vertex = this->Candidates->front();
    // The target is read before pop_front, while the vertex is still the heap's front.
    const HalfedgeHandle halfedge = this->mesh().property(this->Target, vertex);
    this->Candidates->pop_front();
    // Collapses done since the vertex was weighed may have made it illegal.
    if (!this->is_collapse_legal(CollapseInfo(this->mesh(), halfedge)))
    {
      continue;
    }
    // The one-ring is recorded before the collapse, because the removed vertex's neighbours can no
    // longer be walked afterwards; each of them may now have a different best collapse.
    oneRing.assign(this->mesh().vv_begin(vertex), this->mesh().vv_end(vertex));
    this->collapse(halfedge);
    ++collapses;
    for (const VertexHandle neighbour : oneRing)
    {
      this->weighVertex(neighbour);
    }
  }
  // The heap is dropped at the end of each call, so a later call rebuilds it from the current
  // mesh.
  this->Candidates.reset();
  return collapses;
}
}
