// Marker sets with constant-time reset (vtkTag, vtkTagWithList), and the ring
// and distance neighbourhoods of vtkNeighbourhoodComputation, checked against
// breadth-first searches and distance scans computed here from the mesh
// record alone, without the surface's edge table.

#include "vtkNeighbourhoodComputation.h"
#include "vtkSurface.h"
#include "vtkTag.h"
#include "vtkTagWithList.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>
#include <vtkVersion.h>


#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<vtkIdType> Ids;
typedef std::set<vtkIdType> IdSet;

Ids toIds(vtkIdList* list)
{
  Ids ids;
  for (vtkIdType k = 0; k < list->GetNumberOfIds(); ++k)
  {
    ids.push_back(list->GetId(k));
  }
  return ids;
}

IdSet asSet(const Ids& ids)
{
  return IdSet(ids.begin(), ids.end());
}

// The items of `tag` among 0 .. n-1 that are tagged.
template <class TagType>
IdSet taggedItems(TagType* tag, int n)
{
  IdSet tagged;
  for (int item = 0; item < n; ++item)
  {
    if (tag->IsTagged(item))
    {
      tagged.insert(item);
    }
  }
  return tagged;
}

// Exposes the generation counter, so that a test can start near its largest
// value instead of resetting two billion times.
template <class TagType>
class GenerationAccess : public TagType
{
public:
  static GenerationAccess* New()
  {
    auto* tag = new GenerationAccess;
    tag->InitializeObjectBase();
    return tag;
  }
  int GetGeneration() const { return this->Generation; }
  void SetGeneration(int generation) { this->Generation = generation; }
  void RestartCounter() { this->ResetCounter(); }
};

// ---------------------------------------------------------------------------
// vtkTag

TEST(Tag, TagsOnlyWhatWasTaggedUntilReset)
{
  vtkNew<vtkTag> tag;
  tag->SetNumberOfItems(5);
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 5));

  tag->Tag(2);
  EXPECT_EQ(IdSet({ 2 }), taggedItems(tag.Get(), 5));
  tag->Tag(4);
  tag->Tag(0);
  EXPECT_EQ(IdSet({ 0, 2, 4 }), taggedItems(tag.Get(), 5));

  tag->UnTag(2);
  EXPECT_EQ(IdSet({ 0, 4 }), taggedItems(tag.Get(), 5));
  // Untagging an item that is not tagged leaves it and the others as they are.
  tag->UnTag(3);
  EXPECT_EQ(IdSet({ 0, 4 }), taggedItems(tag.Get(), 5));

  tag->Reset();
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 5));
}

// Each Reset starts a generation in which only the items tagged since count,
// whatever was tagged or untagged in the generations before.
TEST(Tag, EveryResetStartsAnEmptyGeneration)
{
  const int n = 7;
  vtkNew<vtkTag> tag;
  tag->SetNumberOfItems(n);
  for (int generation = 0; generation < 500; ++generation)
  {
    IdSet expected;
    for (int item = generation % 3; item < n; item += 1 + generation % 4)
    {
      tag->Tag(item);
      expected.insert(item);
    }
    const int untagged = generation % n;
    tag->UnTag(untagged);
    expected.erase(untagged);
    ASSERT_EQ(expected, taggedItems(tag.Get(), n)) << "generation " << generation;
    tag->Reset();
    ASSERT_EQ(IdSet(), taggedItems(tag.Get(), n)) << "after reset " << generation;
  }
}

// At the largest generation, Reset rewrites every value instead of
// overflowing: an item tagged in an old generation 0 must not come back as
// tagged when the counter starts over at 0.
TEST(Tag, ResetAtTheLargestGenerationStartsOverAtZero)
{
  vtkNew<GenerationAccess<vtkTag>> tag;
  tag->SetNumberOfItems(4);
  EXPECT_EQ(0, tag->GetGeneration());
  tag->Tag(1); // written with generation 0

  tag->SetGeneration(INT_MAX - 1);
  tag->Tag(2);
  tag->Reset();
  EXPECT_EQ(INT_MAX, tag->GetGeneration());
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 4));
  tag->Tag(3);
  tag->Tag(0);
  tag->UnTag(0);
  EXPECT_EQ(IdSet({ 3 }), taggedItems(tag.Get(), 4));

  tag->Reset();
  EXPECT_EQ(0, tag->GetGeneration());
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 4));

  // The tag goes on as a new one.
  tag->Tag(2);
  EXPECT_EQ(IdSet({ 2 }), taggedItems(tag.Get(), 4));
  tag->Reset();
  EXPECT_EQ(1, tag->GetGeneration());
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 4));
}

