// The reconstruction pipeline: its clean-up steps on small surfaces, its
// handling of empty input, and whole runs on two real scans (one closed,
// one with holes) checked for closedness, manifoldness, orientation and
// distance to the input.

#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "MeshReconstruction.h"
#include "ReconstructionJobs.h"
#include "SurfaceFiles.h"
#include "SurfaceTopology.h"
#include "TriMeshOperations.h"
#include "vtkPoissonReconstruction.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkSTLReader.h>
#include <vtkSphereSource.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string countOf(const std::string& text, const std::string& word)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
  {
    ++count;
  }
  return std::to_string(count);
}

/**
 * Checks a reconstruction: closed, manifold (every edge with two faces, every
 * vertex on one fan), one component, facing outwards, and close to the input.
 * A reconstruction of an open input also closes its holes, so only the
 * input's distance to the result is bounded for it.
 */
void expectCleanClosedSurface(
  vtkPolyData* result, vtkPolyData* input, const std::string& name, bool inputClosed)
{
  ASSERT_NE(result, nullptr) << name;
  ASSERT_GT(result->GetNumberOfCells(), 1000) << name;
  Tessarq record;
  lorandix::polyDataToTessarq(result, record);
  EXPECT_EQ(fixtures::boundaryEdgeCount(record), 0) << name << ": closed";
  TriMesh mesh = fixtures::toTriMesh(record);
  EXPECT_EQ(mesh.n_faces(), record.faces.size()) << name << ": OpenMesh took every face";
  std::vector<lorandix::FaceComponent> components;
  lorandix::collectFaceComponents(mesh, components);
  EXPECT_EQ(components.size(), 1u) << name;
  vtkNew<vtkSurface> surface;
  surface->CreateFromPolyData(result);
  int irregular = 0;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    irregular += surface->GetValence(v) > 0 && !surface->IsVertexManifold(v) ? 1 : 0;
  }
  EXPECT_EQ(irregular, 0) << name << ": manifold";
  EXPECT_GT(fixtures::signedVolume(record), 0) << name << ": faces turned outwards";

  const double diagonal = std::sqrt(
    std::pow(input->GetBounds()[1] - input->GetBounds()[0], 2) +
    std::pow(input->GetBounds()[3] - input->GetBounds()[2], 2) +
    std::pow(input->GetBounds()[5] - input->GetBounds()[4], 2));
  const auto [toInputLargest, toInputMean] = fixtures::distancesToSurface(result, input);
  const auto [toResultLargest, toResultMean] = fixtures::distancesToSurface(input, result);
  std::cout << name << ": result to input largest " << toInputLargest / diagonal << ", mean "
            << toInputMean / diagonal << "; input to result largest "
            << toResultLargest / diagonal << ", mean " << toResultMean / diagonal
            << " of the bounding-box diagonal\n";
  EXPECT_LT(toResultMean / diagonal, 0.002) << name;
  EXPECT_LT(toResultLargest / diagonal, 0.02) << name;
  if (inputClosed)
  {
    EXPECT_LT(toInputMean / diagonal, 0.002) << name;
    EXPECT_LT(toInputLargest / diagonal, 0.02) << name;
  }
}

/** Runs the test in a scratch directory: the pipeline writes fixed names there. */
class Scratch
{
public:
  explicit Scratch(const std::string& name)
    // The process id keeps runs of the suite from several checkouts at once
    // out of one another's directories.
    : Path(fs::temp_directory_path() /
        ("lorandix_recon_" + name + "_" + std::to_string(::getpid())))
    , Previous(fs::current_path())
  {
    fs::remove_all(this->Path);
    fs::create_directories(this->Path);
    fs::current_path(this->Path);
  }
  ~Scratch()
  {
    fs::current_path(this->Previous);
    fs::remove_all(this->Path);
  }

private:
  fs::path Path;
  fs::path Previous;
};

