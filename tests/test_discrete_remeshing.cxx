// Remeshing by vertex clustering: subdivision of small inputs, density and
// data-file options, the output triangulation and its repairs, and whole
// runs on real scans measured against the input.

#include "LorandixMessages.h"
#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFiles.h"
#include "SurfaceFixtures.h"
#include "WindowFixtures.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkQIsotropicDiscreteRemeshing.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{
/** The isotropic remesher with its protected steps reachable. */
class OpenRemeshing : public vtkIsotropicDiscreteRemeshing
{
public:
  // Builds the object with plain new and then runs InitializeObjectBase, the base set-up a VTK New
  // would otherwise do. The object starts with one reference, which the caller must adopt:
  // newRemeshing does this with TakeReference.
  static OpenRemeshing* New()
  {
    auto* created = new OpenRemeshing;
    created->InitializeObjectBase();
    return created;
  }

  using vtkIsotropicDiscreteRemeshing::BuildDelaunayTriangulation;
  using vtkIsotropicDiscreteRemeshing::CheckSubsamplingRatio;
  using vtkIsotropicDiscreteRemeshing::DetectNonManifoldOutputVertices;

  // Exposes the protected CoarseInput. The subdivision test expects it to be null when no
  // subdivision took place, and to be the surface first given to SetInput when there was one.
  vtkSurface* GetCoarseInput() { return this->CoarseInput; }
  // Any value other than 1 selects VertexParent2. Entry v of each array holds one of the two
  // vertices that subdivision vertex v was made between.
  vtkIntArray* GetParent(int which) { return which == 1 ? this->VertexParent1 : this->VertexParent2; }

  /** Installs a clustering by hand, as the minimisation would leave it. */
  void UseClustering(const std::vector<int>& clusters)
  {
    // Init runs before the hand-set ids are written. Cluster sizes and statistics are then
    // recomputed from those ids, so the later steps see one consistent state. Entry i of clusters
    // is the cluster of input item i.
    this->Init();
    for (std::size_t i = 0; i < clusters.size(); ++i)
    {
      this->Clustering->SetValue(static_cast<vtkIdType>(i), clusters[i]);
    }
    this->ReComputeClustersSize();
    this->ReComputeStatistics();
  }
};

// TakeReference adopts the reference New returned, so the smart pointer is the only owner and the
// object is freed with it.
vtkSmartPointer<OpenRemeshing> newRemeshing()
{
  vtkSmartPointer<OpenRemeshing> remeshing;
  remeshing.TakeReference(OpenRemeshing::New());
  return remeshing;
}

// A failed read is only a non-fatal expectation: the test goes on with whatever surface the reader
// left.
vtkSmartPointer<vtkSurface> sample(const std::string& name)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  EXPECT_TRUE(lorandix::readSurfaceFile(fixtures::dataFile(name), surface));
  return surface;
}

// Passes when vertex v is within 1e-9 of expected in Euclidean distance; `what` labels the
// failure.
void expectNear(vtkSurface* surface, vtkIdType v, const double* expected, const char* what)
{
  double x[3];
  surface->GetPoint(v, x);
  EXPECT_LT(std::sqrt(vtkMath::Distance2BetweenPoints(x, expected)), 1e-9) << what;
}

/** Runs each test in a scratch directory: the data files go to the working directory. */
class RemeshingFiles : public ::testing::Test
{
protected:
  // The scratch directory is named after the test, so tests don't share files. It is wiped before
  // use, so a clustering.dat or curvature.dat left by an earlier run can't be loaded by accident.
  // The working directory is switched because the remesher reads and writes its data files there.
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch = fs::temp_directory_path() / (std::string("lorandix_remesh_") + info->name());
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    previous = fs::current_path();
    fs::current_path(scratch);
    box = fixtures::surfaceOf(fixtures::GridBox(8, 0.3).surface);
  }

  // std::cin is pointed back at the saved buffer first: `answered` dies with the fixture, and cin
  // must not keep its buffer. The working directory is restored before the scratch directory is
  // removed, so the process is no longer inside it.
  void TearDown() override
  {
    std::cin.rdbuf(standardInput);
    fs::current_path(previous);
    fs::remove_all(scratch);
  }

  // What one remeshing run leaves: everything printed on stdout and stderr, the cluster id of each
  // input item, and the number of output vertices.
  struct Run
  {
    std::string printed;
    std::vector<int> clustering;
    vtkIdType outputVertices;
  };

  /** A remeshing of the box into 60 vertices, answering its questions with `answers`. */
  Run remesh(int option, double densityExponent, const std::string& answers)
  {
    // str replaces the buffer's text and clear resets the end-of-file and fail flags a previous
    // run may have left. Without the reset, the next run's reads would fail at once. Each line
    // answers one console question in the order the remesher asks them.
    answered.str(answers);
    answered.clear();
    std::cin.rdbuf(answered.rdbuf());
    vtkSmartPointer<OpenRemeshing> remeshing = newRemeshing();
    remeshing->SetInput(box);
    remeshing->SetNumberOfClusters(60);
    remeshing->SetFileLoadSaveOption(option);
    // An exponent of 0 gives no density pass: the test below sees no "Indicators Range" line. An
    // exponent of 1.0 prints that line and moves the clusters.
    remeshing->GetMetric()->SetDensityExponent(densityExponent);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    remeshing->Remesh();
    Run run;
    run.printed = ::testing::internal::GetCapturedStdout();
    // Stderr is appended to stdout so a test can search messages from either stream in one string.
    run.printed += ::testing::internal::GetCapturedStderr();
    for (vtkIdType i = 0; i < remeshing->GetClustering()->GetNumberOfValues(); ++i)
    {
      run.clustering.push_back(remeshing->GetClustering()->GetValue(i));
    }
    run.outputVertices = remeshing->GetOutput()->GetNumberOfPoints();
    return run;
  }

  fs::path scratch;
  fs::path previous;
  vtkSmartPointer<vtkSurface> box;
  std::istringstream answered;
  // Captured when the fixture is constructed, before SetUp points cin elsewhere, so TearDown can
  // put back the real console input.
  std::streambuf* standardInput = std::cin.rdbuf();
};