// UnTag in generation 0 must not write a value that a later generation reads
// as tagged, and the counter's explicit restart clears all values.
TEST(Tag, UnTagAndRestartAroundGenerationZero)
{
  vtkNew<GenerationAccess<vtkTag>> tag;
  tag->SetNumberOfItems(3);
  tag->UnTag(0);
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 3));
    tag->Reset();
  }

  tag->Tag(1);
  tag->Tag(2);
  tag->RestartCounter();
  EXPECT_EQ(0, tag->GetGeneration());
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 3));
  tag->Reset();
  tag->Reset();
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 3));
}

// Sizing again forgets every tag and restarts the generation, whether the
// tag grows or shrinks.
TEST(Tag, SettingTheNumberOfItemsAgainClearsTheTag)
{
  vtkNew<GenerationAccess<vtkTag>> tag;
  tag->SetNumberOfItems(3);
  tag->Reset();
  tag->Reset();
  tag->Tag(0);
  tag->Tag(2);

  tag->SetNumberOfItems(1000);
  EXPECT_EQ(0, tag->GetGeneration());
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 1000));
  tag->Tag(999);
  tag->Tag(1);
  EXPECT_EQ(IdSet({ 1, 999 }), taggedItems(tag.Get(), 1000));

  tag->SetNumberOfItems(2);
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 2));
}

// ---------------------------------------------------------------------------
// vtkTagWithList

TEST(TagWithList, ListsItemsInTheOrderTheyWereFirstTagged)
{
  enum Operation
  {
    TagItem,
    UnTagItem,
    ResetAll
  };
  struct Step
  {
    Operation operation;
    vtkIdType item;
  };
  struct Case
  {
    const char* what;
    std::vector<Step> steps;
    Ids listed;
    IdSet tagged;
  };
  const Case cases[] = {
    { "nothing tagged", {}, {}, {} },
    { "tagging order kept", { { TagItem, 3 }, { TagItem, 0 }, { TagItem, 5 } }, { 3, 0, 5 },
      { 0, 3, 5 } },
    { "tagging twice lists once", { { TagItem, 2 }, { TagItem, 4 }, { TagItem, 2 } }, { 2, 4 },
      { 2, 4 } },
    { "reset empties the list",
      { { TagItem, 1 }, { TagItem, 2 }, { ResetAll, 0 }, { TagItem, 4 }, { TagItem, 1 } },
      { 4, 1 }, { 1, 4 } },
    { "untag keeps the item listed", { { TagItem, 1 }, { TagItem, 3 }, { UnTagItem, 1 } },
      { 1, 3 }, { 3 } },
    { "tagging after untag lists again", { { TagItem, 1 }, { UnTagItem, 1 }, { TagItem, 1 } },
      { 1, 1 }, { 1 } },
    { "reset after untag", { { TagItem, 0 }, { UnTagItem, 0 }, { ResetAll, 0 } }, {}, {} },
  };
  for (const Case& c : cases)
  {
    vtkNew<vtkTagWithList> tag;
    tag->SetNumberOfItems(6);
    for (const Step& step : c.steps)
    {
      switch (step.operation)
      {
        case TagItem:
          tag->Tag(step.item);
          break;
        case UnTagItem:
          tag->UnTag(step.item);
          break;
        case ResetAll:
          tag->Reset();
          break;
      }
    }
    EXPECT_EQ(c.listed, toIds(tag->GetTaggedItems())) << c.what;
    EXPECT_EQ(c.tagged, taggedItems(tag.Get(), 6)) << c.what;
  }
}