bool samePolyData(vtkPolyData* a, vtkPolyData* b)
{
  if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfCells() != b->GetNumberOfCells())
  {
    return false;
  }
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i)
  {
    for (int k = 0; k < 3; ++k)
    {
      if (a->GetPoint(i)[k] != b->GetPoint(i)[k])
      {
        return false;
      }
    }
  }
  vtkNew<vtkIdList> cellA;
  vtkNew<vtkIdList> cellB;
  for (vtkIdType c = 0; c < a->GetNumberOfCells(); ++c)
  {
    a->GetCellPoints(c, cellA);
    b->GetCellPoints(c, cellB);
    for (vtkIdType k = 0; k < cellA->GetNumberOfIds(); ++k)
    {
      if (cellA->GetId(k) != cellB->GetId(k))
      {
        return false;
      }
    }
  }
  return true;
}

/**
 * The triangles as sorted lists of corner coordinates in single precision,
 * each starting at its smallest corner: equal for two surfaces with the same
 * triangles, whatever the order of their points.
 */
std::vector<std::array<float, 9>> triangleCorners(vtkPolyData* surface)
{
  std::vector<std::array<float, 9>> triangles;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c)
  {
    surface->GetCellPoints(c, ids);
    std::array<std::array<float, 3>, 3> corners;
    for (int k = 0; k < 3; ++k)
    {
      const double* x = surface->GetPoint(ids->GetId(k));
      corners[k] = { static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]) };
    }
    const auto first = std::min_element(corners.begin(), corners.end()) - corners.begin();
    std::array<float, 9> triangle;
    for (int k = 0; k < 3; ++k)
    {
      for (int axis = 0; axis < 3; ++axis)
      {
        triangle[3 * k + axis] = corners[(first + k) % 3][axis];
      }
    }
    triangles.push_back(triangle);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

/**
 * The reconstruction of the shipped closed airway, as the pipeline gives it
 * with every surface point kept off its octree edge's ends.
 */
const fixtures::Fingerprint PinnedAirway = { 11346, 22688, 0xdedd54aef2d8acddull,
  {
    { 137.96113586425781, 283.50628662109375, 448.8170166015625 },
    { 146.63444519042969, 338.7247314453125, 508.4774169921875 },
    { 207.54887390136719, 364.880859375, 934.158203125 },
    { 144.31886291503906, 399.75567626953125, 701.659423828125 },
    { 172.63520812988281, 344.5372314453125, 963.2205810546875 },
    { 169.88432312011719, 390.0404052734375, 788.84649658203125 },
    { 175.69679260253906, 364.1859130859375, 896.377197265625 },
    { 181.50926208496094, 372.70135498046875, 841.15869140625 },
  } };

/** An STL file read back as the pipeline reads it, with its triangles' corners merged. */
vtkSmartPointer<vtkPolyData> readBack(const std::string& fileName)
{
  return lorandix::readStl(fileName.c_str());
}
}

TEST(MeshReconstruction, NonManifoldCleanUpDeletesTheFacesAroundNonManifoldEdges)
{
  // Three triangles on the edge (0, 1), and a separate triangle far away.
  Tessarq fin;
  fin.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0.5f, 1, 0 }, { 0.5f, -1, 0 }, { 0.5f, 0, 1 },
    { 5, 5, 5 }, { 6, 5, 5 }, { 5, 6, 5 }, { 2, 0, 0 } };
  fin.faces = { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 }, { 5, 6, 7 }, { 1, 8, 2 } };
  vtkSmartPointer<vtkPolyData> surface = lorandix::tessarqToPolyData(fin);
  lorandix::removeNonManifoldCells(surface);
  ASSERT_EQ(surface->GetNumberOfCells(), 1) << "every face at vertex 0 or 1 goes";
  EXPECT_EQ(surface->GetNumberOfPoints(), 9) << "points stay";
  vtkNew<vtkIdList> kept;
  surface->GetCellPoints(0, kept);
  EXPECT_EQ(kept->GetId(0), 5);

  vtkSmartPointer<vtkPolyData> box = lorandix::tessarqToPolyData(fixtures::GridBox(4, 0.2).surface);
  const vtkIdType before = box->GetNumberOfCells();
  lorandix::removeNonManifoldCells(box);
  EXPECT_EQ(box->GetNumberOfCells(), before) << "a manifold surface loses nothing";
}