// Reads raw 32-bit ids in the machine's byte order until a whole value can't be read; a trailing
// partial value is dropped. The test below writes the file the same way, 4 bytes a value.
std::vector<std::int32_t> readClusteringFile()
{
  std::ifstream in("clustering.dat", std::ios::binary);
  std::vector<std::int32_t> values;
  std::int32_t value;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value))
  {
    values.push_back(value);
  }
  return values;
}

/**
 * Output vertices that are neither manifold nor on one open boundary fan,
 * except those of a cluster made of one input vertex that is itself not
 * manifold: the remeshing leaves those as the input has them.
 */
int irregularVertices(vtkSurface* surface, vtkSurface* input, vtkIntArray* clustering)
{
  // members[c] lists the input items of output cluster c. Ids outside the range of output points,
  // such as a negative id, are skipped and not counted.
  std::vector<std::vector<vtkIdType>> members(static_cast<std::size_t>(surface->GetNumberOfPoints()));
  for (vtkIdType item = 0; item < clustering->GetNumberOfValues(); ++item)
  {
    const int cluster = clustering->GetValue(item);
    if (cluster >= 0 && cluster < surface->GetNumberOfPoints())
    {
      members[cluster].push_back(item);
    }
  }
  int irregular = 0;
  vtkNew<vtkIdList> faces;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    // A manifold vertex is fine. So is a cluster of exactly one input vertex that is itself not
    // manifold, since the remeshing keeps that pinch from the input.
    if (surface->IsVertexManifold(v) ||
      (members[v].size() == 1 && !input->IsVertexManifold(members[v][0])))
    {
      continue;
    }
    // A boundary vertex whose faces form one fan has valence faces + 1.
    surface->GetVertexNeighbourFaces(v, faces);
    // Example: a boundary vertex at the tip of an open fan of 3 triangles touches 4 neighbours, 3
    // + 1. Two separate fans would show two boundaries, or one more neighbour than this count.
    const bool fan = surface->GetNumberOfBoundaries(v) == 1 &&
      surface->GetValence(v) == faces->GetNumberOfIds() + 1;
    irregular += fan ? 0 : 1;
  }
  return irregular;
}

/**
 * A remeshing's output with the clustering, the (possibly subdivided) input
 * it came from and the number of clusters it ended with.
 */
struct Remeshed
{
  vtkSmartPointer<vtkSurface> output;
  vtkSmartPointer<vtkSurface> input;
  vtkSmartPointer<vtkIntArray> clustering;
  int clusters = 0;
};

// stdout is captured and thrown away to keep the log short. The input returned is the remesher's
// own, which is the subdivided surface when subdivision happened. The smart pointers in the result
// keep the output and clustering alive after the remesher is destroyed here.
template <class Remesher>
Remeshed remeshed(vtkSurface* input, int vertices, bool forceManifold, bool keepCount = false)
{
  vtkNew<Remesher> remeshing;
  remeshing->SetInput(input);
  remeshing->SetNumberOfClusters(vertices);
  remeshing->SetForceManifold(forceManifold);
  remeshing->SetKeepNumberOfClusters(keepCount);
  ::testing::internal::CaptureStdout();
  remeshing->Remesh();
  ::testing::internal::GetCapturedStdout();
  return { remeshing->GetOutput(), remeshing->GetInput(), remeshing->GetClustering(),
    remeshing->GetNumberOfClusters() };
}

/**
 * Edges with at most two faces that two faces run through in the same
 * direction: faces that disagree on their orientation. Non-manifold edges
 * cannot agree and are left out.
 */
int manifoldOrientationConflicts(vtkSurface* surface)
{
  // Counts each directed edge over all faces. Faces that agree cross a shared edge in opposite
  // directions. Example: (0,1,2) and (1,0,3) use 0→1 once and 1→0 once, so no conflict. (0,1,2)
  // and (0,1,3) both use 0→1, which counts one conflict.
  std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    const fixtures::Ids v = fixtures::face(surface, f);
    for (std::size_t k = 0; k < v.size(); ++k)
    {
      ++directed[{ v[k], v[(k + 1) % v.size()] }];
    }
  }
  int conflicts = 0;
  for (const auto& [edge, count] : directed)
  {
    const vtkIdType e = surface->IsEdge(edge.first, edge.second);
    conflicts += count > 1 && surface->GetEdgeNumberOfAdjacentFaces(e) <= 2 ? 1 : 0;
  }
  return conflicts;
}
}

