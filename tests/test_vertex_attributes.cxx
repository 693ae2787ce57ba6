// Per-vertex data carried through the jobs that build new vertices: colours,
// scalars and normals interpolated at the closest point of the input, labels
// copied from one input vertex, and the files and the program that keep them.

#include "FileJobs.h"
#include "MeshConversions.h"
#include "MeshFileWriters.h"
#include "MeshFixtures.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"
#include "VertexAttributeTransfer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStringArray.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using namespace lorandix;

namespace
{
// The smooth colour of a point seen from the centre of the unit sphere:
// each channel a linear function of one coordinate of the point's direction,
// from 88 to 168. On the sphere it is linear in the position; for the
// vertices of a reconstruction, which lie a little off the input, it is the
// colour of the input right under them.
double colourAt(const double p[3], int channel)
{
  return 128.0 + 40.0 * p[channel] / vtkMath::Norm(p);
}

double heightAt(const double p[3])
{
  return p[2] / vtkMath::Norm(p);
}

// The label of the quarter of the sphere a point lies in.
int sideOf(const double p[3])
{
  return (p[0] > 0 ? 1 : 0) + (p[2] > 0 ? 2 : 0);
}

// A unit sphere with its radial normals, coloured by colourAt, its height as
// a float scalar and its quarters as integer labels.
vtkSmartPointer<vtkPolyData> colouredSphere()
{
  vtkNew<vtkSphereSource> source;
  source->SetRadius(1.0);
  source->SetThetaResolution(48);
  source->SetPhiResolution(48);
  source->Update();
  auto sphere = vtkSmartPointer<vtkPolyData>::New();
  sphere->DeepCopy(source->GetOutput());
  const vtkIdType n = sphere->GetNumberOfPoints();
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  colours->SetNumberOfTuples(n);
  vtkNew<vtkFloatArray> height;
  height->SetName("height");
  height->SetNumberOfTuples(n);
  vtkNew<vtkIntArray> side;
  side->SetName("side");
  side->SetNumberOfTuples(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    sphere->GetPoint(i, p);
    for (int c = 0; c < 3; ++c)
    {
      colours->SetComponent(i, c, std::round(colourAt(p, c)));
    }
    height->SetValue(i, static_cast<float>(heightAt(p)));
    side->SetValue(i, sideOf(p));
  }
  sphere->GetPointData()->SetScalars(colours);
  sphere->GetPointData()->AddArray(height);
  sphere->GetPointData()->AddArray(side);
  return sphere;
}

vtkSmartPointer<vtkSurface> surfaceOf(vtkPolyData* polyData)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

// The faces of the output that are in use, as lists of vertex ids.
std::vector<std::vector<vtkIdType>> facesOf(vtkPolyData* output)
{
  vtkSmartPointer<vtkPolyData> active = activeFaces(output);
  std::vector<std::vector<vtkIdType>> faces;
  vtkNew<vtkIdList> ids;
  for (vtkIdType f = 0; f < active->GetNumberOfPolys(); ++f)
  {
    active->GetPolys()->GetCellAtId(f, ids);
    faces.emplace_back(ids->begin(), ids->end());
  }
  return faces;
}

// Pieces of the vertices of each label, joined along edges whose two ends
// carry that label: one piece per label when the patches stay whole.
std::map<int, int> piecesPerLabel(vtkPolyData* output, vtkDataArray* labels)
{
  std::vector<vtkIdType> parent(static_cast<std::size_t>(output->GetNumberOfPoints()));
  std::iota(parent.begin(), parent.end(), 0);
  const auto at = [](vtkIdType v) { return static_cast<std::size_t>(v); };
  const std::function<vtkIdType(vtkIdType)> root = [&](vtkIdType v) {
    while (parent[at(v)] != v)
    {
      v = parent[at(v)] = parent[at(parent[at(v)])];
    }
    return v;
  };
  std::set<vtkIdType> used;
  for (const auto& face : facesOf(output))
  {
    for (std::size_t k = 0; k < face.size(); ++k)
    {
      const vtkIdType a = face[k];
      const vtkIdType b = face[(k + 1) % face.size()];
      used.insert(a);
      if (labels->GetComponent(a, 0) == labels->GetComponent(b, 0))
      {
        parent[at(root(a))] = root(b);
      }
    }
  }
  std::map<int, std::set<vtkIdType>> roots;
  for (vtkIdType v : used)
  {
    roots[static_cast<int>(labels->GetComponent(v, 0))].insert(root(v));
  }
  std::map<int, int> pieces;
  for (const auto& [label, distinct] : roots)
  {
    pieces[label] = static_cast<int>(distinct.size());
  }
  return pieces;
}

// The largest difference, in 1/255, between the colours of the output's
// vertices and the smooth colour at their positions.
double worstColourError(vtkPolyData* output, vtkDataArray* colours)
{
  double worst = 0;
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i)
  {
    double p[3];
    output->GetPoint(i, p);
    for (int c = 0; c < 3; ++c)
    {
      worst = std::max(worst, std::abs(colours->GetComponent(i, c) - colourAt(p, c)));
    }
  }
  return worst;
}

