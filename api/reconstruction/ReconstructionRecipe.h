#ifndef LORANDIX_RECONSTRUCTIONRECIPE_H
#define LORANDIX_RECONSTRUCTIONRECIPE_H

// The recipe of the reconstruction pipeline (MeshReconstruction.h): every
// number that shapes its result, in one place.

namespace lorandix
{
/**
 * How the reconstruction pipeline rebuilds a surface. The defaults are the
 * pipeline's own, tuned on scans of human size in millimetres (about 10^5 to
 * 10^6 vertices); the recon job runs with them.
 */
struct ReconstructionRecipe
{
  /**
   * Vertices of the isotropic remeshing that evens out the input's sampling
   * before the Poisson reconstruction (clusters of the remesher).
   */
  int remeshedVertices = 100000;
  /**
   * The remesher subdivides the input until it has this many vertices per
   * cluster, so that every cluster is a region of several vertices.
   */
  int subsampling = 10;
  /** Octree depth of the Poisson reconstruction: its finest cells are 2^-depth of its cube. */
  int depth = 8;
  /**
   * Inputs whose bounding-box diagonal is at least this long (scans of human
   * size in millimetres) are decimated up to `largeEdgeLength`.
   */
  double largeDiagonal = 100;
  /** The decimation's edge length for large inputs. */
  float largeEdgeLength = 0.8f;
  /**
   * Smaller inputs are decimated up to this share of their diagonal, so that
   * small objects keep their shape whatever their unit.
   */
  double edgeLengthShareOfDiagonal = 0.008;

  /** The length up to which the final decimation collapses edges, for an input of this diagonal. */
  float decimationEdgeLength(double diagonal) const
  {
    return diagonal >= this->largeDiagonal
      ? this->largeEdgeLength
      : static_cast<float>(this->edgeLengthShareOfDiagonal * diagonal);
  }
};
}

#endif
