/*
 * Wraps one toolkit render window, with its renderer, camera light and mesh actor, and adds on top
 * of it the edges, highlights, id labels, text and image captures. A mesh given to SetInputData
 * goes through ShowPolyData into the mesh actor's mapper, and the first data with points frames
 * the camera once through FrameDataOnce. Edges, highlights, labels and text are all added to the
 * same first renderer. Windows can share one camera through AttachToRenderWindow, and then moving
 * the camera in one renders the others through InteractionCallback. All rendering goes through
 * CanRender, which gives each toolkit window the process's single X connection, or warns once and
 * refuses when no X server is reachable.
 */
#include "RenderWindow.h"

#include "Messages.h"
#include "OutputFile.h"
#include "ToolkitMessagesHeld.h"
#include "MyInteractorStyleTrackballCamera.h"
#include "WindowKeyActions.h"
#include "vtkSurface.h"

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkBMPWriter.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellCenters.h>
#include <vtkCellData.h>
#include <vtkCoordinate.h>
#include <vtkEdgeTable.h>
#include <vtkErrorCode.h>
#include <vtkGlyph3D.h>
#include <vtkIdFilter.h>
#include <vtkIdList.h>
#include <vtkImageWriter.h>
#include <vtkIntArray.h>
#include <vtkJPEGWriter.h>
#include <vtkLabeledDataMapper.h>
#include <vtkLight.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkPolyDataNormals.h>
#include <vtkPostScriptWriter.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderLargeImage.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSelectVisiblePoints.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTubeFilter.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace
{
// Light, surface and edge looks of every window.
const double CameraLightPosition[3] = { 0.2, 0.2, 1 };
// Colours are RGB components in [0, 1].
const double SurfaceColor[3] = { 0.78, 0.82, 0.9 };
const double EdgeColor[3] = { 0, 0, 0 };
const float PointSize = 10;
// Labels of the identifiers stay this many pixels inside the window's border.
const int IdsFrameMargin = 10;

// Set by the first CanRender call that finds no display, so the warning is printed once per
// process, even across threads.
std::atomic<bool> DisplayWarned(false);

/**
 * The process's one connection to the X server, shared by every window and
 * interactor and kept for the life of the process. The toolkit would open a
 * connection per window without checking it, and ends the process (or reads
 * through a null display) when the server does not answer at once, which a
 * busy server does now and then; here the connection is opened a few times
 * before giving up. Null without an X server.
 */
Display* sharedDisplay()
{
  // The mutex makes concurrent first calls share one connection attempt instead of opening
  // several.
  static std::mutex guard;
  static Display* display = nullptr;
  std::lock_guard<std::mutex> lock(guard);
  const char* name = std::getenv("DISPLAY");
  // An open connection is returned at once. With DISPLAY unset or empty no attempt is made, but a
  // later call with DISPLAY set will still try, as will a call after every attempt has failed.
  if (display || !name || !*name)
  {
    return display;
  }
  // Up to eight attempts, waiting 10 ms longer after each failure, from 10 to 80 ms: at most 360
  // ms in all.
  for (int attempt = 0; attempt < 8 && !display; ++attempt)
  {
    display = XOpenDisplay(nullptr);
    if (!display)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
    }
  }
  return display;
}

