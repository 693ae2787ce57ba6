// The display window: captures, cameras, shared cameras, colours, keys and
// the interactive loop. Runs under an X server (xvfb-run in the test command).

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "MyInteractorStyleTrackballCamera.h"
#include "RenderWindow.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkBMPReader.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkImageReader2.h>
#include <vtkIntArray.h>
#include <vtkJPEGReader.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// RenderWindow is released with Delete, so the unique_ptr calls Delete instead of delete when it
// goes out of scope.
struct WindowDeleter
{
  void operator()(RenderWindow* window) const { window->Delete(); }
};
typedef std::unique_ptr<RenderWindow, WindowDeleter> Window;

Window newWindow()
{
  Window window(RenderWindow::New());
  // Rendering happens off screen, so tests draw and capture without showing a window.
  window->GetvtkRenderWindow()->SetOffScreenRendering(1);
  return window;
}

/** Share of the image's pixels that are not the white background. */
double coveredShare(vtkImageData* image)
{
  // Only unsigned char scalars are counted. A missing or empty pixel array gives 0.
  auto* pixels = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  if (!pixels || pixels->GetNumberOfTuples() == 0)
  {
    return 0;
  }
  vtkIdType covered = 0;
  for (vtkIdType i = 0; i < pixels->GetNumberOfTuples(); ++i)
  {
    for (int c = 0; c < 3; ++c)
    {
      // A pixel counts as covered when any of its first three components is below 250. For
      // example, (255, 255, 249) is covered. The break stops one pixel from being counted more
      // than once.
      if (pixels->GetTypedComponent(i, c) < 250)
      {
        ++covered;
        break;
      }
    }
  }
  return static_cast<double>(covered) / pixels->GetNumberOfTuples();
}

vtkSmartPointer<vtkImageData> readImage(vtkImageReader2* reader, const std::string& file)
{
  reader->SetFileName(file.c_str());
  reader->Update();
  return reader->GetOutput();
}

// Reads the whole file as bytes. A missing file gives an empty string.
std::string readFile(const std::string& name)
{
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** Runs each test in a fresh scratch directory: keys write into the working directory. */
class WindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The scratch directory is named after the suite and the test, so tests never share files. It
    // is emptied first in case an earlier run left files behind.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    this->scratch = fs::temp_directory_path() /
      (std::string("lorandix_window_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(this->scratch);
    fs::create_directories(this->scratch);
    this->previous = fs::current_path();
    // The working directory is switched because key presses and captures write there under fixed
    // names.
    fs::current_path(this->scratch);
    this->window = newWindow();
    this->cube = fixtures::surfaceOf(fixtures::cube());
    this->window->SetInputData(this->cube);
  }

  void TearDown() override
  {
    // std::cin is restored first, since press points it at typed, which is destroyed with the
    // fixture.
    std::cin.rdbuf(this->standardInput);
    // The window is released before the working directory is restored and the scratch directory
    // removed.
    this->window.reset();
    fs::current_path(this->previous);
    fs::remove_all(this->scratch);
  }

  /** Types a key in the window, answering its questions with `answers`. */
  std::string press(char key, const std::string& answers = "")
  {
    // The answers become the whole input. clear() drops the end-of-file state left by the previous
    // press, so these answers can be read.
    this->typed.str(answers);
    this->typed.clear();
    std::cin.rdbuf(this->typed.rdbuf());
    vtkRenderWindowInteractor* interactor = this->window->GetvtkRenderWindow()->GetInteractor();
    // The key is delivered by calling OnChar on the style directly, with no event loop. Standard
    // output is captured so callers can search the printed prompts.
    interactor->SetKeyCode(key);
    ::testing::internal::CaptureStdout();
    interactor->GetInteractorStyle()->OnChar();
    return ::testing::internal::GetCapturedStdout();
  }

  fs::path scratch;
  fs::path previous;
  Window window;
  vtkSmartPointer<vtkSurface> cube;
  std::istringstream typed;
  // The original input buffer is saved when the fixture is built, before any press replaces it.
  std::streambuf* standardInput = std::cin.rdbuf();
};
}

