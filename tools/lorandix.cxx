// lorandix: command-line access to the library's surface jobs.
// Each subcommand parses its arguments, calls the library and reports.

#include "AirwayMeasures.h"
#include "AirwayProfilePlot.h"
#include "AxisTurns.h"
#include "CrossSections.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshReconstruction.h"
#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"
#include "TriMeshOperations.h"
#include "vtkDelaunay.h"
#include "vtkManifoldSimplification.h"
#include "vtkPointCloudNormals.h"
#include "vtkPoissonReconstruction.h"
#include "vtkSurface.h"

#include <CLI/CLI.hpp>
#include <OpenMesh/Core/System/omstream.hh>
#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkExecutive.h>
#include <vtkFeatureEdges.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStringArray.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkTimerLog.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct InfoOptions
{
  std::string mesh;
};

struct CutOptions
{
  std::string mesh;
  std::vector<int> picks;
  std::string piece;
  std::string rest;
  std::string facing = "+y";
};

struct SectionOptions
{
  std::string mesh;
  double scale = 1.0;
  std::string units;
  float height = 0.0f;
  std::string points;
};

struct AirwayOptions
{
  std::string mesh;
  double scale = 1.0;
  std::string units;
  int slices = 0;
  std::string method = "band";
  std::string csv;
  std::string coloured;
  std::string plot;
};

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

// The unit a surface file is declared in with --units, and the labels of the
// measures once its coordinates are converted to millimetres. Without a
// declared unit nothing is converted and nothing is labelled.
struct MeasureUnits
{
  explicit MeasureUnits(const std::string& fileUnit)
  {
    if (fileUnit.empty())
    {
      return;
    }
    toMillimetres = fileUnit == "m" ? 1000.0 : fileUnit == "cm" ? 10.0 : 1.0;
    length = " mm";
    area = " mm\u00b2";
    volume = " mm\u00b3";
  }

  double toMillimetres = 1.0;
  std::string length;
  std::string area;
  std::string volume;
};

// Reads a surface through the mesh-file layer (polygons come as triangles);
// false, with a message, for a file of points.
bool readTriangles(const std::string& fileName, vtkSurface* surface)
{
  return lorandix::readSurfaceFile(fileName, surface) &&
    lorandix::requireFaces(fileName, static_cast<std::size_t>(surface->GetNumberOfCells()));
}

vtkSmartPointer<vtkSurface> readTriangleSurface(const std::string& fileName)
{
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  return readTriangles(fileName, surface) ? surface : nullptr;
}

// Reads a mesh record for a subcommand that cuts or measures its faces.
bool readFacedMesh(const std::string& fileName, Tessarq& record)
{
  return lorandix::readMeshFile(fileName, record) &&
    lorandix::requireFaces(fileName, record.faces.size());
}

// Reads an airway surface and brings it to the unit the user measures in.
bool readScaledAirway(const std::string& fileName, double scale, TriMesh& mesh, int& highest,
  int& lowest)
{
  if (!lorandix::readAirwaySurface(fileName.c_str(), mesh, highest, lowest) ||
    !lorandix::requireFaces(fileName, mesh.n_faces()))
  {
    return false;
  }
  lorandix::scaleMesh(mesh, scale);
  return true;
}

struct ConvertOptions
{
  std::string in;
  std::string out;
};

struct RemeshOptions
{
  std::string in;
  std::string out;
  lorandix::RemeshSettings settings;
  bool progress = false;
};

struct PoissonOptions
{
  std::string in;
  std::string out;
  int depth = 8;
};

struct SimplifyOptions
{
  std::string in;
  std::string out;
  int vertices = 0;
};

struct ReconOptions
{
  std::string in;
  std::string out;
  float minimumEdgeLength = 0;
};

struct DeleteOptions
{
  std::string mesh;
  std::vector<int> vertices;
  std::string out;
};

std::string sizeOf(const Tessarq& record)
{
  return std::to_string(record.points.size()) + " vertices, " +
    std::to_string(record.faces.size()) + " faces";
}

int runInfo(const InfoOptions& options)
{
  TriMesh mesh;
  if (!lorandix::readMeshFile(options.mesh, mesh))
  {
    return 1;
  }
  const lorandix::MeshTopology topology = lorandix::describeTopology(mesh);
  std::cout << options.mesh << "\n"
            << "  vertices:             " << topology.vertices << "\n"
            << "  faces:                " << topology.faces << "\n"
            << "  edges:                " << topology.edges << "\n"
            << "  components:           " << topology.components << "\n"
            << "  boundary loops:       " << topology.boundaryLoops << "\n"
            << "  Euler characteristic: " << topology.euler << "\n"
            << "  closed:               " << (topology.closed ? "yes" : "no") << "\n";
  Tessarq record;
  lorandix::triMeshToTessarq(mesh, record);
  vtkNew<vtkSurface> surface;
  surface->CreateFromPolyData(lorandix::tessarqToPolyData(record));
  surface->DisplayMeshProperties();
  return 0;
}

int runCut(const CutOptions& options)
{
  Tessarq surface;
  if (!readFacedMesh(options.mesh, surface))
  {
    return 1;
  }
  Tessarq piece;
  Tessarq rest;
  lorandix::turnAxisToPlusY(surface, options.facing);
  extractMesh(surface, options.picks, piece, rest);
  lorandix::turnPlusYToAxis(piece, options.facing);
  lorandix::turnPlusYToAxis(rest, options.facing);
  if (piece.faces.empty())
  {
    std::cerr << "lorandix cut: nothing was cut out of " << options.mesh
              << "; no file written\n";
    return 1;
  }
  if (!lorandix::writeMeshFile(options.piece, piece) ||
    !lorandix::writeMeshFile(options.rest, rest))
  {
    return 1;
  }
  std::cout << "cut " << options.mesh << " (" << sizeOf(surface) << ") along a loop through "
            << options.picks.size() << " picked vertices\n"
            << "  enclosed piece: " << sizeOf(piece) << " -> " << options.piece << "\n"
            << "  rest:           " << sizeOf(rest) << " -> " << options.rest << "\n";
  return 0;
}

