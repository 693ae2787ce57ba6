// lorandix: command-line access to the library's surface jobs.
// Each subcommand parses its arguments, calls the library and reports.

#include "AirwayMeasures.h"
#include "AxisTurns.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshReconstruction.h"
#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "TriMeshOperations.h"
#include "vtkDelaunay.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkManifoldSimplification.h"
#include "vtkPoissonReconstruction.h"
#include "vtkQIsotropicDiscreteRemeshing.h"
#include "vtkSurface.h"

#include <CLI/CLI.hpp>
#include <OpenMesh/Core/System/omstream.hh>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkTimerLog.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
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
  float height = 0.0f;
  std::string points;
};

struct AirwayOptions
{
  std::string mesh;
  double scale = 1.0;
  int slices = 0;
  std::string csv;
  std::string coloured;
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
};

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
  int vertices = 0;
  bool quadric = false;
  double gradation = 0.0;
  int subsampling = 10;
  bool forceManifold = false;
  bool boundaryFixing = false;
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
  std::vector<lorandix::FaceComponent> components;
  std::vector<lorandix::BoundaryLoop> loops;
  lorandix::collectFaceComponents(mesh, components);
  lorandix::collectBoundaryLoops(mesh, loops);
  const long long euler = static_cast<long long>(mesh.n_vertices()) -
    static_cast<long long>(mesh.n_edges()) + static_cast<long long>(mesh.n_faces());
  const bool closed = mesh.n_faces() > 0 && loops.empty();
  std::cout << options.mesh << "\n"
            << "  vertices:             " << mesh.n_vertices() << "\n"
            << "  faces:                " << mesh.n_faces() << "\n"
            << "  edges:                " << mesh.n_edges() << "\n"
            << "  components:           " << components.size() << "\n"
            << "  boundary loops:       " << loops.size() << "\n"
            << "  Euler characteristic: " << euler << "\n"
            << "  closed:               " << (closed ? "yes" : "no") << "\n";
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
  if (!lorandix::readMeshFile(options.mesh, surface) ||
    !lorandix::requireFaces(options.mesh, surface.faces.size()))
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
  if (!lorandix::readMeshFile(options.mesh, surface) ||
    !lorandix::requireFaces(options.mesh, surface.faces.size()))
  {
    return 1;
  }
  Tessarq result;
  deleteVertex(surface, options.vertices, result);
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
  if (!readScaledAirway(options.mesh, options.scale, mesh, highest, lowest))
  {
    return 1;
  }
  std::vector<std::array<float, 3>> outline;
  const float area = lorandix::measureSectionAtHeight(mesh, lowest, options.height, outline);
  std::cout << options.mesh << ": section at height " << options.height
            << " above the lowest vertex (z = " << mesh.point(mesh.vertex_handle(lowest))[2]
            << ")\n"
            << "  area:           " << area << "\n"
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

// Area of every slice, 0 for the slices without faces.
std::vector<float> allSliceAreas(const lorandix::AirwayProfile& profile, int slices)
{
  std::vector<float> areas(static_cast<std::size_t>(slices), 0.0f);
  for (const auto& [slice, area] : profile.sliceAreas)
  {
    areas[static_cast<std::size_t>(slice)] = area;
  }
  return areas;
}

int runAirway(const AirwayOptions& options)
{
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
  if (!readScaledAirway(options.mesh, options.scale, mesh, highest, lowest))
  {
    return 1;
  }
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  const lorandix::AirwayProfile profile = lorandix::measureAirwayProfile(
    mesh, options.slices, highest, lowest, perVertexArea, perVertexHeight);
  const std::vector<float> areas = allSliceAreas(profile, options.slices);
  std::cout << options.mesh << ": " << options.slices << " slices of thickness "
            << profile.thickness << "\n"
            << "  slice      height        area\n";
  for (int j = 0; j < options.slices; ++j)
  {
    std::cout << std::setw(7) << j << std::setw(12) << lorandix::sliceMiddle(j, profile.thickness)
              << std::setw(12) << areas[j] << "\n";
  }
  std::cout << "  largest area:  " << profile.largest << "\n"
            << "  smallest area: " << profile.smallest << "\n"
            << "  volume:        " << lorandix::enclosedVolume(mesh) << "\n";
  if (!options.csv.empty())
  {
    std::ofstream table;
    if (!openTable(options.csv, table))
    {
      return 1;
    }
    table << std::setprecision(9) << "slice,height,area\n";
    for (int j = 0; j < options.slices; ++j)
    {
      table << j << "," << lorandix::sliceMiddle(j, profile.thickness) << "," << areas[j] << "\n";
    }
    std::cout << "  table written to " << options.csv << "\n";
  }
  if (!options.coloured.empty())
  {
    Tessarq surface;
    lorandix::triMeshToTessarq(mesh, surface);
    if (!lorandix::writeColouredMeshFile(
          options.coloured, surface, perVertexArea, profile.smallest, profile.largest))
    {
      return 1;
    }
    std::cout << "  surface coloured by section area (red smallest, blue largest) written to "
              << options.coloured << "\n";
  }
  return 0;
}

