#ifndef LORANDIX_REBUILDJOBS_H
#define LORANDIX_REBUILDJOBS_H

// Jobs that rebuild a triangle surface: remeshing by clustering with its
// repair and count policy, simplification to a count of vertices, and
// Delaunay edge flips.

#include "JobRecord.h"
#include "SurfaceRemeshing.h"
#include "SurfaceTopology.h"
#include "vtkSurface.h"

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <string>

namespace lorandix
{
/** A remeshing: the remesher's settings, with their ranges. */
struct RemeshJobSettings
{
  /** What the input is called in messages. */
  std::string name = "the surface";
  /** vertices (required), quadric, gradation, subsampling, forceManifold, boundaryFixing, relax. */
  RemeshSettings remeshing;
  /**
   * Megabytes the job may use; 0: the memory the machine has available. A
   * remeshing whose estimated need (mostly the input subdivided to
   * subsampling x vertices) exceeds it is refused before the work starts.
   */
  double maxMemory = 0;

  static constexpr SettingRange<int> vertexRange{ 1, 10000000 };
  static constexpr SettingRange<double> gradationRange{ 0.0, 10.0 };
  static constexpr SettingRange<int> subsamplingRange{ 1, 1000 };
  static constexpr SettingRange<int> relaxRange{ 0, 100 };

  /** Refuses settings outside their ranges. */
  LORANDIX_EXPORT JobOutcome check() const;
};

/** The estimated peak memory, in bytes, of remeshing the input with the settings. */
LORANDIX_EXPORT double remeshMemoryNeed(vtkSurface* input, const RemeshSettings& settings);

/**
 * A surface rebuilt from another. Remeshing and simplification carry the
 * input's point-data arrays (colours, scalars, labels, normals) onto the
 * surface's vertices (see transferVertexAttributes), with a warning for each
 * array that cannot be carried; Delaunay flips keep the vertices with their
 * arrays.
 */
struct RebuildResult : JobOutcome
{
  vtkSmartPointer<vtkSurface> surface;
  /** The input's size. */
  vtkIdType inputVertices = 0;
  vtkIdType inputFaces = 0;
  /** The property report of the result. */
  std::string report;
  /** Wall time of the work itself, without reading or writing. */
  double seconds = 0;
};

/**
 * The event an observer of remeshJob receives as each stage of the remesher
 * ends ("subdivision", "density", "clustering", "triangulation", "manifold
 * repair"), with the stage's name as char*.
 */
unsigned long remeshStageDoneEvent();

/**
 * Remeshes the surface to the vertices asked. When the manifold repair adds
 * vertices, at most 1 % of those asked, the result is kept and a warning says
 * how many; where it adds more, the remeshing runs again with as many
 * clusters fewer (up to six times). A result with fewer vertices in faces
 * than asked (clusters fell on pieces too small to carry a face, or the
 * clusters taken back were too many), or still more than 1 % over, is a
 * failure. With boundary fixing the vertices on the input's boundaries come
 * on top, and the warning says so. `observer` receives the remesher's events (see
 * remeshSurface).
 */
LORANDIX_EXPORT RebuildResult remeshJob(
  vtkSurface* input, const RemeshJobSettings& settings, vtkCommand* observer = nullptr);

/** A simplification to a number of vertices. */
struct SimplifyJobSettings
{
  std::string name = "the surface";
  /** Vertices to keep (required). */
  int vertices = 0;

  static constexpr SettingRange<int> vertexRange{ 4, 100000000 };

  LORANDIX_EXPORT JobOutcome check() const;
};

/**
 * Collapses edges of the surface by quadric error, keeping it manifold and
 * never turning a face over, until it has the vertices asked. Refused when
 * the surface has fewer vertices in its faces than asked; failed when no
 * further collapse keeps it manifold before the count is reached. Works on
 * the input, which holds the result afterwards.
 */
LORANDIX_EXPORT RebuildResult simplifyJob(vtkSurface* input, const SimplifyJobSettings& settings);

/** A surface after Delaunay edge flips. */
struct DelaunayResult : RebuildResult
{
  int flippedEdges = 0;
};

/** Flips edges of the surface (in place) until every interior edge meets the Delaunay criterion. */
LORANDIX_EXPORT DelaunayResult delaunayJob(
  vtkSurface* input, const std::string& name = "the surface");
}

#endif