int runDelete(const DeleteOptions& options)
{
  Tessarq surface;
  if (!readFacedMesh(options.mesh, surface))
  {
    return 1;
  }
  Tessarq result;
  deleteVertex(surface, options.vertices, result);
  if (result.faces.empty())
  {
    std::cerr << "lorandix delete: no face of " << options.mesh
              << " is left without the listed vertices; nothing written\n";
    return 1;
  }
  if (!lorandix::writeMeshFile(options.out, result))
  {
    return 1;
  }
  std::cout << "deleted the listed vertices of " << options.mesh << " (" << sizeOf(surface)
            << ")\n"
            << "  largest remaining component: " << sizeOf(result) << " -> " << options.out
            << "\n";
  return 0;
}

// Opens a file for a table, saying so when it cannot.
bool openTable(const std::string& fileName, std::ofstream& table)
{
  table.open(fileName);
  if (!table)
  {
    std::cerr << "lorandix: cannot write '" << fileName << "'\n";
    return false;
  }
  return true;
}

int runSection(const SectionOptions& options)
{
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  const MeasureUnits units(options.units);
  if (!readScaledAirway(options.mesh, options.scale * units.toMillimetres, mesh, highest,
        lowest))
  {
    return 1;
  }
  std::vector<std::array<float, 3>> outline;
  const float area = lorandix::measureSectionAtHeight(mesh, lowest, options.height, outline);
  std::cout << options.mesh << ": section at height " << options.height << units.length
            << " above the lowest vertex (z = " << mesh.point(mesh.vertex_handle(lowest))[2]
            << units.length << ")\n"
            << "  area:           " << area << units.area << "\n"
            << "  outline points: " << outline.size() << "\n";
  if (!options.points.empty())
  {
    std::ofstream table;
    if (!openTable(options.points, table))
    {
      return 1;
    }
    table << std::setprecision(9) << "x,y,z\n";
    for (const auto& p : outline)
    {
      table << p[0] << "," << p[1] << "," << p[2] << "\n";
    }
    std::cout << "  outline points written to " << options.points << "\n";
  }
  return 0;
}

// What the airway subcommand measured, whatever the method.
struct AirwayReport
{
  std::vector<float> perVertexArea;
  float largest = 0.0f;
  float smallest = 0.0f;
  lorandix::ProfilePlot plot;
};

bool writeCsv(const std::string& fileName, const std::string& header,
  const std::vector<std::vector<double>>& rows)
{
  std::ofstream table;
  if (!openTable(fileName, table))
  {
    return false;
  }
  table << std::setprecision(9) << header << "\n";
  for (const std::vector<double>& row : rows)
  {
    for (std::size_t k = 0; k < row.size(); ++k)
    {
      table << (k ? "," : "") << row[k];
    }
    table << "\n";
  }
  std::cout << "  table written to " << fileName << "\n";
  return true;
}

void warnOfBandGaps(const lorandix::AirwayProfile& profile, int slices)
{
  if (profile.slicesWithBandGaps > 0)
  {
    std::cerr << "lorandix: warning: in " << profile.slicesWithBandGaps << " of " << slices
              << " slices the band has gaps: triangles crossing the slice's middle lie more "
                 "than the band half-width ("
              << lorandix::bandHalfWidth
              << ") away from it, so the triangles are too large for the band; measure with "
                 "--method plane\n";
  }
}

// Slices along z measured by the band or by the plane at their middle.
bool measureSlices(const AirwayOptions& options, const MeasureUnits& units, const TriMesh& mesh,
  int highest, int lowest, AirwayReport& report)
{
  std::vector<float> perVertexHeight;
  const lorandix::AirwayProfile profile = lorandix::measureAirwayProfile(mesh, options.slices,
    highest, lowest, report.perVertexArea, perVertexHeight,
    options.method == "plane" ? lorandix::SectionMethod::Plane : lorandix::SectionMethod::Band);
  const std::vector<float> areas = lorandix::sliceAreaTable(profile, options.slices);
  std::cout << options.mesh << ": " << options.slices << " slices of thickness "
            << profile.thickness << units.length
            << (options.method == "plane" ? ", measured by the plane at their middle" : "")
            << "\n"
            << "  slice      height        area" << (units.area.empty() ? "" : "  (mm, mm\u00b2)")
            << "\n";
  std::vector<std::vector<double>> rows;
  for (int j = 0; j < options.slices; ++j)
  {
    const float height = lorandix::sliceMiddle(j, profile.thickness);
    std::cout << std::setw(7) << j << std::setw(12) << height << std::setw(12) << areas[j] << "\n";
    rows.push_back({ static_cast<double>(j), height, areas[j] });
    report.plot.positions.push_back(height);
    report.plot.areas.push_back(areas[j]);
  }
  report.largest = profile.largest;
  report.smallest = profile.smallest;
  report.plot.positionTitle = "height above the lowest vertex" + units.length;
  warnOfBandGaps(profile, options.slices);
  return options.csv.empty() || writeCsv(options.csv, "slice,height,area", rows);
}

// Sections perpendicular to the centre line, at equal steps along it.
bool measureAcross(const AirwayOptions& options, const MeasureUnits& units, const TriMesh& mesh,
  int highest, int lowest, AirwayReport& report)
{
  const lorandix::CrossSectionProfile profile =
    lorandix::measureCrossSections(mesh, options.slices, highest, lowest, report.perVertexArea);
  if (profile.sections.empty())
  {
    std::cerr << "lorandix: " << options.mesh << ": no centre line: the planes across z miss "
                 "the surface\n";
    return false;
  }
  std::cout << options.mesh << ": " << options.slices
            << " sections across the centre line (length " << profile.length << units.length
            << ", step " << profile.step << units.length << ")\n"
            << "  section  arc length        area    centroid x           y           z\n";
  std::vector<std::vector<double>> rows;
  std::size_t smallest = 0;
  for (std::size_t j = 0; j < profile.sections.size(); ++j)
  {
    const lorandix::CrossSection& section = profile.sections[j];
    std::cout << std::setw(9) << j << std::setw(12) << section.arcLength << std::setw(12)
              << section.area;
    for (int axis = 0; axis < 3; ++axis)
    {
      std::cout << std::setw(12) << section.centroid[axis];
    }
    std::cout << "\n";
    rows.push_back({ static_cast<double>(j), section.arcLength, section.area, section.centroid[0],
      section.centroid[1], section.centroid[2] });
    report.plot.positions.push_back(section.arcLength);
    report.plot.areas.push_back(section.area);
    smallest = section.area < profile.sections[smallest].area ? j : smallest;
  }
  const lorandix::CrossSection& narrowest = profile.sections[smallest];
  std::cout << "  narrowest section: " << narrowest.area << units.area << " at arc length "
            << narrowest.arcLength << units.length << ", centroid (" << narrowest.centroid[0]
            << ", " << narrowest.centroid[1] << ", " << narrowest.centroid[2] << ")\n";
  report.largest = profile.largest;
  report.smallest = profile.smallest;
  report.plot.positionTitle = "arc length along the centre line" + units.length;
  return options.csv.empty() || writeCsv(options.csv, "section,arc_length,area,x,y,z", rows);
}