// Reads a surface through the mesh-file layer; false, with a message, for a file of points.
bool readTriangles(const std::string& fileName, vtkSurface* surface);

int runConvert(const ConvertOptions& options)
{
  vtkNew<vtkSurface> surface;
  if (!readTriangles(options.in, surface) || !lorandix::writeSurfaceFile(options.out, surface))
  {
    return 1;
  }
  std::cout << "converted " << options.in << " (" << surface->GetNumberOfPoints()
            << " vertices, " << surface->GetNumberOfCells() << " faces) -> " << options.out
            << "\n";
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

bool isImageName(const std::string& fileName)
{
  for (const char* extension : { ".png", ".jpg", ".bmp", ".eps" })
  {
    if (endsWith(fileName, extension))
    {
      return true;
    }
  }
  return false;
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
  std::cerr << "lorandix: snapshot needs an X display; none is set and xvfb-run could not "
               "provide one (install the xvfb and xauth packages)\n";
  return false;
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
  RenderWindow* window = openWindow(options.mesh, options.edges, surface);
  window->GetvtkRenderWindow()->SetOffScreenRendering(1);
  window->SetSize(options.size[0], options.size[1]);
  window->Capture(options.image.c_str());
  window->Delete();
  if (!std::ifstream(options.image).good())
  {
    std::cerr << "lorandix: " << options.image << " could not be written\n";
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

// Size, closedness and components of a written surface, read back as OpenMesh does.
void describeResult(const std::string& fileName)
{
  TriMesh mesh;
  lorandix::MeshFileData written;
  if (!lorandix::readMeshData(fileName, written))
  {
    return;
  }
  lorandix::meshDataToTriMesh(written, mesh);
  std::vector<lorandix::FaceComponent> components;
  std::vector<lorandix::BoundaryLoop> loops;
  lorandix::collectFaceComponents(mesh, components);
  lorandix::collectBoundaryLoops(mesh, loops);
  std::cout << "  result: " << mesh.n_vertices() << " vertices, " << mesh.n_faces() << " faces, "
            << (mesh.n_faces() > 0 && loops.empty() ? "closed" : "not closed") << ", "
            << components.size() << (components.size() == 1 ? " component" : " components")
            << "\n";
}

int runRecon(const ReconOptions& options)
{
  StagePrinter printer;
  lorandix::ScopedReconstructionObserver observing(&printer);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  std::cout << "reconstructing " << options.in << "\n";
  lorandix::MeshFileData checked;
  if (!lorandix::readMeshData(options.in, checked) ||
    !lorandix::requireFaces(options.in, checked.triangles.size()))
  {
    return 1;
  }
  if (endsWith(options.in, ".stl") && endsWith(options.out, ".stl"))
  {
    lorandix::reportReading(options.in, checked);
    std::string in = options.in;
    std::string out = options.out;
    std::remove(out.c_str());
    meshRecon(&in[0], &out[0]);
  }
  else
  {
    vtkNew<vtkSurface> read;
    if (!lorandix::readSurfaceFile(options.in, read))
    {
      return 1;
    }
    vtkSmartPointer<vtkPolyData> input = read.Get();
    vtkSmartPointer<vtkPolyData> result;
    meshRecon(input, result);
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
  describeResult(options.out);
  std::cout << "  written to " << options.out << "; look at it with: lorandix snapshot "
            << options.out << " image.png\n";
  return 0;
}

void addRecon(CLI::App& app, ReconOptions& options, int& status)
{
  CLI::App* recon = app.add_subcommand("recon",
    "Reconstruct a clean, closed, evenly sampled surface from a triangle surface: remesh to "
    "100000 vertices, drop faces at non-manifold edges, compute normals, Poisson "
    "reconstruction (depth 8), keep the largest component and decimate edges shorter than 0.8");
  recon->add_option("IN", options.in, "Surface file (.stl, or .vtk .vtp .ply .obj .off)")
    ->required();
  recon->add_option("OUT", options.out, "Surface file to write (.stl, .vtk .ply .obj .off .iv .smf)")
    ->required();
  recon->callback([&options, &status] { status = runRecon(options); });
}

// Unit normals weighted by the areas of the faces around each vertex; the
// surface's faces are made to agree first, so the normals agree too.
void addAreaWeightedNormals(vtkSurface* surface)
{
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(surface->GetNumberOfPoints());
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double normal[3] = { 0, 0, 0 };
    if (surface->GetValence(v) > 0)
    {
      // The surface's vertex normal points against its faces' orientation.
      surface->GetVertexNormal(v, normal);
    }
    normals->SetTuple3(v, -normal[0], -normal[1], -normal[2]);
  }
  surface->GetPointData()->SetNormals(normals);
}

int runPoisson(const PoissonOptions& options)
{
  vtkNew<vtkSurface> input;
  if (!lorandix::readSurfaceFile(options.in, input))
  {
    return 1;
  }
  if (!input->GetPointData()->GetNormals())
  {
    std::cout << options.in << " has no normals: using area-weighted vertex normals\n";
    addAreaWeightedNormals(input);
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkPoissonReconstruction> poisson;
  poisson->SetDepth(options.depth);
  poisson->SetInputData(input);
  poisson->Update();
  timer->StopTimer();
  vtkNew<vtkSurface> output;
  output->CreateFromPolyData(poisson->GetOutput());
  if (output->GetNumberOfCells() == 0)
  {
    std::cerr << "lorandix: the reconstruction of " << options.in << " gave no surface\n";
    return 1;
  }
  if (!lorandix::writeSurfaceFile(options.out, output))
  {
    return 1;
  }
  std::cout << "reconstructed " << options.in << " (" << input->GetNumberOfPoints()
            << " oriented points) at depth " << options.depth << " -> " << options.out << " in "
            << timer->GetElapsedTime() << " s\n";
  describeResult(options.out);
  return 0;
}

void addPoisson(CLI::App& app, PoissonOptions& options, int& status)
{
  CLI::App* poisson = app.add_subcommand("poisson",
    "Poisson reconstruction of a closed surface from a mesh's vertices and their normals "
    "(area-weighted vertex normals when the file has none)");
  poisson->add_option("IN", options.in, "Surface or point file (.vtk .vtp .ply .obj .stl .off)")
    ->required();
  poisson->add_option("OUT", options.out, "Surface file to write (.vtk .ply .stl .obj .off .iv .smf)")
    ->required();
  poisson->add_option("--depth", options.depth, "Octree depth: finer surfaces at higher depths")
    ->check(CLI::Range(1, 12))
    ->capture_default_str();
  poisson->callback([&options, &status] { status = runPoisson(options); });
}

bool readTriangles(const std::string& fileName, vtkSurface* surface)
{
  return lorandix::readSurfaceFile(fileName, surface) &&
    lorandix::requireFaces(fileName, static_cast<std::size_t>(surface->GetNumberOfCells()));
}

int runSimplify(const SimplifyOptions& options)
{
  vtkNew<vtkSurface> surface;
  if (!readTriangles(options.in, surface))
  {
    return 1;
  }
  const vtkIdType before = surface->GetNumberOfPoints();
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkManifoldSimplification> simplification;
  // The filter reports a surface it cannot simplify (faces that are not
  // triangles) as a toolkit error and leaves it unchanged.
  bool refused = false;
  vtkNew<vtkCallbackCommand> onError;
  onError->SetClientData(&refused);
  onError->SetCallback(
    [](vtkObject*, unsigned long, void* flag, void*) { *static_cast<bool*>(flag) = true; });
  simplification->AddObserver(vtkCommand::ErrorEvent, onError);
  simplification->SetInput(surface);
  simplification->SetNumberOfOutputVertices(options.vertices);
  simplification->Simplify();
  timer->StopTimer();
  if (refused)
  {
    std::cerr << "lorandix: " << options.in << " cannot be simplified (only triangles can)\n";
    return 1;
  }
  vtkSmartPointer<vtkSurface> result;
  result.TakeReference(surface->CleanMemory());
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
  vtkNew<vtkSurface> surface;
  if (!readTriangles(options.in, surface))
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

// Runs one of the two remeshers on the surface and keeps its result.
template <class Remesher>
vtkSmartPointer<vtkSurface> remeshWith(const RemeshOptions& options, vtkSurface* input)
{
  vtkNew<Remesher> remesher;
  remesher->SetInput(input);
  remesher->SetNumberOfClusters(options.vertices);
  remesher->SetSubsamplingThreshold(options.subsampling);
  remesher->GetMetric()->SetDensityExponent(options.gradation);
  remesher->SetForceManifold(options.forceManifold);
  remesher->SetBoundaryFixing(options.boundaryFixing ? 1 : 0);
  remesher->SetConsoleOutput(options.progress ? 2 : 0);
  remesher->Remesh();
  return remesher->GetOutput();
}

int runRemesh(const RemeshOptions& options)
{
  vtkNew<vtkSurface> input;
  if (!readTriangles(options.in, input))
  {
    return 1;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkSmartPointer<vtkSurface> output = options.quadric
    ? remeshWith<vtkQIsotropicDiscreteRemeshing>(options, input)
    : remeshWith<vtkIsotropicDiscreteRemeshing>(options, input);
  timer->StopTimer();
  if (!output)
  {
    return 1;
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
  remesh->add_option("--vertices", options.vertices, "Number of output vertices")
    ->required()
    ->check(CLI::Range(1, 10000000));
  remesh->add_flag("--quadric", options.quadric,
    "Place vertices by quadric error (keeps creases and corners) instead of at centroids");
  remesh->add_option("--gradation", options.gradation,
       "Curvature density exponent: 0 gives uniform vertices, larger values crowd them "
       "where the surface bends")
    ->check(CLI::Range(0.0, 10.0))
    ->capture_default_str();
  remesh->add_option("--subsampling", options.subsampling,
       "Minimum number of input vertices per output vertex")
    ->check(CLI::Range(1, 1000))
    ->capture_default_str();
  remesh->add_flag("--force-manifold", options.forceManifold,
    "Split clusters until every output vertex is manifold");
  remesh->add_flag("--boundary-fixing", options.boundaryFixing,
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
  cut->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off)")->required();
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
void addScaleOption(CLI::App& subcommand, double& scale)
{
  subcommand
    .add_option("--scale", scale,
      "Multiply the coordinates by this factor before measuring, e.g. 0.05 for a surface in "
      "50-micrometre voxels to measure in millimetres")
    ->check(CLI::PositiveNumber)
    ->capture_default_str();
}

void addSection(CLI::App& app, SectionOptions& options, int& status)
{
  CLI::App* section = app.add_subcommand("section",
    "Measure the cross-section area of an airway surface (a tube along z) at a height above "
    "its lowest vertex");
  section->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off, .om)")->required();
  section->add_option("--height", options.height, "Height above the lowest vertex, in the "
                                                  "mesh's units")
    ->required();
  section->add_option("--points", options.points, "CSV file for the smoothed outline points");
  addScaleOption(*section, options.scale);
  section->callback([&options, &status] { status = runSection(options); });
}

void addAirway(CLI::App& app, AirwayOptions& options, int& status)
{
  CLI::App* airway = app.add_subcommand("airway",
    "Profile of an airway surface along z: section area of each of N equal slices, the "
    "largest and smallest, and the enclosed volume");
  airway->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off, .om)")->required();
  airway->add_option("--slices", options.slices, "Number of slices")
    ->required()
    ->check(CLI::Range(1, 1000000));
  airway->add_option("--csv", options.csv, "CSV file for the table (slice,height,area)");
  airway->add_option("--colored", options.coloured,
    "Write the surface coloured by the section area of each vertex's slice (.ply or .off)");
  addScaleOption(*airway, options.scale);
  airway->callback([&options, &status] { status = runAirway(options); });
}

void addDelete(CLI::App& app, DeleteOptions& options, int& status)
{
  CLI::App* remove = app.add_subcommand("delete",
    "Delete vertices with their faces and keep the largest remaining component");
  remove->add_option("MESH", options.mesh, "Mesh file (.stl, .obj, .ply, .off)")->required();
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
  addAirway(app, airwayOptions, status);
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