/** A table over [0, n - 1] with the given RGBA entries. */
vtkSmartPointer<vtkLookupTable> tableOf(std::initializer_list<std::array<double, 4>> entries)
{
  auto table = vtkSmartPointer<vtkLookupTable>::New();
  // For three entries the range is [0, 2], so each integer scalar picks its own entry.
  table->SetRange(0, static_cast<double>(entries.size()) - 1);
  table->SetNumberOfTableValues(static_cast<vtkIdType>(entries.size()));
  vtkIdType index = 0;
  for (const std::array<double, 4>& rgba : entries)
  {
    table->SetTableValue(index++, rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  return table;
}

/** 0 and 1 opaque black, 2 faint blue. */
vtkSmartPointer<vtkLookupTable> defaultLookupTable()
{
  return tableOf({ { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, { 0, 0, 1, 0.1 } });
}

/** Edge looks: 0 hidden, 1 half-transparent black, 2 faint blue, 3 black. */
vtkSmartPointer<vtkLookupTable> edgesLookupTable()
{
  return tableOf({ { 0, 0, 0, 0 }, { 0, 0, 0, 0.5 }, { 0, 0, 1, 0.1 }, { 0, 0, 0, 1 } });
}

/** Every edge of the cells once, as lines over the same points. */
vtkSmartPointer<vtkPolyData> cellEdges(vtkPolyData* input)
{
  // The edge table knows each pair of points whichever way round it is given, so an edge shared by
  // two faces becomes a single line.
  vtkNew<vtkEdgeTable> table;
  table->InitEdgeInsertion(input->GetNumberOfPoints());
  vtkNew<vtkCellArray> lines;
  auto addEdge = [&](vtkIdType a, vtkIdType b) {
    // Repeated ids, as in a degenerate cell, produce no zero-length line.
    if (a != b && table->IsEdge(a, b) == -1)
    {
      table->InsertEdge(a, b);
      const vtkIdType line[2] = { a, b };
      lines->InsertNextCell(2, line);
    }
  };
  for (vtkCellArray* cells : { input->GetPolys(), input->GetStrips(), input->GetLines() })
  {
    // Only polygons close back to their first point; strips and polylines are walked as open
    // chains. E.g. the triangle 4 7 9 gives 4-7, 7-9 and 9-4, while the polyline 4 7 9 gives only
    // 4-7 and 7-9.
    const bool closed = cells == input->GetPolys();
    auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell())
    {
      vtkIdType size;
      const vtkIdType* ids;
      iterator->GetCurrentCell(size, ids);
      for (vtkIdType i = 0; i + 1 < size; ++i)
      {
        addEdge(ids[i], ids[i + 1]);
      }
      if (closed && size > 2)
      {
        addEdge(ids[size - 1], ids[0]);
      }
    }
  }
  auto edges = vtkSmartPointer<vtkPolyData>::New();
  // The lines share the input's points, so their point ids are those of the input.
  edges->SetPoints(input->GetPoints());
  edges->SetLines(lines);
  return edges;
}

std::string lowerCase(std::string text)
{
  // Going through unsigned char keeps tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool endsWith(const std::string& text, const std::string& ending)
{
  // The size test comes first, so compare never starts before the beginning of the text.
  return text.size() >= ending.size() &&
    text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The toolkit's image writer for the name's extension, in any case; null
// for a name that ends in none of them.
vtkSmartPointer<vtkImageWriter> imageWriterFor(const std::string& file)
{
  // Matching uses the lower-cased name, so "Capture.PNG" gets the PNG writer.
  const std::string name = lowerCase(file);
  if (endsWith(name, ".png"))
  {
    return vtkSmartPointer<vtkPNGWriter>::New();
  }
  if (endsWith(name, ".jpg"))
  {
    auto writer = vtkSmartPointer<vtkJPEGWriter>::New();
    // Quality on the writer's scale from 0 to 100.
    writer->SetQuality(85);
    return writer;
  }
  if (endsWith(name, ".bmp"))
  {
    return vtkSmartPointer<vtkBMPWriter>::New();
  }
  if (endsWith(name, ".eps"))
  {
    return vtkSmartPointer<vtkPostScriptWriter>::New();
  }
  return nullptr;
}

int largestValue(vtkIntArray* values)
{
  // Starting at 0 makes the result 0 for an empty array or one whose values are all negative.
  int largest = 0;
  for (vtkIdType i = 0; i < values->GetNumberOfValues(); ++i)
  {
    largest = std::max(largest, values->GetValue(i));
  }
  return largest;
}

/** The keys of the interactor style act on the window through these. */
class RenderWindowKeyActions final : public WindowKeyActions
{
public:
  // Each method forwards to the RenderWindow it is given. The class holds no state of its own.
  vtkPolyData* GetInput(RenderWindow* window) override { return window->GetInput(); }
  vtkRenderWindow* GetvtkRenderWindow(RenderWindow* window) override
  {
    return window->GetvtkRenderWindow();
  }
  vtkActor* GetEdgesActor(RenderWindow* window) override { return window->GetEdgesActor(); }
  void Render(RenderWindow* window) override { window->Render(); }
  void Capture(RenderWindow* window, const char* fileName) override
  {
    window->Capture(fileName);
  }
  void SetCaptureMagnificationFactor(RenderWindow* window, int factor) override
  {
    window->SetCaptureMagnificationFactor(factor);
  }
  void SkipInteractions(RenderWindow* window, int count) override
  {
    window->SkipInteractions(count);
  }
  void SaveCamera(RenderWindow* window, const char* fileName) override
  {
    window->SaveCamera(fileName);
  }
  int LoadCamera(RenderWindow* window, const char* fileName) override
  {
    return window->LoadCamera(fileName);
  }
  void DisplayInputEdges(RenderWindow* window) override { window->DisplayInputEdges(); }
  void SetInputEdges(RenderWindow* window, vtkPolyData* edges) override
  {
    window->SetInputEdges(edges);
  }
  void SwitchDisplayIds(RenderWindow* window) override { window->SwitchDisplayIds(); }
  void EnableNormalMap(RenderWindow* window) override { window->EnableNormalMap(); }
  void SwitchOrientation(RenderWindow* window) override { window->SwitchOrientation(); }
};

// The single instance handed to every window's interactor style.
RenderWindowKeyActions keyActions;
}

RenderWindow* RenderWindow::New()
{
  // The toolkit's factory can only make toolkit objects, which this class is
  // not, so a window is always constructed here.
  return new RenderWindow;
}

void RenderWindow::Delete()
{
  // Pairs with New: the window was made with new, so Delete destroys it at once.
  delete this;
}

// The window starts as the only member of its own attached group, so AttachedWindows always holds
// at least the window itself.
RenderWindow::RenderWindow()
  : Window(vtkSmartPointer<vtkRenderWindow>::New())
  , SkipInteractionsCounter(0)
  , MeshActor(vtkSmartPointer<vtkActor>::New())
  , CaptureMagnificationFactor(1)
  , Framed(false)
  , InteractionCommand(vtkSmartPointer<vtkCallbackCommand>::New())
{
  vtkNew<vtkRenderer> renderer;
  renderer->SetBackground(1, 1, 1);
  vtkNew<vtkLight> light;
  light->SetLightTypeToCameraLight();
  light->SetPosition(CameraLightPosition[0], CameraLightPosition[1], CameraLightPosition[2]);
  renderer->AddLight(light);
  // The mesh actor has no mapper yet; ShowPolyData makes one for the first input.
  renderer->AddActor(this->MeshActor);

  vtkProperty* property = this->MeshActor->GetProperty();
  property->SetColor(SurfaceColor[0], SurfaceColor[1], SurfaceColor[2]);
  property->SetEdgeColor(EdgeColor[0], EdgeColor[1], EdgeColor[2]);
  property->SetPointSize(PointSize);

  this->Window->AddRenderer(renderer);
  this->Window->SetSize(600, 600);
  vtkNew<vtkRenderWindowInteractor> interactor;
  // The interactor must exist before SetCustomInteractorStyle, which otherwise only warns.
  this->Window->SetInteractor(interactor);

  this->InteractionCommand->SetCallback(RenderWindow::InteractionCallback);
  this->InteractionCommand->SetClientData(this);
  this->SetCustomInteractorStyle();
  this->AttachedWindows.insert(this);
}

RenderWindow::~RenderWindow()
{
  // Removes this window from the set of every other window in its group, so no later
  // InteractionCallback renders a destroyed window.
  for (RenderWindow* window : this->AttachedWindows)
  {
    if (window != this)
    {
      window->AttachedWindows.erase(this);
    }
  }
  vtkRenderWindowInteractor* interactor = this->Window->GetInteractor();
  auto* style = interactor
    ? MyInteractorStyleTrackballCamera::SafeDownCast(interactor->GetInteractorStyle())
    : nullptr;
  // The style is detached only if it still points at this window. Once detached, it passes every
  // key to the toolkit.
  if (style && style->GetRenderWindow() == this)
  {
    style->SetRenderWindow(nullptr, nullptr);
    style->RemoveObserver(this->InteractionCommand);
  }
}

void RenderWindow::SetCustomInteractorStyle()
{
  vtkRenderWindowInteractor* interactor = this->Window->GetInteractor();
  if (!interactor)
  {
    lorandix::printWarning("No Interactor\n");
    return;
  }
  // Once the interactor holds the style, the style outlives vtkNew's reference at the end of this
  // function.
  vtkNew<MyInteractorStyleTrackballCamera> style;
  style->SetRenderWindow(this, &keyActions);
  // Windows sharing this window's camera follow it while the user moves it.
  style->AddObserver(vtkCommand::InteractionEvent, this->InteractionCommand);
  interactor->SetInteractorStyle(style);
}

void RenderWindow::InteractionCallback(vtkObject*, unsigned long, void* clientData, void*)
{
  // The client data is the window whose style fired, as set in the constructor.
  auto* moved = static_cast<RenderWindow*>(clientData);
  for (RenderWindow* window : moved->AttachedWindows)
  {
    if (window != moved)
    {
      window->Render();
    }
  }
}

vtkRenderWindow* RenderWindow::GetvtkRenderWindow()
{
  return this->Window;
}

vtkRenderer* RenderWindow::GetMeshRenderer()
{
  // The first renderer is the one made in the constructor, and every actor of this class goes into
  // it.
  return this->Window->GetRenderers()->GetFirstRenderer();
}

vtkCamera* RenderWindow::GetCamera()
{
  return this->GetMeshRenderer()->GetActiveCamera();
}

vtkActor* RenderWindow::GetMeshActor()
{
  return this->MeshActor;
}

vtkActor* RenderWindow::GetEdgesActor()
{
  return this->EdgesActor;
}

vtkLookupTable* RenderWindow::GetLookupTable()
{
  return this->LookupTable;
}

vtkPolyData* RenderWindow::GetInput()
{
  // A surface given as vtkSurface comes first. Otherwise the result is the plain data shown, which
  // may be EnableNormalMap's smoothed output.
  if (this->InputSurface)
  {
    return this->InputSurface;
  }
  return this->InputPolyData;
}

void RenderWindow::SetSize(int width, int height)
{
  this->Window->SetSize(width, height);
}

void RenderWindow::SetWindowName(const char* name)
{
  this->Window->SetWindowName(name);
}

bool RenderWindow::IsDisplayAvailable()
{
  return sharedDisplay() != nullptr;
}

bool RenderWindow::CanRender()
{
  if (Display* display = sharedDisplay())
  {
    // Before the first render, which also starts the interactor on the
    // window's connection.
    if (!this->Window->GetGenericDisplayId())
    {
      this->Window->SetDisplayId(display);
    }
    return true;
  }
  if (!DisplayWarned.exchange(true))
  {
    lorandix::printWarning("No X display: windows are not shown or captured "
                         "(set DISPLAY, or run under xvfb-run)\n");
  }
  return false;
}

void RenderWindow::Render()
{
  if (this->CanRender())
  {
    this->FrameDataOnce();
    this->Window->Render();
  }
}

void RenderWindow::Interact()
{
  // A positive counter swallows that many Interact calls without rendering. E.g. after
  // SkipInteractions(2), the next two calls return at once and the third starts the loop.
  if (this->SkipInteractionsCounter > 0)
  {
    this->SkipInteractionsCounter--;
    return;
  }
  vtkRenderWindowInteractor* interactor = this->Window->GetInteractor();
  if (!interactor || !this->CanRender())
  {
    return;
  }
  this->FrameDataOnce();
  this->Window->Render();
  // Start runs the interactive loop and returns only when the user leaves it.
  interactor->Initialize();
  interactor->Start();
}

void RenderWindow::SkipInteractions(int count)
{
  this->SkipInteractionsCounter = count;
}

int RenderWindow::GetSkipInteractions() const
{
  return this->SkipInteractionsCounter;
}

void RenderWindow::AttachToRenderWindow(RenderWindow* window)
{
  if (!window || window == this)
  {
    return;
  }
  // E.g. with groups {A, B} and {C, D}, A attaching to C gives A the set {A, B, C}. The union of
  // A's, B's and C's sets is {A, B, C, D}, which all four windows then share, along with C's
  // camera.
  this->AttachedWindows.insert(window);
  std::set<RenderWindow*> all;
  for (RenderWindow* attached : this->AttachedWindows)
  {
    all.insert(attached->AttachedWindows.begin(), attached->AttachedWindows.end());
  }
  // Every window of the group gets the whole group, so that a deleted window
  // can leave the set of each window that knows it.
  vtkCamera* camera = window->GetCamera();
  for (RenderWindow* attached : all)
  {
    attached->AttachedWindows = all;
    attached->GetMeshRenderer()->SetActiveCamera(camera);
  }
}

const std::set<RenderWindow*>& RenderWindow::GetAttachedWindows() const
{
  return this->AttachedWindows;
}

void RenderWindow::SaveCamera(const char* file)
{
  // A null name opens an empty path, which fails, so the error is printed.
  std::ofstream out(file ? file : "");
  if (!out)
  {
    lorandix::printError(std::string("Cannot write the camera file ") + (file ? file : "") + "\n");
    return;
  }
  vtkCamera* camera = this->GetCamera();
  const double* range = camera->GetClippingRange();
  const double* focal = camera->GetFocalPoint();
  const double* position = camera->GetPosition();
  const double* up = camera->GetViewUp();
  // One "Key : values" line per field, in the layout LoadCamera reads back.
  out << "ClippingRange : " << range[0] << " " << range[1] << std::endl;
  out << "FocalPoint : " << focal[0] << " " << focal[1] << " " << focal[2] << std::endl;
  out << "Position : " << position[0] << " " << position[1] << " " << position[2] << std::endl;
  out << "ViewUp : " << up[0] << " " << up[1] << " " << up[2] << std::endl;
  out << "ViewAngle : " << camera->GetViewAngle() << std::endl;
}

int RenderWindow::LoadCamera(const char* file)
{
  std::ifstream in(file ? file : "");
  if (!in)
  {
    return 0;
  }
  // The current values are read first, so any field missing from the file keeps its value.
  vtkCamera* camera = this->GetCamera();
  double range[2];
  double focal[3];
  double position[3];
  double up[3];
  camera->GetClippingRange(range);
  camera->GetFocalPoint(focal);
  camera->GetPosition(position);
  camera->GetViewUp(up);
  double angle = camera->GetViewAngle();
  std::string line;
  while (std::getline(in, line))
  {
    const char* text = line.c_str();
    // Every line is tried against each pattern, but only a pattern whose literal prefix matches
    // fills its variables. A later line for the same field overrides an earlier one.
    std::sscanf(text, "ClippingRange : %lf %lf", &range[0], &range[1]);
    std::sscanf(text, "FocalPoint : %lf %lf %lf", &focal[0], &focal[1], &focal[2]);
    std::sscanf(text, "Position : %lf %lf %lf", &position[0], &position[1], &position[2]);
    std::sscanf(text, "ViewUp : %lf %lf %lf", &up[0], &up[1], &up[2]);
    std::sscanf(text, "ViewAngle : %lf", &angle);
  }
  camera->SetClippingRange(range);
  camera->SetFocalPoint(focal);
  camera->SetPosition(position);
  camera->SetViewUp(up);
  camera->SetViewAngle(angle);
  // Returns 1 for any file that opens, even one with no matching line.
  return 1;
}

void RenderWindow::ConfigureMapper(vtkPolyDataMapper* mapper)
{
  // This is a static toolkit setting, so it applies to every mapper in the process, not only to
  // this one.
  vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
  // Polygons are pushed back by the offset, so lines that lie exactly on them, such as the edges,
  // are drawn in front.
  mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(0, 2);
}

void RenderWindow::UseLookupTableOn(vtkPolyDataMapper* mapper)
{
  mapper->SetLookupTable(this->LookupTable);
  mapper->SetScalarRange(this->LookupTable->GetRange());
}

vtkActor* RenderWindow::SetInputData(vtkPolyData* input)
{
  // Plain data drops any surface, so GetInput and the surface-only methods stop using it.
  this->InputSurface = nullptr;
  return this->ShowPolyData(input);
}

vtkActor* RenderWindow::SetInputData(vtkSurface* input)
{
  if (!input)
  {
    return nullptr;
  }
  this->InputSurface = input;
  return this->ShowPolyData(input);
}

vtkActor* RenderWindow::ShowPolyData(vtkPolyData* input)
{
  auto* mapper = vtkPolyDataMapper::SafeDownCast(this->MeshActor->GetMapper());
  // The mapper is made once, for the first input, and later inputs reuse it.
  if (!mapper)
  {
    vtkNew<vtkPolyDataMapper> created;
    this->ConfigureMapper(created);
    this->MeshActor->SetMapper(created);
    mapper = created;
  }
  mapper->SetInputData(input);
  if (this->LookupTable)
  {
    // Only the table is set here; SetLookupTable also sets the scalar range.
    mapper->SetLookupTable(this->LookupTable);
  }
  // InputPolyData always follows what the mesh actor shows, even while GetInput reports the
  // surface.
  this->InputPolyData = input;
  this->FrameDataOnce();
  return this->MeshActor;
}

void RenderWindow::FrameDataOnce()
{
  // The first data with points is framed; a window may be given its surface
  // before the surface is filled.
  vtkPolyData* input = this->InputPolyData;
  // Framed is never cleared, so later inputs keep the user's camera.
  if (this->Framed || !input || input->GetNumberOfPoints() == 0)
  {
    return;
  }
  this->Framed = true;

  // Seen across its thinnest extent with its longest extent upright, a scan
  // (a face, an airway) shows its widest side and fills the window.
  const double* bounds = input->GetBounds();
  int thinnest = 0;
  int longest = 0;
  // E.g. bounds x 0..10, y 0..2, z 0..30: at axis 1 the extent 2 makes y the thinnest, and at axis
  // 2 the extent 30 makes z the longest. The camera then looks along y with z up.
  for (int axis = 1; axis < 3; ++axis)
  {
    const double extent = bounds[2 * axis + 1] - bounds[2 * axis];
    thinnest = extent < bounds[2 * thinnest + 1] - bounds[2 * thinnest] ? axis : thinnest;
    longest = extent > bounds[2 * longest + 1] - bounds[2 * longest] ? axis : longest;
  }
  // When all extents are equal both stay 0, so the up axis moves to the next one: a cube is seen
  // along x with y up.
  if (longest == thinnest)
  {
    longest = (thinnest + 1) % 3;
  }
  double position[3] = { 0, 0, 0 };
  double up[3] = { 0, 0, 0 };
  position[thinnest] = 1;
  up[longest] = 1;
  vtkCamera* camera = this->GetCamera();
  // Only the direction matters here: ResetCamera then centres the focal point on the bounds and
  // sets the distance to fit them.
  camera->SetFocalPoint(0, 0, 0);
  camera->SetPosition(position);
  camera->SetViewUp(up);
  this->GetMeshRenderer()->ResetCamera(input->GetBounds());
}

vtkActor* RenderWindow::AddPolyData(vtkPolyData* polyData)
{
  vtkNew<vtkPolyDataMapper> mapper;
  this->ConfigureMapper(mapper);
  mapper->SetInputData(polyData);
  if (this->LookupTable)
  {
    this->UseLookupTableOn(mapper);
  }
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  // Extra data is black; when its mapper uses scalars, they colour it through the table instead.
  actor->GetProperty()->SetColor(0, 0, 0);
  this->GetMeshRenderer()->AddActor(actor);
  return actor;
}

void RenderWindow::SetLookupTable(vtkLookupTable* table)
{
  // A null table brings back the default three-entry table rather than leaving none.
  this->LookupTable = table ? vtkSmartPointer<vtkLookupTable>(table) : defaultLookupTable();
  auto* mapper = vtkPolyDataMapper::SafeDownCast(this->MeshActor->GetMapper());
  if (this->InputPolyData && mapper)
  {
    this->UseLookupTableOn(mapper);
  }
}

void RenderWindow::DisplayVerticesColors(vtkIntArray* colors)
{
  this->DisplayIntegerColors(colors, true);
}

void RenderWindow::DisplayCellsColors(vtkIntArray* colors)
{
  this->DisplayIntegerColors(colors, false);
}

void RenderWindow::DisplayIntegerColors(vtkIntArray* colors, bool perVertex)
{
  vtkPolyData* input = this->GetInput();
  int largest = 0;
  if (colors)
  {
    // Without input the expected count is -1, which no array has, so the colours are refused.
    const vtkIdType expected = !input ? -1
      : perVertex                     ? input->GetNumberOfPoints()
                                      : input->GetNumberOfCells();
    if (colors->GetNumberOfComponents() != 1 || colors->GetNumberOfTuples() != expected)
    {
      lorandix::printError("The colours do not match the displayed data: one value per " +
        std::string(perVertex ? "vertex" : "face") + " is needed\n");
      return;
    }
    if (perVertex)
    {
      input->GetPointData()->SetScalars(colors);
    }
    else
    {
      input->GetCellData()->SetScalars(colors);
    }
    // Negative values never pull this below 0. With null colours it stays 0, giving a table with
    // one white entry.
    largest = largestValue(colors);
  }
  // One entry per value from 0 to the largest, which is shown white.
  this->DisplayRandomColors(largest + 1);
}

void RenderWindow::DisplayRandomColors(int numberOfColors)
{
  const int count = std::max(numberOfColors, 1);
  // The fixed seed gives the same colours for the same counts on every call and every run.
  vtkMath::RandomSeed(1000);
  vtkSmartPointer<vtkLookupTable> table = this->LookupTable;
  vtkIdType formerCount = 0;
  if (table)
  {
    formerCount = table->GetNumberOfTableValues();
  }
  else
  {
    table = vtkSmartPointer<vtkLookupTable>::New();
  }
  table->SetRange(0, count - 1);
  table->SetNumberOfTableValues(count);
  // The former last entry was white; it and every new entry get a colour.
  for (vtkIdType i = std::max<vtkIdType>(formerCount - 1, 0); i < count - 1; ++i)
  {
    const double red = vtkMath::Random();
    const double green = vtkMath::Random();
    const double blue = vtkMath::Random();
    table->SetTableValue(i, red, green, blue, 1);
  }
  table->SetTableValue(count - 1, 1, 1, 1, 1);
  this->SetLookupTable(table);
}

void RenderWindow::RemoveActor(vtkSmartPointer<vtkActor>& actor)
{
  // actor is a reference, so the caller's member is cleared along with the removal.
  if (actor)
  {
    this->GetMeshRenderer()->RemoveActor(actor);
    actor = nullptr;
  }
}

vtkSmartPointer<vtkActor> RenderWindow::BuildHighLight(
  vtkPolyData* source, double radius, bool tubes)
{
  vtkSmartPointer<vtkPolyDataAlgorithm> shape;
  if (tubes)
  {
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(source);
    tube->SetRadius(radius);
    tube->SetNumberOfSides(20);
    shape = tube;
  }
  else
  {
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    auto glyph = vtkSmartPointer<vtkGlyph3D>::New();
    glyph->SetInputData(source);
    glyph->SetSourceConnection(sphere->GetOutputPort());
    // Spheres keep the given radius whatever scalars or vectors the points carry.
    glyph->ScalingOff();
    shape = glyph;
  }
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(shape->GetOutputPort());
  // Highlights stay red whatever scalars the source carries.
  mapper->ScalarVisibilityOff();
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 0, 0);
  this->GetMeshRenderer()->AddActor(actor);
  return actor;
}

void RenderWindow::HighLightVertices(vtkIdList* vertices, double radius)
{
  // The former highlight goes first, so a null list or missing input simply clears it.
  this->RemoveActor(this->VerticesHighLightActor);
  vtkPolyData* input = this->GetInput();
  if (!vertices || !input)
  {
    return;
  }
  vtkNew<vtkPoints> points;
  for (vtkIdType i = 0; i < vertices->GetNumberOfIds(); ++i)
  {
    const vtkIdType v = vertices->GetId(i);
    // Ids outside the points are skipped without a message.
    if (v >= 0 && v < input->GetNumberOfPoints())
    {
      points->InsertNextPoint(input->GetPoint(v));
    }
  }
  vtkNew<vtkPolyData> centres;
  centres->SetPoints(points);
  this->VerticesHighLightActor = this->BuildHighLight(centres, radius, false);
}

void RenderWindow::HighLightEdges(vtkIdList* edges, double radius)
{
  this->RemoveActor(this->EdgesHighLightActor);
  // Edge ids exist only for vtkSurface input.
  vtkSurface* surface = this->InputSurface;
  if (!edges || !surface)
  {
    return;
  }
  vtkNew<vtkCellArray> lines;
  for (vtkIdType i = 0; i < edges->GetNumberOfIds(); ++i)
  {
    const vtkIdType e = edges->GetId(i);
    // Edges out of range or not active in the surface are skipped.
    if (e >= 0 && e < surface->GetNumberOfEdges() && surface->IsEdgeActive(e))
    {
      vtkIdType line[2];
      surface->GetEdgeVertices(e, line[0], line[1]);
      lines->InsertNextCell(2, line);
    }
  }
  vtkNew<vtkPolyData> segments;
  segments->SetPoints(surface->GetPoints());
  segments->SetLines(lines);
  this->EdgesHighLightActor = this->BuildHighLight(segments, radius, true);
}

void RenderWindow::DisplayNonManifoldVertices(double radius)
{
  vtkSurface* surface = this->InputSurface;
  if (!surface)
  {
    lorandix::printWarning(
      "Warning : trying to display non manifold vertices does not work for vtkPolyData inputs\n");
    lorandix::printWarning("Use vtkSurface to use this feature\n");
    return;
  }
  vtkNew<vtkIdList> nonManifold;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    // Isolated vertices, with valence 0, are not reported as non-manifold.
    if (surface->IsVertexActive(v) && surface->GetValence(v) > 0 &&
      !surface->IsVertexManifold(v))
    {
      nonManifold->InsertNextId(v);
    }
  }
  this->HighLightVertices(nonManifold, radius);
}

void RenderWindow::DisplayInputEdges()
{
  if (this->InputSurface)
  {
    vtkSmartPointer<vtkPolyData> edges;
    // TakeReference adopts the reference GetEdgesPolyData hands back without adding another.
    edges.TakeReference(this->InputSurface->GetEdgesPolyData());
    this->SetInputEdges(edges);
  }
  else if (this->InputPolyData)
  {
    this->SetInputEdges(cellEdges(this->InputPolyData));
  }
}

void RenderWindow::SetInputEdges(vtkPolyData* edges)
{
  // Any former edges actor goes first, so a null edge set only removes it.
  this->RemoveActor(this->EdgesActor);
  if (!edges)
  {
    return;
  }
  vtkNew<vtkIntArray> visibility;
  visibility->SetName("EdgesVisibility");
  visibility->SetNumberOfValues(edges->GetNumberOfCells());
  // Every edge starts at 1, half-transparent black in the edge table. Changing a value through
  // GetEdgesVisibilityArray picks another look: 0 hidden, 3 opaque black.
  visibility->FillValue(1);
  // This replaces the cell scalars of the given data itself, not of a copy.
  edges->GetCellData()->SetScalars(visibility);

  vtkNew<vtkPolyDataMapper> mapper;
  this->ConfigureMapper(mapper);
  mapper->SetInputData(edges);
  mapper->SetScalarModeToUseCellData();
  mapper->SetLookupTable(edgesLookupTable());
  // The range 0 to 3 maps each integer value onto one of the four entries.
  mapper->SetScalarRange(0, 3);
  this->EdgesActor = vtkSmartPointer<vtkActor>::New();
  this->EdgesActor->SetMapper(mapper);
  this->EdgesActor->GetProperty()->SetLineWidth(1);
  // The edges take the mesh actor's rotation so that they lie on the mesh.
  this->EdgesActor->SetOrientation(this->MeshActor->GetOrientation());
  this->GetMeshRenderer()->AddActor(this->EdgesActor);
}

vtkIntArray* RenderWindow::GetEdgesVisibilityArray()
{
  if (!this->EdgesActor)
  {
    return nullptr;
  }
  vtkDataSet* edges = this->EdgesActor->GetMapper()->GetInput();
  return vtkIntArray::SafeDownCast(edges->GetCellData()->GetScalars());
}

void RenderWindow::SwitchDisplayIds()
{
  // PointIdsActor stands for the whole label set, since the three actors are made and cleared
  // together.
  if (this->PointIdsActor)
  {
    this->SetDisplayIdsOff();
  }
  else
  {
    this->SetDisplayIdsOn();
  }
}

void RenderWindow::SetDisplayIdsOn()
{
  // Clearing first keeps a repeated call from adding a second set of labels.
  this->SetDisplayIdsOff();
  vtkPolyData* input = this->GetInput();
  if (!input)
  {
    return;
  }
  vtkNew<vtkIdFilter> ids;
  ids->SetInputData(input);
  ids->PointIdsOn();
  ids->CellIdsOn();
  // The ids go into point and cell arrays rather than field data, so the cell centres can carry
  // the cell ids onto their points.
  ids->FieldDataOff();
  ids->SetPointIdsArrayName("PointIds");
  ids->SetCellIdsArrayName("CellIds");
  vtkNew<vtkCellCenters> centres;
  centres->SetInputConnection(ids->GetOutputPort());
  this->IdsFrameActor = this->BuildFrame();
  this->PointIdsActor = this->BuildIdLabels(ids->GetOutputPort(), false);
  this->CellIdsActor = this->BuildIdLabels(centres->GetOutputPort(), true);
}

void RenderWindow::SetDisplayIdsOff()
{
  for (vtkSmartPointer<vtkActor2D>* actor :
    { &this->IdsFrameActor, &this->PointIdsActor, &this->CellIdsActor })
  {
    if (*actor)
    {
      this->GetMeshRenderer()->RemoveActor2D(*actor);
      *actor = nullptr;
    }
  }
}

vtkSmartPointer<vtkActor2D> RenderWindow::BuildIdLabels(vtkAlgorithmOutput* anchors, bool cells)
{
  // The size is read once: labels keep the margins of the window size at the time ids were
  // switched on.
  const int* size = this->Window->GetSize();
  vtkNew<vtkSelectVisiblePoints> visible;
  visible->SetInputConnection(anchors);
  visible->SetRenderer(this->GetMeshRenderer());
  // Only anchors visible from the camera and inside the frame get a label.
  visible->SelectionWindowOn();
  visible->SetSelection(IdsFrameMargin, size[0] - IdsFrameMargin, IdsFrameMargin,
    size[1] - IdsFrameMargin);
  vtkNew<vtkLabeledDataMapper> labels;
  labels->SetInputConnection(visible->GetOutputPort());
  labels->SetLabelModeToLabelScalars();
  // Point ids in black, cell ids in green, both readable on the white background.
  labels->GetLabelTextProperty()->SetColor(0, cells ? 0.6 : 0, 0);
  auto actor = vtkSmartPointer<vtkActor2D>::New();
  actor->SetMapper(labels);
  this->GetMeshRenderer()->AddActor2D(actor);
  return actor;
}

vtkSmartPointer<vtkActor2D> RenderWindow::BuildFrame()
{
  const int* size = this->Window->GetSize();
  // With the 600 by 600 default size, the frame runs from 10 to 590 pixels in both directions.
  const double low = IdsFrameMargin;
  const double right = size[0] - IdsFrameMargin;
  const double top = size[1] - IdsFrameMargin;
  vtkNew<vtkPoints> corners;
  corners->InsertNextPoint(low, low, 0);
  corners->InsertNextPoint(right, low, 0);
  corners->InsertNextPoint(right, top, 0);
  corners->InsertNextPoint(low, top, 0);
  vtkNew<vtkCellArray> outline;
  // Point 0 is repeated so that the polyline closes the rectangle.
  const vtkIdType loop[5] = { 0, 1, 2, 3, 0 };
  outline->InsertNextCell(5, loop);
  vtkNew<vtkPolyData> frame;
  frame->SetPoints(corners);
  frame->SetLines(outline);
  vtkNew<vtkPolyDataMapper2D> mapper;
  mapper->SetInputData(frame);
  auto actor = vtkSmartPointer<vtkActor2D>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(0, 0, 0);
  this->GetMeshRenderer()->AddActor2D(actor);
  return actor;
}

void RenderWindow::SetText(const char* text)
{
  // A null or empty text removes the actor from the renderer but keeps it for reuse.
  if (!text || !*text)
  {
    if (this->TextActor)
    {
      this->GetMeshRenderer()->RemoveActor2D(this->TextActor);
    }
    return;
  }
  if (!this->TextActor)
  {
    this->TextActor = vtkSmartPointer<vtkTextActor>::New();
    this->TextActor->SetTextScaleModeToViewport();
    // Centred near the bottom of the window, whatever its size.
    this->TextActor->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    // 50/600 puts the text 50 pixels above the bottom of the default 600-pixel window and scales
    // that height with the window.
    this->TextActor->SetPosition(0.5, 50.0 / 600.0);
    vtkTextProperty* font = this->TextActor->GetTextProperty();
    font->SetFontSize(25);
    font->SetFontFamilyToArial();
    font->SetJustificationToCentered();
    font->SetColor(0, 0, 0);
  }
  this->TextActor->SetInput(text);
  this->GetMeshRenderer()->AddActor2D(this->TextActor);
}

void RenderWindow::AddText(const char* text, float x, float y, float z, float r, float g,
  float b, int fontSize, int bold)
{
  vtkNew<vtkTextActor> label;
  label->SetInput(text ? text : "");
  // World coordinates keep the label on the point (x, y, z) as the camera moves.
  label->GetPositionCoordinate()->SetCoordinateSystemToWorld();
  label->GetPositionCoordinate()->SetValue(x, y, z);
  vtkTextProperty* font = label->GetTextProperty();
  font->SetColor(r, g, b);
  font->SetFontSize(fontSize);
  font->SetBold(bold);
  // No handle to the label is kept, so this class cannot remove it later.
  this->GetMeshRenderer()->AddActor2D(label);
}

void RenderWindow::EnableNormalMap()
{
  if (!this->InputPolyData)
  {
    return;
  }
  // The smoothed output replaces the data shown, while any InputSurface stays GetInput's answer.
  // Each call smooths what is currently shown.
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(this->InputPolyData);
  // Edges between faces more than 60 degrees apart stay sharp.
  normals->SetFeatureAngle(60);
  normals->Update();
  this->ShowPolyData(normals->GetOutput());
  this->Render();
}

void RenderWindow::SwitchOrientation()
{
  if (this->InputSurface)
  {
    this->InputSurface->SwitchOrientation();
    // Only surfaces can be reversed. Modified lets the next render pick up the reversed cells; the
    // caller renders.
    this->InputSurface->Modified();
  }
}

void RenderWindow::SetCaptureMagnificationFactor(int factor)
{
  // Factors below 1, such as 0 or -3, become 1.
  this->CaptureMagnificationFactor = std::max(factor, 1);
}

int RenderWindow::GetCaptureMagnificationFactor() const
{
  return this->CaptureMagnificationFactor;
}

bool RenderWindow::Capture(const char* file)
{
  if (!file || !this->CanRender())
  {
    return false;
  }
  const int factor = this->CaptureMagnificationFactor;
  // Line widths are in pixels, so at magnification 3 a width of 2 becomes 6 for the capture and
  // goes back to 2 afterwards.
  const bool widenEdges = this->EdgesActor && factor >= 2;
  const double edgesWidth = widenEdges ? this->EdgesActor->GetProperty()->GetLineWidth() : 1;
  if (widenEdges)
  {
    this->EdgesActor->GetProperty()->SetLineWidth(edgesWidth * factor);
  }
  this->FrameDataOnce();
  this->Window->Render();
  vtkNew<vtkRenderLargeImage> image;
  image->SetInput(this->GetMeshRenderer());
  // The image is the window size times the factor in each direction.
  image->SetMagnification(factor);
  image->Update();

  // The edge width is restored whether or not the image was written.
  const bool written = WriteImage(image->GetOutputPort(), file);
  if (widenEdges)
  {
    this->EdgesActor->GetProperty()->SetLineWidth(edgesWidth);
  }
  return written;
}

// The toolkit's image writers write to a name only: they write the
// OutputFile's temporary, which replaces the target once the writer reports
// no error, so an image is complete or absent like every other output.
bool RenderWindow::WriteImage(vtkAlgorithmOutput* image, const char* file)
{
  const vtkSmartPointer<vtkImageWriter> writer = imageWriterFor(file);
  if (!writer)
  {
    lorandix::printError(std::string("No image written: ") + file +
      " does not end in .png, .jpg, .bmp or .eps\n");
    return false;
  }
  lorandix::OutputFile output(file);
  if (output.IsOpen())
  {
    const lorandix::ToolkitMessagesHeld held;
    writer->SetInputConnection(image);
    writer->SetFileName(output.WrittenPath().c_str());
    writer->Write();
    if (writer->GetErrorCode() != vtkErrorCode::NoError)
    {
      // A full disk is reported with the system's own message for ENOSPC; any other writer error
      // gets a general message.
      output.Fail(writer->GetErrorCode() == vtkErrorCode::OutOfDiskSpaceError
          ? lorandix::describeFileError(ENOSPC)
          : std::string("the toolkit's image writer failed"));
    }
  }
  // The result comes from Finish in every case, also when the output did not open.
  return output.Finish();
}
