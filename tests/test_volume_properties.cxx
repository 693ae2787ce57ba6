// Volume, area, centroid and shape index of triangle surfaces measured by
// vtkVolumeProperties: analytic values of boxes, agreement with the toolkit's
// own vtkMassProperties on a sphere and a real airway, the three error
// reports, and recomputation driven by modification times.

#include "vtkVolumeProperties.h"

#include "MeshConversions.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkVersionMacros.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const double pi = 3.14159265358979323846;
// √area / ∛volume of a ball, so that a ball has shape index 1.
const double ballShapeRatio = 2.199085233;

struct Measures
{
  double signedVolume;
  double volume;
  double surfaceArea;
  double xg;
  double yg;
  double zg;
  double shapeIndex;
};

Measures measuresOf(vtkVolumeProperties* measure)
{
  return { measure->GetSignedVolume(), measure->GetVolume(), measure->GetSurfaceArea(),
    measure->GetXG(), measure->GetYG(), measure->GetZG(), measure->GetNormalizedShapeIndex() };
}

void expectMeasures(const Measures& expected, const Measures& actual, double tolerance)
{
  EXPECT_NEAR(expected.signedVolume, actual.signedVolume, tolerance) << "signed volume";
  EXPECT_NEAR(expected.volume, actual.volume, tolerance) << "volume";
  EXPECT_NEAR(expected.surfaceArea, actual.surfaceArea, tolerance) << "surface area";
  EXPECT_NEAR(expected.xg, actual.xg, tolerance) << "XG";
  EXPECT_NEAR(expected.yg, actual.yg, tolerance) << "YG";
  EXPECT_NEAR(expected.zg, actual.zg, tolerance) << "ZG";
  EXPECT_NEAR(expected.shapeIndex, actual.shapeIndex, tolerance) << "shape index";
}

double shapeIndex(double area, double volume)
{
  return std::sqrt(area) / std::cbrt(volume) / ballShapeRatio;
}

// The unit cube's shape index, √6 / 2.199085233, rounded to six digits.
const double cubeShapeIndex = 1.11387;
const Measures unitCube = { 1.0, 1.0, 6.0, 0.5, 0.5, 0.5, std::sqrt(6.0) / ballShapeRatio };

// Surfaces as records, built from the fixtures' unit cube.

Tessarq inwards(Tessarq record)
{
  for (auto& face : record.faces)
  {
    std::swap(face[1], face[2]);
  }
  return record;
}

Tessarq scaled(Tessarq record, float sx, float sy, float sz)
{
  for (auto& point : record.points)
  {
    point[0] *= sx;
    point[1] *= sy;
    point[2] *= sz;
  }
  return record;
}

Tessarq withUnusedPoint(Tessarq record, float x, float y, float z)
{
  record.points.push_back({ x, y, z });
  return record;
}

// The unit cube without its two triangles at z = 1: an open box.
Tessarq withoutLid(Tessarq record)
{
  std::vector<std::array<int, 3>> kept;
  for (const auto& face : record.faces)
  {
    bool onLid = true;
    for (int corner : face)
    {
      onLid = onLid && record.points[corner][2] == 1.0f;
    }
    if (!onLid)
    {
      kept.push_back(face);
    }
  }
  record.faces = kept;
  return record;
}

vtkSmartPointer<vtkPolyData> unitCubeData()
{
  return lorandix::tessarqToPolyData(fixtures::cube());
}

// The open box of the unit cube with its lid as one quad, after the triangles.
vtkSmartPointer<vtkPolyData> boxWithQuadLid()
{
  vtkSmartPointer<vtkPolyData> box = lorandix::tessarqToPolyData(withoutLid(fixtures::cube()));
  const vtkIdType lid[4] = { 4, 5, 6, 7 };
  box->GetPolys()->InsertNextCell(4, lid);
  return box;
}

// The unit cube whose first triangle names a point the cube does not have.
vtkSmartPointer<vtkPolyData> cubeNamingAMissingPoint()
{
  vtkSmartPointer<vtkPolyData> cube = unitCubeData();
  cube->BuildCells();
  const vtkIdType corners[3] = { 0, 2, 99 };
  cube->ReplaceCell(0, 3, corners);
  return cube;
}