// Subdivision repeats until the input has at least clusters × threshold vertices. With 2 × 4 = 8,
// the cube's 8 vertices already suffice, so there are 0 subdivisions. With 30 × 10 = 300, the
// counts go 26, 98, then 386, so 3 subdivisions. With 100000 × 10 = 1000000, it takes 9
// subdivisions to reach 1572866.
TEST(DiscreteRemeshing, SmallInputsAreSubdividedUntilTheyHaveEnoughVertices)
{
  struct Case
  {
    int clusters;
    int threshold;
    int subdivisions;
    vtkIdType vertices;
  };
  // The cube's 8 vertices become 26, 98, 386, ... after each subdivision.
  const Case cases[] = { { 2, 4, 0, 8 }, { 30, 10, 3, 386 }, { 100000, 10, 9, 1572866 } };
  for (const Case& c : cases)
  {
    vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
    vtkSmartPointer<OpenRemeshing> remeshing = newRemeshing();
    remeshing->SetInput(cube);
    remeshing->SetNumberOfClusters(c.clusters);
    remeshing->SetSubsamplingThreshold(c.threshold);
    remeshing->CheckSubsamplingRatio();
    EXPECT_EQ(remeshing->GetNumberOfSubdivisions(), c.subdivisions) << c.clusters;
    vtkSurface* input = remeshing->GetInput();
    EXPECT_EQ(input->GetNumberOfPoints(), c.vertices) << c.clusters;
    EXPECT_GE(input->GetNumberOfPoints(), static_cast<vtkIdType>(c.clusters) * c.threshold);
    if (c.subdivisions == 0)
    {
      EXPECT_EQ(input, cube.Get());
      EXPECT_EQ(remeshing->GetCoarseInput(), nullptr);
      continue;
    }
    EXPECT_EQ(remeshing->GetCoarseInput(), cube.Get());
    // Every vertex made by subdivision sits halfway between its two parents.
    for (vtkIdType v = 8; v < std::min<vtkIdType>(input->GetNumberOfPoints(), 2000); ++v)
    {
      double a[3];
      double b[3];
      input->GetPoint(remeshing->GetParent(1)->GetValue(v), a);
      input->GetPoint(remeshing->GetParent(2)->GetValue(v), b);
      const double middle[3] = { 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]) };
      expectNear(input, v, middle, "subdivision vertex between its parents");
    }
  }
}

// With option 0 no file question is asked and no data file is written. Turning on the density
// changes the clustering but still asks nothing.
TEST_F(RemeshingFiles, WithoutDensityNothingIsAskedOrPrinted)
{
  const Run plain = remesh(0, 0.0, "");
  EXPECT_EQ(plain.printed.find("Do you want"), std::string::npos) << plain.printed;
  EXPECT_EQ(plain.printed.find("Indicators Range : "), std::string::npos) << plain.printed;
  EXPECT_EQ(plain.outputVertices, 60);
  EXPECT_FALSE(fs::exists("clustering.dat"));
  EXPECT_FALSE(fs::exists("curvature.dat"));

  const Run graded = remesh(0, 1.0, "");
  EXPECT_NE(graded.printed.find("Indicators Range : "), std::string::npos) << graded.printed;
  EXPECT_EQ(graded.printed.find("Do you want"), std::string::npos);
  EXPECT_NE(graded.clustering, plain.clustering) << "the density moves the clusters";
}

TEST_F(RemeshingFiles, ClusteringFileIsWrittenWithOptionOneAndLoadedOnRequest)
{
  // Option 1 asks whether to compute. Answering 1 computes the clustering and saves it as
  // clustering.dat, one 32-bit id per input item.
  const Run computed = remesh(1, 0.0, "1\n");
  EXPECT_NE(computed.printed.find("Do you want to compute the clustering? (0:NO\t1:Yes) "),
    std::string::npos);
  const std::vector<std::int32_t> saved = readClusteringFile();
  EXPECT_EQ(std::vector<int>(saved.begin(), saved.end()), computed.clustering);

  // A clustering read back is used as it is.
  std::vector<std::int32_t> edited = saved;
  // Swapping the first and last ids gives a clustering the remesher would not find itself. If
  // loading worked, that edited clustering comes back unchanged.
  std::swap(edited.front(), edited.back());
  std::ofstream("clustering.dat", std::ios::binary)
    .write(reinterpret_cast<const char*>(edited.data()), static_cast<std::streamsize>(edited.size() * 4));
  // Answering 0 means do not compute, so the file is read instead.
  const Run loaded = remesh(1, 0.0, "0\n");
  EXPECT_EQ(std::vector<int>(edited.begin(), edited.end()), loaded.clustering);
  EXPECT_EQ(loaded.outputVertices, 60);

  // Option 2 computes but writes nothing.
  fs::remove("clustering.dat");
  remesh(2, 0.0, "1\n");
  EXPECT_FALSE(fs::exists("clustering.dat"));
}

TEST_F(RemeshingFiles, MissingShortOrWrongClusteringFilesAreComputedInstead)
{
  // Every faulty file must fall back to the same clustering that a run without files computes.
  const Run reference = remesh(0, 0.0, "");
  struct Case
  {
    const char* name;
    std::vector<std::int32_t> content;
    bool write;
  };
  const std::vector<std::int32_t> tooFew(10, 1);
  // The length is right, but id 1000 is outside the 60 clusters asked for.
  std::vector<std::int32_t> outOfRange(reference.clustering.size(), 3);
  outOfRange[5] = 1000;
  const Case cases[] = {
    { "missing", {}, false },
    { "short", tooFew, true },
    { "cluster ids out of range", outOfRange, true },
  };
  for (const Case& c : cases)
  {
    fs::remove("clustering.dat");
    if (c.write)
    {
      std::ofstream("clustering.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.content.data()),
          static_cast<std::streamsize>(c.content.size() * 4));
    }
    // Option 2 asks the same question. The answer 0 asks for a load, which must fail for each case
    // and be replaced by computing.
    const Run run = remesh(2, 0.0, "0\n");
    EXPECT_NE(run.printed.find("computing the clustering instead"), std::string::npos) << c.name;
    EXPECT_EQ(run.clustering, reference.clustering) << c.name;
  }
}

