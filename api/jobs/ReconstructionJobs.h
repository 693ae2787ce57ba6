#ifndef LORANDIX_RECONSTRUCTIONJOBS_H
#define LORANDIX_RECONSTRUCTIONJOBS_H

// Jobs that build a closed surface: the whole reconstruction pipeline, and
// the Poisson reconstruction of oriented points with its sampling of faces,
// its orientation of normals and the check that the result follows the input.
// Installed for hosts.

#include "InputFollowing.h"
#include "JobRecord.h"
#include "ReconstructionObserver.h"
#include "ReconstructionRecipe.h"
#include "SurfaceTopology.h"
#include "vtkSurface.h"

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <cfloat>
#include <string>

namespace lorandix
{
/** A closed surface built from an input, and how sound it is. */
struct ClosedSurfaceResult : JobOutcome
{
  /**
   * The result; also kept, to be looked at, when it failed the checks. Its
   * vertices carry the input's point-data arrays (colours, scalars, labels,
   * normals as the input gives them; see transferVertexAttributes), with a
   * warning for each array that cannot be carried.
   */
  vtkSmartPointer<vtkSurface> surface;
  /** Closedness, components and orientation of the result. */
  SurfaceSoundness soundness;
  /** How closely the result follows the input's faces. */
  InputFollowing following;
  /** Wall time of the reconstruction itself. */
  double seconds = 0;
};

/** The whole reconstruction of a triangle surface. */
struct ReconJobSettings
{
  std::string name = "the surface";
  /**
   * Collapse edges up to this length in the end; 0 chooses it from the
   * input's size. Valid: 0 or a positive length.
   */
  float minimumEdgeLength = 0;
  /** Receives the stages as they end, when given. */
  ReconstructionObserver* observer = nullptr;
  /** The pipeline's sizes and depth; its defaults are the pipeline's own. */
  ReconstructionRecipe recipe;

  static constexpr SettingRange<int> remeshedVerticesRange{ 4, 10000000 };
  static constexpr SettingRange<int> subsamplingRange{ 1, 1000 };
  static constexpr SettingRange<double> decimationRange{ 0, FLT_MAX };

  /**
   * Refuses a negative or infinite minimum edge length, and a recipe outside
   * the ranges above (its decimation figures are lengths or a share, 0 or
   * more; its depth that of PoissonJobSettings).
   */
  LORANDIX_EXPORT JobOutcome check() const;
};

/**
 * Remeshes, cleans, orients and Poisson-reconstructs the surface, keeps the
 * largest component and decimates it. Fails unless the result is one closed
 * surface facing outwards that follows the input's faces.
 */
LORANDIX_EXPORT ClosedSurfaceResult reconJob(vtkPolyData* input, const ReconJobSettings& settings);

/** Where the normals of a Poisson reconstruction came from. */
enum class NormalSource
{
  /** The input's own point normals. */
  Given,
  /** Area-weighted vertex normals of the input's faces. */
  AreaWeighted,
  /** Estimated from each point's nearest neighbours, for points alone. */
  Estimated
};

/** A Poisson reconstruction of oriented points. */
struct PoissonJobSettings
{
  std::string name = "the surface";
  /** Octree depth: finer surfaces at higher depths. */
  int depth = 8;
  /** Receives the filter's ProgressEvent (the fraction as double*), when given. */
  vtkCommand* progress = nullptr;
  /**
   * Megabytes the job may use; 0: the memory the machine has available. A
   * depth whose estimated need exceeds it is refused before the work starts.
   */
  double maxMemory = 0;

  static constexpr SettingRange<int> depthRange{ 1, 12 };

  LORANDIX_EXPORT JobOutcome check() const;
};

/** The Poisson surface and how its oriented points were had. */
struct PoissonResult : ClosedSurfaceResult
{
  NormalSource normals = NormalSource::Given;
  /** Parts whose normals pointed inwards and were turned over. */
  int partsTurned = 0;
  /** Oriented points reconstructed: samples over the faces, or the input's points. */
  vtkIdType orientedPoints = 0;
  /** The points are the vertices with samples of faces larger than a finest cell. */
  bool sampledFaces = false;
};

/**
 * Reconstructs a closed surface from the input's points with their normals
 * (the input's own, area-weighted ones of its faces, or estimated ones for
 * points alone), turning parts whose normals point inwards. Faces larger
 * than a finest cell add samples, at most one per cell. Fails unless the result is closed,
 * facing outwards and follows the input's faces.
 */
LORANDIX_EXPORT PoissonResult poissonJob(vtkPolyData* input, const PoissonJobSettings& settings);
}

#endif