// Every invariant the carried data of the coloured sphere must keep on the
// output's vertices.
void expectCarried(vtkPolyData* output)
{
  vtkPointData* data = output->GetPointData();
  auto* colours = vtkUnsignedCharArray::SafeDownCast(data->GetScalars());
  auto* height = vtkFloatArray::SafeDownCast(data->GetArray("height"));
  auto* side = vtkIntArray::SafeDownCast(data->GetArray("side"));
  vtkDataArray* normals = data->GetNormals();
  ASSERT_TRUE(colours && height && side && normals) << "the arrays keep their types and roles";
  ASSERT_EQ(colours->GetNumberOfComponents(), 3);
  ASSERT_EQ(colours->GetNumberOfTuples(), output->GetNumberOfPoints());
  double worstHeight = 0;
  double worstNormal = 0;
  int wrongSides = 0;
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i)
  {
    double p[3];
    output->GetPoint(i, p);
    worstHeight = std::max(worstHeight, std::abs(height->GetValue(i) - heightAt(p)));
    double n[3];
    normals->GetTuple(i, n);
    worstNormal = std::max(worstNormal, std::abs(vtkMath::Norm(n) - 1.0));
    EXPECT_GT(vtkMath::Dot(n, p) / vtkMath::Norm(p), 0.95) << "normal of vertex " << i;
    const int label = side->GetValue(i);
    EXPECT_TRUE(label >= 0 && label <= 3) << "label " << label << " is not one of the input's";
    // Away from the borders between quarters a vertex has its own quarter's label.
    const bool inside = std::abs(p[0]) > 0.15 && std::abs(p[2]) > 0.15;
    wrongSides += inside && label != sideOf(p) ? 1 : 0;
  }
  EXPECT_LE(worstColourError(output, colours), 2.0);
  EXPECT_LE(worstHeight, 2.0 / 40.0);
  EXPECT_LE(worstNormal, 1e-6);
  EXPECT_EQ(wrongSides, 0);
  const std::map<int, int> pieces = piecesPerLabel(output, side);
  EXPECT_EQ(pieces, (std::map<int, int>{ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } }))
    << "each quarter stays one patch";
}

struct JobCase
{
  const char* name;
  // Runs the job on the input; the output, or null with the job's error reported.
  std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)> run;
};

template <class Result>
vtkSmartPointer<vtkPolyData> outputOf(const Result& result)
{
  EXPECT_TRUE(result.ok()) << result.error;
  for (const std::string& warning : result.warnings)
  {
    EXPECT_EQ(warning.find("vertex array"), std::string::npos) << warning;
  }
  return result.ok() ? vtkSmartPointer<vtkPolyData>(result.surface) : nullptr;
}