TEST_F(RemeshingFiles, CurvatureFileRoundTripAndCheck)
{
  // The curvature question is answered first and the clustering question second. In the later run,
  // clustering.dat has been removed and the answers 0 then 1 raise no fallback, which shows that
  // the 0 loads curvature and the 1 computes the clustering.
  const Run computed = remesh(1, 1.0, "1\n1\n");
  EXPECT_NE(computed.printed.find("Do you want to compute the curvature\tindicator? (0:No 1:Yes)\t"),
    std::string::npos);
  ASSERT_TRUE(fs::exists("curvature.dat"));
  // One 8-byte double per vertex of the box.
  EXPECT_EQ(fs::file_size("curvature.dat"), 8u * static_cast<std::uintmax_t>(box->GetNumberOfPoints()));

  fs::remove("clustering.dat");
  const Run loaded = remesh(1, 1.0, "0\n1\n");
  EXPECT_EQ(loaded.printed.find("instead"), std::string::npos) << loaded.printed;
  EXPECT_EQ(loaded.clustering, computed.clustering) << "the same density read back";

  // 40 bytes holds five doubles, far fewer than one per vertex. Loading must then compute the
  // curvature again, and the clustering comes out the same.
  fs::resize_file("curvature.dat", 40);
  const Run truncated = remesh(2, 1.0, "0\n1\n");
  EXPECT_NE(truncated.printed.find("computing the curvature instead"), std::string::npos);
  EXPECT_EQ(truncated.clustering, computed.clustering);
}

TEST(DiscreteRemeshing, OutputTriangulationFollowsTheClusters)
{
  // 3 x 1 grid: vertices 0..3 along the bottom, 4..7 along the top.
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf(fixtures::grid(3, 1));
  vtkSmartPointer<OpenRemeshing> remeshing = newRemeshing();
  remeshing->SetInput(grid);
  remeshing->SetNumberOfClusters(4);
  // Cluster 0 is empty; only the second square has corners in three clusters.
  remeshing->UseClustering({ 1, 1, 2, 2, 1, 3, 3, 2 });
  // Input items in clusters {1,1,2,2,1,3,3,2}: the first square 0,1,4,5 has clusters {1,3}, the
  // second square 1,2,5,6 has {1,2,3}, and the third square 2,3,6,7 has {2,3}. Only the second
  // square spans three clusters.
  remeshing->BuildDelaunayTriangulation();
  vtkSurface* output = remeshing->GetOutput();
  ASSERT_EQ(output->GetNumberOfPoints(), 4);
  double first[3];
  // Output vertex c is the centroid of cluster c, so vertex 1 stands for cluster 1.
  output->GetPoint(1, first);
  expectNear(output, 0, first, "an empty cluster sits on the first non-empty cluster's centroid");
  // Only faces with corners in three clusters give triangles, once each.
  std::set<std::vector<vtkIdType>> triangles;
  for (vtkIdType f = 0; f < output->GetNumberOfCells(); ++f)
  {
    fixtures::Ids corners = fixtures::face(output, f);
    std::sort(corners.begin(), corners.end());
    triangles.insert(corners);
  }
  EXPECT_EQ(triangles, (std::set<std::vector<vtkIdType>>{ { 1, 2, 3 } }));
  EXPECT_EQ(fixtures::orientationConflicts(output), "");
}

TEST(DiscreteRemeshing, BoundaryCrossingsGetMidpointTriangles)
{
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf(fixtures::grid(3, 1));
  vtkSmartPointer<OpenRemeshing> remeshing = newRemeshing();
  remeshing->SetInput(grid);
  // Clusters per item {0,0,1,1,0,2,2,1}: the bottom edge 1-2 goes from cluster 0 to cluster 1
  // along the grid boundary.
  remeshing->SetNumberOfClusters(3);
  remeshing->SetBoundaryFixing(1);
  remeshing->UseClustering({ 0, 0, 1, 1, 0, 2, 2, 1 });
  remeshing->BuildDelaunayTriangulation();
  vtkSurface* output = remeshing->GetOutput();
  // Bottom edge 1-2 crosses from cluster 0 to 1: a vertex at its middle and
  // the triangle (middle, 0, 1).
  double a[3];
  double b[3];
  grid->GetPoint(1, a);
  grid->GetPoint(2, b);
  const double middle[3] = { 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]) };
  vtkIdType found = -1;
  // Ids 0 to 2 are the cluster vertices, so added midpoints start at 3. A squared tolerance of
  // 1e-18 is a distance of 1e-9; if several vertices match, the last one wins.
  for (vtkIdType v = 3; v < output->GetNumberOfPoints(); ++v)
  {
    double x[3];
    output->GetPoint(v, x);
    found = vtkMath::Distance2BetweenPoints(x, middle) < 1e-18 ? v : found;
  }
  ASSERT_GE(found, 3) << "a midpoint vertex for the crossing edge";
  // IsFace gives a non-negative face id when the triangle (midpoint, 0, 1) exists.
  EXPECT_GE(output->IsFace(found, 0, 1), 0);
}

