// Subcommands that measure an airway surface, a tube along z: the section at
// a height, and the profile of sections along it with the enclosed volume.

#include "Commands.h"

#include "AirwayJobs.h"
#include "AirwayMeshData.h"
#include "AirwayProfilePlot.h"
#include "AirwayTreeFiles.h"
#include "FileJobs.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "SurfaceFiles.h"

#include <array>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace lorandix
{
namespace cli
{
namespace
{
// Filled by the section subcommand's parser. Empty strings stand for options not given, and the
// height is measured from the surface's lowest vertex in the user's units.
struct SectionOptions
{
  std::string mesh;
  double scale = 1.0;
  std::string units;
  float height = 0.0f;
  std::string points;
};

// Filled by the airway subcommand's parser. The method starts as "band" and the inlet as "auto".
// The step stays 0 unless --step is given, because that option admits only positive numbers. Every
// empty file name means that output is not written.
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
  std::string inlet = "auto";
  double step = 0.0;
  std::string branches;
  std::string centreLines;
};

// The unit a surface file is declared in with --units, and the labels of the
// measures once its coordinates are converted to millimetres. Without a
// declared unit nothing is converted and nothing is labelled.
struct MeasureUnits
{
  // An empty unit leaves the factor at 1 and all labels empty. The parser admits only mm, cm and
  // m. For example, "cm" gives a factor of 10, so a point at z = 2.5 is measured at 25 mm.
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

  // This factor is multiplied into the scale. Because --units excludes --scale, only one of the
  // two factors can differ from 1 in a run.
  double toMillimetres = 1.0;
  std::string length;
  std::string area;
  std::string volume;
};

// Each step returns 1 at its first failure, after show has printed the warnings and the error. The
// settings are checked before the mesh is read, so bad arguments fail without any file work.
int runSection(const SectionOptions& options)
{
  const MeasureUnits units(options.units);
  // The effective scale is the user's factor times the unit factor. For example, --units m gives 1
  // × 1000.
  const SectionJobSettings settings{ options.mesh, options.height,
    options.scale * units.toMillimetres };
  if (!show(settings.check()))
  {
    return 1;
  }
  const AirwayReadResult read = readAirwayJob(options.mesh);
  if (!show(read))
  {
    return 1;
  }
  const SectionResult section = sectionJob(read.mesh, settings);
  if (!show(section))
  {
    return 1;
  }
  // The height printed is the one asked for, in the file's units, while the lowest z comes from
  // the job's result.
  std::cout << options.mesh << ": section at height " << options.height << units.length
            << " above the lowest vertex (z = " << static_cast<float>(section.lowestZ)
            << units.length << ")\n"
            << "  area:           " << section.area << units.area << "\n"
            << "  outline points: " << section.outline.size() << "\n";
  // The outline goes out only with --points. A write failure still returns 1 even though the
  // summary has already been printed.
  if (!options.points.empty())
  {
    // writeTable sets 9 significant digits, then this writes a header and one x,y,z row per
    // outline point.
    const bool written = writeTable(options.points, [&](std::ostream& table) {
      table << "x,y,z\n";
      for (const auto& p : section.outline)
      {
        table << p[0] << "," << p[1] << "," << p[2] << "\n";
      }
    });
    if (!written)
    {
      return 1;
    }
    std::cout << "  outline points written to " << options.points << "\n";
  }
  return 0;
}

// The profile's table (profileTable), complete or absent.
bool writeProfileTable(const std::string& fileName, const ProfileResult& profile,
  ProfileMethod method)
{
  // Success is decided by Finish. The confirmation is printed only after Finish succeeds.
  OutputFile table(fileName);
  table.Stream() << profileTable(profile, method);
  if (!table.Finish())
  {
    return false;
  }
  std::cout << "  table written to " << fileName << "\n";
  return true;
}

// The table of slices along z measured by the band or by the plane at their middle.
bool printSlices(const AirwayOptions& options, const MeasureUnits& units,
  const ProfileResult& profile)
{
  // The unit hint in the header appears only when a unit was declared, and the plane method is
  // mentioned only when it was chosen.
  std::cout << options.mesh << ": " << options.slices << " slices of thickness "
            << profile.thickness << units.length
            << (options.method == "plane" ? ", measured by the plane at their middle" : "")
            << "\n"
            << "  slice      height        area" << (units.area.empty() ? "" : "  (mm, mm\u00b2)")
            << "\n";
  for (std::size_t j = 0; j < profile.positions.size(); ++j)
  {
    // The positions and areas run in parallel, one entry per slice. The positions are heights
    // here.
    const float height = static_cast<float>(profile.positions[j]);
    const float area = static_cast<float>(profile.areas[j]);
    std::cout << std::setw(7) << j << std::setw(12) << height << std::setw(12) << area << "\n";
  }
  // Both band and plane tables use the Band layout. Without --csv the function returns true and
  // nothing is written.
  return options.csv.empty() || writeProfileTable(options.csv, profile, ProfileMethod::Band);
}

// The table of sections perpendicular to the centre line, at equal steps along it.
bool printSectionsAcross(const AirwayOptions& options, const MeasureUnits& units,
  const ProfileResult& profile)
{
  std::cout << options.mesh << ": " << options.slices
            << " sections across the centre line (length " << profile.length << units.length
            << ", step " << profile.step << units.length << ")\n"
            << "  section  arc length        area    centroid x           y           z\n";
  // The narrowest index starts at 0 and moves only on a strictly smaller area, so the first of
  // equal minima wins. For example, areas 4, 3, 3 give section 1.
  std::size_t smallest = 0;
  for (std::size_t j = 0; j < profile.positions.size(); ++j)
  {
    const float area = static_cast<float>(profile.areas[j]);
    std::cout << std::setw(9) << j << std::setw(12) << profile.positions[j] << std::setw(12)
              << area;
    for (int axis = 0; axis < 3; ++axis)
    {
      std::cout << std::setw(12) << profile.centroids[j][axis];
    }
    std::cout << "\n";
    smallest = profile.areas[j] < profile.areas[smallest] ? j : smallest;
  }
  const std::array<double, 3>& centroid = profile.centroids[smallest];
  std::cout << "  narrowest section: " << static_cast<float>(profile.areas[smallest])
            << units.area << " at arc length " << profile.positions[smallest] << units.length
            << ", centroid (" << centroid[0] << ", " << centroid[1] << ", " << centroid[2]
            << ")\n";
  return options.csv.empty() ||
    writeProfileTable(options.csv, profile, ProfileMethod::Perpendicular);
}

std::string volumeLine(float volume, int openings, const MeasureUnits& units)
{
  std::ostringstream line;
  // With openings = 0 only the volume is printed. With 2 the line ends "(2 openings closed by a
  // fan from their centroid)".
  line << "  volume:        " << volume << units.volume;
  if (openings > 0)
  {
    line << " (" << openings << (openings == 1 ? " opening" : " openings")
         << " closed by a fan from " << (openings == 1 ? "its" : "their") << " centroid)";
  }
  return line.str();
}

bool writeColouredAirway(
  const AirwayOptions& options, const MeasureUnits& units, ProfileResult& profile)
{
  Tessarq surface;
  // The profile's mesh is converted to a Tessarq for writing. The job's smallest and largest areas
  // set the ends of the colour scale.
  triMeshToTessarq(profile.mesh.GetData().Mesh, surface);
  if (!writeColouredMeshFile(options.coloured, surface, profile.perVertexArea, profile.smallest,
        profile.largest, "section area" + units.area))
  {
    return false;
  }
  std::cout << "  surface coloured by section area (red smallest, blue largest) written to "
            << options.coloured << "\n";
  return true;
}

bool drawProfile(const AirwayOptions& options, const MeasureUnits& units,
  const ProfileResult& profile)
{
  ProfilePlot plot;
  plot.positions = profile.positions;
  plot.areas = profile.areas;
  // The position axis is the arc length for perpendicular sections and the height above the lowest
  // vertex for band and plane.
  plot.positionTitle = (options.method == "perpendicular" ? "arc length along the centre line"
                                                          : "height above the lowest vertex") +
    units.length;
  std::ostringstream title;
  title << std::filesystem::path(options.mesh).filename().string() << ": volume "
        << profile.volume << units.volume;
  plot.title = title.str();
  plot.areaTitle = "section area" + units.area;
  if (!writeProfilePlot(plot, options.plot, 900, 600))
  {
    return false;
  }
  std::cout << "  profile drawn in " << options.plot << "\n";
  return true;
}

// Reads "auto" or "X,Y,Z" into the settings' inlet.
bool parseInlet(const std::string& text, AirwayTreeSettings& settings)
{
  if (text == "auto")
  {
    return true;
  }
  // For example, "1.5,-2,30" reads three numbers with a comma after each of the first two. Wrong
  // separators, non-numbers or anything left after trailing whitespace, such as "1,2,3,4", are
  // refused. The inlet may already hold partly read values then, but inletGiven stays false.
  std::istringstream fields(text);
  char comma1 = 0;
  char comma2 = 0;
  fields >> settings.inlet[0] >> comma1 >> settings.inlet[1] >> comma2 >> settings.inlet[2];
  if (!fields || comma1 != ',' || comma2 != ',' || !(fields >> std::ws).eof())
  {
    std::cerr << "lorandix: --inlet " << text << ": give auto or a point X,Y,Z\n";
    return false;
  }
  settings.inletGiven = true;
  return true;
}

void printTree(const AirwayOptions& options, const MeasureUnits& units, const AirwayTreeResult& tree)
{
  // The summary, the inlet and one row per branch go to standard output. The notes are sent as
  // warnings instead.
  std::cout << options.mesh << ": airway tree of " << tree.branches.size()
            << (tree.branches.size() == 1 ? " branch" : " branches") << ", "
            << tree.outlets.size() << (tree.outlets.size() == 1 ? " outlet" : " outlets") << ", "
            << tree.sections.size() << " sections\n"
            << "  inlet at (" << tree.inlet.centroid[0] << ", " << tree.inlet.centroid[1] << ", "
            << tree.inlet.centroid[2] << "), area " << tree.inlet.area << units.area << "\n"
            << "  branch parent gen       length    mean area     smallest           at     angle\n";
  for (const AirwayTreeBranch& b : tree.branches)
  {
    std::cout << std::setw(8) << b.id << std::setw(7) << b.parent << std::setw(4) << b.generation
              << " " << std::setw(12) << b.length << " " << std::setw(12) << b.meanArea << " "
              << std::setw(12) << b.smallestArea << " " << std::setw(12) << b.smallestAt << " "
              << std::setw(9) << b.angleToParent << "\n";
  }
  for (const std::string& note : tree.notes)
  {
    printWarning("lorandix: note: " + note + "\n");
  }
}

// OUT.ply becomes OUT_branches.ply: the same surface coloured by branch.
std::string branchColouredName(const std::string& fileName)
{
  // For example, "out/airway.ply" becomes "out/airway_branches.ply", and "airway" without an
  // extension becomes "airway_branches". An empty parent path leaves just the new name.
  const std::filesystem::path path(fileName);
  return (path.parent_path() / (path.stem().string() + "_branches" + path.extension().string()))
    .string();
}

bool writeColouredTree(const AirwayOptions& options, const MeasureUnits& units, AirwayMesh& mesh,
  const AirwayTreeResult& tree)
{
  Tessarq surface;
  triMeshToTessarq(mesh.GetData().Mesh, surface);
  // The colour range is the smallest and largest section area, seeded by the first section. With
  // no sections both ends stay 0.
  float smallest = 0.0f;
  float largest = 0.0f;
  for (std::size_t k = 0; k < tree.sections.size(); ++k)
  {
    const float area = static_cast<float>(tree.sections[k].area);
    smallest = k == 0 ? area : std::min(smallest, area);
    largest = k == 0 ? area : std::max(largest, area);
  }
  // Branch colours spread round the scale by the golden ratio, so that
  // neighbouring branches differ.
  std::vector<float> branchShade;
  for (int b : tree.perVertexBranch)
  {
    // For example, branch 1 gets 0.618, branch 2 gets 1.236 mod 1 = 0.236, and branch 3 gets
    // 0.854. A vertex with a negative branch gets 0, the same shade as branch 0.
    branchShade.push_back(b < 0 ? 0.0f : static_cast<float>(std::fmod(b * 0.618034, 1.0)));
  }
  const std::string byBranch = branchColouredName(options.coloured);
  // The area file is written first. The branch file is attempted only if it succeeded, because ||
  // stops at the first failure.
  if (!writeColouredMeshFile(options.coloured, surface, tree.perVertexArea, smallest, largest,
        "section area" + units.area) ||
    !writeColouredMeshFile(byBranch, surface, branchShade, 0.0f, 1.0f, "branch"))
  {
    return false;
  }
  std::cout << "  surface coloured by section area written to " << options.coloured
            << ", by branch to " << byBranch << "\n";
  return true;
}

bool drawTree(const AirwayOptions& options, const MeasureUnits& units, const AirwayTreeResult& tree)
{
  BranchProfilePlot plot;
  plot.title = std::filesystem::path(options.mesh).filename().string() + ": sections of " +
    std::to_string(tree.branches.size()) + " branches";
  plot.positionTitle = "distance from the inlet along the centre lines" + units.length;
  plot.areaTitle = "section area" + units.area;
  // One line is made per branch in the order of tree.branches. Each section's branch number is
  // then used as a position in that list, so the numbers must run from 0 in the same order.
  for (const AirwayTreeBranch& branch : tree.branches)
  {
    plot.branches.push_back({ "branch " + std::to_string(branch.id), {}, {} });
  }
  for (const AirwayTreeSection& section : tree.sections)
  {
    plot.branches[section.branch].positions.push_back(section.distanceFromInlet);
    plot.branches[section.branch].areas.push_back(section.area);
  }
  if (!writeBranchProfilePlot(plot, options.plot, 900, 600))
  {
    return false;
  }
  std::cout << "  sections drawn in " << options.plot << "\n";
  return true;
}

int runAirwayTree(const AirwayOptions& options, const MeasureUnits& units, const AirwayMesh& mesh,
  const TreeJobSettings& settings)
{
  TreeResult measured = airwayTreeJob(mesh, settings);
  if (!show(measured))
  {
    return 1;
  }
  const AirwayTreeResult& tree = measured.tree;
  printTree(options, units, tree);
  // The outputs are written in order: sections, branches, centre lines, coloured surfaces, plot.
  // && stops at the first failure, so later files are not written and the run returns 1.
  const bool written = (options.csv.empty() || writeSectionTable(options.csv, tree)) &&
    (options.branches.empty() || writeBranchTable(options.branches, tree)) &&
    (options.centreLines.empty() || writeCentreLines(options.centreLines, tree)) &&
    (options.coloured.empty() || writeColouredTree(options, units, measured.mesh, tree)) &&
    (options.plot.empty() || drawTree(options, units, tree));
  if (written)
  {
    // The three tables are confirmed only once every write has succeeded. The coloured surfaces
    // and the plot print their own confirmations.
    for (const auto& [fileName, what] : { std::pair(options.csv, "section table"),
           std::pair(options.branches, "branch table"), std::pair(options.centreLines, "centre lines") })
    {
      if (!fileName.empty())
      {
        std::cout << "  " << what << " written to " << fileName << "\n";
      }
    }
  }
  return written ? 0 : 1;
}

// The tree of branches, measured from the surface itself.
int runTree(const AirwayOptions& options, char** argv)
{
  // Every argument is checked before the mesh is read: the settings, the inlet, the extensions and
  // the display.
  const MeasureUnits units(options.units);
  TreeJobSettings settings;
  settings.name = options.mesh;
  settings.scale = options.scale * units.toMillimetres;
  settings.tree.step = options.step;
  if (!show(settings.check()) || !parseInlet(options.inlet, settings.tree))
  {
    return 1;
  }
  if (!options.centreLines.empty() && !hasExtension(options.centreLines, ".vtp"))
  {
    std::cerr << "lorandix: " << options.centreLines << ": the centre lines' name must end in .vtp\n";
    return 1;
  }
  if (!options.plot.empty() && !hasExtension(options.plot, ".png"))
  {
    std::cerr << "lorandix: " << options.plot << ": the plot's name must end in .png\n";
    return 1;
  }
  // provideDisplay may replace this process with a run under xvfb-run. Doing it before reading the
  // mesh avoids reading the mesh twice.
  if (!options.plot.empty() && !provideDisplay(argv))
  {
    return 1;
  }
  const AirwayReadResult read = readAirwayJob(options.mesh);
  return show(read) ? runAirwayTree(options, units, read.mesh, settings) : 1;
}

int runAirway(const AirwayOptions& options, char** argv)
{
  // "tree" takes its own path. The rest of this function serves band, plane and perpendicular.
  if (options.method == "tree")
  {
    return runTree(options, argv);
  }
  const MeasureUnits units(options.units);
  ProfileJobSettings settings;
  settings.name = options.mesh;
  settings.slices = options.slices;
  settings.scale = options.scale * units.toMillimetres;
  // The result is not checked here because the parser admits only the four method names, and
  // "tree" was handled above.
  profileMethodNamed(options.method, settings.method);
  if (!show(settings.check()))
  {
    return 1;
  }
  if (!options.plot.empty() && !hasExtension(options.plot, ".png"))
  {
    std::cerr << "lorandix: " << options.plot << ": the plot's name must end in .png\n";
    return 1;
  }
  if (!options.plot.empty() && !provideDisplay(argv))
  {
    return 1;
  }
  const AirwayReadResult read = readAirwayJob(options.mesh);
  if (!show(read))
  {
    return 1;
  }
  ProfileResult profile = profileJob(read.mesh, settings);
  if (!show(profile))
  {
    return 1;
  }
  // Perpendicular sections get the table with arc lengths and centroids. Band and plane get the
  // slice table.
  const bool printed = settings.method == ProfileMethod::Perpendicular
    ? printSectionsAcross(options, units, profile)
    : printSlices(options, units, profile);
  if (!printed)
  {
    return 1;
  }
  std::cout << "  largest area:  " << profile.largest << units.area << "\n"
            << "  smallest area: " << profile.smallest << units.area << "\n"
            << volumeLine(profile.volume, profile.openings, units) << "\n";
  // The coloured surface comes before the plot, and the plot is drawn only if the coloured surface
  // was written or not asked for.
  const bool coloured =
    options.coloured.empty() || writeColouredAirway(options, units, profile);
  return coloured && (options.plot.empty() || drawProfile(options, units, profile)) ? 0 : 1;
}

// The band measured around a height is 0.5 wide in the surface's unit, so a
// surface stored in finer units (voxels, micrometres) is measured in another.
void addScaleOptions(CLI::App& subcommand, double& scale, std::string& units)
{
  // The factor must be positive. The unit is limited to mm, cm and m and excludes --scale, so a
  // command line gives one or the other.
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
}

void addSection(CLI::App& app, CommandContext& context)
{
  const auto [section, options] = addSubcommand<SectionOptions>(app, context, "section",
    "Measure the cross-section area of an airway surface (a tube along z) at a height above "
    "its lowest vertex",
    runSection,
    { { "MESH", &SectionOptions::mesh, meshFileHelp() } });
  // --height is required, so a section is never taken at a default height.
  section->add_option("--height", options.height, "Height above the lowest vertex, in the "
                                                  "mesh's units (millimetres with --units)")
    ->required();
  section->add_option("--points", options.points, "CSV file for the smoothed outline points");
  addScaleOptions(*section, options.scale, options.units);
}

void addAirway(CLI::App& app, CommandContext& context)
{
  // The lambda keeps context by reference to pass argv when the subcommand runs, so context must
  // outlive parsing and running.
  const auto [airway, options] = addSubcommand<AirwayOptions>(app, context, "airway",
    "Profile of an airway surface along z: section area of each of N equal slices, the "
    "largest and smallest, and the enclosed volume; or, with --method tree, the branches of "
    "an airway tree with sections across each",
    [&context](const AirwayOptions& asked) { return runAirway(asked, context.argv); },
    { { "MESH", &AirwayOptions::mesh, meshFileHelp() } });
  airway->add_option("--slices", options.slices,
    withRange("Number of slices (not with --method tree)", ProfileJobSettings::sliceRange));
  airway->add_option("--method", options.method,
       "band: the smoothed border of the band of faces around each slice's middle; plane: "
       "the exact section by the plane z = middle of each slice; perpendicular: sections by "
       "planes perpendicular to the centre line, at equal steps along it; tree: the branches "
       "of an airway tree, each with its centre line and sections across it")
    ->check(CLI::IsMember({ "band", "plane", "perpendicular", "tree" }))
    ->capture_default_str();
  airway->add_option("--csv", options.csv,
    "CSV file for the table (slice,height,area; section,arc_length,area,x,y,z across; one "
    "row per section with the tree)");
  // The flag is spelled --colored, but it fills the coloured field. Likewise, --centerlines fills
  // centreLines.
  airway->add_option("--colored", options.coloured,
    "Write the surface coloured by the section area of each vertex's slice (.ply or .off); "
    "the tree also writes OUT_branches coloured by branch");
  airway->add_option("--plot", options.plot,
    "PNG picture of the section area along the airway, with the smallest and largest "
    "section and the volume (tree: one line per branch against the distance from the inlet)");
  airway->add_option("--inlet", options.inlet,
    "Tree: auto (the largest opening) or X,Y,Z, a point near the inlet opening (on a closed "
    "surface, where the air enters), in the measuring unit")
    ->capture_default_str();
  airway->add_option("--step", options.step,
    "Tree: distance between sections along each branch, in the measuring unit (default: a "
    "tenth of the branch's mean diameter)")
    ->check(CLI::PositiveNumber);
  airway->add_option("--branches", options.branches, "Tree: CSV file for the table of branches");
  airway->add_option("--centerlines", options.centreLines,
    "Tree: the centre lines as poly-lines with the section areas as point data (.vtp)");
  addScaleOptions(*airway, options.scale, options.units);
}
}
}
