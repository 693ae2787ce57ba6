// Components, boundary loops and decimation on the half-edge triangle mesh.

#include "MeshFixtures.h"
#include "TriMeshOperations.h"

#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModEdgeLengthT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace lorandix;

namespace
{
// A loop is well formed when each halfedge has a face and the hole on its
// right, and each ends where the next starts.
void expectWellFormedLoop(const TriMesh& mesh, const BoundaryLoop& loop)
{
  // Without this assertion an empty loop would skip the for loop below and pass unchecked.
  ASSERT_FALSE(loop.empty());
  for (std::size_t k = 0; k < loop.size(); ++k)
  {
    const TriMesh::HalfedgeHandle h(loop[k]);
    // The modulo pairs the last halfedge with the first, so the loop must close: with three
    // halfedges, k = 2 is checked against index 0.
    const TriMesh::HalfedgeHandle next(loop[(k + 1) % loop.size()]);
    // A halfedge counts as boundary when it has no face, so this line wants the face side and the
    // next line the hole side.
    EXPECT_FALSE(mesh.is_boundary(h)) << k;
    EXPECT_TRUE(mesh.is_boundary(mesh.opposite_halfedge_handle(h))) << k;
    EXPECT_EQ(mesh.to_vertex_handle(h), mesh.from_vertex_handle(next)) << k;
  }
}

// Edges are visited in index order, so this gives the lowest boundary edge index, or -1 when the
// mesh is closed.
int lowestBoundaryEdge(const TriMesh& mesh)
{
  for (TriMesh::EdgeHandle e : mesh.edges())
  {
    if (mesh.is_boundary(e))
    {
      return e.idx();
    }
  }
  return -1;
}
}

// Both calls report 0 components on an empty mesh, and the vertex count stays 0.
TEST(FaceComponents, EmptyMeshHasNoneAndOnlyCollectsGarbage)
{
  TriMesh mesh;
  std::vector<FaceComponent> components;
  EXPECT_EQ(collectFaceComponents(mesh, components), 0);
  EXPECT_EQ(keepLargestComponent(mesh), 0);
  EXPECT_EQ(mesh.n_vertices(), 0u);
}

// A 3 x 3 grid has 9 squares and 18 triangles. With face 0 gone the rest is still one piece, and
// the result 1 is the number of components found.
TEST(FaceComponents, SingleComponentIsLeftUntouched)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::grid(3, 3));
  mesh.delete_face(mesh.face_handle(0), false);
  EXPECT_EQ(keepLargestComponent(mesh), 1);
  // No garbage collection: the deleted face is still counted.
  EXPECT_EQ(mesh.n_faces(), 18u);
}

// Faces join only across shared edges here, so the two triangles that meet at vertex 0 are
// separate components, listed in face order as {0} and {1}.
TEST(FaceComponents, TrianglesSharingOnlyAVertexAreTwoComponents)
{
  Tessarq bowtie;
  bowtie.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } };
  bowtie.faces = { { 0, 1, 2 }, { 0, 3, 4 } };
  TriMesh mesh = fixtures::toTriMesh(bowtie);
  std::vector<FaceComponent> components;
  ASSERT_EQ(collectFaceComponents(mesh, components), 2);
  EXPECT_EQ(components[0], FaceComponent{ 0 });
  EXPECT_EQ(components[1], FaceComponent{ 1 });
}

TEST(FaceComponents, TheFirstOfTheLargestComponentsStays)
{
  // Strips of 10, 10 and 4 faces, placed apart along x; listed in several orders.
  const Tessarq ten = fixtures::grid(5, 1);
  const Tessarq four = fixtures::grid(2, 1);
  // Each case lists its parts in order, with the smallest x of the part that should survive; part
  // i is moved 10 * i along x.
  struct Case
  {
    std::vector<const Tessarq*> parts;
    float keptMinX;
  };
  // With ten, ten, four the first ten starts at x 0; with four, ten, ten the first ten is part 1
  // at x 10; with ten, four, ten it is part 0 again.
  const Case cases[] = {
    { { &ten, &ten, &four }, 0.0f },
    { { &four, &ten, &ten }, 10.0f },
    { { &ten, &four, &ten }, 0.0f },
  };
  for (const Case& c : cases)
  {
    Tessarq all;
    for (std::size_t i = 0; i < c.parts.size(); ++i)
    {
      fixtures::append(all, fixtures::moved(*c.parts[i], 10.0f * i, 0, 0));
    }
    TriMesh mesh = fixtures::toTriMesh(all);
    // The result 3 is the number of components. The 10 faces and 12 vertices left (a 5 x 1 strip
    // has 6 x 2 vertices) show the other parts are removed outright, not just marked deleted.
    EXPECT_EQ(keepLargestComponent(mesh), 3);
    ASSERT_EQ(mesh.n_faces(), 10u);
    EXPECT_EQ(mesh.n_vertices(), 12u);
    // Starts above any coordinate, so the first vertex sets the minimum.
    float minX = 1e9f;
    for (TriMesh::VertexHandle v : mesh.vertices())
    {
      minX = std::min(minX, static_cast<float>(mesh.point(v)[0]));
    }
    EXPECT_EQ(minX, c.keptMinX);
  }
}

