// Subcommands that draw a surface: an interactive window, and snapshots
// rendered off-screen, with the colour scale of a coloured airway on request.

#include "Commands.h"

#include "FileJobs.h"
#include "PictureJobs.h"

#include <iostream>
#include <string>
#include <vector>

namespace lorandix
{
namespace cli
{
namespace
{
// Filled by the parser through addSubcommand: mesh from the required MESH argument, edges from
// --edges.
struct ViewOptions
{
  std::string mesh;
  bool edges = false;
};

struct SnapshotOptions
{
  std::string mesh;
  std::string image;
  // Width then height in pixels; 800 x 800 unless --size is given, which takes exactly two values.
  std::vector<int> size{ 800, 800 };
  bool edges = false;
  bool scalars = false;
};

std::string surfaceSize(vtkPolyData* surface)
{
  return sizeOf(surface->GetNumberOfPoints(), surface->GetNumberOfCells());
}

// The viewer check runs before the file is read, so a run that cannot open a window stops before
// reading; every failure returns 1, and 0 comes only when the viewing job gives what was asked.
int runView(const ViewOptions& options)
{
  if (!show(checkViewable()))
  {
    return 1;
  }
  const SurfaceResult input = readSurfaceJob({ options.mesh, true });
  if (!show(input))
  {
    return 1;
  }
  std::cout << options.mesh << ": " << surfaceSize(input.surface)
            << ". Drag to turn, right-drag or wheel to zoom, x edges, 3 capture, q quit\n";
  return show(viewJob(input.surface, options.mesh, options.edges)) ? 0 : 1;
}

// Settings are checked before the file is read, and provideDisplay comes only after a successful
// read, so a bad size or an unreadable file is reported in this process before any rerun under
// xvfb-run.
int runSnapshot(const SnapshotOptions& options, char** argv)
{
  SnapshotJobSettings settings;
  settings.image = options.image;
  settings.width = options.size[0];
  settings.height = options.size[1];
  settings.edges = options.edges;
  // The mesh file is passed as the source of the colour scale only with --scalars.
  settings.colourScaleFile = options.scalars ? options.mesh : std::string();
  if (!show(checkSnapshotSettings(settings)))
  {
    return 1;
  }
  const SurfaceResult input = readSurfaceJob({ options.mesh, true });
  if (!show(input) || !provideDisplay(argv) || !show(snapshotJob(input.surface, settings)))
  {
    return 1;
  }
  std::cout << "snapshot of " << options.mesh << " (" << surfaceSize(input.surface) << ") -> "
            << options.image << " (" << options.size[0] << " x " << options.size[1] << ")\n";
  return 0;
}
}
void addView(CLI::App& app, CommandContext& context)
{
  // options refers to the object that the callback's shared pointer keeps, so flags bound to it
  // stay valid after this function returns.
  const auto [view, options] = addSubcommand<ViewOptions>(app, context, "view",
    "Open an interactive window on a surface (needs a screen); keys: x edges, i ids, "
    "3 capture to Capture.png, 5/6 save/load camera, q quit",
    runView,
    { { "MESH", &ViewOptions::mesh, surfaceFileHelp() } });
  view->add_flag("--edges", options.edges, "Draw the edges over the surface");
}

void addSnapshot(CLI::App& app, CommandContext& context)
{
  // The lambda reaches argv through context when the subcommand runs, so context must outlive
  // parsing, as main's does.
  const auto [snapshot, options] = addSubcommand<SnapshotOptions>(app, context, "snapshot",
    "Render a surface off-screen to an image (.png .jpg .bmp .eps); works without a screen "
    "through xvfb-run",
    [&context](const SnapshotOptions& asked) { return runSnapshot(asked, context.argv); },
    { { "MESH", &SnapshotOptions::mesh, surfaceFileHelp() },
      { "OUT", &SnapshotOptions::image, "Image file to write" } });
  snapshot->add_option("--size", options.size, withRange("Image width and height in pixels", SnapshotJobSettings::sizeRange))
    ->expected(2)
    ->capture_default_str();
  snapshot->add_flag("--edges", options.edges, "Draw the edges over the surface");
  snapshot->add_flag("--scalars", options.scalars,
    "Show the colours of a PLY file written by airway --colored with a legend of their scale");
}
}
}