TEST(TagWithList, KeepsOneListAcrossGenerationsAndTheWrap)
{
  vtkNew<GenerationAccess<vtkTagWithList>> tag;
  tag->SetNumberOfItems(4);
  vtkIdList* list = tag->GetTaggedItems();
  tag->Tag(3);
  tag->SetGeneration(INT_MAX);
  tag->Tag(1);
  EXPECT_EQ(Ids({ 3, 1 }), toIds(list));

  tag->Reset();
  EXPECT_EQ(0, tag->GetGeneration());
  EXPECT_EQ(list, tag->GetTaggedItems());
  EXPECT_EQ(Ids(), toIds(list));
  EXPECT_EQ(IdSet(), taggedItems(tag.Get(), 4));

  tag->Tag(3);
  EXPECT_EQ(Ids({ 3 }), toIds(list));
}

// ---------------------------------------------------------------------------
// Object model: New through the object factory, type queries.

template <class Base>
class FactoryMade : public Base
{
public:
  static FactoryMade* New()
  {
    auto* made = new FactoryMade;
    made->InitializeObjectBase();
    return made;
  }
  const char* GetClassNameInternal() const override { return "FactoryMade"; }
};

vtkObject* createFactoryMadeTag()
{
  return FactoryMade<vtkTag>::New();
}
vtkObject* createFactoryMadeTagWithList()
{
  return FactoryMade<vtkTagWithList>::New();
}
vtkObject* createFactoryMadeNeighbourhood()
{
  return FactoryMade<vtkNeighbourhoodComputation>::New();
}

class TagsAndNeighbourhoodsOverride : public vtkObjectFactory
{
public:
  static TagsAndNeighbourhoodsOverride* New();
  vtkTypeMacro(TagsAndNeighbourhoodsOverride, vtkObjectFactory);
  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "replaces the tags and neighbourhoods"; }

protected:
  TagsAndNeighbourhoodsOverride()
  {
    this->RegisterOverride("vtkTag", "FactoryMade", "test override", 1, createFactoryMadeTag);
    this->RegisterOverride(
      "vtkTagWithList", "FactoryMade", "test override", 1, createFactoryMadeTagWithList);
    this->RegisterOverride("vtkNeighbourhoodComputation", "FactoryMade", "test override", 1,
      createFactoryMadeNeighbourhood);
  }
};
vtkStandardNewMacro(TagsAndNeighbourhoodsOverride);

TEST(TagsObjectModel, NewAsksTheObjectFactoryUnderTheClassName)
{
  vtkNew<TagsAndNeighbourhoodsOverride> factory;
  vtkObjectFactory::RegisterFactory(factory);
  std::vector<vtkSmartPointer<vtkObject>> overridden = {
    vtkSmartPointer<vtkObject>::Take(vtkTag::New()),
    vtkSmartPointer<vtkObject>::Take(vtkTagWithList::New()),
    vtkSmartPointer<vtkObject>::Take(vtkNeighbourhoodComputation::New()),
  };
  vtkObjectFactory::UnRegisterFactory(factory);
  for (const auto& object : overridden)
  {
    EXPECT_STREQ("FactoryMade", object->GetClassName());
  }
  EXPECT_NE(nullptr, dynamic_cast<vtkTagWithList*>(overridden[1].Get()));
  EXPECT_NE(nullptr, dynamic_cast<vtkNeighbourhoodComputation*>(overridden[2].Get()));

  auto plain = vtkSmartPointer<vtkTagWithList>::Take(vtkTagWithList::New());
  EXPECT_STREQ("vtkTagWithList", plain->GetClassName());
}