const JobCase jobCases[] = {
  { "Remesh",
    [](vtkPolyData* input) {
      RemeshJobSettings settings;
      settings.remeshing.vertices = 600;
      return outputOf(remeshJob(surfaceOf(input), settings));
    } },
  { "Simplify",
    [](vtkPolyData* input) {
      return outputOf(simplifyJob(surfaceOf(input), { "the sphere", 400 }));
    } },
  { "Delaunay", [](vtkPolyData* input) { return outputOf(delaunayJob(surfaceOf(input))); } },
  { "Poisson",
    [](vtkPolyData* input) {
      PoissonJobSettings settings;
      settings.depth = 6;
      return outputOf(poissonJob(input, settings));
    } },
  { "Recon", [](vtkPolyData* input) { return outputOf(reconJob(input, {})); } },
};

class CarriedThroughJob : public ::testing::TestWithParam<JobCase>
{
};

TEST_P(CarriedThroughJob, ColoursScalarsNormalsAndLabelsFollowTheSurface)
{
  vtkSmartPointer<vtkPolyData> input = colouredSphere();
  vtkSmartPointer<vtkPolyData> output = GetParam().run(input);
  ASSERT_TRUE(output);
  ASSERT_GT(output->GetNumberOfPoints(), 0);
  expectCarried(output);
}

INSTANTIATE_TEST_SUITE_P(VertexAttributes, CarriedThroughJob, ::testing::ValuesIn(jobCases),
  [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// A flat grid carrying a linear function: barycentric interpolation gives
// the function's value at the closest point exactly, and the nearest corner
// gives the labels.
TEST(VertexAttributes, LinearDataIsExactAtTheClosestPointOfTheSource)
{
  vtkSmartPointer<vtkPolyData> source = lorandix::tessarqToPolyData(fixtures::grid(6, 5, 1.0f));
  const auto linear = [](double x, double y) { return 3.0 * x - 2.0 * y + 1.0; };
  vtkNew<vtkDoubleArray> values;
  values->SetName("linear");
  vtkNew<vtkIntArray> labels;
  labels->SetName("label");
  for (vtkIdType i = 0; i < source->GetNumberOfPoints(); ++i)
  {
    double p[3];
    source->GetPoint(i, p);
    values->InsertNextValue(linear(p[0], p[1]));
    labels->InsertNextValue(static_cast<int>(i));
  }
  source->GetPointData()->AddArray(values);
  source->GetPointData()->AddArray(labels);
  double bounds[6];
  source->GetBounds(bounds);
  // Points above the grid, and beyond its border where the closest point is on the border.
  const double targets[][3] = { { 1.3, 2.2, 0.5 }, { 4.71, 0.05, -0.3 }, { 2.5, 3.5, 0.0 },
    { bounds[1] + 2.0, 1.7, 0.2 } };
  vtkNew<vtkPolyData> target;
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (const auto& t : targets)
  {
    points->InsertNextPoint(t);
  }
  target->SetPoints(points);
  EXPECT_TRUE(transferVertexAttributes(source, target).empty());
  vtkDataArray* carried = target->GetPointData()->GetArray("linear");
  vtkDataArray* carriedLabels = target->GetPointData()->GetArray("label");
  ASSERT_TRUE(carried && carriedLabels);
  for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i)
  {
    const double x = std::min(targets[i][0], bounds[1]);
    EXPECT_NEAR(carried->GetTuple1(i), linear(x, targets[i][1]), 1e-12) << "point " << i;
    // The label is that of a grid vertex next to the closest point.
    double corner[3];
    source->GetPoint(static_cast<vtkIdType>(carriedLabels->GetTuple1(i)), corner);
    EXPECT_LE(std::hypot(corner[0] - x, corner[1] - targets[i][1]), std::sqrt(0.5) + 1e-9);
  }
}

// Points alone have no faces to interpolate on: every value is the nearest point's.
TEST(VertexAttributes, PointsAloneGiveTheNearestPointsValues)
{
  vtkNew<vtkPolyData> source;
  vtkNew<vtkPoints> sourcePoints;
  sourcePoints->InsertNextPoint(0, 0, 0);
  sourcePoints->InsertNextPoint(1, 0, 0);
  source->SetPoints(sourcePoints);
  vtkNew<vtkFloatArray> values;
  values->SetName("value");
  values->InsertNextValue(10.0f);
  values->InsertNextValue(20.0f);
  source->GetPointData()->AddArray(values);
  vtkNew<vtkPolyData> target;
  vtkNew<vtkPoints> targetPoints;
  targetPoints->InsertNextPoint(0.4, 0.3, 0);
  targetPoints->InsertNextPoint(0.6, -0.3, 0);
  target->SetPoints(targetPoints);
  transferVertexAttributes(source, target);
  vtkDataArray* carried = target->GetPointData()->GetArray("value");
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->GetTuple1(0), 10.0);
  EXPECT_EQ(carried->GetTuple1(1), 20.0);
}

