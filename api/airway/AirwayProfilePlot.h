#ifndef LORANDIX_AIRWAYPROFILEPLOT_H
#define LORANDIX_AIRWAYPROFILEPLOT_H

#include <string>
#include <vector>

namespace lorandix
{
/** Section area against the position along an airway, ready to draw. */
struct ProfilePlot
{
  /** Heights of the slices' middles or arc lengths along the centre line. */
  std::vector<double> positions;
  std::vector<double> areas;
  std::string positionTitle;
  std::string areaTitle;
  /** Heading of the picture, e.g. the surface and its volume. */
  std::string title;
};

/**
 * Draws the profile with the toolkit's charts in an off-screen window of
 * width x height pixels, marks the smallest and the largest section (the
 * first of equal ones) and writes the picture as PNG. Needs an X display;
 * without one, for an empty profile or a file that cannot be written it
 * reports on standard error and returns false.
 */
bool writeProfilePlot(const ProfilePlot& plot, const std::string& fileName, int width, int height);

/** Section area against the distance from the inlet, one line per branch of a tree. */
struct BranchProfilePlot
{
  struct Branch
  {
    std::string name;
    std::vector<double> positions;
    std::vector<double> areas;
  };
  std::vector<Branch> branches;
  std::string positionTitle;
  std::string areaTitle;
  std::string title;
};

/**
 * Draws every branch as its own line (a legend names them when there are at
 * most 24) and writes the picture as PNG; fails as writeProfilePlot does.
 */
bool writeBranchProfilePlot(const BranchProfilePlot& plot, const std::string& fileName, int width,
  int height);
}

#endif