TEST(TagsObjectModel, TypeQueries)
{
  vtkNew<vtkTag> tag;
  vtkNew<vtkTagWithList> listed;
  vtkNew<vtkNeighbourhoodComputation> neighbourhood;
  struct Case
  {
    vtkObject* object;
    const char* className;
    std::vector<const char*> is;
    std::vector<const char*> isNot;
  };
  const Case cases[] = {
    { tag, "vtkTag", { "vtkTag", "vtkObject", "vtkObjectBase" }, { "vtkTagWithList" } },
    { listed, "vtkTagWithList", { "vtkTagWithList", "vtkTag", "vtkObject" }, { "vtkIdList" } },
    // The neighbourhood computation has no type queries of its own.
    { neighbourhood, "vtkObject", { "vtkObject" }, { "vtkNeighbourhoodComputation" } },
  };
  for (const Case& c : cases)
  {
    EXPECT_STREQ(c.className, c.object->GetClassName());
    for (const char* name : c.is)
    {
      EXPECT_TRUE(c.object->IsA(name)) << c.className << " is a " << name;
    }
    for (const char* name : c.isNot)
    {
      EXPECT_FALSE(c.object->IsA(name)) << c.className << " is no " << name;
    }
    auto twin = vtkSmartPointer<vtkObject>::Take(c.object->NewInstance());
    EXPECT_STREQ(c.className, twin->GetClassName());
    EXPECT_NE(c.object, twin.Get());
  }

  vtkObject* asObject = listed;
  EXPECT_EQ(listed.Get(), vtkTagWithList::SafeDownCast(asObject));
  EXPECT_EQ(listed.Get(), vtkTag::SafeDownCast(asObject));
  EXPECT_EQ(nullptr, vtkTagWithList::SafeDownCast(static_cast<vtkObject*>(tag)));
  EXPECT_TRUE(vtkTagWithList::IsTypeOf("vtkTag"));
  EXPECT_FALSE(vtkTag::IsTypeOf("vtkTagWithList"));
}

// ---------------------------------------------------------------------------
// Neighbourhoods: independent references from the mesh record.

typedef vtkSmartPointer<vtkSurface> Surface;

// Adjacency and centroids of a manifold triangle mesh, built from its record.
struct MeshReference
{
  explicit MeshReference(const Tessarq& mesh)
    : record(mesh)
    , vertexNeighbours(mesh.points.size())
    , vertexFaces(mesh.points.size())
    , faceNeighbours(mesh.faces.size())
  {
    std::map<std::pair<vtkIdType, vtkIdType>, Ids> facesOfEdge;
    for (size_t f = 0; f < mesh.faces.size(); ++f)
    {
      const auto& face = mesh.faces[f];
      for (int k = 0; k < 3; ++k)
      {
        const vtkIdType a = face[k];
        const vtkIdType b = face[(k + 1) % 3];
        vertexNeighbours[a].insert(b);
        vertexNeighbours[b].insert(a);
        vertexFaces[a].insert(static_cast<vtkIdType>(f));
        facesOfEdge[std::minmax(a, b)].push_back(static_cast<vtkIdType>(f));
      }
      centroids.push_back(centroid(face[0], face[1], face[2]));
    }
    for (const auto& edge : facesOfEdge)
    {
      for (vtkIdType f : edge.second)
      {
        for (vtkIdType g : edge.second)
        {
          if (f != g)
          {
            faceNeighbours[f].insert(g);
          }
        }
      }
    }
  }

  std::array<double, 3> centroid(vtkIdType a, vtkIdType b, vtkIdType c) const
  {
    std::array<double, 3> g;
    for (int axis = 0; axis < 3; ++axis)
    {
      g[axis] = (static_cast<double>(record.points[a][axis]) + record.points[b][axis] +
                  record.points[c][axis]) /
        3.0;
    }
    return g;
  }

  IdSet faceVertices(vtkIdType f) const
  {
    const auto& face = record.faces[f];
    return { face[0], face[1], face[2] };
  }

  // Edge hops from the nearest source vertex; -1 for vertices not reached.
  std::vector<int> hopsFrom(const IdSet& sources) const
  {
    std::vector<int> hops(record.points.size(), -1);
    std::queue<vtkIdType> front;
    for (vtkIdType v : sources)
    {
      hops[v] = 0;
      front.push(v);
    }
    while (!front.empty())
    {
      const vtkIdType v = front.front();
      front.pop();
      for (vtkIdType w : vertexNeighbours[v])
      {
        if (hops[w] == -1)
        {
          hops[w] = hops[v] + 1;
          front.push(w);
        }
      }
    }
    return hops;
  }