std::string volumeLine(float volume, int openings, const MeasureUnits& units)
{
  std::ostringstream line;
  line << "  volume:        " << volume << units.volume;
  if (openings > 0)
  {
    line << " (" << openings << (openings == 1 ? " opening" : " openings")
         << " closed by a fan from " << (openings == 1 ? "its" : "their") << " centroid)";
  }
  return line.str();
}

bool endsWith(const std::string& fileName, const std::string& extension);
bool provideDisplay(char** argv);

int runAirway(const AirwayOptions& options, char** argv)
{
  if (!options.plot.empty() && !endsWith(options.plot, ".png"))
  {
    std::cerr << "lorandix: " << options.plot << ": the plot's name must end in .png\n";
    return 1;
  }
  if (!options.plot.empty() && !provideDisplay(argv))
  {
    return 1;
  }
  const MeasureUnits units(options.units);
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  if (!readScaledAirway(options.mesh, options.scale * units.toMillimetres, mesh,
        highest, lowest))
  {
    return 1;
  }
  AirwayReport report;
  const bool measured = options.method == "perpendicular"
    ? measureAcross(options, units, mesh, highest, lowest, report)
    : measureSlices(options, units, mesh, highest, lowest, report);
  if (!measured)
  {
    return 1;
  }
  int openings = 0;
  const float volume = lorandix::cappedVolume(mesh, openings);
  std::cout << "  largest area:  " << report.largest << units.area << "\n"
            << "  smallest area: " << report.smallest << units.area << "\n"
            << volumeLine(volume, openings, units) << "\n";
  if (!options.coloured.empty())
  {
    Tessarq surface;
    lorandix::triMeshToTessarq(mesh, surface);
    if (!lorandix::writeColouredMeshFile(options.coloured, surface, report.perVertexArea,
          report.smallest, report.largest, "section area" + units.area))
    {
      return 1;
    }
    std::cout << "  surface coloured by section area (red smallest, blue largest) written to "
              << options.coloured << "\n";
  }
  if (!options.plot.empty())
  {
    std::ostringstream title;
    title << std::filesystem::path(options.mesh).filename().string() << ": volume " << volume
          << units.volume;
    report.plot.title = title.str();
    report.plot.areaTitle = "section area" + units.area;
    if (!lorandix::writeProfilePlot(report.plot, options.plot, 900, 600))
    {
      return 1;
    }
    std::cout << "  profile drawn in " << options.plot << "\n";
  }
  return 0;
}

bool endsWith(const std::string& fileName, const std::string& extension)
{
  std::string name = fileName;
  std::transform(name.begin(), name.end(), name.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.size() > extension.size() &&
    name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

int runConvert(const ConvertOptions& options)
{
  vtkNew<vtkSurface> surface;
  if (!lorandix::readSurfaceFile(options.in, surface))
  {
    return 1;
  }
  // An STL file holds nothing but triangles: points alone would give an empty file.
  if ((endsWith(options.out, ".stl") && !lorandix::requireFaces(options.in, static_cast<std::size_t>(surface->GetNumberOfCells()))) ||
    !lorandix::writeSurfaceFile(options.out, surface))
  {
    return 1;
  }
  std::cout << "converted " << options.in << " (" << surface->GetNumberOfPoints()
            << " vertices, " << surface->GetNumberOfCells() << " faces) -> " << options.out
            << "\n";
  return 0;
}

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
  std::cout << options.mesh << ": " << surface->GetNumberOfPoints() << " vertices, "
            << surface->GetNumberOfCells()
            << " faces. Drag to turn, right-drag or wheel to zoom, x edges, 3 capture, q quit\n";
  window->Interact();
  window->Delete();
  return 0;
}

// Without an X server the snapshot runs again inside a virtual one: the
// program re-executes itself under xvfb-run (no shell involved). The
// environment marks the second run so that it cannot loop.
bool provideDisplay(char** argv)
{
  if (RenderWindow::IsDisplayAvailable())
  {
    return true;
  }
  if (!std::getenv("LORANDIX_UNDER_XVFB"))
  {
    setenv("LORANDIX_UNDER_XVFB", "1", 1);
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &program[0], program.size() - 1);
    program.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (program.empty())
    {
      program = argv[0];
    }
    std::vector<char*> arguments{ const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
      &program[0] };
    for (char** argument = argv + 1; *argument; ++argument)
    {
      arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    execvp("xvfb-run", arguments.data());
  }
  std::cerr << "lorandix: drawing needs an X display; none is set and xvfb-run could not "
               "provide one (install the xvfb and xauth packages)\n";
  return false;
}

// The colours of a PLY file written by airway --colored, shown as they are,
// with a legend of the scale its header records.
bool showColourScale(const std::string& fileName, vtkSurface* surface, vtkActor* mesh,
  RenderWindow* window)
{
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(fileName.c_str());
  reader->Update();
  std::vector<std::string> comments;
  for (vtkIdType k = 0; k < reader->GetComments()->GetNumberOfValues(); ++k)
  {
    comments.push_back(reader->GetComments()->GetValue(k));
  }
  lorandix::ColourScale scale;
  vtkDataArray* colours = reader->GetOutput()->GetPointData()->GetScalars();
  if (!endsWith(fileName, ".ply") || !lorandix::readColourScale(comments, scale) || !colours ||
    colours->GetNumberOfTuples() != surface->GetNumberOfPoints())
  {
    std::cerr << "lorandix: " << fileName << " records no colour scale; --scalars shows the "
                 "PLY files written by lorandix airway --colored\n";
    return false;
  }
  surface->GetPointData()->SetScalars(colours);
  auto* mapper = vtkPolyDataMapper::SafeDownCast(mesh->GetMapper());
  mapper->ScalarVisibilityOn();
  mapper->SetColorModeToDirectScalars();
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
  return true;
}

int runSnapshot(const SnapshotOptions& options, char** argv)
{
  if (!lorandix::isImageName(options.image))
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
    return showColourScale(options.mesh, surface, window->GetMeshActor(), window);
  };
  if (!lorandix::writeSnapshot(surface, options.image, options.size[0], options.size[1],
        options.edges, options.scalars ? std::function<bool(RenderWindow*)>(showScale) : nullptr))
  {
    return 1;
  }
  std::cout << "snapshot of " << options.mesh << " (" << surface->GetNumberOfPoints()
            << " vertices, " << surface->GetNumberOfCells() << " faces) -> " << options.image
            << " (" << options.size[0] << " x " << options.size[1] << ")\n";
  return 0;
}

