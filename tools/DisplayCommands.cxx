// Subcommands that draw a surface: an interactive window, and snapshots
// rendered off-screen, with the colour scale of a coloured airway on request.

#include "Commands.h"

#include "MeshFiles.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStringArray.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace lorandix
{
namespace cli
{
namespace
{
struct ViewOptions
{
  std::string mesh;
  bool edges = false;
};

struct SnapshotOptions
{
  std::string mesh;
  std::string image;
  std::vector<int> size{ 800, 800 };
  bool edges = false;
  bool scalars = false;
};

// A window showing the surface, framed by the camera, with its edges on request.
RenderWindow* openWindow(const std::string& mesh, bool edges, vtkSurface* surface)
{
  RenderWindow* window = RenderWindow::New();
  window->SetInputData(surface);
  if (edges)
  {
    window->DisplayInputEdges();
  }
  window->SetWindowName(mesh.c_str());
  return window;
}

int runView(const ViewOptions& options)
{
  if (!RenderWindow::IsDisplayAvailable())
  {
    std::cerr << "lorandix: view needs a screen (no X display is set); use lorandix snapshot to "
                 "render the surface to an image instead\n";
    return 1;
  }
  vtkNew<vtkSurface> surface;
  if (!readTriangles(options.mesh, surface))
  {
    return 1;
  }
  RenderWindow* window = openWindow(options.mesh, options.edges, surface);
  std::cout << options.mesh << ": " << sizeOf(surface)
            << ". Drag to turn, right-drag or wheel to zoom, x edges, 3 capture, q quit\n";
  window->Interact();
  window->Delete();
  return 0;
}

// The colour scale recorded in the header of a PLY file written by airway
// --colored; false when the file records none.
bool readRecordedScale(vtkPLYReader* reader, ColourScale& scale)
{
  std::vector<std::string> comments;
  for (vtkIdType k = 0; k < reader->GetComments()->GetNumberOfValues(); ++k)
  {
    comments.push_back(reader->GetComments()->GetValue(k));
  }
  return readColourScale(comments, scale);
}

void addLegend(const ColourScale& scale, RenderWindow* window)
{
  vtkNew<vtkLookupTable> table;
  table->SetHueRange(0.0, 2.0 / 3.0);
  table->SetRange(scale.low, scale.high);
  table->Build();
  vtkNew<vtkScalarBarActor> legend;
  legend->SetLookupTable(table);
  legend->SetTitle(scale.title.c_str());
  legend->SetNumberOfLabels(5);
  legend->SetPosition(0.86, 0.1);
  legend->SetWidth(0.12);
  legend->SetHeight(0.8);
  window->GetMeshRenderer()->AddActor2D(legend);
}

// The colours of a PLY file written by airway --colored, shown as they are,
// with a legend of the scale its header records.
bool showColourScale(const std::string& fileName, vtkSurface* surface, RenderWindow* window)
{
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(fileName.c_str());
  reader->Update();
  ColourScale scale;
  vtkDataArray* colours = reader->GetOutput()->GetPointData()->GetScalars();
  if (!hasExtension(fileName, ".ply") || !readRecordedScale(reader, scale) || !colours ||
    colours->GetNumberOfTuples() != surface->GetNumberOfPoints())
  {
    std::cerr << "lorandix: " << fileName << " records no colour scale; --scalars shows the "
                 "PLY files written by lorandix airway --colored\n";
    return false;
  }
  surface->GetPointData()->SetScalars(colours);
  auto* mapper = vtkPolyDataMapper::SafeDownCast(window->GetMeshActor()->GetMapper());
  mapper->ScalarVisibilityOn();
  mapper->SetColorModeToDirectScalars();
  addLegend(scale, window);
  return true;
}

int runSnapshot(const SnapshotOptions& options, char** argv)
{
  if (!isImageName(options.image))
  {
    std::cerr << "lorandix: " << options.image << ": the image name must end in .png, .jpg, .bmp or .eps\n";
    return 1;
  }
  vtkNew<vtkSurface> surface;
  if (!readTriangles(options.mesh, surface) || !provideDisplay(argv))
  {
    return 1;
  }
  const auto showScale = [&](RenderWindow* window) {
    return showColourScale(options.mesh, surface, window);
  };
  if (!writeSnapshot(surface, options.image, options.size[0], options.size[1], options.edges,
        options.scalars ? std::function<bool(RenderWindow*)>(showScale) : nullptr))
  {
    return 1;
  }
  std::cout << "snapshot of " << options.mesh << " (" << sizeOf(surface) << ") -> "
            << options.image << " (" << options.size[0] << " x " << options.size[1] << ")\n";
  return 0;
}
}

void addView(CLI::App& app, CommandContext& context)
{
  const auto [view, options] = addSubcommand<ViewOptions>(app, context, "view",
    "Open an interactive window on a surface (needs a screen); keys: x edges, i ids, "
    "3 capture to Capture.png, 5/6 save/load camera, q quit",
    runView,
    { { "MESH", &ViewOptions::mesh, surfaceFileHelp() } });
  view->add_flag("--edges", options.edges, "Draw the edges over the surface");
}

void addSnapshot(CLI::App& app, CommandContext& context)
{
  const auto [snapshot, options] = addSubcommand<SnapshotOptions>(app, context, "snapshot",
    "Render a surface off-screen to an image (.png .jpg .bmp .eps); works without a screen "
    "through xvfb-run",
    [&context](const SnapshotOptions& asked) { return runSnapshot(asked, context.argv); },
    { { "MESH", &SnapshotOptions::mesh, surfaceFileHelp() },
      { "OUT", &SnapshotOptions::image, "Image file to write" } });
  snapshot->add_option("--size", options.size, "Image width and height in pixels")
    ->expected(2)
    ->check(CLI::Range(16, 8192))
    ->capture_default_str();
  snapshot->add_flag("--edges", options.edges, "Draw the edges over the surface");
  snapshot->add_flag("--scalars", options.scalars,
    "Show the colours of a PLY file written by airway --colored with a legend of their scale");
}
}
}