  // Faces within `rings` rings: with r >= 1 rings, every face around a vertex
  // at most r - 1 edges from the start vertices; with none, the start faces.
  IdSet ringFaces(bool fromVertex, vtkIdType start, int rings) const
  {
    const IdSet sources = fromVertex ? IdSet({ start }) : faceVertices(start);
    IdSet faces = fromVertex ? vertexFaces[start] : IdSet({ start });
    if (rings <= 0)
    {
      return faces;
    }
    const std::vector<int> hops = hopsFrom(sources);
    for (size_t v = 0; v < hops.size(); ++v)
    {
      if (hops[v] != -1 && hops[v] <= rings - 1)
      {
        faces.insert(vertexFaces[v].begin(), vertexFaces[v].end());
      }
    }
    return faces;
  }

  double centroidDistance(vtkIdType f, vtkIdType g) const
  {
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
      const double d = centroids[f][axis] - centroids[g][axis];
      squared += d * d;
    }
    return std::sqrt(squared);
  }

  // The start face, every face whose centroid is closer than `distance` to
  // the start face's and is joined to it by edges through such faces, and
  // the edge neighbours of all of these.
  IdSet distanceFaces(vtkIdType start, double distance) const
  {
    std::vector<bool> near(record.faces.size());
    for (size_t f = 0; f < record.faces.size(); ++f)
    {
      near[f] = centroidDistance(static_cast<vtkIdType>(f), start) < distance;
    }
    IdSet expanded = { start };
    std::queue<vtkIdType> front;
    front.push(start);
    while (!front.empty())
    {
      const vtkIdType f = front.front();
      front.pop();
      for (vtkIdType g : faceNeighbours[f])
      {
        if (near[g] && expanded.insert(g).second)
        {
          front.push(g);
        }
      }
    }
    IdSet faces = expanded;
    for (vtkIdType f : expanded)
    {
      faces.insert(faceNeighbours[f].begin(), faceNeighbours[f].end());
    }
    return faces;
  }

  const Tessarq& record;
  std::vector<IdSet> vertexNeighbours;
  std::vector<IdSet> vertexFaces;
  std::vector<IdSet> faceNeighbours;
  std::vector<std::array<double, 3>> centroids;
};

// The faces come out each once, the start faces first, then ring by ring:
// the fewest edge hops from a start vertex to a face never decreases along
// the rest of the list.
void expectDiscoveryOrder(const MeshReference& mesh, bool fromVertex, vtkIdType start,
  const Ids& faces, const std::string& what)
{
  ASSERT_EQ(asSet(faces).size(), faces.size()) << what << ": a face listed twice";
  const IdSet startFaces = fromVertex ? mesh.vertexFaces[start] : IdSet({ start });
  ASSERT_GE(faces.size(), startFaces.size()) << what;
  const Ids head(faces.begin(), faces.begin() + startFaces.size());
  EXPECT_EQ(startFaces, asSet(head)) << what << ": start faces first";

  const std::vector<int> hops =
    mesh.hopsFrom(fromVertex ? IdSet({ start }) : mesh.faceVertices(start));
  int previous = 0;
  for (size_t k = startFaces.size(); k < faces.size(); ++k)
  {
    int nearest = INT_MAX;
    for (vtkIdType v : mesh.faceVertices(faces[k]))
    {
      nearest = std::min(nearest, hops[v]);
    }
    EXPECT_GE(nearest, previous) << what << ": face " << faces[k] << " at position " << k;
    previous = nearest;
  }
}

class Neighbourhoods : public ::testing::Test
{
protected:
  vtkNew<vtkNeighbourhoodComputation> computation;
  vtkNew<vtkIdList> cells;

  Ids rings(vtkIdType start, int numberOfRings)
  {
    computation->ComputeNRingCells(start, numberOfRings, cells);
    return toIds(cells);
  }

  Ids withinDistance(vtkIdType startFace, double distance)
  {
    computation->ComputeDistanceRingCells(startFace, distance, cells);
    return toIds(cells);
  }
};

// ---------------------------------------------------------------------------
// Ring neighbourhoods