void addView(CLI::App& app, ViewOptions& options, int& status)
{
  CLI::App* view = app.add_subcommand("view",
    "Open an interactive window on a surface (needs a screen); keys: x edges, i ids, "
    "3 capture to Capture.png, 5/6 save/load camera, q quit");
  view->add_option("MESH", options.mesh, "Surface file (.vtk .vtp .ply .obj .stl .off)")
    ->required();
  view->add_flag("--edges", options.edges, "Draw the edges over the surface");
  view->callback([&options, &status] { status = runView(options); });
}

void addSnapshot(CLI::App& app, SnapshotOptions& options, int& status, char** argv)
{
  CLI::App* snapshot = app.add_subcommand("snapshot",
    "Render a surface off-screen to an image (.png .jpg .bmp .eps); works without a screen "
    "through xvfb-run");
  snapshot->add_option("MESH", options.mesh, "Surface file (.vtk .vtp .ply .obj .stl .off)")
    ->required();
  snapshot->add_option("OUT", options.image, "Image file to write")->required();
  snapshot->add_option("--size", options.size, "Image width and height in pixels")
    ->expected(2)
    ->check(CLI::Range(16, 8192))
    ->capture_default_str();
  snapshot->add_flag("--edges", options.edges, "Draw the edges over the surface");
  snapshot->add_flag("--scalars", options.scalars,
    "Show the colours of a PLY file written by airway --colored with a legend of their scale");
  snapshot->callback([&options, &status, argv] { status = runSnapshot(options, argv); });
}

// Prints each stage of a reconstruction as it ends and, on a terminal, a
// progress line on standard error while a long stage runs.
class StagePrinter : public lorandix::ReconstructionObserver
{
public:
  StagePrinter()
    : Terminal(isatty(STDERR_FILENO) != 0)
  {
  }

  void StageDone(const std::string& stage, double seconds) override
  {
    this->ClearProgress();
    std::cout << "  " << std::left << std::setw(22) << stage << std::right << std::fixed
              << std::setprecision(2) << std::setw(8) << seconds << " s\n"
              << std::defaultfloat << std::flush;
  }

  void Progress(const std::string& stage, const std::string& detail) override
  {
    if (this->Terminal)
    {
      std::cerr << "\r  " << stage << ": " << detail << "   " << std::flush;
      this->ProgressShown = true;
    }
  }

private:
  void ClearProgress()
  {
    if (this->ProgressShown)
    {
      std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
      this->ProgressShown = false;
    }
  }

  bool Terminal;
  bool ProgressShown = false;
};

// Number of edges the toolkit finds on the boundary (one face) or
// non-manifold (more than two faces).
vtkIdType countEdges(vtkPolyData* surface, bool boundary)
{
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(surface);
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->SetBoundaryEdges(boundary);
  edges->SetNonManifoldEdges(!boundary);
  edges->Update();
  return edges->GetOutput()->GetNumberOfLines();
}

vtkIdType countComponents(vtkPolyData* surface)
{
  vtkNew<vtkPolyDataConnectivityFilter> connectivity;
  connectivity->SetInputData(surface);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return connectivity->GetNumberOfExtractedRegions();
}

// Volume enclosed by the triangles, positive when they face outwards.
double signedVolume(vtkPolyData* surface)
{
  double volume = 0;
  vtkNew<vtkIdList> corners;
  for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c)
  {
    surface->GetCellPoints(c, corners);
    if (corners->GetNumberOfIds() == 3)
    {
      double a[3];
      double b[3];
      double d[3];
      surface->GetPoint(corners->GetId(0), a);
      surface->GetPoint(corners->GetId(1), b);
      surface->GetPoint(corners->GetId(2), d);
      volume += vtkMath::Determinant3x3(a, b, d) / 6;
    }
  }
  return volume;
}

// Reads a written reconstruction back and prints its size, closedness and
// components. A result that is not one closed surface facing outwards (or
// several, when `onePiece` is false) is a failed job: says why and returns false.
bool describeResult(const std::string& fileName, bool onePiece)
{
  vtkNew<vtkSurface> result;
  if (!lorandix::readSurfaceFile(fileName, result))
  {
    return false;
  }
  const vtkIdType open = countEdges(result, true);
  const vtkIdType nonManifold = countEdges(result, false);
  const vtkIdType components = countComponents(result);
  const bool closed = result->GetNumberOfCells() > 0 && open == 0 && nonManifold == 0;
  std::cout << "  result: " << result->GetNumberOfPoints() << " vertices, "
            << result->GetNumberOfCells() << " faces, " << (closed ? "closed" : "not closed")
            << ", " << components << (components == 1 ? " component" : " components") << "\n";
  std::ostringstream problems;
  if (result->GetNumberOfCells() == 0)
  {
    problems << "; it has no faces";
  }
  if (open > 0)
  {
    problems << "; " << open << " open edges";
  }
  if (nonManifold > 0)
  {
    problems << "; " << nonManifold << " edges with more than two faces";
  }
  if (onePiece && components > 1)
  {
    problems << "; " << components << " components";
  }
  if (closed && signedVolume(result) <= 0)
  {
    problems << "; its faces are turned inwards";
  }
  if (!problems.str().empty())
  {
    std::cerr << "lorandix: the surface written to " << fileName
              << " is not a closed surface facing outwards" << problems.str() << "\n";
    return false;
  }
  return true;
}

