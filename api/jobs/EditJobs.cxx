/*
 * Edits a Tessarq record by cutting it along a loop of picked vertices or by deleting vertices.
 * Each job works on a copy of the given surface and reports a refusal or a failure through its
 * result's outcome.
 */
#include "EditJobs.h"

#include "JobServices.h"
#include "AxisTurns.h"
#include "Lorandix.h"

namespace lorandix
{
CutResult cutJob(const Tessarq& surface, const CutJobSettings& settings)
{
  CutResult result;
  // The axis is checked before the surface, so a bad facing is refused even for an empty surface.
  if (!isAxisName(settings.facing))
  {
    result.refuse("facing must be one of +x, -x, +y, -y, +z, -z, not '" + settings.facing + "'");
    return result;
  }
  if (!requireSurface(result, settings.name, static_cast<long long>(surface.faces.size())))
  {
    return result;
  }
  const JobErrors errors;
  Tessarq turned = surface;
  // The cut works as seen from +y: the copy is turned so the facing axis becomes +y, and both
  // parts are turned back afterward.
  turnAxisToPlusY(turned, settings.facing);
  extractMesh(turned, settings.picks, result.piece, result.rest);
  turnPlusYToAxis(result.piece, settings.facing);
  turnPlusYToAxis(result.rest, settings.facing);
  // An empty piece and an empty rest both fail, but the parts are still returned in the result.
  if (result.piece.faces.empty())
  {
    errors.Fail(result, "nothing was cut out of " + settings.name);
  }
  else if (result.rest.faces.empty())
  {
    // The piece is the whole surface (a loop that encloses no region, such
    // as a path there and back): the cut divides nothing.
    errors.Fail(result, "nothing of " + settings.name + " is left outside the cut-out piece");
  }
  return result;
}

DeleteResult deleteJob(const Tessarq& surface, const DeleteJobSettings& settings)
{
  DeleteResult result;
  if (!requireSurface(result, settings.name, static_cast<long long>(surface.faces.size())))
  {
    return result;
  }
  Tessarq input = surface;
  deleteVertex(input, settings.vertices, result.result);
  if (result.result.faces.empty())
  {
    // The result keeps whatever deleteVertex produced, here a record without faces.
    result.fail("no face of " + settings.name + " is left without the listed vertices");
  }
  return result;
}
}