TEST(DiscreteRemeshing, ANonManifoldInputVertexAloneInItsClusterIsLeftAlone)
{
  // Two fans sharing vertex 0 only (a non-manifold input vertex).
  Tessarq bowtie;
  bowtie.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { -1, -1, 0 },
    { 0, -1, 0 } };
  bowtie.faces = { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 4, 5 }, { 0, 5, 6 } };
  vtkSmartPointer<vtkSurface> surface = fixtures::surfaceOf(bowtie);
  ASSERT_FALSE(surface->IsVertexManifold(0));
  vtkSmartPointer<OpenRemeshing> remeshing = newRemeshing();
  remeshing->SetInput(surface);
  remeshing->SetNumberOfClusters(5);
  // Vertex 0, the pinch, is alone in cluster 0. Items 1 and 2 form cluster 1, item 3 is cluster 2,
  // items 4 and 5 are cluster 3, and item 6 is cluster 4.
  remeshing->UseClustering({ 0, 1, 1, 2, 3, 3, 4 });
  remeshing->BuildDelaunayTriangulation();
  // The report of each non-manifold cluster is detail, printed when asked for.
  const LorandixMessageLevel level = setLorandixMessageLevel(LorandixMessageLevel::Detail);
  ::testing::internal::CaptureStdout();
  remeshing->DetectNonManifoldOutputVertices();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  setLorandixMessageLevel(level);
  EXPECT_NE(printed.find("Cluster 0 is non manifold"), std::string::npos) << printed;
  EXPECT_NE(printed.find("discarding this topology issue as the input mesh also has a topology issue"),
    std::string::npos);
  // Because the input is itself pinched there, detection reports the cluster but adds no new
  // cluster to split it.
  EXPECT_EQ(remeshing->GetNumberOfClusters(), 5) << "no cluster added";
}

TEST(DiscreteRemeshing, RealScansRemeshToTheRequestedVertexCountCloseToTheInput)
{
  struct Case
  {
    const char* file;
    bool forceManifold;
    bool quadric;
  };
  const Case cases[] = {
    { "airway_rat26_pharynx_to_upper_trachea_closed.stl", false, false },
    { "face_facefuns_composite_m36.ply", false, false },
    { "face_facefuns_composite_m36.ply", true, false },
    { "airway_rat26_pharynx_to_upper_trachea_closed.stl", true, true },
  };
  for (const Case& c : cases)
  {
    vtkSmartPointer<vtkSurface> input = sample(c.file);
    const int requested = 2000;
    // The remesher class is chosen as a template argument; both branches return the same Remeshed
    // type.
    const Remeshed result = c.quadric
      ? remeshed<vtkQIsotropicDiscreteRemeshing>(input, requested, c.forceManifold)
      : remeshed<vtkIsotropicDiscreteRemeshing>(input, requested, c.forceManifold);
    vtkSurface* output = result.output;
    const std::string name = std::string(c.file) + (c.forceManifold ? " manifold" : "") +
      (c.quadric ? " quadric" : "");
    ASSERT_NE(output, nullptr) << name;
    // Forcing a manifold result can add clusters, so only a lower bound holds. Every irregular
    // vertex left must come from a pinch of the input.
    if (c.forceManifold)
    {
      EXPECT_GE(output->GetNumberOfPoints(), requested) << name;
      EXPECT_EQ(irregularVertices(output, result.input, result.clustering), 0) << name;
    }
    else
    {
      EXPECT_EQ(output->GetNumberOfPoints(), requested) << name;
    }
    EXPECT_EQ(manifoldOrientationConflicts(output), 0) << name;
    const double diagonal = input->GetBoundingBoxDiagonalLength();
    // Distances are measured both ways, output to input and input to output. The larger maximum
    // and the average of the two means are then scaled by the input's diagonal.
    const auto [outLargest, outMean] = fixtures::distancesToSurface(output, input);
    const auto [inLargest, inMean] = fixtures::distancesToSurface(input, output);
    const double largest = std::max(outLargest, inLargest) / diagonal;
    const double mean = 0.5 * (outMean + inMean) / diagonal;
    std::cout << name << ": largest distance " << largest << ", mean " << mean
              << " of the diagonal\n";
    EXPECT_LT(largest, 0.03) << name;
    EXPECT_LT(mean, 0.002) << name;
  }
}

/** A remeshing with the reconstruction's settings: ten input vertices a cluster. */
template <class Remesher>
vtkSmartPointer<vtkSurface> subsampledRemeshing(vtkSurface* input, int vertices)
{
  // Console output is off and capture also silences stdout. With a threshold of 10, the input is
  // subdivided until it has at least ten vertices per requested cluster.
  vtkNew<Remesher> remeshing;
  remeshing->SetInput(input);
  remeshing->SetConsoleOutput(0);
  remeshing->SetSubsamplingThreshold(10);
  remeshing->SetUnconstrainedInitialization(1);
  remeshing->SetNumberOfClusters(vertices);
  ::testing::internal::CaptureStdout();
  remeshing->Remesh();
  ::testing::internal::GetCapturedStdout();
  return remeshing->GetOutput();
}

