#ifndef LORANDIX_RECONSTRUCTIONJOBSTEPS_H
#define LORANDIX_RECONSTRUCTIONJOBSTEPS_H

// Internal steps of the reconstruction jobs (ReconstructionJobs.h): the
// memory a Poisson reconstruction needs and the words for an unsound result.

#include "SurfaceTopology.h"

#include <string>

class vtkPolyData;

namespace lorandix
{
/**
 * The estimated peak memory, in bytes, of a Poisson reconstruction of the
 * oriented points (and faces) at the depth, from the samples it takes there
 * and the finest cells of that depth they lie in.
 */
double poissonMemoryNeed(vtkPolyData* oriented, int depth);

/**
 * Why the surface is not closed and facing outwards ("; 3 open edges"), or
 * not one piece when `onePiece`; empty when it is sound.
 */
std::string problemsOf(const SurfaceSoundness& soundness, bool onePiece);
}

#endif