int runRecon(const ReconOptions& options)
{
  StagePrinter printer;
  lorandix::ScopedReconstructionObserver observing(&printer);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  std::cout << "reconstructing " << options.in << "\n";
  ReconstructionSettings settings;
  settings.minimumEdgeLength = options.minimumEdgeLength;
  if (lorandix::hasExtension(options.in, ".stl") && lorandix::hasExtension(options.out, ".stl"))
  {
    // The file-to-file reconstruction reads the STL itself; checked here first so
    // that a broken or faceless file gets its one line before any work starts.
    lorandix::MeshFileData checked;
    if (!lorandix::readMeshData(options.in, checked) ||
      !lorandix::requireFaces(options.in, checked.triangles.size()))
    {
      return 1;
    }
    lorandix::reportReading(options.in, checked);
    std::string in = options.in;
    std::string out = options.out;
    std::remove(out.c_str());
    meshRecon(&in[0], &out[0], settings);
  }
  else
  {
    vtkSmartPointer<vtkPolyData> input = readTriangleSurface(options.in);
    if (!input)
    {
      return 1;
    }
    vtkSmartPointer<vtkPolyData> result;
    meshRecon(input, result, settings);
    vtkNew<vtkSurface> surface;
    surface->CreateFromPolyData(result);
    if (result->GetNumberOfCells() == 0 || !lorandix::writeSurfaceFile(options.out, surface))
    {
      return 1;
    }
  }
  timer->StopTimer();
  if (!std::ifstream(options.out).good())
  {
    std::cerr << "lorandix: no reconstruction was written to " << options.out << "\n";
    return 1;
  }
  std::cout << "  total                 " << std::fixed << std::setprecision(2) << std::setw(8)
            << timer->GetElapsedTime() << " s\n" << std::defaultfloat;
  const bool sound = describeResult(options.out, true);
  std::cout << "  written to " << options.out << "; look at it with: lorandix snapshot "
            << options.out << " image.png\n";
  return sound ? 0 : 1;
}

void addRecon(CLI::App& app, ReconOptions& options, int& status)
{
  CLI::App* recon = app.add_subcommand("recon",
    "Reconstruct a clean, closed, evenly sampled surface from a triangle surface: remesh to "
    "100000 vertices, drop faces at non-manifold edges, compute normals, Poisson "
    "reconstruction (depth 8), keep the largest component and collapse its shortest edges");
  recon->add_option("IN", options.in, "Surface file (.stl, or .vtk .vtp .ply .obj .off)")
    ->required();
  recon->add_option("OUT", options.out, "Surface file to write (.stl, .vtk .ply .obj .off .iv .smf)")
    ->required();
  recon->add_option("--min-edge", options.minimumEdgeLength,
       "Collapse edges up to this length in the end, in the input's units (default: 0.8 for "
       "inputs whose bounding-box diagonal is 100 or more, 0.008 x the diagonal below)")
    ->check(CLI::PositiveNumber);
  recon->callback([&options, &status] { status = runRecon(options); });
}

// The file's points with outward normals: its own normals, area-weighted
// vertex normals of its faces, or, for a cloud of points alone, normals
// estimated from each point's neighbours. Null, with a message, when there
// are none to be had.
vtkSmartPointer<vtkPolyData> orientedPoints(const std::string& fileName, vtkSurface* input)
{
  vtkSmartPointer<vtkPolyData> oriented = input;
  if (input->GetPointData()->GetNormals())
  {
    std::cout << fileName << ": using the normals of the file\n";
  }
  else if (input->GetNumberOfCells() > 0)
  {
    std::cout << fileName << " has no normals: using area-weighted vertex normals\n";
    lorandix::addAreaWeightedNormals(input);
  }
  else
  {
    std::cout << fileName << " is a cloud of points without normals: estimating them from "
              << "each point's nearest neighbours\n";
    vtkNew<vtkPointCloudNormals> estimate;
    estimate->SetInputData(input);
    if (!estimate->GetExecutive()->Update())
    {
      std::cerr << "lorandix: no normals could be estimated for " << fileName << "\n";
      return nullptr;
    }
    oriented = estimate->GetOutput();
  }
  const int turned = vtkPointCloudNormals::OrientPartsOutwards(oriented);
  if (turned > 0)
  {
    std::cout << "  normals of " << turned << (turned == 1 ? " part" : " parts")
              << " pointed inwards: turned over\n";
  }
  return oriented;
}

