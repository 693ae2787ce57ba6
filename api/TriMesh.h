#ifndef LORANDIX_TRIMESH_H
#define LORANDIX_TRIMESH_H

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace palomir
{
/**
 * Traits of the library's half-edge triangle mesh: double-precision points
 * and normals, and status flags on vertices, edges and faces so that deleting
 * only marks elements until garbage collection. Normals are requested at run
 * time by the operations that need them.
 */
struct TriTraits : public OpenMesh::DefaultTraits
{
  typedef OpenMesh::Vec3d Point;
  typedef OpenMesh::Vec3d Normal;

  VertexAttributes(OpenMesh::Attributes::Status);
  EdgeAttributes(OpenMesh::Attributes::Status);
  FaceAttributes(OpenMesh::Attributes::Status);
};
}

typedef OpenMesh::TriMesh_ArrayKernelT<palomir::TriTraits> TriMesh;

#endif
