#ifndef LORANDIX_AIRWAYJOBS_H
#define LORANDIX_AIRWAYJOBS_H

// Jobs that measure an airway surface, a tube along z: the section at a
// height above its lowest vertex, and the profile of sections along it with
// the enclosed volume, by one of three methods; and the branches of an
// airway tree with sections across each. Installed for hosts.

#include "AirwayMesh.h"
#include "JobRecord.h"
#include "Lorandix.h"

#include <array>
#include <string>
#include <vector>

namespace lorandix
{
/** An airway surface read for measuring. */
struct AirwayReadResult : JobOutcome
{
  AirwayMesh mesh;
};

/** Reads an airway surface file as its faces give it; refused for points alone. */
LORANDIX_EXPORT AirwayReadResult readAirwayJob(const std::string& fileName);

/** The section at a height. */
struct SectionJobSettings
{
  std::string name = "the surface";
  /** Height above the lowest vertex, after scaling. */
  float height = 0.0f;
  /** Factor applied to the coordinates before measuring (e.g. voxels to millimetres). */
  double scale = 1.0;

  static constexpr SettingRange<double> scaleRange{ 1e-12, 1e12 };

  LORANDIX_EXPORT JobOutcome check() const;
};

/** The area of a section and its smoothed outline. */
struct SectionResult : JobOutcome
{
  float area = 0.0f;
  std::vector<std::array<float, 3>> outline;
  /** Height of the lowest vertex the height is measured from, after scaling. */
  double lowestZ = 0.0;
};

/** Measures the section of the band of faces around the height. */
LORANDIX_EXPORT SectionResult sectionJob(
  const AirwayMesh& mesh, const SectionJobSettings& settings);

/** How the sections of a profile are measured. */
enum class ProfileMethod
{
  /** The smoothed border of the band of faces around each slice's middle. */
  Band,
  /** The exact section by the plane z = middle of each slice. */
  Plane,
  /** Sections by planes perpendicular to the centre line, at equal steps along it. */
  Perpendicular
};

/** The method named "band", "plane" or "perpendicular"; false for another name. */
LORANDIX_EXPORT bool profileMethodNamed(const std::string& name, ProfileMethod& method);

/** A profile along the airway. */
struct ProfileJobSettings
{
  std::string name = "the surface";
  /** Number of slices, or of sections across the centre line (required). */
  int slices = 0;
  ProfileMethod method = ProfileMethod::Band;
  double scale = 1.0;

  static constexpr SettingRange<int> sliceRange{ 1, 1000000 };

  LORANDIX_EXPORT JobOutcome check() const;
};

/** The profile's sections, extremes and volume. */
struct ProfileResult : JobOutcome
{
  /** Heights of the slices' middles, or arc lengths along the centre line. */
  std::vector<double> positions;
  std::vector<double> areas;
  /** Area centroids of the sections across the centre line (Perpendicular only). */
  std::vector<std::array<double, 3>> centroids;
  /** Slice thickness (Band, Plane); centre-line length and step (Perpendicular). */
  float thickness = 0.0f;
  double length = 0.0;
  double step = 0.0;
  float largest = 0.0f;
  float smallest = 0.0f;
  /** The enclosed volume, openings closed by fans from their centroids. */
  float volume = 0.0f;
  int openings = 0;
  /** For every vertex: the area of its slice or nearest section, and its height in the slice. */
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  /** The surface as measured (scaled). */
  AirwayMesh mesh;
};

/** Measures the profile by the method; warns when band slices have gaps. */
LORANDIX_EXPORT ProfileResult profileJob(
  const AirwayMesh& mesh, const ProfileJobSettings& settings);

/**
 * The profile as a CSV table: "slice,height,area" for slices along z,
 * "section,arc_length,area,x,y,z" for sections across the centre line.
 */
LORANDIX_EXPORT std::string profileTable(const ProfileResult& profile, ProfileMethod method);

/** The branches of an airway tree. */
struct TreeJobSettings
{
  std::string name = "the surface";
  double scale = 1.0;
  /** The inlet (the largest opening, or the one nearest a point given in the
   *  scaled unit) and the step between sections (0: a tenth of each branch's
   *  mean diameter). */
  AirwayTreeSettings tree;

  static constexpr SettingRange<double> stepRange{ 0.0, 1e12 };

  LORANDIX_EXPORT JobOutcome check() const;
};

/** The tree's branches, sections and openings, and the surface measured. */
struct TreeResult : JobOutcome
{
  AirwayTreeResult tree;
  /** The surface as measured (scaled). */
  AirwayMesh mesh;
};

/**
 * Measures the airway tree of the scaled surface; fails with the reason when
 * the surface is no tree (a loop, a closed surface without an inlet). The
 * approximations taken are the tree's notes.
 */
LORANDIX_EXPORT TreeResult airwayTreeJob(const AirwayMesh& mesh, const TreeJobSettings& settings);
}

#endif