// Oriented samples spread evenly over the triangles of surface, about
// spacing apart: each triangle is cut into k x k equal triangles (k from its
// longest edge, at most 32) and each of those gives its centre, with the
// triangle's normal on the side of its corners' normals. A mesh whose vertices lie far
// apart then still pins the reconstruction down between them.
vtkSmartPointer<vtkPolyData> surfaceSamples(vtkPolyData* surface, double spacing)
{
  vtkDataArray* pointNormals = surface->GetPointData()->GetNormals();
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    if (size != 3)
    {
      continue;
    }
    double corner[3][3];
    double cornerNormal[3][3];
    for (int k = 0; k < 3; ++k)
    {
      surface->GetPoint(ids[k], corner[k]);
      pointNormals->GetTuple(ids[k], cornerNormal[k]);
    }
    const double longest = std::sqrt(std::max({ vtkMath::Distance2BetweenPoints(corner[0], corner[1]),
      vtkMath::Distance2BetweenPoints(corner[1], corner[2]),
      vtkMath::Distance2BetweenPoints(corner[2], corner[0]) }));
    const int cuts = std::max(1, std::min(32, static_cast<int>(std::ceil(longest / spacing))));
    // The face's own normal, turned to the side its corners' normals point to.
    double n[3];
    vtkTriangle::ComputeNormal(corner[0], corner[1], corner[2], n);
    double side = 0;
    for (int k = 0; k < 3; ++k)
    {
      side += vtkMath::Dot(n, cornerNormal[k]);
    }
    if (side < 0)
    {
      vtkMath::MultiplyScalar(n, -1.0);
    }
    auto addSample = [&](double u, double v)
    {
      const double w[3] = { 1 - u - v, u, v };
      double p[3] = { 0, 0, 0 };
      for (int k = 0; k < 3; ++k)
      {
        for (int axis = 0; axis < 3; ++axis)
        {
          p[axis] += w[k] * corner[k][axis];
        }
      }
      points->InsertNextPoint(p);
      normals->InsertNextTuple(n);
    };
    for (int i = 0; i < cuts; ++i)
    {
      for (int j = 0; i + j < cuts; ++j)
      {
        addSample((i + 1.0 / 3) / cuts, (j + 1.0 / 3) / cuts);
        if (i + j + 1 < cuts)
        {
          addSample((i + 2.0 / 3) / cuts, (j + 2.0 / 3) / cuts);
        }
      }
    }
  }
  vtkNew<vtkPolyData> samples;
  samples->SetPoints(points);
  samples->GetPointData()->SetNormals(normals);
  return samples;
}

// Edge of the finest cells of a reconstruction at depth: the filter's cube
// is 1.25 times the largest extent of the points.
double finestCellEdge(vtkPolyData* points, int depth)
{
  double bounds[6];
  points->GetBounds(bounds);
  const double extent =
    std::max({ bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4] });
  return 1.25 * extent / (1 << depth);
}

int runPoisson(const PoissonOptions& options)
{
  vtkNew<vtkSurface> input;
  if (!lorandix::readSurfaceFile(options.in, input))
  {
    return 1;
  }
  vtkSmartPointer<vtkPolyData> oriented = orientedPoints(options.in, input);
  if (!oriented)
  {
    return 1;
  }
  if (oriented->GetNumberOfPolys() > 0)
  {
    oriented = surfaceSamples(oriented, finestCellEdge(oriented, options.depth));
    std::cout << "  " << oriented->GetNumberOfPoints()
              << " samples spread over the faces, one per finest cell\n";
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkPoissonReconstruction> poisson;
  poisson->SetDepth(options.depth);
  poisson->SetInputData(oriented);
  const bool ran = poisson->GetExecutive()->Update() != 0;
  timer->StopTimer();
  if (!ran)
  {
    std::cerr << "lorandix: the reconstruction of " << options.in
              << " failed (out of memory, or no closed surface at depth " << options.depth
              << "): nothing was written\n";
    return 1;
  }
  vtkNew<vtkSurface> output;
  output->CreateFromPolyData(poisson->GetOutput());
  if (output->GetNumberOfCells() == 0)
  {
    std::cerr << "lorandix: the reconstruction of " << options.in
              << " gave no surface: its oriented points enclose no solid (too few points, or "
                 "normals that cancel out)\n";
    return 1;
  }
  if (!lorandix::writeSurfaceFile(options.out, output))
  {
    return 1;
  }
  std::cout << "reconstructed " << options.in << " (" << oriented->GetNumberOfPoints()
            << " oriented points) at depth " << options.depth << " -> " << options.out << " in "
            << timer->GetElapsedTime() << " s\n";
  return describeResult(options.out, false) ? 0 : 1;
}

void addPoisson(CLI::App& app, PoissonOptions& options, int& status)
{
  CLI::App* poisson = app.add_subcommand("poisson",
    "Poisson reconstruction of a closed surface from a mesh's vertices and their normals "
    "(area-weighted vertex normals when the file has none, normals estimated from the "
    "nearest neighbours for points without faces)");
  poisson->add_option("IN", options.in, "Surface or point file (.vtk .vtp .ply .obj .stl .off)")
    ->required();
  poisson->add_option("OUT", options.out, "Surface file to write (.vtk .ply .stl .obj .off .iv .smf)")
    ->required();
  poisson->add_option("--depth", options.depth, "Octree depth: finer surfaces at higher depths")
    ->check(CLI::Range(1, 12))
    ->capture_default_str();
  poisson->callback([&options, &status] { status = runPoisson(options); });
}

// Vertices that belong to at least one edge.
vtkIdType countConnectedVertices(vtkSurface* surface)
{
  vtkIdType connected = 0;
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    connected += surface->GetValence(v) > 0 ? 1 : 0;
  }
  return connected;
}