TEST(CopyWithFaces, KeepsEveryVertexAndRenumbersTheListedFaces)
{
  const TriMesh mesh = fixtures::toTriMesh(fixtures::grid(2, 2));
  // An empty face list still copies all 9 vertices of the 2 x 2 grid.
  std::unique_ptr<TriMesh> none = copyWithFaces(mesh, {});
  EXPECT_EQ(none->n_vertices(), 9u);
  EXPECT_EQ(none->n_faces(), 0u);

  // Indices 99 and -3 name no face of the 8-face grid and are skipped. Listing 5 before 1 does not
  // change which faces survive.
  std::unique_ptr<TriMesh> some = copyWithFaces(mesh, { 5, 1, 99, -3 });
  ASSERT_EQ(some->n_faces(), 2u);
  EXPECT_EQ(some->n_vertices(), 9u);
  // Faces 1 (corners 0, 4, 3) and 5 (corners 3, 7, 6) of the grid remain,
  // over the same vertex indices.
  std::set<std::set<int>> kept;
  // Corners are gathered as a set of sets, so neither face order nor the rotation of corners
  // within a face affects the comparison.
  for (TriMesh::FaceHandle f : some->faces())
  {
    std::set<int> corners;
    for (TriMesh::VertexHandle v : some->fv_range(f))
    {
      corners.insert(v.idx());
    }
    kept.insert(corners);
  }
  EXPECT_EQ(kept, (std::set<std::set<int>>{ { 0, 3, 4 }, { 3, 6, 7 } }));
}

TEST(BoundaryLoops, ClosedSurfaceHasNone)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::GridBox(4, 0.0).surface);
  std::vector<BoundaryLoop> loops;
  EXPECT_EQ(collectBoundaryLoops(mesh, loops), 0);
  // The loop starts non-empty so the test can see that largestBoundaryLoop clears it on failure.
  BoundaryLoop loop{ 7 };
  EXPECT_FALSE(largestBoundaryLoop(mesh, loop));
  EXPECT_TRUE(loop.empty());
}

TEST(BoundaryLoops, SingleTriangleLoopStartsOnItsLowestEdge)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::triangle());
  std::vector<BoundaryLoop> loops;
  ASSERT_EQ(collectBoundaryLoops(mesh, loops), 1);
  ASSERT_EQ(loops[0].size(), 3u);
  expectWellFormedLoop(mesh, loops[0]);
  // In OpenMesh halfedges 2e and 2e + 1 belong to edge e, so dividing by 2 gives the edge; the
  // loop must start on edge 0.
  EXPECT_EQ(loops[0][0] / 2, 0);
}

TEST(BoundaryLoops, EqualLoopsGoToTheFirstInEdgeOrder)
{
  // Both rims of the tube have 12 edges, so only edge order can decide between them.
  TriMesh mesh = fixtures::toTriMesh(fixtures::tube(12, 3));
  std::vector<BoundaryLoop> loops;
  ASSERT_EQ(collectBoundaryLoops(mesh, loops), 2);
  BoundaryLoop largest;
  ASSERT_TRUE(largestBoundaryLoop(mesh, largest));
  EXPECT_EQ(largest.size(), 12u);
  expectWellFormedLoop(mesh, largest);
  const int first = lowestBoundaryEdge(mesh);
  // The winning loop must hold the lowest-index boundary edge and be the first loop collected.
  EXPECT_TRUE(std::any_of(largest.begin(), largest.end(), [first](int h) { return h / 2 == first; }));
  EXPECT_EQ(largest, loops[0]);
}