TEST(MeshReconstruction, PointNormalsFaceOutwards)
{
  vtkSmartPointer<vtkPolyData> box = lorandix::tessarqToPolyData(fixtures::GridBox(4, 0).surface);
  lorandix::addPointNormals(box);
  vtkDataArray* normals = box->GetPointData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  ASSERT_EQ(normals->GetNumberOfTuples(), box->GetNumberOfPoints());
  for (vtkIdType v = 0; v < box->GetNumberOfPoints(); ++v)
  {
    double x[3];
    box->GetPoint(v, x);
    const double* n = normals->GetTuple3(v);
    EXPECT_GT(x[0] * n[0] + x[1] * n[1] + x[2] * n[2], 0) << "vertex " << v;
  }
}

TEST(MeshReconstruction, OnlyTheLargestComponentIsKept)
{
  Tessarq two = fixtures::GridBox(6, 0).surface;
  fixtures::append(two, fixtures::moved(fixtures::GridBox(2, 0).surface, 10, 0, 0));
  vtkSmartPointer<vtkPolyData> reconstruction = lorandix::tessarqToPolyData(two);
  TriMesh mesh;
  lorandix::finishReconstruction(reconstruction, mesh, 0.8f);
  std::vector<lorandix::FaceComponent> components;
  lorandix::collectFaceComponents(mesh, components);
  ASSERT_EQ(components.size(), 1u);
  for (const auto& v : mesh.vertices())
  {
    EXPECT_LT(mesh.point(v)[0], 5.0f) << "the small box is gone";
  }
}

TEST(MeshReconstruction, EmptyOrUnreadableInputsGiveEmptyOutputs)
{
  Scratch scratch("empty");
  std::ofstream("garbage.stl") << "solid nothing\nnot an STL file\n";
  Tessarq record;
  record.points = { { 1, 2, 3 } };
  vtkSmartPointer<vtkPolyData> output;
  std::string file = "garbage.stl";
  ::testing::internal::CaptureStderr();
  meshRecon(&file[0], record, output);
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("nothing to reconstruct"), std::string::npos) << message;
  EXPECT_TRUE(record.points.empty());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetNumberOfPoints(), 0);

  // Points with normals but no triangles: the record keeps what the input has.
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int i = 0; i < 3; ++i)
  {
    points->InsertNextPoint(i, 0, 0);
    normals->InsertNextTuple3(0, 0, 1);
  }
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->SetNormals(normals);
  ::testing::internal::CaptureStderr();
  meshRecon(cloud, record, output);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(record.points.size(), 3u);
  EXPECT_EQ(record.normals.size(), 3u) << "normals recorded when the input has them";
  EXPECT_EQ(output->GetNumberOfPoints(), 0);

  std::string missing = "missing.stl";
  std::string written = "out.stl";
  ::testing::internal::CaptureStderr();
  meshRecon(&missing[0], &written[0]);
  ::testing::internal::GetCapturedStderr();
  std::string noFile = "missing.stl";
  ::testing::internal::CaptureStderr();
  testSTL(&noFile[0], record);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(record.points.empty());
  EXPECT_FALSE(fs::exists("recon.stl"));
}

TEST(MeshReconstruction, ClosedAirwayFromPolyDataAndFromFileToFile)
{
  Scratch scratch("airway");
  const std::string airway =
    fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  vtkSmartPointer<vtkPolyData> input = readBack(airway);
  vtkNew<vtkPolyData> untouched;
  untouched->DeepCopy(input);

  Tessarq record;
  vtkSmartPointer<vtkPolyData> output;
  ::testing::internal::CaptureStdout();
  meshRecon(input, record, output);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(printed, "creation normal"), "1");
  EXPECT_TRUE(samePolyData(input, untouched)) << "the host's poly-data is left as it was";
  EXPECT_EQ(record.points.size(), static_cast<std::size_t>(input->GetNumberOfPoints()));
  EXPECT_EQ(record.faces.size(), static_cast<std::size_t>(input->GetNumberOfCells()));
  EXPECT_TRUE(record.normals.empty()) << "the STL input has no point normals";
  expectCleanClosedSurface(output, input, "closed airway", true);
  fixtures::expectFingerprint(output, PinnedAirway, true, "closed airway");

  std::string in = airway;
  std::string out = "airway_recon.stl";
  ::testing::internal::CaptureStdout();
  meshRecon(&in[0], &out[0]);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(triangleCorners(readBack(out)), triangleCorners(output))
    << "the file holds the poly-data result's triangles at float precision";
}