int runSimplify(const SimplifyOptions& options)
{
  vtkSmartPointer<vtkSurface> surface = readTriangleSurface(options.in);
  if (!surface)
  {
    return 1;
  }
  const vtkIdType before = countConnectedVertices(surface);
  if (before < options.vertices)
  {
    std::cerr << "lorandix simplify: " << options.in << " has " << before
              << " vertices in its faces, fewer than the " << options.vertices
              << " asked; simplification only removes vertices\n";
    return 1;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkManifoldSimplification> simplification;
  simplification->SetInput(surface);
  simplification->SetNumberOfOutputVertices(options.vertices);
  simplification->Simplify();
  timer->StopTimer();
  vtkSmartPointer<vtkSurface> result;
  result.TakeReference(surface->CleanMemory());
  if (result->GetNumberOfPoints() != options.vertices)
  {
    std::cerr << "lorandix simplify: " << options.in << " stops at " << result->GetNumberOfPoints()
              << " vertices, not the " << options.vertices
              << " asked: no further edge collapse keeps it manifold without turning a face "
                 "over (a closed piece keeps at least 4 vertices, an open one 3); nothing "
                 "written\n";
    return 1;
  }
  result->DisplayMeshProperties();
  if (!lorandix::writeSurfaceFile(options.out, result))
  {
    return 1;
  }
  std::cout << "simplified " << options.in << " (" << before << " vertices) -> " << options.out
            << " (" << result->GetNumberOfPoints() << " vertices, " << result->GetNumberOfCells()
            << " faces) in " << timer->GetElapsedTime() << " s\n";
  return 0;
}

int runDelaunay(const SimplifyOptions& options)
{
  vtkSmartPointer<vtkSurface> surface = readTriangleSurface(options.in);
  if (!surface)
  {
    return 1;
  }
  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(surface);
  delaunay->DelaunayConform();
  surface->DisplayMeshProperties();
  if (!lorandix::writeSurfaceFile(options.out, surface))
  {
    return 1;
  }
  std::cout << "flipped " << delaunay->GetNumberOfFlipedEdges() << " edges of " << options.in
            << " -> " << options.out << "\n";
  return 0;
}

void addSimplify(CLI::App& app, SimplifyOptions& options, int& status)
{
  CLI::App* simplify = app.add_subcommand("simplify",
    "Simplify a triangle surface to N vertices by quadric-error edge collapses that keep it "
    "manifold and never turn a face over");
  simplify->add_option("IN", options.in, "Surface file (.vtk .vtp .ply .obj .stl .off)")->required();
  simplify->add_option("OUT", options.out, "Surface file to write")->required();
  simplify->add_option("--vertices", options.vertices, "Number of vertices to keep")
    ->required()
    ->check(CLI::Range(4, 100000000));
  simplify->callback([&options, &status] { status = runSimplify(options); });
}

void addDelaunay(CLI::App& app, SimplifyOptions& options, int& status)
{
  CLI::App* delaunay = app.add_subcommand("delaunay",
    "Flip the edges of a triangle surface until every interior edge meets the Delaunay "
    "criterion");
  delaunay->add_option("IN", options.in, "Surface file (.vtk .vtp .ply .obj .stl .off)")->required();
  delaunay->add_option("OUT", options.out, "Surface file to write")->required();
  delaunay->callback([&options, &status] { status = runDelaunay(options); });
}

int runRemesh(const RemeshOptions& options)
{
  vtkSmartPointer<vtkSurface> input = readTriangleSurface(options.in);
  if (!input)
  {
    return 1;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  lorandix::RemeshSettings settings = options.settings;
  settings.consoleOutput = options.progress ? 2 : 0;
  vtkSmartPointer<vtkSurface> output = lorandix::remeshSurface(input, settings);
  timer->StopTimer();
  if (!output)
  {
    return 1;
  }
  const vtkIdType connected = countConnectedVertices(output);
  if (connected < options.settings.vertices)
  {
    std::cerr << "lorandix remesh: the remeshing of " << options.in << " gave " << connected
              << " vertices in faces for the " << options.settings.vertices << " asked: "
              << options.settings.vertices - connected << " clusters fell on pieces too small to carry "
              << "a face of their own (it has " << countComponents(input)
              << " pieces); nothing written\n";
    return 1;
  }
  if (connected > options.settings.vertices)
  {
    std::cout << "the manifold repair added " << connected - options.settings.vertices
              << " vertices to the " << options.settings.vertices << " asked\n";
  }
  output->DisplayMeshProperties();
  if (!lorandix::writeSurfaceFile(options.out, output))
  {
    return 1;
  }
  std::cout << "remeshed " << options.in << " (" << input->GetNumberOfPoints() << " vertices, "
            << input->GetNumberOfCells() << " faces) -> " << options.out << " ("
            << output->GetNumberOfPoints() << " vertices, " << output->GetNumberOfCells()
            << " faces) in " << timer->GetElapsedTime() << " s\n";
  return 0;
}

void addRemesh(CLI::App& app, RemeshOptions& options, int& status)
{
  CLI::App* remesh = app.add_subcommand("remesh",
    "Remesh a triangle surface to N evenly spread vertices by clustering its vertices "
    "(the input is subdivided first when it has fewer than S x N vertices)");
  remesh->add_option("IN", options.in, "Surface file (.vtk .vtp .ply .obj .stl .off)")
    ->required();
  remesh->add_option("OUT", options.out, "Surface file to write (.vtk .ply .stl .obj .off .iv .smf)")
    ->required();
  remesh->add_option("--vertices", options.settings.vertices, "Number of output vertices")
    ->required()
    ->check(CLI::Range(1, 10000000));
  remesh->add_flag("--quadric", options.settings.quadric,
    "Place vertices by quadric error (keeps creases and corners) instead of at centroids");
  remesh->add_option("--gradation", options.settings.gradation,
       "Curvature density exponent: 0 gives uniform vertices, larger values crowd them "
       "where the surface bends")
    ->check(CLI::Range(0.0, 10.0))
    ->capture_default_str();
  remesh->add_option("--subsampling", options.settings.subsampling,
       "Minimum number of input vertices per output vertex")
    ->check(CLI::Range(1, 1000))
    ->capture_default_str();
  remesh->add_flag("--force-manifold", options.settings.forceManifold,
    "Split clusters until every output vertex is manifold");
  remesh->add_flag("--boundary-fixing", options.settings.boundaryFixing,
    "Follow the input's boundaries with a band of triangles");
  remesh->add_flag("--progress", options.progress, "Print the progress of the clustering loops");
  remesh->callback([&options, &status] { status = runRemesh(options); });
}

void addConvert(CLI::App& app, ConvertOptions& options, int& status)
{
  CLI::App* convert = app.add_subcommand("convert",
    "Convert a surface between formats: reads .vtk .vtp .ply .obj .stl .off, writes .vtk .ply "
    ".stl .obj .off .iv (Open Inventor) .smf");
  convert->add_option("IN", options.in, "Surface file to read")->required();
  convert->add_option("OUT", options.out, "Surface file to write")->required();
  convert->callback([&options, &status] { status = runConvert(options); });
}

void addInfo(CLI::App& app, InfoOptions& options, int& status)
{
  CLI::App* info = app.add_subcommand("info", "Print vertex, face, component and boundary counts and the surface report (edges, quality, valences)");
  info->add_option("MESH", options.mesh, "Mesh file (.stl .obj .ply .off .vtk .vtp)")->required();
  info->callback([&options, &status] { status = runInfo(options); });
}

void addCut(CLI::App& app, CutOptions& options, int& status)
{
  CLI::App* cut = app.add_subcommand("cut",
    "Cut a surface along the closed curve through picked vertices (shortest edge paths "
    "between consecutive picks) into the enclosed piece and the rest");
  cut->add_option("MESH", options.mesh, "Mesh file (.stl .obj .ply .off .vtk .vtp)")->required();
  cut->add_option("--pick", options.picks, "Picked vertex indices in order, e.g. 10,52,97,31")
    ->required()
    ->delimiter(',');
  cut->add_option("--piece", options.piece, "Output file for the enclosed piece")->required();
  cut->add_option("--rest", options.rest, "Output file for the rest (largest component)")
    ->required();
  cut->add_option("--facing", options.facing,
       "Axis the picked side of the surface faces: the region that the curve encloses "
       "counter-clockwise seen from this axis is cut out")
    ->check(CLI::IsMember({ "+x", "-x", "+y", "-y", "+z", "-z" }))
    ->capture_default_str();
  cut->callback([&options, &status] { status = runCut(options); });
}

// The band measured around a height is 0.5 wide in the surface's unit, so a
// surface stored in finer units (voxels, micrometres) is measured in another.
void addScaleOptions(CLI::App& subcommand, double& scale, std::string& units)
{
  CLI::Option* factor = subcommand
    .add_option("--scale", scale,
      "Multiply the coordinates by this factor before measuring, e.g. 0.05 for a surface in "
      "50-micrometre voxels to measure in millimetres")
    ->check(CLI::PositiveNumber)
    ->capture_default_str();
  subcommand
    .add_option("--units", units,
      "Unit of the file's coordinates: they are converted to millimetres before measuring and "
      "the results are labelled mm, mm\u00b2, mm\u00b3")
    ->check(CLI::IsMember({ "mm", "cm", "m" }))
    ->excludes(factor);
}

void addSection(CLI::App& app, SectionOptions& options, int& status)
{
  CLI::App* section = app.add_subcommand("section",
    "Measure the cross-section area of an airway surface (a tube along z) at a height above "
    "its lowest vertex");
  section->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off, .om)")->required();
  section->add_option("--height", options.height, "Height above the lowest vertex, in the "
                                                  "mesh's units (millimetres with --units)")
    ->required();
  section->add_option("--points", options.points, "CSV file for the smoothed outline points");
  addScaleOptions(*section, options.scale, options.units);
  section->callback([&options, &status] { status = runSection(options); });
}

void addAirway(CLI::App& app, AirwayOptions& options, int& status, char** argv)
{
  CLI::App* airway = app.add_subcommand("airway",
    "Profile of an airway surface along z: section area of each of N equal slices, the "
    "largest and smallest, and the enclosed volume");
  airway->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off, .om)")->required();
  airway->add_option("--slices", options.slices, "Number of slices")
    ->required()
    ->check(CLI::Range(1, 1000000));
  airway->add_option("--method", options.method,
       "band: the smoothed border of the band of faces around each slice's middle; plane: "
       "the exact section by the plane z = middle of each slice; perpendicular: sections by "
       "planes perpendicular to the centre line, at equal steps along it")
    ->check(CLI::IsMember({ "band", "plane", "perpendicular" }))
    ->capture_default_str();
  airway->add_option("--csv", options.csv,
    "CSV file for the table (slice,height,area; section,arc_length,area,x,y,z across)");
  airway->add_option("--colored", options.coloured,
    "Write the surface coloured by the section area of each vertex's slice (.ply or .off)");
  airway->add_option("--plot", options.plot,
    "PNG picture of the section area along the airway, with the smallest and largest "
    "section and the volume");
  addScaleOptions(*airway, options.scale, options.units);
  airway->callback([&options, &status, argv] { status = runAirway(options, argv); });
}

