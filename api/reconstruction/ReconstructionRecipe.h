#ifndef LORANDIX_RECONSTRUCTIONRECIPE_H
#define LORANDIX_RECONSTRUCTIONRECIPE_H

// The recipe of the reconstruction pipeline (MeshReconstruction.h): every
// number that shapes its result, in one place.

#include <algorithm>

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
   * An input of few vertices carries little beyond its own flat faces: it is
   * remeshed to at most this many vertices per input vertex (scans of 10^4
   * vertices and more keep `remeshedVertices`)...
   */
  int remeshedVerticesPerInputVertex = 12;
  /** ...but to no fewer than this many, enough points for a closed surface. */
  int fewestRemeshedVertices = 5000;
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

  /**
   * The recipe for an input of `inputVertices` vertices: the remeshed
   * vertices limited to what the input carries, and where they are fewer
   * than `remeshedVertices`, the depth lowered until a face of the Poisson
   * cube holds no more finest cells (4^depth) than twice their number, so
   * that the finest cells are no finer than the points that fill them.
   */
  ReconstructionRecipe fittedTo(long long inputVertices) const
  {
    ReconstructionRecipe fitted = *this;
    const long long carried = std::max<long long>(
      this->fewestRemeshedVertices, this->remeshedVerticesPerInputVertex * inputVertices);
    if (carried >= this->remeshedVertices)
    {
      return fitted;
    }
    fitted.remeshedVertices = static_cast<int>(carried);
    while (fitted.depth > 1 && (1LL << (2 * fitted.depth)) > 2 * carried)
    {
      --fitted.depth;
    }
    return fitted;
  }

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
