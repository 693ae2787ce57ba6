#ifndef LORANDIX_MESHRECONSTRUCTION_H
#define LORANDIX_MESHRECONSTRUCTION_H

// Internal steps of the surface reconstruction behind meshRecon and testSTL:
// isotropic remeshing, removal of the faces around non-manifold edges, point
// normals, Poisson reconstruction, then the largest component decimated. A
// cloud of points alone skips the remeshing.

#include "ReconstructionObserver.h"
#include "ReconstructionRecipe.h"
#include "TriMesh.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

namespace lorandix
{
/**
 * Installs an observer of every reconstruction the calling thread runs while
 * it exists; reconstructions on other threads are not reported to it.
 */
class ScopedReconstructionObserver
{
public:
  explicit ScopedReconstructionObserver(ReconstructionObserver* observer);
  ~ScopedReconstructionObserver();
  ScopedReconstructionObserver(const ScopedReconstructionObserver&) = delete;
  ScopedReconstructionObserver& operator=(const ScopedReconstructionObserver&) = delete;

private:
  ReconstructionObserver* Previous;
};

/** Reads an STL file through the mesh-file layer (empty poly-data, with a message, when it cannot). */
vtkSmartPointer<vtkPolyData> readStl(const char* fileName);

/**
 * The input remeshed to the recipe's evenly spread vertices (100,000 by
 * default). Works on a copy: the caller's poly-data is not changed.
 */
vtkSmartPointer<vtkPolyData> remeshIsotropic(
  vtkPolyData* input, const ReconstructionRecipe& recipe = ReconstructionRecipe());

/** Deletes every face touching an end point of a non-manifold edge. */
void removeNonManifoldCells(vtkPolyData* surface);

/** Sets the toolkit's point normals of the surface as its normals. */
void addPointNormals(vtkPolyData* surface);

/**
 * The Poisson reconstruction of the oriented points, with the pipeline's
 * settings at octree depth `depth` (the recipe's, 8, by default): every point
 * splatted at that depth, or, without `uniformSplatting`, at the depth its
 * neighbourhood's density asks (for points of uneven density).
 */
vtkSmartPointer<vtkPolyData> reconstructPoisson(
  vtkPolyData* orientedPoints, int depth = ReconstructionRecipe().depth,
  bool uniformSplatting = true);

/** Writes a binary STL file; false, with a message, when nothing was written. */
bool writeBinaryStl(vtkPolyData* surface, const std::string& fileName);

/** Writes the mesh to "decimate_final.stl" (binary STL). */
void writeFinalMesh(TriMesh mesh);

/**
 * Core steps up to the Poisson reconstruction: remeshing, clean-up and
 * normals, reconstruction. A cloud of
 * points alone (no polygons) takes its own normals or normals estimated from
 * each point's neighbours, splatted at the depths their density asks. Null,
 * with a message, for an input without points or when the reconstruction
 * gives nothing.
 */
vtkSmartPointer<vtkPolyData> reconstructOrientedSurface(
  vtkPolyData* input, const ReconstructionRecipe& recipe = ReconstructionRecipe());

/** Length of the diagonal of the points' bounding box (0 without points). */
double boundingBoxDiagonal(vtkPolyData* surface);

/**
 * The length up to which the final decimation collapses edges, and says so
 * on standard output: `requested` when it is positive, otherwise the recipe's
 * rule for the input's bounding-box diagonal (by default 0.8 for a diagonal
 * of 100 or more, scans of human size in millimetres, and 0.008 x the
 * diagonal below that, so that small objects keep their shape whatever their
 * unit).
 */
float decimationEdgeLength(vtkPolyData* input, float requested = 0,
  const ReconstructionRecipe& recipe = ReconstructionRecipe());

/**
 * The last core step: the largest component of the reconstruction,
 * decimated by collapsing edges up to `edgeLength`.
 */
void finishReconstruction(vtkPolyData* reconstruction, TriMesh& mesh, float edgeLength);

/**
 * The whole core on the input with the recipe, decimating up to `edgeLength`
 * (0: chosen from the input's size by the recipe): the final surface, or
 * empty poly-data when it fails.
 */
vtkSmartPointer<vtkPolyData> reconstructSurface(vtkPolyData* input, float edgeLength = 0,
  const ReconstructionRecipe& recipe = ReconstructionRecipe());
}

#endif