vtkSmartPointer<vtkPolyData> emptyData()
{
  return vtkSmartPointer<vtkPolyData>::New();
}

vtkSmartPointer<vtkPolyData> pointWithoutCells()
{
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(5.0, 6.0, 7.0);
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(points);
  return data;
}

vtkSmartPointer<vtkPolyData> noInput()
{
  return nullptr;
}

// A UV sphere: two poles and `rings` - 1 circles of `segments` points, with
// outward triangles.
vtkSmartPointer<vtkPolyData> uvSphere(
  const double centre[3], double radius, int rings, int segments)
{
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  points->InsertNextPoint(centre[0], centre[1], centre[2] + radius);
  for (int ring = 1; ring < rings; ++ring)
  {
    const double polar = pi * ring / rings;
    for (int segment = 0; segment < segments; ++segment)
    {
      const double azimuth = 2.0 * pi * segment / segments;
      points->InsertNextPoint(centre[0] + radius * std::sin(polar) * std::cos(azimuth),
        centre[1] + radius * std::sin(polar) * std::sin(azimuth),
        centre[2] + radius * std::cos(polar));
    }
  }
  const vtkIdType southPole = points->InsertNextPoint(centre[0], centre[1], centre[2] - radius);
  auto onRing = [segments](int ring, int segment) -> vtkIdType
  { return 1 + (ring - 1) * segments + segment % segments; };

  vtkNew<vtkCellArray> triangles;
  for (int segment = 0; segment < segments; ++segment)
  {
    const vtkIdType northCap[3] = { 0, onRing(1, segment), onRing(1, segment + 1) };
    triangles->InsertNextCell(3, northCap);
    for (int ring = 1; ring + 1 < rings; ++ring)
    {
      const vtkIdType upper[3] = { onRing(ring, segment), onRing(ring + 1, segment),
        onRing(ring + 1, segment + 1) };
      const vtkIdType lower[3] = { onRing(ring, segment), onRing(ring + 1, segment + 1),
        onRing(ring, segment + 1) };
      triangles->InsertNextCell(3, upper);
      triangles->InsertNextCell(3, lower);
    }
    const vtkIdType southCap[3] = { southPole, onRing(rings - 1, segment + 1),
      onRing(rings - 1, segment) };
    triangles->InsertNextCell(3, southCap);
  }
  auto sphere = vtkSmartPointer<vtkPolyData>::New();
  sphere->SetPoints(points);
  sphere->SetPolys(triangles);
  return sphere;
}

// Volume, area and shape index of the toolkit's own filter, which sums
// projected prisms instead of tetrahedra.
void expectAgreesWithMassProperties(vtkPolyData* surface, const Measures& measured)
{
  vtkNew<vtkMassProperties> toolkit;
  toolkit->SetInputData(surface);
  toolkit->Update();
  const double volume = toolkit->GetVolume();
  const double area = toolkit->GetSurfaceArea();
  EXPECT_NEAR(volume, measured.volume, 1e-9 * volume);
  EXPECT_NEAR(area, measured.surfaceArea, 1e-9 * area);
  EXPECT_NEAR(toolkit->GetNormalizedShapeIndex(), measured.shapeIndex, 1e-9);
}

// Records what a vtkVolumeProperties reports: error texts and computations.
struct Recorder
{
  std::vector<std::string> errors;
  int starts = 0;
  int ends = 0;

  void onError(vtkObject*, unsigned long, void* callData)
  {
    errors.emplace_back(static_cast<const char*>(callData));
  }
  void onStart(vtkObject*, unsigned long, void*) { ++starts; }
  void onEnd(vtkObject*, unsigned long, void*) { ++ends; }
};

class VolumePropertiesTest : public testing::Test
{
protected:
  VolumePropertiesTest()
  {
    measure->AddObserver(vtkCommand::ErrorEvent, &recorder, &Recorder::onError);
    measure->AddObserver(vtkCommand::StartEvent, &recorder, &Recorder::onStart);
    measure->AddObserver(vtkCommand::EndEvent, &recorder, &Recorder::onEnd);
  }