void addDelete(CLI::App& app, DeleteOptions& options, int& status)
{
  CLI::App* remove = app.add_subcommand("delete",
    "Delete vertices with their faces and keep the largest remaining component");
  remove->add_option("MESH", options.mesh, "Mesh file (.stl .obj .ply .off .vtk .vtp)")->required();
  remove->add_option("--vertices", options.vertices, "Vertex indices to delete, e.g. 4,8,15")
    ->required()
    ->delimiter(',');
  remove->add_option("--out", options.out, "Output mesh file")->required();
  remove->callback([&options, &status] { status = runDelete(options); });
}
}

int main(int argc, char** argv)
{
  CLI::App app{ "lorandix: clean, cut, remesh, measure and show triangle surfaces" };
  // OpenMesh's progress log would interleave with the report; its errors stay.
  omlog().disable();
  lorandix::routeToolkitMessages();
  app.require_subcommand(1);
  int status = 0;
  InfoOptions infoOptions;
  CutOptions cutOptions;
  DeleteOptions deleteOptions;
  SectionOptions sectionOptions;
  ConvertOptions convertOptions;
  AirwayOptions airwayOptions;
  ViewOptions viewOptions;
  RemeshOptions remeshOptions;
  ReconOptions reconOptions;
  PoissonOptions poissonOptions;
  SimplifyOptions simplifyOptions;
  SimplifyOptions delaunayOptions;
  SnapshotOptions snapshotOptions;
  addInfo(app, infoOptions, status);
  addCut(app, cutOptions, status);
  addDelete(app, deleteOptions, status);
  addSection(app, sectionOptions, status);
  addAirway(app, airwayOptions, status, argv);
  addConvert(app, convertOptions, status);
  addRemesh(app, remeshOptions, status);
  addRecon(app, reconOptions, status);
  addPoisson(app, poissonOptions, status);
  addSimplify(app, simplifyOptions, status);
  addDelaunay(app, delaunayOptions, status);
  addView(app, viewOptions, status);
  addSnapshot(app, snapshotOptions, status, argv);
  try
  {
    app.parse(argc, argv);
  }
  catch (const CLI::ParseError& error)
  {
    return app.exit(error);
  }
  catch (const std::exception& error)
  {
    std::cerr << "lorandix: " << error.what() << "\n";
    return 1;
  }
  return status;
}