TEST_F(WindowTest, ConstructionSettings)
{
  vtkRenderer* renderer = window->GetMeshRenderer();
  ASSERT_NE(renderer, nullptr);
  const double* background = renderer->GetBackground();
  // Each component is at most 1, so a sum of 3 means a white background.
  EXPECT_EQ(background[0] + background[1] + background[2], 3.0);
  const int* size = window->GetvtkRenderWindow()->GetSize();
  EXPECT_EQ(size[0], 600);
  EXPECT_EQ(size[1], 600);
  EXPECT_TRUE(renderer->HasViewProp(window->GetMeshActor()));
  EXPECT_EQ(window->GetSkipInteractions(), 0);
  EXPECT_EQ(window->GetCaptureMagnificationFactor(), 1);
  EXPECT_EQ(window->GetEdgesActor(), nullptr);
  EXPECT_EQ(window->GetInput(), cube.Get());
  auto* style = MyInteractorStyleTrackballCamera::SafeDownCast(
    window->GetvtkRenderWindow()->GetInteractor()->GetInteractorStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetRenderWindow(), window.get());
  // A new window is attached to itself alone.
  EXPECT_EQ(window->GetAttachedWindows(), std::set<RenderWindow*>{ window.get() });
}

TEST_F(WindowTest, CapturesWriteImagesOfTheMagnifiedSizeInEveryFormat)
{
  window->DisplayInputEdges();
  // A factor of 2 on the 600 by 600 window gives 1200 by 1200 images.
  window->SetCaptureMagnificationFactor(2);
  struct Case
  {
    const char* file;
    vtkSmartPointer<vtkImageReader2> reader;
  };
  const Case cases[] = {
    { "capture.png", vtkSmartPointer<vtkPNGReader>::New() },
    { "SHOUTED.PNG", vtkSmartPointer<vtkPNGReader>::New() },
    { "capture.jpg", vtkSmartPointer<vtkJPEGReader>::New() },
    { "capture.bmp", vtkSmartPointer<vtkBMPReader>::New() },
  };
  for (const Case& c : cases)
  {
    window->Capture(c.file);
    ASSERT_TRUE(fs::exists(c.file)) << c.file;
    vtkSmartPointer<vtkImageData> image = readImage(c.reader, c.file);
    const int* dimensions = image->GetDimensions();
    EXPECT_EQ(dimensions[0], 1200) << c.file;
    EXPECT_EQ(dimensions[1], 1200) << c.file;
    const double share = coveredShare(image);
    // The share must fall between 5% and 95% of the image.
    EXPECT_GT(share, 0.05) << c.file << ": the cube is not drawn";
    EXPECT_LT(share, 0.95) << c.file << ": the background is not white";
  }
  window->Capture("capture.eps");
  const std::string postscript = readFile("capture.eps");
  EXPECT_EQ(postscript.rfind("%!PS", 0), 0u);
  // The PostScript output must begin with %!PS and state the magnified size.
  EXPECT_NE(postscript.find("1200 1200"), std::string::npos) << "image size in the PostScript";
  EXPECT_EQ(window->GetEdgesActor()->GetProperty()->GetLineWidth(), 1.0)
    << "the edges regain their width after a magnified capture";

  ::testing::internal::CaptureStderr();
  // An unknown extension writes nothing and reports "No image written" on standard error.
  window->Capture("capture.gif");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("No image written"), std::string::npos);
  EXPECT_FALSE(fs::exists("capture.gif"));
}

TEST_F(WindowTest, CaptionAndIdentifiersAreDrawn)
{
  window->Capture("plain.png");
  vtkNew<vtkPNGReader> reader;
  const double plain = coveredShare(readImage(reader, "plain.png"));
  window->SetText("Caption");
  window->SetDisplayIdsOn();
  window->Capture("labelled.png");
  vtkNew<vtkPNGReader> labelledReader;
  EXPECT_GT(coveredShare(readImage(labelledReader, "labelled.png")), plain);

  window->SetText("");
  window->SwitchDisplayIds();
  window->Capture("cleared.png");
  vtkNew<vtkPNGReader> clearedReader;
  // Clearing the caption and switching the ids off again must give exactly the plain capture's
  // coverage.
  EXPECT_DOUBLE_EQ(coveredShare(readImage(clearedReader, "cleared.png")), plain);
}