TEST(BoundaryLoops, LongestLoopWins)
{
  // A 6 x 6 grid with one interior vertex removed: outer rim of 24 edges, hole of 6.
  Tessarq record = fixtures::grid(6, 6);
  TriMesh mesh = fixtures::toTriMesh(record);
  // The grid has 7 x 7 vertices, so index 3 * 7 + 3 is the centre (3, 3). Deleting it removes its
  // faces and opens the 6-edge hole.
  mesh.delete_vertex(mesh.vertex_handle(3 * 7 + 3), false);
  std::vector<BoundaryLoop> loops;
  ASSERT_EQ(collectBoundaryLoops(mesh, loops), 2);
  BoundaryLoop largest;
  ASSERT_TRUE(largestBoundaryLoop(mesh, largest));
  EXPECT_EQ(largest.size(), 24u);
  expectWellFormedLoop(mesh, largest);
}

TEST(BoundaryLoops, AHalfedgeWithoutALiveFaceTracesNothing)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::grid(2, 2));
  // The halfedge is taken before its face is deleted; after that it belongs to no live face.
  const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(mesh.face_handle(3));
  mesh.delete_face(mesh.face_handle(3), false);
  // Starts non-empty to show that a failed trace clears its output.
  BoundaryLoop loop{ 1, 2 };
  EXPECT_FALSE(traceBoundaryLoop(mesh, h.idx(), loop));
  EXPECT_TRUE(loop.empty());
  // A negative index and one beyond the mesh's halfedges also fail.
  EXPECT_FALSE(traceBoundaryLoop(mesh, -1, loop));
  EXPECT_FALSE(traceBoundaryLoop(mesh, 100000, loop));
}

TEST(BoundaryLoops, ScannedFaceHasItsRimAndOneSmallHole)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::readSample("face_facefuns_composite_m36.ply"));
  std::vector<FaceComponent> components;
  EXPECT_EQ(collectFaceComponents(mesh, components), 1);
  std::vector<BoundaryLoop> loops;
  ASSERT_EQ(collectBoundaryLoops(mesh, loops), 2);
  // The sizes are sorted because the order of the two loops is not under test.
  std::vector<std::size_t> sizes{ loops[0].size(), loops[1].size() };
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{ 30, 681 }));
}

TEST(EnsureFaceNormals, AddsAllNormalsOnceAndKeepsExistingOnes)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::grid(2, 2));
  // The 2 x 2 grid lies in the z = 0 plane, so its computed face normal points along +z.
  ensureFaceNormals(mesh);
  ASSERT_TRUE(mesh.has_face_normals());
  EXPECT_TRUE(mesh.has_vertex_normals());
  EXPECT_TRUE(mesh.has_halfedge_normals());
  EXPECT_NEAR(mesh.normal(mesh.face_handle(0))[2], 1.0, 1e-12);

  // The overwritten normal survives the second call, which shows that existing normals are not
  // recomputed.
  mesh.set_normal(mesh.face_handle(0), TriMesh::Normal(1, 0, 0));
  ensureFaceNormals(mesh);
  EXPECT_EQ(mesh.normal(mesh.face_handle(0)), TriMesh::Normal(1, 0, 0));
}

TEST(Decimation, EdgesLongerThanTheLimitAreKept)
{
  // The limit 0.4 is below both edge lengths, so no edge may collapse and the vertex count must
  // not change.
  TriMesh mesh = fixtures::toTriMesh(fixtures::GridBox(4, 0.0).surface);   // edges 0.5 and 0.71
  const std::size_t vertices = mesh.n_vertices();
  decimateMesh(mesh, 0.4f);
  EXPECT_EQ(mesh.n_vertices(), vertices);
  EXPECT_TRUE(mesh.has_face_normals());
}

TEST(Decimation, ShortEdgesCollapseWithoutTurningFaces)
{
  // A flat grid of 0.25 squares: every edge may collapse, the plane must stay facing +z.
  TriMesh mesh = fixtures::toTriMesh(fixtures::grid(8, 8, 0.25f));
  // Squares of 0.25 have sides 0.25 and diagonals about 0.35, both under 0.8. The 9 x 9 = 81
  // vertices must shrink while some faces remain.
  decimateMesh(mesh, 0.8f);
  EXPECT_LT(mesh.n_vertices(), 81u);
  EXPECT_GT(mesh.n_faces(), 0u);
  // Normals are recomputed so the check sees the faces as they lie after the collapses.
  mesh.update_face_normals();
  for (TriMesh::FaceHandle f : mesh.faces())
  {
    EXPECT_GT(mesh.normal(f)[2], 0.99) << f.idx();
  }
  // No edge may still carry a deleted status, so decimateMesh must leave the mesh compacted.
  for (TriMesh::EdgeHandle e : mesh.edges())
  {
    EXPECT_FALSE(mesh.status(e).deleted());
  }
}