// What cannot be carried is said, and the rest is carried all the same.
TEST(VertexAttributes, ArraysThatCannotBeCarriedAreNamedInWarnings)
{
  vtkSmartPointer<vtkPolyData> input = colouredSphere();
  vtkNew<vtkStringArray> names;
  names->SetName("names");
  names->SetNumberOfValues(input->GetNumberOfPoints());
  input->GetPointData()->AddArray(names);
  vtkNew<vtkFloatArray> tooShort;
  tooShort->SetName("short");
  tooShort->SetNumberOfTuples(3);
  input->GetPointData()->AddArray(tooShort);
  RemeshJobSettings settings;
  settings.remeshing.vertices = 300;
  const RebuildResult result = remeshJob(surfaceOf(input), settings);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.warnings,
    (std::vector<std::string>{
      "the vertex array 'names' holds no numbers and is not carried onto the result",
      "the vertex array 'short' does not hold one value per vertex and is not carried onto the "
      "result" }));
  EXPECT_TRUE(result.surface->GetPointData()->GetArray("side"));
  EXPECT_FALSE(result.surface->GetPointData()->GetAbstractArray("names"));
}

// The same input gives the same carried values to the bit, run after run.
TEST(VertexAttributes, RemeshingTwiceCarriesTheSameValues)
{
  vtkSmartPointer<vtkPolyData> input = colouredSphere();
  RemeshJobSettings settings;
  settings.remeshing.vertices = 300;
  const RebuildResult first = remeshJob(surfaceOf(input), settings);
  const RebuildResult second = remeshJob(surfaceOf(input), settings);
  ASSERT_TRUE(first.ok() && second.ok());
  for (const char* name : { "RGB", "height", "side", "Normals" })
  {
    vtkDataArray* a = first.surface->GetPointData()->GetArray(name);
    vtkDataArray* b = second.surface->GetPointData()->GetArray(name);
    ASSERT_TRUE(a && b) << name;
    ASSERT_EQ(a->GetNumberOfValues(), b->GetNumberOfValues());
    for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
    {
      ASSERT_EQ(a->GetVariantValue(i), b->GetVariantValue(i)) << name << " value " << i;
    }
  }
}

// Turning the normals of inward parts works on a copy: the caller's stay as given.
TEST(VertexAttributes, PoissonLeavesTheInputsNormalsAsGiven)
{
  vtkSmartPointer<vtkPolyData> input = colouredSphere();
  vtkDataArray* normals = input->GetPointData()->GetNormals();
  for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i)
  {
    double n[3];
    normals->GetTuple(i, n);
    normals->SetTuple3(i, -n[0], -n[1], -n[2]);
  }
  double before[3];
  normals->GetTuple(5, before);
  PoissonJobSettings settings;
  settings.depth = 6;
  const PoissonResult result = poissonJob(input, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.partsTurned, 1);
  double after[3];
  input->GetPointData()->GetNormals()->GetTuple(5, after);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
}

std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_attributes_" + std::to_string(::getpid()) + "_" + name;
}

// Files that keep vertex data read back the very values written.
class AttributeFile : public ::testing::TestWithParam<const char*>
{
};

