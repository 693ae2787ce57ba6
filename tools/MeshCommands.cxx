// Subcommands on meshes as files hold them: the report, cuts, deletions and
// conversions between formats.

#include "Commands.h"

#include "EditJobs.h"
#include "FileJobs.h"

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

// picks keeps the order the user gave; facing starts as +y, and the parser accepts only the six
// signed axis names.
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
  const MeshResult read = readMeshJob({ options.mesh, false });
  if (!show(read))
  {
    return 1;
  }
  std::cout << infoReport(options.mesh, infoJob(read.mesh));
  return 0;
}

// The record's point and face counts, converted from container sizes to the long long that sizeOf
// takes.
std::string recordSize(const Tessarq& record)
{
  return sizeOf(static_cast<long long>(record.points.size()),
    static_cast<long long>(record.faces.size()));
}

// Reads, cuts, then writes the piece before the rest; each step stops the run with status 1 when
// show reports that it did not give what was asked, and the summary prints only after both writes.
int runCut(const CutOptions& options)
{
  const RecordResult read = readRecordJob({ options.mesh, true });
  if (!show(read))
  {
    return 1;
  }
  const CutResult cut = cutJob(read.record, { options.mesh, options.picks, options.facing });
  if (!show(cut) || !show(writeRecordJob(cut.piece, { options.piece })) ||
    !show(writeRecordJob(cut.rest, { options.rest })))
  {
    return 1;
  }
  // The first size is that of the record as read, before the cut.
  std::cout << "cut " << options.mesh << " (" << recordSize(read.record) << ") along a loop through "
            << options.picks.size() << " picked vertices\n"
            << "  enclosed piece: " << recordSize(cut.piece) << " -> " << options.piece << "\n"
            << "  rest:           " << recordSize(cut.rest) << " -> " << options.rest << "\n";
  return 0;
}

// Same chain as runCut with one output: read, delete, write, then the summary.
int runDelete(const DeleteOptions& options)
{
  const RecordResult read = readRecordJob({ options.mesh, true });
  if (!show(read))
  {
    return 1;
  }
  const DeleteResult deleted = deleteJob(read.record, { options.mesh, options.vertices });
  if (!show(deleted) || !show(writeRecordJob(deleted.result, { options.out })))
  {
    return 1;
  }
  // The written record is what deleteJob returned; the summary names it the largest remaining
  // component.
  std::cout << "deleted the listed vertices of " << options.mesh << " (" << recordSize(read.record)
            << ")\n"
            << "  largest remaining component: " << recordSize(deleted.result) << " -> "
            << options.out << "\n";
  return 0;
}

// One job both reads and writes, so the counts in the summary come from the ConvertResult and not
// from a surface held here.
int runConvert(const ConvertOptions& options)
{
  const ConvertResult converted = convertJob({ options.in, options.out });
  if (!show(converted))
  {
    return 1;
  }
  std::cout << "converted " << options.in << " (" << sizeOf(converted.vertices, converted.faces)
            << ") -> " << options.out << "\n";
  return 0;
}
}

void addInfo(CLI::App& app, CommandContext& context)
{
  // info has no options beyond MESH, so the returned subcommand is not kept.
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
  // With the comma delimiter, --pick 10,52,97,31 fills picks with four indices in that order.
  cut->add_option("--pick", options.picks, "Picked vertex indices in order, e.g. 10,52,97,31")
    ->required()
    ->delimiter(',');
  cut->add_option("--piece", options.piece, "Output file for the enclosed piece")->required();
  cut->add_option("--rest", options.rest, "Output file for the rest (largest component)")
    ->required();
  // capture_default_str shows +y as the default in help; any value other than the six listed is a
  // usage error.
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
  // Comma-delimited like --pick: --vertices 4,8,15 gives three indices.
  remove->add_option("--vertices", options.vertices, "Vertex indices to delete, e.g. 4,8,15")
    ->required()
    ->delimiter(',');
  remove->add_option("--out", options.out, "Output mesh file")->required();
}

void addConvert(CLI::App& app, CommandContext& context)
{
  // IN takes plain help text, while OUT uses writtenSurfaceHelp from the format table.
  const auto [convert, options] = addSubcommand<ConvertOptions>(app, context, "convert",
    "Convert a surface between formats: reads .vtk .vtp .ply .obj .stl .off, writes .vtk .ply "
    ".stl .obj .off .iv (Open Inventor) .smf",
    runConvert,
    { { "IN", &ConvertOptions::in, "Surface file to read" },
      { "OUT", &ConvertOptions::out, writtenSurfaceHelp() } });
}
}
}