TEST(Decimation, WithoutALengthLimitAClosedBoxShrinksToAFewVertices)
{
  TriMesh mesh = fixtures::toTriMesh(fixtures::GridBox(4, 0.0).surface);
  // The largest float removes the length limit. The box must end with at most 8 vertices and stay
  // closed, with no boundary loop.
  decimateMesh(mesh, std::numeric_limits<float>::max());
  EXPECT_LE(mesh.n_vertices(), 8u);
  std::vector<BoundaryLoop> loops;
  EXPECT_EQ(collectBoundaryLoops(mesh, loops), 0);
}

namespace
{
// OpenMesh's own decimater with the modules decimateMesh sets up: the
// collapses it does are those decimateMesh must do, in the same order.
void decimateWithOpenMesh(TriMesh& mesh, float maxEdgeLength)
{
  // The normal flipping module compares face normals, so they are ensured before the decimater is
  // built.
  ensureFaceNormals(mesh);
  {
    // The inner scope ends the decimater before garbage collection renumbers the mesh.
    OpenMesh::Decimater::DecimaterT<TriMesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<TriMesh>::Handle quadric;
    decimater.add(quadric);
    // With no maximum error, the quadric module only orders the collapses by cost and forbids
    // none.
    decimater.module(quadric).unset_max_err();
    OpenMesh::Decimater::ModEdgeLengthT<TriMesh>::Handle edgeLength;
    decimater.add(edgeLength);
    decimater.module(edgeLength).set_edge_length(maxEdgeLength);
    // In binary mode the edge length module only forbids collapses of edges longer than the limit
    // and adds nothing to their priority.
    decimater.module(edgeLength).set_binary(true);
    OpenMesh::Decimater::ModNormalFlippingT<TriMesh>::Handle normalFlipping;
    decimater.add(normalFlipping);
    // A collapse that would turn a face normal by more than 60 degrees is refused.
    decimater.module(normalFlipping).set_max_normal_deviation(60.0);
    decimater.initialize();
    decimater.decimate();
  }
  // Deleted vertices, edges and faces are removed and the rest renumbered, so indices can be
  // compared one by one with decimateMesh's result.
  mesh.garbage_collection(true, true, true);
}

std::vector<int> faceCorners(const TriMesh& mesh)
{
  // Corners are flattened face by face, so equal lists mean the same faces in the same order with
  // the same first corner.
  std::vector<int> corners;
  for (TriMesh::FaceHandle f : mesh.faces())
  {
    for (TriMesh::VertexHandle v : mesh.fv_range(f))
    {
      corners.push_back(v.idx());
    }
  }
  return corners;
}
}

TEST(Decimation, DoesTheCollapsesOfOpenMeshsDecimaterInItsOrder)
{
  // A tapered tube with a boundary, and a scan whose edges are partly
  // shorter and partly longer than the limits.
  const Tessarq airway = fixtures::readSample("airway_rat26_trachea_tube.stl");
  // Each case pairs a surface with the edge length limit used on both copies.
  const struct
  {
    const char* name;
    Tessarq surface;
    float maxEdgeLength;
  } cases[] = {
    { "tube, every edge", fixtures::tube(24, 30, 1.0f, 0.2f, 0.5f), 1.0f },
    { "tube, the short edges", fixtures::tube(24, 30, 1.0f, 0.2f, 0.5f), 0.3f },
    { "airway scan, 0.3", airway, 0.3f },
    { "airway scan, 1", airway, 1.0f },
  };
  for (const auto& c : cases)
  {
    TriMesh expected = fixtures::toTriMesh(c.surface);
    TriMesh decimated = fixtures::toTriMesh(c.surface);
    decimateWithOpenMesh(expected, c.maxEdgeLength);
    decimateMesh(decimated, c.maxEdgeLength);
    // A fresh conversion gives the vertex count before decimation, so this checks that at least
    // one collapse took place.
    EXPECT_LT(decimated.n_vertices(), fixtures::toTriMesh(c.surface).n_vertices()) << c.name;
    ASSERT_EQ(decimated.n_vertices(), expected.n_vertices()) << c.name;
    for (TriMesh::VertexHandle v : expected.vertices())
    {
      // Positions are compared exactly, since both sides must perform the same collapses.
      ASSERT_EQ(decimated.point(v), expected.point(v)) << c.name << ", vertex " << v.idx();
    }
    EXPECT_EQ(faceCorners(decimated), faceCorners(expected)) << c.name;
  }
}
