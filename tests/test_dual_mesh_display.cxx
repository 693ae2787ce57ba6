// The dual-cell display surface: layout, orientation, colours and rebuilds.

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "RenderWindow.h"
#include "vtkDualMeshDisplay.h"
#include "vtkRandomTriangulation.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include "SurfaceFiles.h"

#include <vtkCellData.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>

#include <set>
#include <tuple>
#include <vector>

namespace
{
// Builds an int array holding the values in the given order, so entry i is the colour of input
// vertex i.
vtkSmartPointer<vtkIntArray> colorsOf(const std::vector<int>& values)
{
  auto colors = vtkSmartPointer<vtkIntArray>::New();
  for (int value : values)
  {
    colors->InsertNextValue(value);
  }
  return colors;
}

// Returns the output's cell scalars in piece order; if there are no scalars or they are not ints,
// SafeDownCast gives null, the loop never runs and the result is empty.
std::vector<int> pieceColors(vtkSurface* output)
{
  std::vector<int> colors;
  auto* scalars = vtkIntArray::SafeDownCast(output->GetCellData()->GetScalars());
  for (vtkIdType i = 0; scalars && i < scalars->GetNumberOfValues(); ++i)
  {
    colors.push_back(scalars->GetValue(i));
  }
  return colors;
}

// Counts only active faces, so deleted faces add nothing to the sum.
double totalArea(vtkSurface* surface)
{
  double area = 0;
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    area += surface->IsFaceActive(f) ? surface->GetFaceArea(f) : 0;
  }
  return area;
}

// Compares the output vertex coordinate by coordinate, with an absolute tolerance of 1e-6 on each
// axis.
void expectPoint(vtkSurface* surface, vtkIdType v, const double expected[3])
{
  double x[3];
  surface->GetPoint(v, x);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(x[i], expected[i], 1e-6) << "vertex " << v << " axis " << i;
  }
}
}

TEST(DualMeshDisplay, SingleTriangleLayoutAndColors)
{
  vtkSmartPointer<vtkSurface> triangle = fixtures::surfaceOf(fixtures::triangle());
  vtkNew<vtkDualMeshDisplay> dual;
  dual->SetInputData(triangle);
  dual->SetColors(colorsOf({ 1, 2, 3 }));
  vtkSurface* output = dual->GetOutput();
  ASSERT_NE(output, nullptr);
  // 7 points are the 3 corners, the 3 edge midpoints and 1 centroid; 6 cells are the six pieces
  // the single face is split into.
  ASSERT_EQ(output->GetNumberOfPoints(), 7);
  ASSERT_EQ(output->GetNumberOfCells(), 6);
  // Each vertex colour appears twice, once for each of the two pieces at that corner.
  EXPECT_EQ(pieceColors(output), (std::vector<int>{ 1, 1, 2, 2, 3, 3 }));

  // Vertex 3 + e is the midpoint of edge e, vertex 3 + E is the centroid.
  for (vtkIdType e = 0; e < 3; ++e)
  {
    vtkIdType a;
    vtkIdType b;
    triangle->GetEdgeVertices(e, a, b);
    double middle[3];
    for (int i = 0; i < 3; ++i)
    {
      middle[i] = 0.5 * (triangle->GetPoint(a)[i] + triangle->GetPoint(b)[i]);
    }
    expectPoint(output, 3 + e, middle);
  }
  // The fixture triangle's centroid is the mean of its three corners and is expected as output
  // vertex 3 + E = 6.
  const double centroid[3] = { 1.0 / 3, 1.0 / 3, 0 };
  expectPoint(output, 6, centroid);

  // Faces 0 and 1 are the two pieces at the first corner, 2 and 3 at the
  // second, 4 and 5 at the third; each holds its corner.
  vtkIdType corners[3];
  triangle->GetFaceVertices(0, corners[0], corners[1], corners[2]);
  for (vtkIdType piece = 0; piece < 6; ++piece)
  {
    vtkIdType p[3];
    output->GetFaceVertices(piece, p[0], p[1], p[2]);
    // piece / 2 maps pieces to corners, for example piece 5 goes to corner 2, and the corner must
    // be the piece's first vertex.
    EXPECT_EQ(p[0], corners[piece / 2]) << "piece " << piece;
    EXPECT_TRUE(p[1] == 6 || p[2] == 6) << "piece " << piece << " touches the centroid";
  }
  // The display's render window is expected to show this same output surface.
  EXPECT_EQ(dual->GetRenderWindow()->GetInput(), output);
}