// On the regular triangulated grid every interior vertex has six neighbours,
// and the faces around the vertices within h edge hops of a vertex fill a
// hexagon of side h + 1, which holds 6 (h + 1)^2 triangles. From a vertex,
// r >= 1 rings expand the vertices within r - 1 hops: 6 r^2 faces. Ring 0
// already holds the six faces around the vertex, so ring 1 adds none.
TEST_F(Neighbourhoods, RingsAroundAnInteriorGridVertexFillHexagons)
{
  const Tessarq grid = fixtures::grid(10, 10);
  const MeshReference mesh(grid);
  Surface surface = fixtures::surfaceOf(grid);
  computation->SetInputData(surface);
  computation->SetCellType(1);
  const vtkIdType centre = 5 * 11 + 5;
  const size_t expectedCounts[] = { 6, 6, 24, 54, 96, 150 };
  for (int r = 0; r <= 5; ++r)
  {
    const Ids faces = rings(centre, r);
    EXPECT_EQ(expectedCounts[r], faces.size()) << r << " rings";
    EXPECT_EQ(mesh.ringFaces(true, centre, r), asSet(faces)) << r << " rings";
    expectDiscoveryOrder(mesh, true, centre, faces, std::to_string(r) + " rings");
  }
}

// From every kind of start (interior, boundary, corner, on a closed surface,
// on a curved tube), as a face and as a vertex: the faces match the
// breadth-first reference, each once and in ring order. One computation
// answers all the queries on a surface, so each must start afresh.
TEST_F(Neighbourhoods, RingsMatchABreadthFirstSearchOnTheMesh)
{
  struct Case
  {
    const char* what;
    Tessarq record;
    Ids startVertices;
    Ids startFaces;
  };
  const Case cases[] = {
    { "grid 6x4", fixtures::grid(6, 4), { 0, 6, 10, 17, 34 }, { 0, 1, 11, 24, 47 } },
    { "closed box", fixtures::GridBox(3, 0.0).surface, { 0, 5, 20, 40 }, { 0, 9, 30, 70, 107 } },
    { "tube", fixtures::tube(8, 5), { 0, 12, 47 }, { 0, 33, 79 } },
  };
  for (const Case& c : cases)
  {
    const MeshReference mesh(c.record);
    Surface surface = fixtures::surfaceOf(c.record);
    computation->SetInputData(surface);
    for (int cellType : { 0, 1 })
    {
      computation->SetCellType(cellType);
      const bool fromVertex = cellType != 0;
      for (vtkIdType start : fromVertex ? c.startVertices : c.startFaces)
      {
        for (int r : { -1, 0, 1, 2, 3 })
        {
          const std::string what = std::string(c.what) + (fromVertex ? ", vertex " : ", face ") +
            std::to_string(start) + ", " + std::to_string(r) + " rings";
          const Ids faces = rings(start, r);
          EXPECT_EQ(mesh.ringFaces(fromVertex, start, r), asSet(faces)) << what;
          expectDiscoveryOrder(mesh, fromVertex, start, faces, what);
        }
      }
    }
  }
}

// With no ring, a face start gives the face alone; with one ring from a face
// of a closed mesh, the face and every face sharing a vertex with it.
TEST_F(Neighbourhoods, FirstRingOfAFaceOnAClosedMeshIsEveryFaceSharingAVertex)
{
  const Tessarq box = fixtures::GridBox(2, 0.0).surface;
  Surface surface = fixtures::surfaceOf(box);
  computation->SetInputData(surface);
  for (vtkIdType start = 0; start < static_cast<vtkIdType>(box.faces.size()); ++start)
  {
    EXPECT_EQ(Ids({ start }), rings(start, 0));
    IdSet sharingAVertex;
    for (size_t f = 0; f < box.faces.size(); ++f)
    {
      for (int a : box.faces[start])
      {
        for (int b : box.faces[f])
        {
          if (a == b)
          {
            sharingAVertex.insert(static_cast<vtkIdType>(f));
          }
        }
      }
    }
    const Ids faces = rings(start, 1);
    EXPECT_EQ(sharingAVertex.size(), faces.size()) << "face " << start;
    EXPECT_EQ(sharingAVertex, asSet(faces)) << "face " << start;
  }
}