TEST_F(WindowTest, CameraFilesRoundTrip)
{
  vtkCamera* camera = window->GetCamera();
  camera->SetPosition(1.5, -2.25, 7);
  camera->SetFocalPoint(0.5, 0.25, 0.125);
  camera->SetViewUp(0, 0, 1);
  camera->SetViewAngle(42);
  camera->SetClippingRange(0.5, 40);
  window->SaveCamera("view.view");
  const std::string text = readFile("view.view");
  // The camera file is one "Name : values" line per setting, in this fixed order.
  EXPECT_EQ(text,
    "ClippingRange : 0.5 40\nFocalPoint : 0.5 0.25 0.125\nPosition : 1.5 -2.25 7\n"
    "ViewUp : 0 0 1\nViewAngle : 42\n");

  Window other = newWindow();
  // LoadCamera returns 1 when the file was read.
  ASSERT_EQ(other->LoadCamera("view.view"), 1);
  vtkCamera* loaded = other->GetCamera();
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(loaded->GetPosition()[i], camera->GetPosition()[i]);
    EXPECT_DOUBLE_EQ(loaded->GetFocalPoint()[i], camera->GetFocalPoint()[i]);
    EXPECT_DOUBLE_EQ(loaded->GetViewUp()[i], camera->GetViewUp()[i]);
  }
  EXPECT_DOUBLE_EQ(loaded->GetViewAngle(), 42);
  EXPECT_DOUBLE_EQ(loaded->GetClippingRange()[1], 40);

  // A file with only some lines changes only those values.
  std::ofstream("angle.view") << "ViewAngle : 15\n";
  ASSERT_EQ(other->LoadCamera("angle.view"), 1);
  // Only the angle changes. The position keeps the z of 7 loaded earlier.
  EXPECT_DOUBLE_EQ(loaded->GetViewAngle(), 15);
  EXPECT_DOUBLE_EQ(loaded->GetPosition()[2], 7);
}

TEST_F(WindowTest, MissingCameraFileChangesNothing)
{
  vtkCamera* camera = window->GetCamera();
  camera->SetPosition(3, 4, 5);
  // A missing file returns 0 and leaves the camera as it was.
  EXPECT_EQ(window->LoadCamera("absent.view"), 0);
  EXPECT_DOUBLE_EQ(camera->GetPosition()[0], 3);

  // Key 6 asks for a file name on std::cin and prints the outcome, [BUG] here and [OK] for a file
  // that exists.
  const std::string printed = press('6', "absent.view\n");
  EXPECT_NE(printed.find("Load Camera"), std::string::npos);
  EXPECT_NE(printed.find("Enter name  : "), std::string::npos);
  EXPECT_NE(printed.find("Loadabsent.view\t->\t[BUG]"), std::string::npos) << printed;

  // Key 5 saves the camera under the name typed in.
  ASSERT_NE(press('5', "saved.view\n").find("Save Camera (.view)"), std::string::npos);
  EXPECT_TRUE(fs::exists("saved.view"));
  EXPECT_NE(press('6', "saved.view\n").find("Load saved.view\t->\t[OK]"), std::string::npos);
}

TEST_F(WindowTest, AttachedWindowsShareOneCamera)
{
  Window second = newWindow();
  Window third = newWindow();
  // Attaching to null or to itself leaves the set at one window.
  window->AttachToRenderWindow(nullptr);
  window->AttachToRenderWindow(window.get());
  EXPECT_EQ(window->GetAttachedWindows().size(), 1u);

  second->AttachToRenderWindow(third.get());
  // Attaching joins whole groups: second already shares with third, so after this call all three
  // hold the same set and one camera.
  window->AttachToRenderWindow(second.get());
  const std::set<RenderWindow*> all{ window.get(), second.get(), third.get() };
  EXPECT_EQ(window->GetAttachedWindows(), all);
  EXPECT_EQ(second->GetAttachedWindows(), all);
  EXPECT_EQ(window->GetCamera(), second->GetCamera());
  EXPECT_EQ(second->GetCamera(), third->GetCamera());

  // A deleted window leaves the sets of the others.
  third.reset();
  // Deleting a window removes it from the sets of the others.
  EXPECT_EQ(window->GetAttachedWindows(), (std::set<RenderWindow*>{ window.get(), second.get() }));
  // Attaching again to a window already in the set, then rendering, must still work.
  window->AttachToRenderWindow(second.get());
  window->Render();
}

