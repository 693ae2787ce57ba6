// Subcommands that measure an airway surface, a tube along z: the section at
// a height, and the profile of sections along it with the enclosed volume.

#include "Commands.h"

#include "AirwayJobs.h"
#include "AirwayProfilePlot.h"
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

int runSection(const SectionOptions& options)
{
  const MeasureUnits units(options.units);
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
  std::cout << options.mesh << ": section at height " << options.height << units.length
            << " above the lowest vertex (z = " << static_cast<float>(section.lowestZ)
            << units.length << ")\n"
            << "  area:           " << section.area << units.area << "\n"
            << "  outline points: " << section.outline.size() << "\n";
  if (!options.points.empty())
  {
    std::ofstream table;
    if (!openTable(options.points, table))
    {
      return 1;
    }
    table << std::setprecision(9) << "x,y,z\n";
    for (const auto& p : section.outline)
    {
      table << p[0] << "," << p[1] << "," << p[2] << "\n";
    }
    std::cout << "  outline points written to " << options.points << "\n";
  }
  return 0;
}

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

// The table of slices along z measured by the band or by the plane at their middle.
bool printSlices(const AirwayOptions& options, const MeasureUnits& units,
  const ProfileResult& profile)
{
  std::cout << options.mesh << ": " << options.slices << " slices of thickness "
            << profile.thickness << units.length
            << (options.method == "plane" ? ", measured by the plane at their middle" : "")
            << "\n"
            << "  slice      height        area" << (units.area.empty() ? "" : "  (mm, mm\u00b2)")
            << "\n";
  std::vector<std::vector<double>> rows;
  for (std::size_t j = 0; j < profile.positions.size(); ++j)
  {
    const float height = static_cast<float>(profile.positions[j]);
    const float area = static_cast<float>(profile.areas[j]);
    std::cout << std::setw(7) << j << std::setw(12) << height << std::setw(12) << area << "\n";
    rows.push_back({ static_cast<double>(j), height, area });
  }
  return options.csv.empty() || writeCsv(options.csv, "slice,height,area", rows);
}

// The table of sections perpendicular to the centre line, at equal steps along it.
bool printSectionsAcross(const AirwayOptions& options, const MeasureUnits& units,
  const ProfileResult& profile)
{
  std::cout << options.mesh << ": " << options.slices
            << " sections across the centre line (length " << profile.length << units.length
            << ", step " << profile.step << units.length << ")\n"
            << "  section  arc length        area    centroid x           y           z\n";
  std::vector<std::vector<double>> rows;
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
    rows.push_back({ static_cast<double>(j), profile.positions[j], area,
      profile.centroids[j][0], profile.centroids[j][1], profile.centroids[j][2] });
    smallest = profile.areas[j] < profile.areas[smallest] ? j : smallest;
  }
  const std::array<double, 3>& centroid = profile.centroids[smallest];
  std::cout << "  narrowest section: " << static_cast<float>(profile.areas[smallest])
            << units.area << " at arc length " << profile.positions[smallest] << units.length
            << ", centroid (" << centroid[0] << ", " << centroid[1] << ", " << centroid[2]
            << ")\n";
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

bool writeColouredAirway(
  const AirwayOptions& options, const MeasureUnits& units, ProfileResult& profile)
{
  Tessarq surface;
  triMeshToTessarq(profile.mesh, surface);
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

int runAirway(const AirwayOptions& options, char** argv)
{
  const MeasureUnits units(options.units);
  ProfileJobSettings settings;
  settings.name = options.mesh;
  settings.slices = options.slices;
  settings.scale = options.scale * units.toMillimetres;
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
  const bool coloured =
    options.coloured.empty() || writeColouredAirway(options, units, profile);
  return coloured && (options.plot.empty() || drawProfile(options, units, profile)) ? 0 : 1;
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
}

void addSection(CLI::App& app, CommandContext& context)
{
  const auto [section, options] = addSubcommand<SectionOptions>(app, context, "section",
    "Measure the cross-section area of an airway surface (a tube along z) at a height above "
    "its lowest vertex",
    runSection,
    { { "MESH", &SectionOptions::mesh, meshFileHelp() } });
  section->add_option("--height", options.height, "Height above the lowest vertex, in the "
                                                  "mesh's units (millimetres with --units)")
    ->required();
  section->add_option("--points", options.points, "CSV file for the smoothed outline points");
  addScaleOptions(*section, options.scale, options.units);
}

void addAirway(CLI::App& app, CommandContext& context)
{
  const auto [airway, options] = addSubcommand<AirwayOptions>(app, context, "airway",
    "Profile of an airway surface along z: section area of each of N equal slices, the "
    "largest and smallest, and the enclosed volume",
    [&context](const AirwayOptions& asked) { return runAirway(asked, context.argv); },
    { { "MESH", &AirwayOptions::mesh, meshFileHelp() } });
  airway->add_option("--slices", options.slices, withRange("Number of slices", ProfileJobSettings::sliceRange))
    ->required();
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
}
}
}
