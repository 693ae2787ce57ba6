/*
 * Runs the drawing jobs and reports refusals and failures through JobOutcome. snapshotJob checks
 * the settings, wraps the polydata as a vtkSurface and hands it to writeSnapshot, optionally with
 * a callback that shows a coloured PLY's colours and a legend. viewJob checks for a display and
 * opens an interactive RenderWindow.
 */
#include "PictureJobs.h"

#include "JobServices.h"
#include "MeshFiles.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "SurfaceSnapshot.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStringArray.h>

#include <functional>
#include <vector>

namespace lorandix
{
bool isDisplayAvailable()
{
  return RenderWindow::IsDisplayAvailable();
}

namespace
{
vtkSmartPointer<vtkSurface> surfaceOf(vtkPolyData* polyData)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

// The colour scale recorded in the header of a PLY file written by the
// airway profile; false when the file records none.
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
  // The table serves only the legend, with hue running from red at 0 to blue at 2/3; the mesh
  // itself shows the file's colours directly.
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

// The colours of the file, shown as they are, with a legend of the scale its
// header records; false, with the job refused, when it records none.
bool showColourScale(
  JobOutcome& outcome, const std::string& fileName, vtkSurface* surface, RenderWindow* window)
{
  vtkNew<vtkPLYReader> reader;
  ColourScale scale;
  vtkDataArray* colours = nullptr;
  // A name without .ply leaves colours null, so that file is refused below with the same message
  // as a PLY that holds no scale.
  if (hasExtension(fileName, ".ply"))
  {
    reader->SetFileName(fileName.c_str());
    reader->Update();
    colours = reader->GetOutput()->GetPointData()->GetScalars();
  }
  // The colours are set as the shown surface's point scalars, so they need exactly one tuple per
  // point; a file from a different mesh is refused.
  if (!colours || !readRecordedScale(reader, scale) ||
    colours->GetNumberOfTuples() != surface->GetNumberOfPoints())
  {
    return outcome.refuse(fileName +
      " records no colour scale; the colour scale is shown for the PLY files the airway "
      "profile writes coloured");
  }
  surface->GetPointData()->SetScalars(colours);
  auto* mapper = vtkPolyDataMapper::SafeDownCast(window->GetMeshActor()->GetMapper());
  mapper->ScalarVisibilityOn();
  mapper->SetColorModeToDirectScalars();
  addLegend(scale, window);
  return true;
}
}

JobOutcome checkSnapshotSettings(const SnapshotJobSettings& settings)
{
  JobOutcome outcome;
  // The && chain stops at the first refusal, so the outcome holds a single message, and the image
  // name is checked only when both sizes are in range.
  if (checkSetting(outcome, "the width", settings.width, SnapshotJobSettings::sizeRange) &&
    checkSetting(outcome, "the height", settings.height, SnapshotJobSettings::sizeRange) &&
    !isImageName(settings.image))
  {
    outcome.refuse(settings.image + ": the image name must end in .png, .jpg, .bmp or .eps");
  }
  return outcome;
}

JobOutcome snapshotJob(vtkPolyData* surface, const SnapshotJobSettings& settings)
{
  JobOutcome outcome = checkSnapshotSettings(settings);
  if (!outcome.ok())
  {
    return outcome;
  }
  const vtkSmartPointer<vtkSurface> shown = surfaceOf(surface);
  // The callback refuses through the same outcome. The failure branch below therefore also
  // requires outcome.ok(), which keeps a colour-scale refusal from being overwritten.
  const auto dress = [&](RenderWindow* window) {
    return showColourScale(outcome, settings.colourScaleFile, shown, window);
  };
  // It is made before rendering, so only errors printed during writeSnapshot become the failure
  // text.
  const JobErrors errors;
  if (!writeSnapshot(shown, settings.image, settings.width, settings.height, settings.edges,
        settings.colourScaleFile.empty() ? std::function<bool(RenderWindow*)>() : dress) &&
    outcome.ok())
  {
    errors.Fail(outcome, "no snapshot was written to '" + settings.image + "'");
  }
  return outcome;
}

JobOutcome checkViewable()
{
  JobOutcome outcome;
  if (!isDisplayAvailable())
  {
    outcome.refuse("view needs a screen (no X display is set); use lorandix snapshot to "
                   "render the surface to an image instead");
  }
  return outcome;
}

JobOutcome viewJob(vtkPolyData* surface, const std::string& title, bool edges)
{
  JobOutcome outcome = checkViewable();
  if (!outcome.ok())
  {
    return outcome;
  }
  const vtkSmartPointer<vtkSurface> shown = surfaceOf(surface);
  // Interact returns when the user closes the window; Delete then releases the window made by New.
  RenderWindow* window = RenderWindow::New();
  window->SetInputData(shown);
  if (edges)
  {
    window->DisplayInputEdges();
  }
  window->SetWindowName(title.c_str());
  window->Interact();
  window->Delete();
  return outcome;
}
}