  // The toolkit's error text: file and line, then the class, the object and
  // the message, then a blank line.
  void expectToolkitError(const std::string& text, const std::string& message)
  {
    const std::string head = "ERROR: In ";
    const std::string file = "lib/VTKRemesh/vtkVolumeProperties.cxx, line ";
    std::ostringstream tail;
    tail << "\nvtkVolumeProperties (" << static_cast<void*>(measure.Get()) << "): " << message
         << "\n\n";
    EXPECT_EQ(0u, text.rfind(head, 0)) << text;
    const size_t fileAt = text.find(file);
    ASSERT_EQ(head.size(), fileAt) << text;
    const size_t lineAt = fileAt + file.size();
    const size_t lineEnd = text.find_first_not_of("0123456789", lineAt);
    ASSERT_NE(std::string::npos, lineEnd) << text;
    EXPECT_GT(lineEnd, lineAt) << text;
    EXPECT_EQ(tail.str(), text.substr(lineEnd));
  }

  Recorder recorder;
  vtkNew<vtkVolumeProperties> measure;
};

// Closed and open boxes with values known in closed form.

struct BoxCase
{
  const char* name;
  Tessarq surface;
  Measures expected;
};

void PrintTo(const BoxCase& box, std::ostream* os)
{
  *os << box.name;
}

class BoxMeasures
  : public VolumePropertiesTest
  , public testing::WithParamInterface<BoxCase>
{
};