TEST(MeshReconstruction, FaceScanWithHolesThroughTestSTL)
{
  Scratch scratch("face");
  vtkNew<vtkSurface> face;
  ASSERT_TRUE(lorandix::readSurfaceFile(fixtures::dataFile("face_facefuns_composite_m36.ply"), face));
  ASSERT_TRUE(lorandix::writeBinaryStl(face, "face.stl"));
  vtkSmartPointer<vtkPolyData> input = readBack("face.stl");

  Tessarq record;
  std::string file = "face.stl";
  ::testing::internal::CaptureStdout();
  testSTL(&file[0], record);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(record.points.size(), static_cast<std::size_t>(input->GetNumberOfPoints()));
  for (const char* stage : { "polyData_r.stl", "recon.stl", "decimate_final.stl" })
  {
    EXPECT_TRUE(fs::exists(stage)) << stage;
  }
  // The input as recorded, written back, is the input at float precision.
  vtkSmartPointer<vtkPolyData> recorded = readBack("polyData_r.stl");
  EXPECT_TRUE(samePolyData(recorded, input));
  // The final surface is a binary STL file: 80-byte header, count, 50 bytes a triangle.
  std::ifstream final("decimate_final.stl", std::ios::binary);
  char header[80];
  std::uint32_t triangles = 0;
  final.read(header, 80);
  final.read(reinterpret_cast<char*>(&triangles), 4);
  EXPECT_EQ(fs::file_size("decimate_final.stl"), 84u + 50u * triangles);
  expectCleanClosedSurface(readBack("decimate_final.stl"), input, "face scan with holes", false);
}

namespace
{
/**
 * A closed, bumpy ball of about 3,500 vertices around the origin, its radius
 * `radius` times 1 +- 0.15, with outward unit point normals.
 */
vtkSmartPointer<vtkPolyData> bumpyBall(double radius)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> triangles;
  const int rings = 50;
  const int sectors = 72;
  const double pi = vtkMath::Pi();
  auto position = [&](int ring, int sector) {
    const double theta = pi * ring / rings;
    const double phi = 2 * pi * sector / sectors;
    const double r = radius * (1 + 0.15 * std::sin(5 * theta) * std::sin(4 * phi));
    return std::array<double, 3>{ r * std::sin(theta) * std::cos(phi),
      r * std::sin(theta) * std::sin(phi), r * std::cos(theta) };
  };
  points->InsertNextPoint(position(0, 0).data());
  for (int ring = 1; ring < rings; ++ring)
  {
    for (int sector = 0; sector < sectors; ++sector)
    {
      points->InsertNextPoint(position(ring, sector).data());
    }
  }
  const vtkIdType south = points->InsertNextPoint(position(rings, 0).data());
  auto id = [&](int ring, int sector) { return 1 + (ring - 1) * sectors + sector % sectors; };
  for (int sector = 0; sector < sectors; ++sector)
  {
    const vtkIdType top[3] = { 0, id(1, sector), id(1, sector + 1) };
    triangles->InsertNextCell(3, top);
    const vtkIdType bottom[3] = { south, id(rings - 1, sector + 1), id(rings - 1, sector) };
    triangles->InsertNextCell(3, bottom);
    for (int ring = 1; ring + 1 < rings; ++ring)
    {
      const vtkIdType a[3] = { id(ring, sector), id(ring + 1, sector), id(ring + 1, sector + 1) };
      const vtkIdType b[3] = { id(ring, sector), id(ring + 1, sector + 1), id(ring, sector + 1) };
      triangles->InsertNextCell(3, a);
      triangles->InsertNextCell(3, b);
    }
  }
  vtkSmartPointer<vtkPolyData> ball = vtkSmartPointer<vtkPolyData>::New();
  ball->SetPoints(points);
  ball->SetPolys(triangles);
  lorandix::addPointNormals(ball);
  return ball;
}

/** The surface with every point multiplied by `factor` (normals unchanged). */
vtkSmartPointer<vtkPolyData> scaled(vtkPolyData* surface, double factor)
{
  vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
  copy->DeepCopy(surface);
  for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i)
  {
    double p[3];
    copy->GetPoint(i, p);
    copy->GetPoints()->SetPoint(i, p[0] * factor, p[1] * factor, p[2] * factor);
  }
  copy->Modified();
  return copy;
}
}

