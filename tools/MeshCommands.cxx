// Subcommands on meshes as files hold them: the report, cuts, deletions and
// conversions between formats.

#include "Commands.h"

#include "AxisTurns.h"
#include "Lorandix.h"
#include "MeshFiles.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"

#include <iostream>
#include <string>
#include <vector>

namespace lorandix
{
namespace cli
{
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

struct DeleteOptions
{
  std::string mesh;
  std::vector<int> vertices;
  std::string out;
};

struct ConvertOptions
{
  std::string in;
  std::string out;
};

// The file as read: its own vertices and faces, counted as they are, also
// where edges of more than two faces or separate fans meet at one vertex.
int runInfo(const InfoOptions& options)
{
  vtkSmartPointer<vtkPolyData> mesh;
  if (!readPolyDataFile(options.mesh, mesh))
  {
    return 1;
  }
  const MeshTopology topology = describeTopology(mesh);
  std::cout << options.mesh << "\n"
            << "  vertices:             " << topology.vertices << "\n"
            << "  faces:                " << topology.faces << "\n"
            << "  edges:                " << topology.edges << "\n"
            << "  non-manifold edges:   " << topology.nonManifoldEdges << "\n"
            << "  components:           " << topology.components << "\n"
            << "  boundary loops:       " << topology.boundaryLoops << "\n"
            << "  Euler characteristic: " << topology.euler << "\n"
            << "  closed:               " << (topology.closed ? "yes" : "no") << "\n";
  vtkNew<vtkSurface> surface;
  surface->CreateFromPolyData(mesh);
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
  turnAxisToPlusY(surface, options.facing);
  extractMesh(surface, options.picks, piece, rest);
  turnPlusYToAxis(piece, options.facing);
  turnPlusYToAxis(rest, options.facing);
  if (piece.faces.empty())
  {
    std::cerr << "lorandix cut: nothing was cut out of " << options.mesh
              << "; no file written\n";
    return 1;
  }
  if (!writeMeshFile(options.piece, piece) || !writeMeshFile(options.rest, rest))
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
  if (!writeMeshFile(options.out, result))
  {
    return 1;
  }
  std::cout << "deleted the listed vertices of " << options.mesh << " (" << sizeOf(surface)
            << ")\n"
            << "  largest remaining component: " << sizeOf(result) << " -> " << options.out
            << "\n";
  return 0;
}

int runConvert(const ConvertOptions& options)
{
  vtkNew<vtkSurface> surface;
  if (!readSurfaceFile(options.in, surface))
  {
    return 1;
  }
  // An STL file holds nothing but triangles: points alone would give an empty file.
  if ((hasExtension(options.out, ".stl") &&
        !requireFaces(options.in, static_cast<std::size_t>(surface->GetNumberOfCells()))) ||
    !writeSurfaceFile(options.out, surface))
  {
    return 1;
  }
  std::cout << "converted " << options.in << " (" << sizeOf(surface) << ") -> " << options.out
            << "\n";
  return 0;
}
}

void addInfo(CLI::App& app, CommandContext& context)
{
  addSubcommand<InfoOptions>(app, context, "info",
    "Print vertex, face, component and boundary counts and the surface report (edges, "
    "quality, valences)",
    runInfo, { { "MESH", &InfoOptions::mesh, meshFileHelp() } });
}

void addCut(CLI::App& app, CommandContext& context)
{
  const auto [cut, options] = addSubcommand<CutOptions>(app, context, "cut",
    "Cut a surface along the closed curve through picked vertices (shortest edge paths "
    "between consecutive picks) into the enclosed piece and the rest",
    runCut,
    { { "MESH", &CutOptions::mesh, meshFileHelp() } });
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
}

void addDelete(CLI::App& app, CommandContext& context)
{
  const auto [remove, options] = addSubcommand<DeleteOptions>(app, context, "delete",
    "Delete vertices with their faces and keep the largest remaining component",
    runDelete,
    { { "MESH", &DeleteOptions::mesh, meshFileHelp() } });
  remove->add_option("--vertices", options.vertices, "Vertex indices to delete, e.g. 4,8,15")
    ->required()
    ->delimiter(',');
  remove->add_option("--out", options.out, "Output mesh file")->required();
}

void addConvert(CLI::App& app, CommandContext& context)
{
  const auto [convert, options] = addSubcommand<ConvertOptions>(app, context, "convert",
    "Convert a surface between formats: reads .vtk .vtp .ply .obj .stl .off, writes .vtk .ply "
    ".stl .obj .off .iv (Open Inventor) .smf",
    runConvert,
    { { "IN", &ConvertOptions::in, "Surface file to read" },
      { "OUT", &ConvertOptions::out, writtenSurfaceHelp() } });
}
}
}
