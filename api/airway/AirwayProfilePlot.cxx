/*
 * Draws section-area curves as VTK XY charts in an off-screen window and saves them as PNG. Each
 * writer checks its input, then hands writeChart a lambda that fills the chart. drawProfile plots
 * one curve with its smallest and largest sections marked, and drawBranches plots one coloured
 * curve per branch. writeChart sets up the view and runs that lambda before rendering, so the
 * plots exist when the window is drawn. It then copies the window into the image file.
 */
#include "AirwayProfilePlot.h"

#include "Messages.h"
#include "RenderWindow.h"

#include <vtkAxis.h>
#include <vtkChartLegend.h>
#include <vtkChartXY.h>
#include <vtkContextScene.h>
#include <vtkContextView.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPen.h>
#include <vtkPlot.h>
#include <vtkPlotPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTable.h>
#include <vtkTextProperty.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace lorandix
{
namespace
{
// Builds a two-column table, positions then areas, which the plots read as columns 0 and 1. areas
// must hold at least as many values as positions, and the column names become the axis and legend
// labels.
vtkSmartPointer<vtkTable> tableOf(const std::vector<double>& positions,
  const std::vector<double>& areas, const std::string& positionName,
  const std::string& areaName)
{
  vtkNew<vtkDoubleArray> x;
  x->SetName(positionName.c_str());
  vtkNew<vtkDoubleArray> y;
  y->SetName(areaName.c_str());
  for (std::size_t k = 0; k < positions.size(); ++k)
  {
    x->InsertNextValue(positions[k]);
    y->InsertNextValue(areas[k]);
  }
  auto table = vtkSmartPointer<vtkTable>::New();
  table->AddColumn(x);
  table->AddColumn(y);
  return table;
}

std::string markName(const char* what, double area, double position)
{
  std::ostringstream name;
  // Four significant digits hold for both numbers, since the stream keeps the setting: area
  // 12.3456 at 3.14159 reads "smallest 12.35 at 3.142".
  name << what << " " << std::setprecision(4) << area << " at " << position;
  return name.str();
}

// One marked point of the curve, named in the legend.
void markSection(vtkChartXY* chart, const ProfilePlot& plot, std::size_t k, const char* what,
  const unsigned char rgb[3])
{
  // The marker is its own one-row table, so its name, carrying the area and the position, appears
  // in the legend.
  vtkSmartPointer<vtkTable> point = tableOf({ plot.positions[k] }, { plot.areas[k] },
    plot.positionTitle, markName(what, plot.areas[k], plot.positions[k]));
  auto* mark = vtkPlotPoints::SafeDownCast(chart->AddPlot(vtkChart::POINTS));
  mark->SetInputData(point, 0, 1);
  mark->SetColor(rgb[0], rgb[1], rgb[2], 255);
  mark->SetMarkerStyle(vtkPlotPoints::CIRCLE);
  mark->SetMarkerSize(14.0f);
}

void drawProfile(vtkChartXY* chart, const ProfilePlot& plot)
{
  vtkSmartPointer<vtkTable> table =
    tableOf(plot.positions, plot.areas, plot.positionTitle, "section area");
  // The curve's legend label is its column name, "section area".
  vtkPlot* curve = chart->AddPlot(vtkChart::LINE);
  curve->SetInputData(table, 0, 1);
  curve->SetColor(40, 40, 40, 255);
  curve->SetWidth(2.0f);
  // Both searches keep the first of equal values; writeProfilePlot has already refused an empty
  // profile, so both iterators can be dereferenced.
  const auto smallest = std::min_element(plot.areas.begin(), plot.areas.end());
  const auto largest = std::max_element(plot.areas.begin(), plot.areas.end());
  const unsigned char red[3] = { 215, 25, 28 };
  const unsigned char blue[3] = { 43, 131, 186 };
  markSection(chart, plot, static_cast<std::size_t>(smallest - plot.areas.begin()), "smallest", red);
  markSection(chart, plot, static_cast<std::size_t>(largest - plot.areas.begin()), "largest", blue);
  chart->SetTitle(plot.title);
  chart->GetTitleProperties()->SetFontSize(16);
  chart->GetAxis(vtkAxis::BOTTOM)->SetTitle(plot.positionTitle);
  // Areas from 0, so that the narrowing reads at its true scale, with room
  // above the largest section for the legend.
  vtkAxis* areaAxis = chart->GetAxis(vtkAxis::LEFT);
  areaAxis->SetTitle(plot.areaTitle);
  areaAxis->SetBehavior(vtkAxis::FIXED);
  // A largest area of 80 gives a range of 0 to 104; with no positive area the range falls back to
  // 0 to 1.
  areaAxis->SetRange(0.0, *largest > 0.0 ? 1.3 * *largest : 1.0);
  chart->SetShowLegend(true);
  chart->GetLegend()->SetLabelSize(14);
  chart->GetLegend()->SetHorizontalAlignment(vtkChartLegend::RIGHT);
  chart->GetLegend()->SetVerticalAlignment(vtkChartLegend::TOP);
}
}

namespace
{
// One colour per branch, apart enough to tell neighbours in the legend.
void branchColour(std::size_t k, unsigned char rgb[3])
{
  static const unsigned char palette[][3] = { { 31, 119, 180 }, { 255, 127, 14 },
    { 44, 160, 44 }, { 214, 39, 40 }, { 148, 103, 189 }, { 140, 86, 75 }, { 227, 119, 194 },
    { 127, 127, 127 }, { 188, 189, 34 }, { 23, 190, 207 } };
  const std::size_t colours = sizeof(palette) / sizeof(palette[0]);
  for (int c = 0; c < 3; ++c)
  {
    // Ten colours repeat, so branch 12 gets the same colour as branch 2.
    rgb[c] = palette[k % colours][c];
  }
}

void drawBranches(vtkChartXY* chart, const BranchProfilePlot& plot)
{
  double largest = 0.0;
  for (std::size_t k = 0; k < plot.branches.size(); ++k)
  {
    const BranchProfilePlot::Branch& branch = plot.branches[k];
    // An empty branch is skipped, yet each colour stays tied to the branch index k.
    if (branch.positions.empty())
    {
      continue;
    }
    vtkSmartPointer<vtkTable> table =
      tableOf(branch.positions, branch.areas, plot.positionTitle, branch.name);
    vtkPlot* curve = chart->AddPlot(vtkChart::LINE);
    curve->SetInputData(table, 0, 1);
    unsigned char rgb[3];
    branchColour(k, rgb);
    curve->SetColor(rgb[0], rgb[1], rgb[2], 255);
    curve->SetWidth(2.0f);
    // The top of the area axis follows the largest area over all drawn branches.
    largest = std::max(largest, *std::max_element(branch.areas.begin(), branch.areas.end()));
  }
  chart->SetTitle(plot.title);
  chart->GetTitleProperties()->SetFontSize(16);
  chart->GetAxis(vtkAxis::BOTTOM)->SetTitle(plot.positionTitle);
  vtkAxis* areaAxis = chart->GetAxis(vtkAxis::LEFT);
  areaAxis->SetTitle(plot.areaTitle);
  areaAxis->SetBehavior(vtkAxis::FIXED);
  areaAxis->SetRange(0.0, largest > 0.0 ? 1.3 * largest : 1.0);
  chart->SetShowLegend(plot.branches.size() <= 24);
  chart->GetLegend()->SetLabelSize(12);
  chart->GetLegend()->SetHorizontalAlignment(vtkChartLegend::RIGHT);
  chart->GetLegend()->SetVerticalAlignment(vtkChartLegend::TOP);
}

// Draws a chart off screen and writes it as PNG.
template <typename Draw>
bool writeChart(const std::string& fileName, int width, int height, Draw draw)
{
  // The display is checked before any view is built; without one the writer fails with a message.
  if (!RenderWindow::IsDisplayAvailable())
  {
    printError("cannot draw '" + fileName + "': no X display (set DISPLAY, or run under "
      "xvfb-run)\n");
    return false;
  }
  vtkNew<vtkContextView> view;
  view->GetRenderer()->SetBackground(1.0, 1.0, 1.0);
  view->GetRenderWindow()->SetOffScreenRendering(1);
  view->GetRenderWindow()->SetSize(width, height);
  vtkNew<vtkChartXY> chart;
  view->GetScene()->AddItem(chart);
  draw(chart);
  view->GetRenderWindow()->Render();
  vtkNew<vtkWindowToImageFilter> image;
  image->SetInput(view->GetRenderWindow());
  image->ReadFrontBufferOff();
  return RenderWindow::WriteImage(image->GetOutputPort(), fileName.c_str());
}
}

bool writeProfilePlot(const ProfilePlot& plot, const std::string& fileName, int width, int height)
{
  // Mismatched lengths are refused too, since tableOf indexes areas by the count of positions.
  if (plot.positions.empty() || plot.positions.size() != plot.areas.size())
  {
    printError("no sections to plot in '" + fileName + "'\n");
    return false;
  }
  // The lambda captures plot by reference and runs inside writeChart before this call returns.
  return writeChart(fileName, width, height, [&](vtkChartXY* chart) { drawProfile(chart, plot); });
}

bool writeBranchProfilePlot(const BranchProfilePlot& plot, const std::string& fileName, int width,
  int height)
{
  // The plot is refused only when every branch is empty; an empty list of branches also counts as
  // empty.
  const bool empty = std::all_of(plot.branches.begin(), plot.branches.end(),
    [](const BranchProfilePlot::Branch& branch) { return branch.positions.empty(); });
  if (empty)
  {
    printError("no sections to plot in '" + fileName + "'\n");
    return false;
  }
  return writeChart(fileName, width, height, [&](vtkChartXY* chart) { drawBranches(chart, plot); });
}
}
