#ifndef LORANDIX_RECONSTRUCTIONJOBSTEPS_H
#define LORANDIX_RECONSTRUCTIONJOBSTEPS_H

// Internal steps of the reconstruction jobs (ReconstructionJobs.h): the
// words for an unsound result.

#include "SurfaceTopology.h"

#include <string>

namespace lorandix
{
/**
 * Why the surface is not closed and facing outwards ("; 3 open edges"), or
 * not one piece when `onePiece`; empty when it is sound.
 */
std::string problemsOf(const SurfaceSoundness& soundness, bool onePiece);
}

#endif
