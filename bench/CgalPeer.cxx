/*
 * Converts plain meshes to CGAL surface meshes, runs CGAL's isotropic remeshing or Poisson
 * reconstruction, and converts the result back. toCgal adds every point as a vertex, then each
 * triangle. toPlain numbers the live vertices from 0 and writes each face by its corners. Both
 * entry points take the same path (plain mesh, CGAL mesh, CGAL algorithm, plain mesh), so each
 * call builds and owns its meshes.
 */
#include "CgalPeer.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/compute_average_spacing.h>
#include <CGAL/poisson_surface_reconstruction.h>

#include <cmath>
#include <utility>

namespace bench
{
namespace
{
typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_3 Point;
typedef Kernel::Vector_3 Vector;
typedef CGAL::Surface_mesh<Point> Mesh;
namespace PMP = CGAL::Polygon_mesh_processing;

Mesh toCgal(const PlainMesh& plain)
{
  Mesh mesh;
  std::vector<Mesh::Vertex_index> vertices;
  vertices.reserve(plain.points.size());
  for (const auto& p : plain.points)
  {
    vertices.push_back(mesh.add_vertex(Point(p[0], p[1], p[2])));
  }
  for (const auto& t : plain.triangles)
  {
    // Faces CGAL refuses (they would make the surface non-manifold) are left out.
    mesh.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
  }
  return mesh;
}

PlainMesh toPlain(const Mesh& mesh)
{
  PlainMesh plain;
  // Vertex indices can run past the live count while removed vertices are still held, so the table
  // covers both; -1 stays on removed ones.
  std::vector<int> index(mesh.number_of_vertices() + mesh.number_of_removed_vertices(), -1);
  for (Mesh::Vertex_index v : mesh.vertices())
  {
    const Point& p = mesh.point(v);
    index[v] = static_cast<int>(plain.points.size());
    plain.points.push_back({ p.x(), p.y(), p.z() });
  }
  for (Mesh::Face_index f : mesh.faces())
  {
    std::array<int, 3> triangle{};
    int k = 0;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
    {
      // A face of more than three corners keeps only its first three.
      if (k < 3)
      {
        triangle[k] = index[v];
      }
      ++k;
    }
    plain.triangles.push_back(triangle);
  }
  return plain;
}
}

PlainMesh cgalIsotropicRemeshing(const PlainMesh& input, int vertices, int iterations)
{
  Mesh mesh = toCgal(input);
  const double area = PMP::area(mesh);
  // Equilateral triangles of side e have area sqrt(3)/4 e^2, and 2n of them share the area, so e =
  // sqrt(2A / (sqrt(3) n)); for example, area 866.03 and 1000 vertices give e = 1.
  const double edge = std::sqrt(2.0 * area / (std::sqrt(3.0) * vertices));
  PMP::isotropic_remeshing(faces(mesh), edge, mesh, PMP::parameters::number_of_iterations(iterations));
  // Drops the elements the remeshing removed before the mesh is copied out.
  mesh.collect_garbage();
  return toPlain(mesh);
}

PlainMesh cgalPoissonReconstruction(const PlainMesh& surface)
{
  Mesh mesh = toCgal(surface);
  // Vertices start at the null vector until compute_vertex_normals fills them.
  auto normals = mesh.add_property_map<Mesh::Vertex_index, Vector>("v:normal", CGAL::NULL_VECTOR).first;
  PMP::compute_vertex_normals(mesh, normals);
  std::vector<std::pair<Point, Vector>> oriented;
  oriented.reserve(mesh.number_of_vertices());
  for (Mesh::Vertex_index v : mesh.vertices())
  {
    oriented.emplace_back(mesh.point(v), normals[v]);
  }
  // The mean distance to each point's 6 nearest neighbours, which sets the scale of the
  // reconstruction.
  const double spacing = CGAL::compute_average_spacing<CGAL::Sequential_tag>(
    oriented, 6, CGAL::parameters::point_map(CGAL::First_of_pair_property_map<std::pair<Point, Vector>>()));
  Mesh reconstruction;
  CGAL::poisson_surface_reconstruction_delaunay(oriented.begin(), oriented.end(),
    CGAL::First_of_pair_property_map<std::pair<Point, Vector>>(),
    CGAL::Second_of_pair_property_map<std::pair<Point, Vector>>(), reconstruction, spacing);
  return toPlain(reconstruction);
}
}