TEST(DualMeshDisplay, SixOrientedPiecesPerFace)
{
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkSurface> surface;
  };
  vtkSmartPointer<vtkSurface> random;
  // TakeReference adopts the reference returned by the builder without adding another one.
  random.TakeReference(vtkRandomTriangulation::BuildRandomTriangulation(60, 0));
  const Case cases[] = {
    { "cube", fixtures::surfaceOf(fixtures::cube()) },
    { "tube", fixtures::surfaceOf(fixtures::tube(8, 3)) },
    { "random planar", random },
  };
  for (const Case& c : cases)
  {
    vtkSurface* input = c.surface;
    vtkNew<vtkDualMeshDisplay> dual;
    dual->SetInputData(input);
    vtkSurface* output = dual->GetOutput();
    const vtkIdType V = input->GetNumberOfPoints();
    const vtkIdType E = input->GetNumberOfEdges();
    const vtkIdType F = input->GetNumberOfCells();
    // Each input vertex, edge and face gives one output point; for the single triangle that is 3 +
    // 3 + 1 = 7.
    EXPECT_EQ(output->GetNumberOfPoints(), V + E + F) << c.name;
    ASSERT_EQ(output->GetNumberOfCells(), 6 * F) << c.name;
    // Splitting faces into pieces keeps the topology, so V - E + F must be the same for input and
    // output.
    EXPECT_EQ(output->GetNumberOfPoints() - output->GetNumberOfEdges() + output->GetNumberOfCells(),
      V - E + F)
      << c.name << ": the pieces subdivide the surface";
    // Points are stored in single precision.
    EXPECT_NEAR(totalArea(output), totalArea(input), 1e-6 * totalArea(input)) << c.name;
    for (vtkIdType f = 0; f < F; ++f)
    {
      double normal[3];
      input->GetTriangleNormal(f, normal);
      for (vtkIdType piece = 6 * f; piece < 6 * f + 6; ++piece)
      {
        double pieceNormal[3];
        output->GetTriangleNormal(piece, pieceNormal);
        // A dot product near 1 between the face normal and each of its six piece normals means
        // every piece keeps the face's orientation.
        EXPECT_NEAR(vtkMath::Dot(normal, pieceNormal), 1.0, 1e-6) << c.name << " piece " << piece;
      }
    }
    // Without SetColors the output carries no cell scalars.
    EXPECT_TRUE(pieceColors(output).empty()) << c.name << ": no colours, no scalars";
  }
}

TEST(DualMeshDisplay, RecoloursWithoutRebuildingAndRebuildsForANewInput)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  vtkNew<vtkDualMeshDisplay> dual;
  dual->SetInputData(cube);
  vtkSurface* first = dual->GetOutput();
  const vtkIdType points = first->GetNumberOfPoints();

  // Colours given after the display surface exists.
  std::vector<int> values(cube->GetNumberOfPoints(), 4);
  // One vertex gets a distinct value, so a wrong vertex-to-piece mapping shows up in the colours.
  values[0] = 9;
  dual->SetColors(colorsOf(values));
  dual->Update();
  // After a recolour the same output object is returned with the same point count, so the geometry
  // was not rebuilt.
  EXPECT_EQ(dual->GetOutput(), first);
  EXPECT_EQ(first->GetNumberOfPoints(), points);
  const std::vector<int> colors = pieceColors(first);
  ASSERT_EQ(colors.size(), 6u * cube->GetNumberOfCells());
  for (vtkIdType f = 0; f < cube->GetNumberOfCells(); ++f)
  {
    vtkIdType p[3];
    cube->GetFaceVertices(f, p[0], p[1], p[2]);
    for (int corner = 0; corner < 3; ++corner)
    {
      // Piece 6f + 2c and the piece after it belong to corner c of face f and take that vertex's
      // colour.
      EXPECT_EQ(colors[6 * f + 2 * corner], values[p[corner]]);
      EXPECT_EQ(colors[6 * f + 2 * corner + 1], values[p[corner]]);
    }
  }

  vtkSmartPointer<vtkSurface> triangle = fixtures::surfaceOf(fixtures::triangle());
  // A new input replaces the cube's pieces with those of the triangle, and the new colours apply
  // to them.
  dual->SetInputData(triangle);
  dual->SetColors(colorsOf({ 5, 6, 7 }));
  EXPECT_EQ(dual->GetOutput()->GetNumberOfCells(), 6);
  EXPECT_EQ(pieceColors(dual->GetOutput()), (std::vector<int>{ 5, 5, 6, 6, 7, 7 }));
}