// A real scan with boundary loops and irregular valences.
TEST_F(Neighbourhoods, RingsOnAFaceScanMatchABreadthFirstSearch)
{
  const Tessarq scan = fixtures::readSample("face_facefuns_composite_m36.ply");
  ASSERT_EQ(59697u, scan.faces.size());
  const MeshReference mesh(scan);
  Surface surface = fixtures::surfaceOf(scan);
  computation->SetInputData(surface);
  // Starts spread over the mesh; the boundary ones are found by their fewer
  // neighbouring faces.
  Ids starts = { 0, 1234, 29999, 45678, 59696 };
  for (size_t f = 0; f < scan.faces.size() && starts.size() < 8; f += 97)
  {
    if (mesh.faceNeighbours[f].size() < 3)
    {
      starts.push_back(static_cast<vtkIdType>(f));
    }
  }
  for (vtkIdType start : starts)
  {
    computation->SetCellType(0);
    const Ids fromFace = rings(start, 4);
    EXPECT_EQ(mesh.ringFaces(false, start, 4), asSet(fromFace)) << "face " << start;
    expectDiscoveryOrder(mesh, false, start, fromFace, "face " + std::to_string(start));

    const vtkIdType vertex = scan.faces[start][1];
    computation->SetCellType(1);
    const Ids fromVertex = rings(vertex, 4);
    EXPECT_EQ(mesh.ringFaces(true, vertex, 4), asSet(fromVertex)) << "vertex " << vertex;
    expectDiscoveryOrder(mesh, true, vertex, fromVertex, "vertex " + std::to_string(vertex));
  }
}

// Binding the same surface again after it grew sizes the tags to its new
// counts, so the new faces and vertices can be collected.
TEST_F(Neighbourhoods, BindingAgainAfterTheSurfaceGrewReachesTheNewFaces)
{
  const Tessarq grid = fixtures::grid(2, 1);
  Surface surface = fixtures::surfaceOf(grid);
  computation->SetInputData(surface);
  EXPECT_EQ(surface.Get(), computation->GetInput());
  ASSERT_EQ(4u, rings(0, 1).size());

  // A fan of new triangles on the right edge of the grid (vertices 2 and 5).
  const vtkIdType apex = surface->AddVertex(3.0, 0.5, 0.0);
  const vtkIdType outer = surface->AddVertex(3.0, 1.5, 0.0);
  const vtkIdType f1 = surface->AddFace(2, apex, 5);
  const vtkIdType f2 = surface->AddFace(5, apex, outer);
  computation->SetInputData(surface);

  EXPECT_EQ(IdSet({ 0, 1, 2, 3, f1, f2 }), asSet(rings(0, 3)));
  computation->SetCellType(1);
  EXPECT_EQ(IdSet({ f1, f2 }), asSet(rings(apex, 0)));
  EXPECT_EQ(IdSet({ f2 }), asSet(rings(outer, 0)));
}

// ---------------------------------------------------------------------------
// Distance neighbourhoods

// With distance 0 no face is expanded: the start face and the faces across
// its edges, as many as it has neighbours.
TEST_F(Neighbourhoods, DistanceZeroGivesTheStartFaceAndItsEdgeNeighbours)
{
  struct Case
  {
    const char* what;
    Tessarq record;
    Ids starts;
  };
  const Case cases[] = {
    { "grid", fixtures::grid(4, 3), { 0, 1, 7, 10, 23 } },
    { "closed box", fixtures::GridBox(2, 0.0).surface, { 0, 13, 47 } },
  };
  for (const Case& c : cases)
  {
    const MeshReference mesh(c.record);
    Surface surface = fixtures::surfaceOf(c.record);
    computation->SetInputData(surface);
    for (vtkIdType start : c.starts)
    {
      const Ids faces = withinDistance(start, 0.0);
      ASSERT_FALSE(faces.empty());
      EXPECT_EQ(start, faces.front()) << c.what << ", face " << start;
      IdSet expected = mesh.faceNeighbours[start];
      expected.insert(start);
      EXPECT_EQ(expected.size(), faces.size()) << c.what << ", face " << start;
      EXPECT_EQ(expected, asSet(faces)) << c.what << ", face " << start;
    }
  }
}