TEST_P(BoxMeasures, MatchTheClosedForm)
{
  const BoxCase& box = GetParam();
  measure->SetInputData(lorandix::tessarqToPolyData(box.surface));
  expectMeasures(box.expected, measuresOf(measure), 1e-12);
  EXPECT_TRUE(recorder.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(VolumeProperties, BoxMeasures,
  testing::Values(BoxCase{ "UnitCubeOutwards", fixtures::cube(), unitCube },
    // Only the sign of the volume follows the orientation.
    BoxCase{ "UnitCubeInwards", inwards(fixtures::cube()),
      { -1.0, 1.0, 6.0, 0.5, 0.5, 0.5, unitCube.shapeIndex } },
    // Unequal sides keep the three centroid coordinates apart.
    BoxCase{ "Box2x3x4", scaled(fixtures::cube(), 2.0f, 3.0f, 4.0f),
      { 24.0, 24.0, 52.0, 1.0, 1.5, 2.0, shapeIndex(52.0, 24.0) } },
    // The centroid is the mean of all points, not the centre of the surface;
    // a closed surface's volume does not depend on it.
    BoxCase{ "UnitCubeWithUnusedPoint", withUnusedPoint(fixtures::cube(), 9.0f, 3.0f, 0.0f),
      { 1.0, 1.0, 6.0, 13.0 / 9.0, 7.0 / 9.0, 4.0 / 9.0, unitCube.shapeIndex } },
    // Open: the missing lid is the cone from the centroid (0.5, 0.5, 0.5) to
    // the top side, 1/6, rather than the 1/3 seen from the origin.
    BoxCase{ "OpenBox", withoutLid(fixtures::cube()),
      { 5.0 / 6.0, 5.0 / 6.0, 5.0, 0.5, 0.5, 0.5, shapeIndex(5.0, 5.0 / 6.0) } }),
  [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST_F(VolumePropertiesTest, UnitCubeShapeIndexIsAbout1Point11387)
{
  measure->SetInputData(unitCubeData());
  EXPECT_NEAR(cubeShapeIndex, measure->GetNormalizedShapeIndex(), 5e-6);
}

// Errors: the exact toolkit text once, and the values of the last computation
// that got that far.

struct ErrorCase
{
  const char* name;
  bool cubeMeasuredFirst;
  vtkSmartPointer<vtkPolyData> (*input)();
  const char* message;
  Measures expected;
};

void PrintTo(const ErrorCase& error, std::ostream* os)
{
  *os << error.name;
}

class ErrorReports
  : public VolumePropertiesTest
  , public testing::WithParamInterface<ErrorCase>
{
};

TEST_P(ErrorReports, GiveTheToolkitTextAndKeepTheLastValues)
{
  const ErrorCase& error = GetParam();
  if (error.cubeMeasuredFirst)
  {
    measure->SetInputData(unitCubeData());
    measure->Update();
    ASSERT_TRUE(recorder.errors.empty());
  }
  measure->SetInputData(error.input());
  measure->Update();
  ASSERT_EQ(1u, recorder.errors.size());
  expectToolkitError(recorder.errors[0], error.message);
  expectMeasures(error.expected, measuresOf(measure), 1e-12);
}

const char* const noInputMessage = "No input...can't execute!";
const char* const noDataMessage = "No data to measure...!";

INSTANTIATE_TEST_SUITE_P(VolumeProperties, ErrorReports,
  testing::Values(
    ErrorCase{ "NoInputOnANewObject", false, noInput, noInputMessage, { 0, 0, 0, 0, 0, 0, 0 } },
    ErrorCase{ "NoInputAfterACube", true, noInput, noInputMessage, unitCube },
    ErrorCase{ "EmptyInput", true, emptyData, noDataMessage, unitCube },
    // A point alone must not move the centroid either.
    ErrorCase{ "PointWithoutCells", true, pointWithoutCells, noDataMessage, unitCube },
    // The sums stop at the quad with the open box's values; the volume and
    // the shape index stay those of the cube.
    ErrorCase{ "QuadAfterTriangles", true, boxWithQuadLid,
      "Sorry Data type has to be VTK_TRIANGLE only 9",
      { 5.0 / 6.0, 1.0, 5.0, 0.5, 0.5, 0.5, unitCube.shapeIndex } },
    // A cell naming a missing point stops the sums before anything is read.
    ErrorCase{ "TriangleNamingAMissingPoint", true, cubeNamingAMissingPoint,
      "Cell 0 names a point the input does not have",
      { 0.0, 1.0, 0.0, 0.5, 0.5, 0.5, unitCube.shapeIndex } }),
  [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(VolumePropertiesTest, EmptyInputIsReportedOnceUntilItChanges)
{
  vtkSmartPointer<vtkPolyData> input = emptyData();
  measure->SetInputData(input);
  measuresOf(measure);
  EXPECT_EQ(1u, recorder.errors.size());
  input->ShallowCopy(unitCubeData());
  EXPECT_DOUBLE_EQ(6.0, measure->GetSurfaceArea());
  EXPECT_EQ(1u, recorder.errors.size());
}

// Recomputation follows the modification times of the input and the object.

TEST_F(VolumePropertiesTest, RecomputesOnlyAfterAModification)
{
  vtkSmartPointer<vtkPolyData> cube = unitCubeData();
  measure->SetInputData(cube);
  measuresOf(measure);
  measuresOf(measure);
  EXPECT_EQ(1, recorder.starts) << "unchanged input and object";

  measure->SetInputData(cube);
  measure->GetVolume();
  EXPECT_EQ(1, recorder.starts) << "the same input set again";

  vtkPoints* points = cube->GetPoints();
  for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id)
  {
    double point[3];
    points->GetPoint(id, point);
    points->SetPoint(id, 2.0 * point[0], 2.0 * point[1], 2.0 * point[2]);
  }
  cube->Modified();
  EXPECT_DOUBLE_EQ(8.0, measure->GetVolume());
  EXPECT_DOUBLE_EQ(24.0, measure->GetSurfaceArea());
  EXPECT_DOUBLE_EQ(1.0, measure->GetXG());
  EXPECT_EQ(2, recorder.starts) << "points moved, input modified";

  measure->Modified();
  measure->GetSignedVolume();
  EXPECT_EQ(3, recorder.starts) << "object modified";

  measure->SetInputData(lorandix::tessarqToPolyData(inwards(fixtures::cube())));
  EXPECT_DOUBLE_EQ(-1.0, measure->GetSignedVolume());
  EXPECT_EQ(4, recorder.starts) << "another input";

  EXPECT_EQ(recorder.starts, recorder.ends);
  EXPECT_TRUE(recorder.errors.empty());
}

// Independent truth: the toolkit's own mass properties and analytic values.

TEST_F(VolumePropertiesTest, UvSphereAgreesWithTheToolkitAndTheBall)
{
  const double centre[3] = { 1.0, -2.0, 3.0 };
  const double radius = 2.5;
  vtkSmartPointer<vtkPolyData> sphere = uvSphere(centre, radius, 64, 128);
  measure->SetInputData(sphere);
  const Measures measured = measuresOf(measure);

  expectAgreesWithMassProperties(sphere, measured);
  // The inscribed polyhedron falls short of the ball by well under 1%.
  const double ballVolume = 4.0 / 3.0 * pi * radius * radius * radius;
  EXPECT_GT(measured.signedVolume, 0.99 * ballVolume);
  EXPECT_LT(measured.signedVolume, ballVolume);
  EXPECT_NEAR(4.0 * pi * radius * radius, measured.surfaceArea, 0.01 * 4.0 * pi * radius * radius);
  EXPECT_NEAR(1.0, measured.shapeIndex, 1e-3);
  EXPECT_NEAR(centre[0], measured.xg, 1e-12);
  EXPECT_NEAR(centre[1], measured.yg, 1e-12);
  EXPECT_NEAR(centre[2], measured.zg, 1e-12);
  EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(VolumePropertiesTest, ClosedAirwayAgreesWithTheToolkitAndItsRecord)
{
  testing::internal::CaptureStderr();
  const Tessarq airway = fixtures::readSample("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(airway.faces.empty());
  vtkSmartPointer<vtkPolyData> surface = lorandix::tessarqToPolyData(airway);
  measure->SetInputData(surface);
  const Measures measured = measuresOf(measure);

  expectAgreesWithMassProperties(surface, measured);
  // data/SOURCES.md: outward triangles, 743,485 units³ and 86,410 units².
  EXPECT_NEAR(743485.0, measured.signedVolume, 1.0);
  EXPECT_NEAR(86410.0, measured.surfaceArea, 1.0);
  EXPECT_TRUE(recorder.errors.empty());
}

// The toolkit object model: New through the object factory, type queries.

class FactoryMadeVolumeProperties : public vtkVolumeProperties
{
public:
  static FactoryMadeVolumeProperties* New();
  vtkTypeMacro(FactoryMadeVolumeProperties, vtkVolumeProperties);
};
vtkStandardNewMacro(FactoryMadeVolumeProperties);
VTK_CREATE_CREATE_FUNCTION(FactoryMadeVolumeProperties);

class VolumePropertiesOverride : public vtkObjectFactory
{
public:
  static VolumePropertiesOverride* New();
  vtkTypeMacro(VolumePropertiesOverride, vtkObjectFactory);
  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "replaces vtkVolumeProperties"; }

protected:
  VolumePropertiesOverride()
  {
    this->RegisterOverride("vtkVolumeProperties", "FactoryMadeVolumeProperties",
      "test override", 1, vtkObjectFactoryCreateFactoryMadeVolumeProperties);
  }
};
vtkStandardNewMacro(VolumePropertiesOverride);

TEST(VolumePropertiesObjectModel, NewAsksTheObjectFactoryFirst)
{
  vtkNew<VolumePropertiesOverride> factory;
  vtkObjectFactory::RegisterFactory(factory);
  auto overridden = vtkSmartPointer<vtkVolumeProperties>::Take(vtkVolumeProperties::New());
  vtkObjectFactory::UnRegisterFactory(factory);
  EXPECT_STREQ("FactoryMadeVolumeProperties", overridden->GetClassName());

  auto plain = vtkSmartPointer<vtkVolumeProperties>::Take(vtkVolumeProperties::New());
  EXPECT_STREQ("vtkVolumeProperties", plain->GetClassName());
}

TEST(VolumePropertiesObjectModel, AnswersTypeQueriesForItsName)
{
  vtkNew<vtkVolumeProperties> measure;
  vtkObject* asObject = measure;
  EXPECT_EQ(measure.Get(), vtkVolumeProperties::SafeDownCast(asObject));
  EXPECT_TRUE(measure->IsA("vtkVolumeProperties"));
  EXPECT_TRUE(measure->IsA("vtkObject"));
  EXPECT_TRUE(vtkVolumeProperties::IsTypeOf("vtkObject"));
  auto twin = vtkSmartPointer<vtkVolumeProperties>::Take(measure->NewInstance());
  EXPECT_STREQ("vtkVolumeProperties", twin->GetClassName());
  EXPECT_NE(measure.Get(), twin.Get());

  // Printing a new object, which has no input yet, must not touch one.
  std::ostringstream printed;
  measure->Print(printed);
  EXPECT_NE(std::string::npos, printed.str().find("Volume"));
}
}