TEST(DualMeshDisplay, TooFewColoursLeaveTheDisplayUncoloured)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  vtkNew<vtkDualMeshDisplay> dual;
  dual->SetInputData(cube);
  // Two colours for the cube's eight vertices are too few.
  dual->SetColors(colorsOf({ 1, 2 }));
  ::testing::internal::CaptureStderr();
  // stderr is captured before GetOutput because the warning is produced when the output is built.
  vtkSurface* output = dual->GetOutput();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("2 colours for 8 vertices"),
    std::string::npos);
  // The geometry is still built in full; only the colouring is dropped.
  EXPECT_EQ(output->GetNumberOfCells(), 6 * cube->GetNumberOfCells());
  EXPECT_TRUE(pieceColors(output).empty());

  vtkNew<vtkDualMeshDisplay> empty;
  // A display with no input yields a null output.
  EXPECT_EQ(empty->GetOutput(), nullptr);
}

TEST(DualMeshDisplay, DeletedFacesAndEdgesGetNoPieces)
{
  vtkSmartPointer<vtkSurface> grid = fixtures::surfaceOf(fixtures::grid(2, 1));
  // Deleting one face leaves three active faces, and edges used only by that face become inactive.
  grid->DeleteFace(0);
  vtkIdType activeEdges = 0;
  for (vtkIdType e = 0; e < grid->GetNumberOfEdges(); ++e)
  {
    activeEdges += grid->IsEdgeActive(e) ? 1 : 0;
  }
  vtkNew<vtkDualMeshDisplay> dual;
  dual->SetInputData(grid);
  dual->SetColors(colorsOf({ 0, 1, 2, 3, 4, 5 }));
  vtkSurface* output = dual->GetOutput();
  // Only the three remaining faces get pieces: 6 × 3 = 18.
  EXPECT_EQ(output->GetNumberOfCells(), 6 * 3);
  // Every input vertex is kept, but only active edges add midpoints, and only the three active
  // faces add centroids.
  EXPECT_EQ(output->GetNumberOfPoints(), grid->GetNumberOfPoints() + activeEdges + 3);
  // One colour per piece, covering all 18 pieces.
  EXPECT_EQ(pieceColors(output).size(), 18u);
}

TEST(DualMeshDisplay, RegionsOfARealScanShowInDistinctColours)
{
  vtkNew<vtkSurface> face;
  ASSERT_TRUE(lorandix::readSurfaceFile(fixtures::dataFile("face_facefuns_composite_m36.ply"), face));
  // Twelve bands of vertices, as a clustering would give.
  auto regions = vtkSmartPointer<vtkIntArray>::New();
  regions->SetNumberOfValues(face->GetNumberOfPoints());
  for (vtkIdType v = 0; v < face->GetNumberOfPoints(); ++v)
  {
    // Integer division splits vertex ids into twelve equal bands 0 to 11; for example with 1200
    // points, vertex 150 gets band 12 × 150 / 1200 = 1.
    regions->SetValue(v, static_cast<int>(12 * v / face->GetNumberOfPoints()));
  }
  vtkNew<vtkDualMeshDisplay> dual;
  dual->SetInputData(face);
  dual->SetColors(regions);
  dual->Update();
  RenderWindow* window = dual->GetRenderWindow();
  // Off-screen rendering lets the capture run without a visible window.
  window->GetvtkRenderWindow()->SetOffScreenRendering(1);
  // 13 is one more than the twelve region values.
  window->DisplayRandomColors(13);
  const std::string image = testing::TempDir() + "lorandix_dual_face.png";
  window->Capture(image.c_str());

  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(image.c_str());
  reader->Update();
  auto* pixels = vtkUnsignedCharArray::SafeDownCast(reader->GetOutput()->GetPointData()->GetScalars());
  ASSERT_NE(pixels, nullptr);
  // Shading varies each colour's brightness, so hues are compared coarsely.
  std::set<std::tuple<int, int, int>> hues;
  for (vtkIdType i = 0; i < pixels->GetNumberOfTuples(); ++i)
  {
    const double r = pixels->GetTypedComponent(i, 0);
    const double g = pixels->GetTypedComponent(i, 1);
    const double b = pixels->GetTypedComponent(i, 2);
    const double sum = r + g + b;
    // Pixels with a channel sum of 60 or less, or of 750 or more, are skipped, so near-black and
    // near-white pixels do not count as hues.
    if (sum > 60 && sum < 3 * 250)
    {
      // Each channel's share of the sum is cut into quarters; for example (200, 50, 50) with sum
      // 300 gives (2, 0, 0), so brighter and darker shades of one colour fall into the same bin.
      hues.insert({ static_cast<int>(4 * r / sum), static_cast<int>(4 * g / sum),
        static_cast<int>(4 * b / sum) });
    }
  }
  // At least five separate hue bins must appear for the regions to count as drawn in distinct
  // colours.
  EXPECT_GE(hues.size(), 5u) << "the regions are drawn in their own colours";
}
