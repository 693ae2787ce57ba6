#ifndef LORANDIX_PICTUREJOBS_H
#define LORANDIX_PICTUREJOBS_H

// Jobs that draw a surface: an off-screen snapshot, with the colour scale of
// a coloured airway on request, and an interactive window.

#include "JobRecord.h"

#include <string>

class vtkPolyData;

namespace lorandix
{
/** True when there is an X display to draw in. */
bool isDisplayAvailable();

/** A snapshot of a surface. */
struct SnapshotJobSettings
{
  /** Image file: .png, .jpg, .bmp or .eps. */
  std::string image;
  int width = 800;
  int height = 800;
  bool edges = false;
  /**
   * A PLY file written by the airway profile with colours: its colours are
   * shown, with a legend of the scale its header records. Empty: none.
   */
  std::string colourScaleFile;

  static constexpr SettingRange<int> sizeRange{ 16, 8192 };
};

/** Refuses sizes outside their range and names that are not pictures; ok otherwise. */
LORANDIX_EXPORT JobOutcome checkSnapshotSettings(const SnapshotJobSettings& settings);

/** Renders the surface off-screen and writes the picture. Needs an X display. */
LORANDIX_EXPORT JobOutcome snapshotJob(vtkPolyData* surface, const SnapshotJobSettings& settings);

/** Refuses an interactive window when there is no screen to open it on. */
LORANDIX_EXPORT JobOutcome checkViewable();

/** Opens a window on the surface until the user closes it. Needs an X display. */
LORANDIX_EXPORT JobOutcome viewJob(vtkPolyData* surface, const std::string& title, bool edges);
}

#endif