TEST_P(AttributeFile, KeepsColoursScalarsAndLabels)
{
  vtkSmartPointer<vtkPolyData> sphere = colouredSphere();
  const std::string fileName = temporaryFile(std::string("sphere") + GetParam());
  ASSERT_TRUE(writeSurfaceToFile(fileName, sphere));
  const SurfaceResult read = readSurfaceJob({ fileName, true });
  std::remove(fileName.c_str());
  ASSERT_TRUE(read.ok()) << read.error;
  vtkPointData* written = sphere->GetPointData();
  vtkPointData* back = read.surface->GetPointData();
  ASSERT_TRUE(back->GetScalars()) << "the colours are the points' scalars again";
  for (const char* name : { "RGB", "height", "side" })
  {
    vtkDataArray* a = written->GetArray(name);
    vtkDataArray* b = back->GetArray(name);
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->GetDataType(), a->GetDataType()) << name;
    ASSERT_EQ(b->GetNumberOfValues(), a->GetNumberOfValues()) << name;
    for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
    {
      ASSERT_EQ(b->GetVariantValue(i), a->GetVariantValue(i)) << name << " value " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VertexAttributes, AttributeFile, ::testing::Values(".ply", ".vtp", ".vtk"),
  [](const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param + 1);
  });

// The program remeshes a coloured scan and writes what the output's format
// keeps: colours, scalars, labels and normals in PLY and the toolkit's files,
// the colours alone in OFF; the colours within 2/255 of the input's colour
// under each new vertex.
struct RemeshedFile
{
  const char* extension;
  bool keepsEveryArray;
};

void PrintTo(const RemeshedFile& file, std::ostream* out)
{
  *out << file.extension;
}

class ProgramRemeshing : public ::testing::TestWithParam<RemeshedFile>
{
};

TEST_P(ProgramRemeshing, CarriesWhatTheFormatKeeps)
{
  const std::string extension = GetParam().extension;
  const std::string in = temporaryFile("scan" + extension);
  const std::string out = temporaryFile("remeshed" + extension);
  ASSERT_TRUE(writeSurfaceToFile(in, colouredSphere()));
  const std::string command =
    std::string(LORANDIX_CLI) + " remesh " + in + " " + out + " --vertices=500 > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  const SurfaceResult read = readSurfaceJob({ out, true });
  std::remove(in.c_str());
  std::remove(out.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(read.ok()) << read.error;
  vtkPointData* data = read.surface->GetPointData();
  auto* colours = vtkUnsignedCharArray::SafeDownCast(data->GetScalars());
  ASSERT_TRUE(colours);
  if (GetParam().keepsEveryArray)
  {
    ASSERT_TRUE(vtkIntArray::SafeDownCast(data->GetArray("side")));
    ASSERT_TRUE(data->GetNormals());
    expectCarried(read.surface);
  }
  else
  {
    ASSERT_EQ(colours->GetNumberOfComponents(), 3);
    EXPECT_LE(worstColourError(read.surface, colours), 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(VertexAttributes, ProgramRemeshing,
  ::testing::Values(RemeshedFile{ ".ply", true }, RemeshedFile{ ".vtp", true },
    RemeshedFile{ ".vtk", true }, RemeshedFile{ ".off", false }),
  [](const ::testing::TestParamInfo<RemeshedFile>& info) {
    return std::string(info.param.extension + 1);
  });

// A format without a place for vertex data says what it leaves out.
TEST(VertexAttributes, WritingToAFormatWithoutArraysNamesThem)
{
  const std::string fileName = temporaryFile("sphere.stl");
  const JobOutcome written = writeSurfaceJob(colouredSphere(), { fileName });
  std::remove(fileName.c_str());
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.warnings, (std::vector<std::string>{ fileName +
    " keeps no vertex colours or values: 'RGB', 'height', 'side' left out (.ply, .vtp and .vtk "
    "files keep them)" }));
  const std::string off = temporaryFile("sphere.off");
  const JobOutcome colours = writeSurfaceJob(colouredSphere(), { off });
  std::remove(off.c_str());
  EXPECT_EQ(colours.warnings, (std::vector<std::string>{ off +
    " keeps no vertex values besides colours: 'height', 'side' left out (.ply, .vtp and .vtk "
    "files keep them)" }));
  EXPECT_TRUE(writeSurfaceJob(colouredSphere(), { temporaryFile("sphere.ply") }).warnings.empty());
  std::remove(temporaryFile("sphere.ply").c_str());
}
}