// Against a scan of all face centroids with the rule "expand a face only
// when its centroid is strictly closer than the distance". On the grid of
// side 3 the centroids lie on exact multiples of 1, so distances 3 and 6
// are met exactly by some faces, which must be collected but not expanded.
TEST_F(Neighbourhoods, DistanceNeighbourhoodsMatchAScanOfAllCentroids)
{
  struct Case
  {
    const char* what;
    Tessarq record;
    Ids starts;
    std::vector<double> distances;
  };
  const Case cases[] = {
    { "grid of side 3", fixtures::grid(8, 8, 3.0f), { 0, 9, 70, 127 },
      { 1.0, 3.0, 4.5, 6.0, 9.5, 100.0 } },
    { "closed box", fixtures::GridBox(4, 0.0).surface, { 0, 37, 150 }, { 0.4, 0.9, 1.7, 4.0 } },
    { "tapered tube", fixtures::tube(12, 8, 1.0f, 0.5f, 0.2f), { 0, 100, 191 },
      { 0.3, 1.0, 2.2 } },
  };
  for (const Case& c : cases)
  {
    const MeshReference mesh(c.record);
    Surface surface = fixtures::surfaceOf(c.record);
    computation->SetInputData(surface);
    for (vtkIdType start : c.starts)
    {
      for (double distance : c.distances)
      {
        const std::string what = std::string(c.what) + ", face " + std::to_string(start) +
          ", distance " + std::to_string(distance);
        const Ids faces = withinDistance(start, distance);
        ASSERT_FALSE(faces.empty()) << what;
        EXPECT_EQ(start, faces.front()) << what;
        EXPECT_EQ(asSet(faces).size(), faces.size()) << what << ": a face listed twice";
        EXPECT_EQ(mesh.distanceFaces(start, distance), asSet(faces)) << what;
      }
    }
  }
  // A distance beyond the whole surface collects every face of the box.
  const Tessarq box = fixtures::GridBox(3, 0.0).surface;
  Surface closed = fixtures::surfaceOf(box);
  computation->SetInputData(closed);
  EXPECT_EQ(box.faces.size(), withinDistance(5, 10.0).size());
}

// The airway tube: curved, open at both ends, real triangle shapes. Units are
// 50 µm voxels; the tube is about 45 units across.
TEST_F(Neighbourhoods, DistanceNeighbourhoodsOnTheTracheaMatchAScan)
{
  const Tessarq tube = fixtures::readSample("airway_rat26_trachea_tube.stl");
  ASSERT_EQ(30727u, tube.faces.size());
  const MeshReference mesh(tube);
  Surface surface = fixtures::surfaceOf(tube);
  computation->SetInputData(surface);
  for (vtkIdType start : { 0, 7777, 15000, 30726 })
  {
    for (double distance : { 2.0, 10.0, 35.0 })
    {
      const Ids faces = withinDistance(start, distance);
      ASSERT_FALSE(faces.empty());
      EXPECT_EQ(start, faces.front());
      EXPECT_EQ(asSet(faces).size(), faces.size());
      EXPECT_EQ(mesh.distanceFaces(start, distance), asSet(faces))
        << "face " << start << ", distance " << distance;
    }
  }
}

TEST(NeighbourhoodQueries, DistanceFromAVertexIsNotAvailable)
{
  const Tessarq grid = fixtures::grid(2, 2);
  Surface surface = fixtures::surfaceOf(grid);
  vtkNew<vtkNeighbourhoodComputation> computation;
  computation->SetInputData(surface);
  computation->SetCellType(1);
  vtkNew<vtkIdList> cells;
  cells->InsertNextId(7);
  testing::internal::CaptureStderr();
  computation->ComputeDistanceRingCells(0, 1.0, cells);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "NOT IMPLEMENTED...\n");
  EXPECT_EQ(cells->GetNumberOfIds(), 0) << "the process goes on with no faces";
}
}