TEST(DiscreteRemeshing, SubsampledScansGiveThePinnedResults)
{
  // Both scans are subdivided before clustering; the results are pinned to
  // the last bit.
  const fixtures::Fingerprint isotropicAirway = { 5000, 10001, 0x7a8bc9913b45b30full,
    {
      { 173.66549682617188, 350.92315673828125, 522.91455078125 },
      { 175.13174438476562, 382.05880737304688, 587.42962646484375 },
      { 178.95179748535156, 338.95236206054688, 970.02496337890625 },
      { 168.45010375976562, 357.64370727539062, 953.88519287109375 },
      { 198.97079467773438, 373.3375244140625, 910.81103515625 },
      { 173.23832702636719, 376.0281982421875, 895.018798828125 },
      { 193.02894592285156, 416.3743896484375, 732.6104736328125 },
      { 167.14955139160156, 292.82135009765625, 467.31478881835938 },
    } };
  // One cluster of the quadric face lay in no triangle (first pinned with
  // 5835 faces); it now moves into the largest cluster and every one of
  // the 3000 vertices is in a face.
  const fixtures::Fingerprint quadricFace = { 3000, 5834, 0x08bc2c6ce861d9c2ull,
    {
      { 45.817096710205078, 73.091201782226562, 13.638919830322266 },
      { 50.266559600830078, 8.2967624664306641, 29.572689056396484 },
      { 54.839950561523438, 21.015159606933594, 17.737966537475586 },
      { -65.473075866699219, 21.693513870239258, 0.94034290313720703 },
      { -41.553012847900391, -3.6839625835418701, 29.348638534545898 },
      { -77.892250061035156, -38.146278381347656, -49.876152038574219 },
      { 73.369071960449219, -10.81325626373291, -58.507064819335938 },
      { -76.100738525390625, 39.114238739013672, -27.230234146118164 },
    } };
  // The vertex areas are shared out over the worker threads: one thread or
  // two give the same result.
  for (const int threads : { 1, 2 })
  {
    // The thread count is set before each run, and the same fingerprint is expected for one thread
    // and for two. Initialize(0) afterwards goes back to the default count for the tests that
    // follow.
    vtkSMPTools::Initialize(threads);
    fixtures::expectFingerprint(subsampledRemeshing<vtkIsotropicDiscreteRemeshing>(
                                  sample("airway_rat26_pharynx_to_upper_trachea_closed.stl"), 5000),
      isotropicAirway, true, "isotropic airway on " + std::to_string(threads) + " threads");
  }
  vtkSMPTools::Initialize(0);
  fixtures::expectFingerprint(subsampledRemeshing<vtkQIsotropicDiscreteRemeshing>(
                                sample("face_facefuns_composite_m36.ply"), 3000),
    quadricFace, true, "quadric face");
}

