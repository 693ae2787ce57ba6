/*
 * Runs the airway measures. Every job first copies its settings' check into the JobOutcome base of
 * its result and returns at once when that is not ok. The section and profile jobs then scale the
 * mesh and find its highest and lowest vertex through prepareAirway. The section job measures at
 * one height. The profile job either cuts slices along z (measureSlices) or sections across the
 * centre line (measureAcross), then adds the capped volume. The tree job scales the mesh and
 * measures its branches. profileTable turns a profile result into CSV text.
 */
#include "AirwayJobs.h"

#include "AirwayMeasures.h"
#include "AirwayMeshData.h"
#include "AirwayTree.h"
#include "CrossSections.h"
#include "JobServices.h"
#include "TriMeshOperations.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace lorandix
{
AirwayReadResult readAirwayJob(const std::string& fileName)
{
  AirwayReadResult result;
  const JobErrors errors;
  // The mesh is filled in place inside the result. When the read succeeds, requireSurface judges
  // the face count, so a file of points alone does not pass.
  if (!readMeshOrReport(fileName, result.mesh.GetData().Mesh))
  {
    errors.Fail(result, "cannot read " + fileName);
  }
  else
  {
    requireSurface(result, fileName, result.mesh.GetNumberOfFaces());
  }
  return result;
}

namespace
{
// The mesh scaled, with its highest and lowest vertex; false, with the job
// failed, when it has no vertices to measure.
bool prepareAirway(JobOutcome& outcome, const std::string& name, double scale, TriMesh& mesh,
  int& highest, int& lowest)
{
  if (!requireSurface(outcome, name, static_cast<long long>(mesh.n_faces())))
  {
    return false;
  }
  scaleMesh(mesh, scale);
  const JobErrors errors;
  // Reached only when findAirwayEnds finds no ends. Fail records the error and its result becomes
  // the false returned, so the caller sees a failed job and stops.
  return findAirwayEnds(mesh, name, highest, lowest) ||
    errors.Fail(outcome, "no vertices to measure in " + name);
}
}

JobOutcome SectionJobSettings::check() const
{
  JobOutcome outcome;
  checkSetting(outcome, "the scale", this->scale, scaleRange);
  return outcome;
}

JobOutcome ProfileJobSettings::check() const
{
  JobOutcome outcome;
  // The && stops at the first setting out of range, so the outcome carries only that one error and
  // the scale is not checked.
  checkSetting(outcome, "slices", this->slices, sliceRange) &&
    checkSetting(outcome, "the scale", this->scale, SectionJobSettings::scaleRange);
  return outcome;
}

SectionResult sectionJob(const AirwayMesh& mesh, const SectionJobSettings& settings)
{
  SectionResult result;
  // The result is still empty here, so a refused setting returns with no measures.
  static_cast<JobOutcome&>(result) = settings.check();
  if (!result.ok())
  {
    return result;
  }
  // A copy is scaled, so the caller's mesh keeps its units. lowestZ and the area are therefore in
  // the scaled unit.
  TriMesh scaled = mesh.GetData().Mesh;
  int highest = -1;
  int lowest = -1;
  if (prepareAirway(result, settings.name, settings.scale, scaled, highest, lowest))
  {
    result.lowestZ = scaled.point(scaled.vertex_handle(lowest))[2];
    result.area = measureSectionAtHeight(scaled, lowest, settings.height, result.outline);
  }
  return result;
}

bool profileMethodNamed(const std::string& name, ProfileMethod& method)
{
  // The match is exact and case-sensitive, so "Band" is not recognised; on no match the method is
  // left untouched.
  const std::pair<const char*, ProfileMethod> methods[] = { { "band", ProfileMethod::Band },
    { "plane", ProfileMethod::Plane }, { "perpendicular", ProfileMethod::Perpendicular } };
  for (const auto& [known, value] : methods)
  {
    if (name == known)
    {
      method = value;
      return true;
    }
  }
  return false;
}

namespace
{
// For example, 3 gaps in 20 slices gives "in 3 of 20 slices the band has gaps: ..." followed by
// the half-width value.
std::string bandGapWarning(int gaps, int slices)
{
  std::ostringstream text;
  text << "in " << gaps << " of " << slices
       << " slices the band has gaps: triangles crossing the slice's middle lie more than the "
          "band half-width ("
       << bandHalfWidth
       << ") away from it, so the triangles are too large for the band; measure with the plane "
          "method";
  return text.str();
}

void measureSlices(ProfileResult& result, int highest, int lowest, const ProfileJobSettings& settings)
{
  // Only Band and Plane reach here, because Perpendicular goes to measureAcross; so every method
  // other than Plane maps to SectionMethod::Band.
  const AirwayProfile profile = measureAirwayProfile(result.mesh.GetData().Mesh, settings.slices,
    highest, lowest, result.perVertexArea, result.perVertexHeight,
    settings.method == ProfileMethod::Plane ? SectionMethod::Plane : SectionMethod::Band);
  const std::vector<float> areas = sliceAreaTable(profile, settings.slices);
  // Positions and areas are pushed in step, one per slice, so index j of each vector is slice j.
  for (int j = 0; j < settings.slices; ++j)
  {
    result.positions.push_back(sliceMiddle(j, profile.thickness));
    result.areas.push_back(areas[j]);
  }
  result.thickness = profile.thickness;
  result.largest = profile.largest;
  result.smallest = profile.smallest;
  if (profile.slicesWithBandGaps > 0)
  {
    result.warnings.push_back(bandGapWarning(profile.slicesWithBandGaps, settings.slices));
  }
}

bool measureAcross(ProfileResult& result, int highest, int lowest, const ProfileJobSettings& settings)
{
  const CrossSectionProfile profile = measureCrossSections(
    result.mesh.GetData().Mesh, settings.slices, highest, lowest, result.perVertexArea);
  // An empty profile fails the job before anything is pushed, so the result then has no positions,
  // areas or volume.
  if (profile.sections.empty())
  {
    return result.fail(
      settings.name + ": no centre line: the planes across z miss the surface");
  }
  for (const CrossSection& section : profile.sections)
  {
    result.positions.push_back(section.arcLength);
    result.areas.push_back(section.area);
    result.centroids.push_back({ section.centroid[0], section.centroid[1], section.centroid[2] });
  }
  result.length = profile.length;
  result.step = profile.step;
  result.largest = profile.largest;
  result.smallest = profile.smallest;
  return true;
}
}

ProfileResult profileJob(const AirwayMesh& mesh, const ProfileJobSettings& settings)
{
  ProfileResult result;
  static_cast<JobOutcome&>(result) = settings.check();
  if (!result.ok())
  {
    return result;
  }
  // The result's own copy is scaled in place, so the returned surface and its per-vertex arrays
  // are in the scaled unit.
  result.mesh = mesh;
  int highest = -1;
  int lowest = -1;
  if (!prepareAirway(
        result, settings.name, settings.scale, result.mesh.GetData().Mesh, highest, lowest))
  {
    return result;
  }
  if (settings.method == ProfileMethod::Perpendicular)
  {
    if (!measureAcross(result, highest, lowest, settings))
    {
      return result;
    }
  }
  else
  {
    measureSlices(result, highest, lowest, settings);
  }
  // Openings are closed by fans from their centroids, so the volume of an
  // open airway does not depend on where the origin lies.
  result.volume = cappedVolume(result.mesh.GetData().Mesh, result.openings);
  return result;
}

std::string profileTable(const ProfileResult& profile, ProfileMethod method)
{
  const bool across = method == ProfileMethod::Perpendicular;
  std::ostringstream table;
  // The classic locale keeps '.' as the decimal point and adds no digit grouping, whatever the
  // global locale, so the comma-separated columns stay parseable.
  table.imbue(std::locale::classic());
  table << std::setprecision(9) << (across ? "section,arc_length,area,x,y,z" : "slice,height,area")
        << "\n";
  // The heights and areas of slices are single precision, as the table printed beside them.
  for (std::size_t j = 0; j < profile.positions.size(); ++j)
  {
    // The value is rounded to float and then widened. At precision 9 an area of 0.1 prints as
    // 0.100000001, the digits a float holds.
    const double area = static_cast<float>(profile.areas[j]);
    table << j << ",";
    if (across)
    {
      // Centroids are filled only by measureAcross, one per position, so index j is valid only in
      // this branch.
      const std::array<double, 3>& centroid = profile.centroids[j];
      table << profile.positions[j] << "," << area << "," << centroid[0] << "," << centroid[1]
            << "," << centroid[2] << "\n";
    }
    else
    {
      table << static_cast<double>(static_cast<float>(profile.positions[j])) << "," << area << "\n";
    }
  }
  return table.str();
}

JobOutcome TreeJobSettings::check() const
{
  JobOutcome outcome;
  // A step of 0 is within range.
  checkSetting(outcome, "the scale", this->scale, SectionJobSettings::scaleRange) &&
    checkSetting(outcome, "step", this->tree.step, stepRange);
  return outcome;
}

TreeResult airwayTreeJob(const AirwayMesh& mesh, const TreeJobSettings& settings)
{
  TreeResult result;
  static_cast<JobOutcome&>(result) = settings.check();
  // The face check comes before the copy, so a mesh without faces is never copied.
  if (!result.ok() || !requireSurface(result, settings.name, mesh.GetNumberOfFaces()))
  {
    return result;
  }
  result.mesh = mesh;
  TriMesh& measured = result.mesh.GetData().Mesh;
  scaleMesh(measured, settings.scale);
  result.tree = measureAirwayTree(measured, settings.tree);
  if (!result.tree.measured)
  {
    // The tree's own message is prefixed with the surface name. The result still keeps the tree
    // and the scaled mesh.
    result.fail(settings.name + ": " + result.tree.message);
  }
  return result;
}
}