TEST(MeshReconstruction, DecimationLengthFollowsTheInputsSizeBelowADiagonalOf100)
{
  struct Case
  {
    double halfSide;
    float requested;
    float expected;
  };
  // Cubes of diagonal 2 * sqrt(3) * halfSide.
  const Case cases[] = {
    { 1000, 0, 0.8f },                                   // a scan in millimetres
    { 50 / std::sqrt(3.0), 0, 0.8f },                    // diagonal exactly 100
    { 0.5 / std::sqrt(3.0), 0, 0.008f },                 // diagonal 1
    { 5e-4 / std::sqrt(3.0), 0, 8e-6f },                 // diagonal 0.001
    { 1000, 0.25f, 0.25f },                              // asked by the caller
    { 0.5 / std::sqrt(3.0), 0.25f, 0.25f },
  };
  for (const Case& c : cases)
  {
    Tessarq cube = fixtures::cube();
    for (auto& p : cube.points)
    {
      for (float& x : p)
      {
        x = static_cast<float>((2 * x - 1) * c.halfSide);
      }
    }
    ::testing::internal::CaptureStdout();
    const float length =
      lorandix::decimationEdgeLength(lorandix::tessarqToPolyData(cube), c.requested);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(length, c.expected, 1e-5 * c.expected) << c.halfSide << " " << c.requested;
    EXPECT_NE(printed.find("decimation collapses edges up to"), std::string::npos) << printed;
  }
}

// A recipe other than the pipeline's moves the bound between large and small
// inputs and both lengths of the decimation rule.
TEST(MeshReconstruction, RecipeSetsTheDecimationRule)
{
  lorandix::ReconstructionRecipe recipe;
  recipe.largeDiagonal = 10;
  recipe.largeEdgeLength = 0.5f;
  recipe.edgeLengthShareOfDiagonal = 0.01;
  const struct
  {
    double diagonal;
    float expected;
  } cases[] = { { 20, 0.5f }, { 10, 0.5f }, { 5, 0.05f }, { 0.001, 1e-5f } };
  for (const auto& c : cases)
  {
    EXPECT_NEAR(recipe.decimationEdgeLength(c.diagonal), c.expected, 1e-6 * c.expected)
      << c.diagonal;
  }
  EXPECT_EQ(lorandix::ReconstructionRecipe().decimationEdgeLength(100), 0.8f);
  EXPECT_FLOAT_EQ(lorandix::ReconstructionRecipe().decimationEdgeLength(1), 0.008f);
}

// The recon job refuses a recipe it cannot run, before it reads anything of
// the input, with the name of the figure and its range.
TEST(MeshReconstruction, ReconJobRefusesARecipeOutOfRange)
{
  const struct
  {
    void (*spoil)(lorandix::ReconstructionRecipe&);
    const char* message;
  } cases[] = {
    { [](lorandix::ReconstructionRecipe& r) { r.remeshedVertices = 0; },
      "the recipe's remeshed vertices must be between 4 and 10000000, not 0" },
    { [](lorandix::ReconstructionRecipe& r) { r.subsampling = 0; },
      "the recipe's subsampling must be between 1 and 1000, not 0" },
    { [](lorandix::ReconstructionRecipe& r) { r.depth = 13; },
      "the recipe's depth must be between 1 and 12, not 13" },
    { [](lorandix::ReconstructionRecipe& r) { r.edgeLengthShareOfDiagonal = -1; },
      "the recipe's edge length share of the diagonal must be between 0 and" },
    { [](lorandix::ReconstructionRecipe& r) { r.largeEdgeLength = std::nanf(""); },
      "the recipe's large edge length must be between 0 and" },
  };
  vtkSmartPointer<vtkPolyData> cube = lorandix::tessarqToPolyData(fixtures::cube());
  for (const auto& c : cases)
  {
    lorandix::ReconJobSettings settings;
    c.spoil(settings.recipe);
    const lorandix::ClosedSurfaceResult result = lorandix::reconJob(cube, settings);
    EXPECT_EQ(result.status, lorandix::JobStatus::Refused) << c.message;
    EXPECT_EQ(result.error.rfind(c.message, 0), 0u) << result.error;
    EXPECT_FALSE(result.surface);
  }
}