TEST(DiscreteRemeshing, RepairingAfterARunGivesWhatARunWithTheRepairGives)
{
  // The closed airway at 800 vertices has clusters that wrap around its
  // thin parts: the repair splits them.
  vtkSmartPointer<vtkSurface> input = sample("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  // forceManifold=true repairs inside Remesh. The second remesher repairs by an explicit
  // RepairManifold after a plain Remesh, and both must give the same output bit for bit.
  const Remeshed repairing = remeshed<vtkIsotropicDiscreteRemeshing>(input, 800, true);
  vtkNew<vtkIsotropicDiscreteRemeshing> remeshing;
  remeshing->SetInput(input);
  remeshing->SetNumberOfClusters(800);
  ::testing::internal::CaptureStdout();
  remeshing->Remesh();
  remeshing->RepairManifold();
  ::testing::internal::GetCapturedStdout();
  EXPECT_GT(repairing.output->GetNumberOfPoints(), 800) << "the repair added clusters";
  const fixtures::Fingerprint expected = fixtures::fingerprintOf(repairing.output);
  fixtures::expectFingerprint(remeshing->GetOutput(), expected, true, "repaired after the run");
}

TEST(DiscreteRemeshing, TheRepairTakesBackTheClustersItSplits)
{
  // The closed airway at these counts has clusters around a thin part that
  // the repair must split many times; with KeepNumberOfClusters as many
  // pairs merge elsewhere: the count asked, every vertex in a face, every
  // edge between two faces (the repair's faceless adjacency edges aside),
  // and triangles not far from those of the run without repair (the
  // thin part carries more and smaller ones).
  vtkSmartPointer<vtkSurface> input = sample("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  for (const int asked : { 800, 2000 })
  {
    const Remeshed unrepaired = remeshed<vtkIsotropicDiscreteRemeshing>(input, asked, false);
    // The last argument keeps the cluster count: splits from the repair are balanced by merges, so
    // the count asked is reached exactly.
    const Remeshed repaired = remeshed<vtkIsotropicDiscreteRemeshing>(input, asked, true, true);
    vtkSurface* output = repaired.output;
    EXPECT_EQ(output->GetNumberOfPoints(), asked);
    EXPECT_EQ(repaired.clusters, asked);
    // ConnectedVertices equal to the count asked means every output vertex lies in some face.
    EXPECT_EQ(output->ComputeMeshProperties().ConnectedVertices, asked);
    for (vtkIdType e = 0; e < output->GetNumberOfEdges(); ++e)
    {
      const int faces = output->GetEdgeNumberOfAdjacentFaces(e);
      // Edges with no face come from the repair's adjacency; any other edge must have exactly two
      // faces.
      EXPECT_TRUE(faces == 0 || faces == 2) << asked << ": edge " << e << " has " << faces;
    }
    // Mean quality may fall at most 0.1 below the run without repair.
    EXPECT_GT(output->ComputeMeshProperties().QualityAverage,
      unrepaired.output->ComputeMeshProperties().QualityAverage - 0.1)
      << asked;
  }
}

TEST(DiscreteRemeshing, QuadricPlacementKeepsTheCornersOfABox)
{
  const fixtures::GridBox box(6, 0);
  vtkSmartPointer<vtkSurface> input = fixtures::surfaceOf(box.surface);
  vtkNew<vtkQIsotropicDiscreteRemeshing> remeshing;
  remeshing->SetInput(input);
  remeshing->SetNumberOfClusters(100);
  remeshing->Remesh();
  vtkSurface* output = remeshing->GetOutput();
  for (int corner = 0; corner < 8; ++corner)
  {
    // Bit 0 of corner picks x, bit 1 picks y and bit 2 picks z, each ±1. For example, corner 5 is
    // (1, -1, 1).
    const double x[3] = { corner & 1 ? 1.0 : -1.0, corner & 2 ? 1.0 : -1.0, corner & 4 ? 1.0 : -1.0 };
    double nearest = 1e9;
    for (vtkIdType v = 0; v < output->GetNumberOfPoints(); ++v)
    {
      double y[3];
      output->GetPoint(v, y);
      nearest = std::min(nearest, std::sqrt(vtkMath::Distance2BetweenPoints(x, y)));
    }
    // Some output vertex must lie within 0.05 of each of the box's 8 corners.
    EXPECT_LT(nearest, 0.05) << "corner " << corner;
  }
}

TEST(DiscreteRemeshing, DisplayOpensTheClusteringAndOutputWindows)
{
  fixtures::NonBlockingInteraction interaction;
  vtkSmartPointer<vtkSurface> input = fixtures::surfaceOf(fixtures::GridBox(6, 0.3).surface);
  vtkNew<vtkIsotropicDiscreteRemeshing> remeshing;
  remeshing->SetInput(input);
  remeshing->SetNumberOfClusters(40);
  remeshing->SetDisplay(1);
  remeshing->GetMetric()->SetDensityExponent(1.0);
  ::testing::internal::CaptureStdout();
  remeshing->Remesh();
  ::testing::internal::GetCapturedStdout();
  // Density, clustering and output windows each wait once for the user.
  EXPECT_EQ(interaction.GetNumberOfLoops(), 3);
  ASSERT_NE(remeshing->GetDisplayWindow(), nullptr);
  EXPECT_EQ(remeshing->GetOutput()->GetNumberOfPoints(), 40);
}

TEST(DiscreteRemeshing, NoInputOrNoClustersGiveNoOutput)
{
  vtkNew<vtkIsotropicDiscreteRemeshing> remeshing;
  ::testing::internal::CaptureStderr();
  // With no input, Remesh only reports "no input" on stderr. With an input but no cluster count
  // set, it asks for NumberOfClusters. Both leave no output.
  remeshing->Remesh();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no input"), std::string::npos);
  EXPECT_EQ(remeshing->GetOutput(), nullptr);
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  remeshing->SetInput(cube);
  ::testing::internal::CaptureStderr();
  remeshing->Remesh();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("must set NumberOfClusters"),
    std::string::npos);
  EXPECT_EQ(remeshing->GetOutput(), nullptr);
}

namespace
{
/** Smallest angle (degrees) and mean quality 4 sqrt(3) area / (perimeter x longest side). */
struct TriangleShapes
{
  double smallestAngle = 180;
  double meanQuality = 0;
};

// Reads the first three points of every cell, so every cell must be a triangle. Quality is 1 for
// an equilateral triangle: with side 1, area is √3/4, and 4√3·(√3/4) / (3·1) = 1. It falls toward
// 0 as a triangle flattens.
TriangleShapes triangleShapes(vtkPolyData* surface)
{
  TriangleShapes shapes;
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    vtkIdType v[3];
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      v[k] = surface->GetCell(f)->GetPointId(k);
      surface->GetPoint(v[k], p[k]);
    }
    double side[3];
    for (int k = 0; k < 3; ++k)
    {
      side[k] = std::sqrt(vtkMath::Distance2BetweenPoints(p[(k + 1) % 3], p[(k + 2) % 3]));
    }
    const double perimeter = side[0] + side[1] + side[2];
    const double s = 0.5 * perimeter;
    // Heron's formula. The max with 0 keeps rounding on a near-flat triangle from taking the
    // square root of a negative number.
    const double area = std::sqrt(std::max(0.0, s * (s - side[0]) * (s - side[1]) * (s - side[2])));
    shapes.meanQuality += 4 * std::sqrt(3.0) * area /
      (perimeter * std::max({ side[0], side[1], side[2] }));
    for (int k = 0; k < 3; ++k)
    {
      // The angle opposite side k, by the law of cosines.
      const double a = side[(k + 1) % 3];
      const double b = side[(k + 2) % 3];
      // The cosine is clamped to [-1, 1] before acos, since rounding can push it just outside that
      // range.
      const double cosine = (a * a + b * b - side[k] * side[k]) / (2 * a * b);
      shapes.smallestAngle = std::min(shapes.smallestAngle,
        vtkMath::DegreesFromRadians(std::acos(std::max(-1.0, std::min(1.0, cosine)))));
    }
  }
  shapes.meanQuality /= static_cast<double>(surface->GetNumberOfCells());
  return shapes;
}

// rounds sets the relaxation passes, and 0 gives the plain clustering output. stdout is captured
// and thrown away.
vtkSmartPointer<vtkSurface> relaxedRemeshing(vtkSurface* input, int vertices, int rounds)
{
  vtkNew<vtkIsotropicDiscreteRemeshing> remeshing;
  remeshing->SetInput(input);
  remeshing->SetNumberOfClusters(vertices);
  remeshing->SetRelaxation(rounds);
  ::testing::internal::CaptureStdout();
  remeshing->Remesh();
  ::testing::internal::GetCapturedStdout();
  return remeshing->GetOutput();
}
}

