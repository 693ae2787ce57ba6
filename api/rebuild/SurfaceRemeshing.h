#ifndef LORANDIX_SURFACEREMESHING_H
#define LORANDIX_SURFACEREMESHING_H

// Remeshing of a vtkSurface with the user's settings, the manifold repair
// included, as the remesh job runs it.

#include "vtkSurface.h"

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

namespace lorandix
{
/** The user's choices for remeshSurface. */
struct RemeshSettings
{
  /** Number of output vertices (clusters). */
  int vertices = 0;
  /** Place vertices by quadric error (keeps creases) instead of at centroids. */
  bool quadric = false;
  /** Curvature density exponent: 0 spreads vertices uniformly. */
  double gradation = 0.0;
  /** Minimum number of input vertices per output vertex. */
  int subsampling = 10;
  bool forceManifold = false;
  bool boundaryFixing = false;
  /** Rounds of tangential smoothing of the output vertices, back onto the input (0 to 100). */
  int relax = 0;
  /** The remesher's console output: 0 silent, 2 a line per clustering loop. */
  int consoleOutput = 0;
};

/**
 * The input remeshed with the settings, or null when the remesher gave
 * nothing or, with a message, when edges with more than two faces remain
 * after the manifold repair (tried when the first result has some).
 * `observer`, when given, receives the remesher's StageDoneEvent (the stage
 * name as char*) and LoopDoneEvent (the loop count as int*).
 */
vtkSmartPointer<vtkSurface> remeshSurface(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer = nullptr);
}

#endif
