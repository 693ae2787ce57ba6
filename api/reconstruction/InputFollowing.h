#ifndef LORANDIX_INPUTFOLLOWING_H
#define LORANDIX_INPUTFOLLOWING_H

// The check that a closed surface built from a model follows the model's
// faces, and the message when it does not.

#include "lorandix_export.h"

#include <string>

class vtkPolyData;

namespace lorandix
{
/**
 * The share (0 to 1) of the triangles' area of `surface` that lies farther
 * than `distance` from `other`, measured at the centres of pieces about
 * `distance` across; 1 when `other` has no cells. A closed surface built
 * around a model gives a large share where the model has parts it cannot
 * follow: parts inside its outer surface, or left out of it.
 */
LORANDIX_EXPORT double areaFartherThan(vtkPolyData* surface, vtkPolyData* other, double distance);

/** How closely a closed surface built from a model follows the model's faces. */
struct InputFollowing
{
  /** 2 % of the model's bounding-box diagonal. */
  double distance = 0;
  /** Share (0 to 1) of the model's area farther than `distance` from the surface. */
  double farShare = 0;
  /**
   * At most 5 % of the area is that far: a slit narrower than the finest
   * cells, or two parts touching, may be closed over; whole parts may not
   * be left inside the outer surface or out of it.
   */
  bool follows = true;
};

/** Measures how closely `result` follows the faces of `input` (a cloud of points alone always does). */
LORANDIX_EXPORT InputFollowing measureFollowing(vtkPolyData* input, vtkPolyData* result);

/**
 * "S % of the area of INPUT lies farther than D (2 % of its diagonal) from
 * RESULT: it has parts a closed surface does not follow (…)", for a result
 * that does not follow its input.
 */
LORANDIX_EXPORT std::string describeNotFollowed(
  const InputFollowing& following, const std::string& input, const std::string& result);
}

#endif