TEST_F(WindowTest, RandomColorsAreRepeatableWithTheLastWhite)
{
  window->DisplayRandomColors(5);
  vtkLookupTable* table = window->GetLookupTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetNumberOfTableValues(), 5);
  // The range 0 to 4 maps each integer label to one of the five entries.
  EXPECT_DOUBLE_EQ(table->GetRange()[1], 4);
  double first[5][4];
  for (int i = 0; i < 5; ++i)
  {
    table->GetTableValue(i, first[i]);
  }
  // The last entry is white and opaque, since every component is 1.
  EXPECT_EQ(first[4][0] + first[4][1] + first[4][2] + first[4][3], 4.0) << "last entry white";
  // The first two entries must differ in red.
  EXPECT_NE(first[0][0], first[1][0]);

  Window fresh = newWindow();
  fresh->SetInputData(cube);
  // Both a repeat call on the first window and a call on a new window must give the same five
  // colours.
  for (RenderWindow* w : { window.get(), fresh.get() })
  {
    w->DisplayRandomColors(5);
    for (int i = 0; i < 5; ++i)
    {
      double again[4];
      w->GetLookupTable()->GetTableValue(i, again);
      for (int c = 0; c < 4; ++c)
      {
        EXPECT_DOUBLE_EQ(again[c], first[i][c]) << "entry " << i;
      }
    }
  }
}

TEST_F(WindowTest, IntegerColorsMustMatchTheData)
{
  vtkNew<vtkIntArray> perVertex;
  perVertex->SetNumberOfValues(cube->GetNumberOfPoints());
  for (vtkIdType v = 0; v < cube->GetNumberOfPoints(); ++v)
  {
    perVertex->SetValue(v, static_cast<int>(v % 3));
  }
  window->DisplayVerticesColors(perVertex);
  // The integer array becomes the cube's point scalars, and the table gets three entries for the
  // values 0 to 2.
  EXPECT_EQ(cube->GetPointData()->GetScalars(), perVertex.Get());
  EXPECT_EQ(window->GetLookupTable()->GetNumberOfTableValues(), 3);

  vtkNew<vtkIntArray> tooShort;
  tooShort->SetNumberOfValues(2);
  ::testing::internal::CaptureStderr();
  // Two values do not match the cube's cells, so the colours are refused, a message goes to
  // standard error and no cell scalars are set.
  window->DisplayCellsColors(tooShort);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("do not match"), std::string::npos);
  EXPECT_EQ(cube->GetCellData()->GetScalars(), nullptr);
  // The window must still render after the refused colours.
  window->Render();
}

TEST_F(WindowTest, DefaultLookupTable)
{
  // Passing null installs a default table of three entries.
  window->SetLookupTable(nullptr);
  vtkLookupTable* table = window->GetLookupTable();
  ASSERT_EQ(table->GetNumberOfTableValues(), 3);
  double entry[4];
  table->GetTableValue(2, entry);
  EXPECT_DOUBLE_EQ(entry[2], 1);
  // Entry 2 is blue with an alpha near 0.1.
  EXPECT_NEAR(entry[3], 0.1, 1.0 / 255) << "colours are stored in bytes";
  // The mesh mapper uses the same table object.
  EXPECT_EQ(window->GetMeshActor()->GetMapper()->GetLookupTable(), table);
}