// The Poisson reconstruction and the final decimation see a model and the
// same model scaled by about 0.001 and 1,000 alike: the same counts, and the
// same shape up to the scale. The factors are powers of two, which scale
// every coordinate exactly, so that any difference comes from a length fixed
// in absolute units and not from rounding. The bumpy ball has a diagonal of
// about 0.08, so all three stay below 100. Depth 6 keeps the test quick; the
// other settings are the pipeline's.
TEST(MeshReconstruction, ScaledModelsGiveTheSameResultUpToTheScale)
{
  vtkSmartPointer<vtkPolyData> model = bumpyBall(0.02);
  const double diagonal = lorandix::boundingBoxDiagonal(model);
  ASSERT_LT(diagonal * 1024, 100);
  std::vector<vtkSmartPointer<vtkPolyData>> results;
  for (double factor : { 1.0, 1.0 / 1024, 1024.0 })
  {
    vtkSmartPointer<vtkPolyData> input = scaled(model, factor);
    vtkSmartPointer<vtkPolyData> reconstruction = lorandix::reconstructPoisson(input, 6);
    TriMesh mesh;
    ::testing::internal::CaptureStdout();
    lorandix::finishReconstruction(
      reconstruction, mesh, lorandix::decimationEdgeLength(input));
    ::testing::internal::GetCapturedStdout();
    results.push_back(scaled(lorandix::triMeshToPolyData(mesh), 1 / factor));
  }
  const vtkSmartPointer<vtkPolyData>& unit = results[0];
  expectCleanClosedSurface(unit, model, "bumpy ball", true);
  for (std::size_t k = 1; k < results.size(); ++k)
  {
    EXPECT_EQ(results[k]->GetNumberOfPoints(), unit->GetNumberOfPoints()) << k;
    EXPECT_EQ(results[k]->GetNumberOfCells(), unit->GetNumberOfCells()) << k;
    EXPECT_LT(fixtures::distancesToSurface(results[k], unit).first, 0.001 * diagonal) << k;
    EXPECT_LT(fixtures::distancesToSurface(unit, results[k]).first, 0.001 * diagonal) << k;
  }
}

TEST(MeshReconstruction, TwoThreadsReconstructingAtOnceGetTheSequentialResult)
{
  Scratch scratch("threads");
  const std::string airway =
    fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  vtkSmartPointer<vtkPolyData> inputs[2] = { readBack(airway), readBack(airway) };
  vtkSmartPointer<vtkPolyData> outputs[2];
  ::testing::internal::CaptureStdout();
  std::thread second([&] { meshRecon(inputs[1], outputs[1]); });
  meshRecon(inputs[0], outputs[0]);
  second.join();
  ::testing::internal::GetCapturedStdout();
  for (vtkPolyData* output : outputs)
  {
    fixtures::expectFingerprint(output, PinnedAirway, true, "closed airway on two threads");
  }
}

TEST(MeshReconstruction, CloudOfPointsIsReconstructedWithEstimatedNormals)
{
  // The points of a sphere alone, without faces or normals: normals are
  // estimated, and the result is one closed surface on the sphere.
  vtkNew<vtkSphereSource> source;
  source->SetRadius(10);
  source->SetThetaResolution(60);
  source->SetPhiResolution(60);
  source->Update();
  vtkSmartPointer<vtkPolyData> cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(source->GetOutput()->GetPoints());
  ::testing::internal::CaptureStdout();
  vtkSmartPointer<vtkPolyData> result = lorandix::reconstructSurface(cloud);
  ::testing::internal::GetCapturedStdout();
  const lorandix::SurfaceSoundness soundness = lorandix::describeSoundness(result);
  EXPECT_TRUE(soundness.closed);
  EXPECT_TRUE(soundness.facingOutwards);
  EXPECT_EQ(soundness.components, 1);
  double farthest = 0;
  for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i)
  {
    const double* p = result->GetPoint(i);
    farthest = std::max(farthest, std::abs(10 - std::sqrt(vtkMath::Dot(p, p))));
  }
  EXPECT_LT(farthest, 0.1);
  EXPECT_EQ(cloud->GetPointData()->GetNormals(), nullptr) << "the caller's cloud is unchanged";
}