TEST(DiscreteRemeshing, RelaxationEvensTheTrianglesOnTheInputSurface)
{
  // The closed airway remeshes to a closed manifold surface whose every
  // vertex may move, and whose thin tubes fold pairs of triangles over each
  // other (the flips that open them lift its smallest angle above 12
  // degrees); the open face scan keeps its boundary vertices.
  const struct
  {
    const char* file;
    double smallestAngle;
  } cases[] = { { "airway_rat26_pharynx_to_upper_trachea_closed.stl", 12 },
    { "face_facefuns_composite_m36.ply", 25 } };
  for (const auto& [file, smallestAngle] : cases)
  {
    vtkSmartPointer<vtkSurface> input = sample(file);
    const double diagonal = input->GetBoundingBoxDiagonalLength();
    vtkSmartPointer<vtkSurface> clustered = relaxedRemeshing(input, 3000, 0);
    vtkSmartPointer<vtkSurface> relaxed = relaxedRemeshing(input, 3000, 5);
    // Relaxation keeps the counts of vertices and faces, so the shape measures below compare like
    // with like.
    ASSERT_EQ(relaxed->GetNumberOfPoints(), clustered->GetNumberOfPoints()) << file;
    ASSERT_EQ(relaxed->GetNumberOfCells(), clustered->GetNumberOfCells()) << file;
    const TriangleShapes before = triangleShapes(clustered);
    const TriangleShapes after = triangleShapes(relaxed);
    std::cout << file << ": mean quality " << before.meanQuality << " -> " << after.meanQuality
              << ", smallest angle " << before.smallestAngle << " -> " << after.smallestAngle
              << "\n";
    EXPECT_GT(after.meanQuality, before.meanQuality + 0.01) << file;
    EXPECT_GT(after.meanQuality, 0.88) << file;
    EXPECT_GT(after.smallestAngle, before.smallestAngle) << file;
    EXPECT_GT(after.smallestAngle, smallestAngle) << file;
    // After relaxation, the vertices must still lie on the input: the largest distance must be
    // under 0.1% of the diagonal and the mean under 0.01%.
    const auto [largest, mean] = fixtures::distancesToSurface(relaxed, input);
    EXPECT_LT(largest, 0.001 * diagonal) << file;
    EXPECT_LT(mean, 0.0001 * diagonal) << file;
    EXPECT_EQ(manifoldOrientationConflicts(relaxed), 0) << file;
    EXPECT_EQ(fixtures::eulerCharacteristic(relaxed), fixtures::eulerCharacteristic(clustered));
  }
}

TEST(DiscreteRemeshing, RelaxationGivesTheSameBitsOnOneOrTwoThreads)
{
  vtkSmartPointer<vtkSurface> input = sample("face_facefuns_composite_m36.ply");
  // The same remeshing with relaxation runs on one thread, then on two, and the outputs must match
  // bit for bit. Initialize(0) afterwards goes back to the default count.
  vtkSMPTools::Initialize(1);
  const fixtures::Fingerprint single = fixtures::fingerprintOf(relaxedRemeshing(input, 2000, 3));
  vtkSMPTools::Initialize(2);
  fixtures::expectFingerprint(relaxedRemeshing(input, 2000, 3), single, true, "two threads");
  vtkSMPTools::Initialize(0);
}

namespace
{
/** A box of 4 x 4 squares a side with 40 small tetrahedra beside it: 41 pieces. */
vtkSmartPointer<vtkSurface> boxAmongSmallPieces()
{
  // The tetrahedra have edges of 0.05 and stand on an 8 × 5 grid with spacing 0.2, starting at (3,
  // 3, 0). Column t % 8 and row t / 8 place them: t = 13 sits at (4.0, 3.2, 0).
  Tessarq pieces = fixtures::GridBox(4, 0.0).surface;
  for (int t = 0; t < 40; ++t)
  {
    Tessarq tetrahedron;
    tetrahedron.points = { { 0, 0, 0 }, { 0.05f, 0, 0 }, { 0, 0.05f, 0 }, { 0, 0, 0.05f } };
    tetrahedron.faces = { { 0, 2, 1 }, { 0, 1, 3 }, { 0, 3, 2 }, { 1, 2, 3 } };
    fixtures::append(pieces, fixtures::moved(tetrahedron, 3 + 0.2f * static_cast<float>(t % 8),
                               3 + 0.2f * static_cast<float>(t / 8), 0));
  }
  return fixtures::surfaceOf(pieces);
}

// Counts the distinct point ids used by any cell. Points that no face references are left out.
vtkIdType verticesInFaces(vtkPolyData* surface)
{
  std::set<vtkIdType> used;
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    for (vtkIdType k = 0; k < surface->GetCell(f)->GetNumberOfPoints(); ++k)
    {
      used.insert(surface->GetCell(f)->GetPointId(k));
    }
  }
  return static_cast<vtkIdType>(used.size());
}
}

TEST(DiscreteRemeshing, ClustersOnPiecesTooSmallForAFaceMoveWhereTheyCan)
{
  // Region growing drops whole clusters on the small tetrahedra, whose
  // vertices then lie in no triangle; they move to the box.
  vtkSmartPointer<vtkSurface> input = boxAmongSmallPieces();
  for (const int asked : { 50, 100, 200 })
  {
    const Remeshed result = remeshed<vtkIsotropicDiscreteRemeshing>(input, asked, false);
    EXPECT_EQ(result.output->GetNumberOfPoints(), asked);
    // Clusters that region growing dropped on the tetrahedra must have moved to the box, so each
    // of the asked vertices is in a face.
    EXPECT_EQ(verticesInFaces(result.output), asked) << asked << " asked";
    EXPECT_EQ(manifoldOrientationConflicts(result.output), 0) << asked << " asked";
  }
}