TEST_F(WindowTest, InteractSkipsWhileTheCounterIsPositive)
{
  int loops = 0;
  vtkNew<vtkCallbackCommand> countLoops;
  // The callback counts how often the interactor starts its loop.
  countLoops->SetClientData(&loops);
  countLoops->SetCallback(
    [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
  // With a start observer the interactor hands its loop to the observer and returns.
  window->GetvtkRenderWindow()->GetInteractor()->AddObserver(vtkCommand::StartEvent, countLoops);
  // With the counter at 2, each of the next two Interact calls lowers it and returns without
  // starting the loop.
  window->SkipInteractions(2);
  window->Interact();
  window->Interact();
  EXPECT_EQ(loops, 0);
  EXPECT_EQ(window->GetSkipInteractions(), 0);
  window->Interact();
  EXPECT_EQ(loops, 1);

  // Key E reads a new skip count from the answer.
  press('E', "3\n");
  EXPECT_EQ(window->GetSkipInteractions(), 3);
  press('E', "three\n");
  EXPECT_EQ(window->GetSkipInteractions(), 3) << "an answer that is not a number changes nothing";
}

TEST_F(WindowTest, KeysWriteTheirFiles)
{
  struct Case
  {
    char key;
    std::vector<std::string> files;
  };
  const Case cases[] = {
    { '0', { "mesh.ply" } },
    { '7', { "mesh.vtk" } },
    { '9', { "mesh.stl" } },
    { '8', { "mesh.obj", "mesh.mtl" } },
    { '_', { "mesh.wrl" } },
    { '1', { "Capture.jpg" } },
    { '2', { "Capture.eps" } },
    { '3', { "Capture.png" } },
  };
  for (const Case& c : cases)
  {
    press(c.key);
    for (const std::string& file : c.files)
    {
      EXPECT_TRUE(fs::exists(file)) << "key " << c.key << " did not write " << file;
      // file_size is only called on a file that exists, since it throws on a missing one.
      EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << file;
    }
  }
  // Key 4 reads the magnification factor, so the next capture from key 3 is 1200 pixels wide.
  press('4', "2\n");
  EXPECT_EQ(window->GetCaptureMagnificationFactor(), 2);
  press('3');
  vtkNew<vtkPNGReader> reader;
  EXPECT_EQ(readImage(reader, "Capture.png")->GetDimensions()[0], 1200);
}

TEST_F(WindowTest, KeysChangeTheDisplay)
{
  // Key x shows the edges: it creates an edges actor and a visibility array with one value per
  // edge, and the first edge starts visible.
  press('x');
  ASSERT_NE(window->GetEdgesActor(), nullptr);
  ASSERT_NE(window->GetEdgesVisibilityArray(), nullptr);
  EXPECT_EQ(window->GetEdgesVisibilityArray()->GetNumberOfValues(), cube->GetNumberOfEdges());
  EXPECT_EQ(window->GetEdgesVisibilityArray()->GetValue(0), 1);
  press('+');
  press('+');
  press('-');
  // Starting from width 1, two + and one - leave the width at 2.
  EXPECT_DOUBLE_EQ(window->GetEdgesActor()->GetProperty()->GetLineWidth(), 2);
  press('x');
  // A second x removes both the actor and the array.
  EXPECT_EQ(window->GetEdgesActor(), nullptr);
  EXPECT_EQ(window->GetEdgesVisibilityArray(), nullptr);
  // Key + is still pressed with no edges shown, and the test must run on.
  press('+');

  double before[3];
  cube->GetTriangleNormal(0, before);
  press('o');
  double after[3];
  cube->GetTriangleNormal(0, after);
  // Key o reverses the triangle, so the old and new normals cancel component by component.
  EXPECT_DOUBLE_EQ(after[0] + before[0] + after[1] + before[1] + after[2] + before[2], 0)
    << "o reverses the surface";

  press('n');
  // After key n the mapper draws other data while the surface stays the window's input.
  EXPECT_NE(window->GetMeshActor()->GetMapper()->GetInput(), cube.Get());
  EXPECT_EQ(window->GetInput(), cube.Get()) << "the surface stays the displayed input";
  // These keys are pressed only to run them, and no result is checked.
  press('i');
  press('i');
  press('a');
  press('w');
}

TEST_F(WindowTest, KeysPrintVertexAndTriangleDetails)
{
  const std::string vertex = press('v', "6\n");
  EXPECT_NE(vertex.find("Which Vertex do you want details from ? "), std::string::npos);
  double x[3];
  cube->GetPoint(6, x);
  std::ostringstream expected;
  expected << "Coordinates : " << x[0] << " " << x[1] << " " << x[2] << "\n";
  // Key v prints the chosen vertex's coordinates in the stream's default number format.
  EXPECT_NE(vertex.find(expected.str()), std::string::npos) << vertex;

  const std::string triangle = press('t', "1\n");
  EXPECT_NE(triangle.find("Which triangle do you want details from? "), std::string::npos);
  vtkNew<vtkIdList> corners;
  cube->GetCellPoints(1, corners);
  std::ostringstream vertices;
  vertices << "Vertices : " << corners->GetId(0) << " " << corners->GetId(1) << " "
           << corners->GetId(2) << "\n";
  // Key t prints the chosen triangle's three vertex ids.
  EXPECT_NE(triangle.find(vertices.str()), std::string::npos) << triangle;

  ::testing::internal::CaptureStderr();
  // Index 8 and index -1 are refused with messages on standard error. The empty answer is pressed
  // too, though its output is not checked.
  press('v', "8\n");
  press('t', "-1\n");
  press('v', "");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("No vertex 8"), std::string::npos) << errors;
  EXPECT_NE(errors.find("No triangle -1"), std::string::npos) << errors;
}

TEST_F(WindowTest, HighLightsIgnoreIdsOutsideTheSurface)
{
  vtkNew<vtkIdList> ids;
  // Ids 99 and -4 lie outside the surface and must be skipped.
  for (vtkIdType id : { 0, 3, 99, -4 })
  {
    ids->InsertNextId(id);
  }
  window->HighLightVertices(ids, 0.05);
  window->HighLightEdges(ids, 0.02);
  // Three actors remain: the mesh and one each for the highlighted vertices and edges.
  EXPECT_EQ(window->GetMeshRenderer()->GetActors()->GetNumberOfItems(), 3);
  window->Render();
  // Passing null removes both highlight actors, leaving the mesh actor alone.
  window->HighLightVertices(nullptr, 0.05);
  window->HighLightEdges(nullptr, 0.02);
  EXPECT_EQ(window->GetMeshRenderer()->GetActors()->GetNumberOfItems(), 1);
}

TEST_F(WindowTest, NonManifoldVertices)
{
  // Two triangles touching at vertex 0 only.
  Tessarq bowtie;
  bowtie.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { -1, 0, 0 }, { -1, -1, 0 } };
  bowtie.faces = { { 0, 1, 2 }, { 0, 3, 4 } };
  vtkSmartPointer<vtkSurface> surface = fixtures::surfaceOf(bowtie);
  window->SetInputData(surface);
  window->DisplayNonManifoldVertices(0.1);
  // One actor is added beside the mesh's, for the shared vertex 0.
  EXPECT_EQ(window->GetMeshRenderer()->GetActors()->GetNumberOfItems(), 2);

  // The same shape as plain poly-data replaces the surface input.
  window->SetInputData(lorandix::tessarqToPolyData(bowtie));
  EXPECT_NE(window->GetInput(), surface.Get()) << "plain poly-data replaces the surface";
  ::testing::internal::CaptureStderr();
  window->DisplayNonManifoldVertices(0.1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "Warning : trying to display non manifold vertices does not work for vtkPolyData inputs\n"
    "Use vtkSurface to use this feature\n");
  window->DisplayInputEdges();
  // The bowtie has six edges, three per triangle with none shared, so the visibility array has six
  // values.
  EXPECT_EQ(window->GetEdgesVisibilityArray()->GetNumberOfValues(), 6);
}

TEST(RenderWindowWithoutDisplay, RenderingIsRefusedInsteadOfEndingTheProcess)
{
  // The threadsafe style runs the death test in a freshly started child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child drops DISPLAY, and every call must then return instead of ending the process. Exit
  // code 0 requires that no display is reported and no capture file exists, and "No X display"
  // must appear on standard error.
  EXPECT_EXIT(
    {
      unsetenv("DISPLAY");
      RenderWindow* window = RenderWindow::New();
      window->SetInputData(lorandix::tessarqToPolyData(fixtures::cube()));
      window->Render();
      window->Capture("never.png");
      window->Interact();
      window->Delete();
      std::exit(RenderWindow::IsDisplayAvailable() || fs::exists("never.png") ? 1 : 0);
    },
    ::testing::ExitedWithCode(0), "No X display");
}
