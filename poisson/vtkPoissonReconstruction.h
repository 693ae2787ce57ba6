#ifndef LORANDIX_VTKPOISSONRECONSTRUCTION_H
#define LORANDIX_VTKPOISSONRECONSTRUCTION_H

/**
 * vtkPoissonReconstruction: a closed triangle surface from oriented points.
 *
 * The input is poly-data whose points carry point normals (any data-array
 * type with three components); only the points and their normals are used,
 * cells are ignored. The normals should point out of the object. The filter
 * solves for an implicit function whose gradient matches the normals on an
 * octree fitted around the points (poisson::Octree) and returns the level
 * set of that function at the samples as triangles: a new point set and one
 * polygon cell per triangle, nothing else (no normals, no scalars).
 *
 * The octree spans a cube centred on the input's bounding box whose edge is
 * BoundingCubeScale times the box's largest extent, whatever the object's
 * size (points all at one place get a cube of edge BoundingCubeScale).
 * Output points come in two runs: first the in-core points (those on
 * extraction-block boundaries, or every surface point when
 * ExtractionBlockDepth is 0), then the out-of-core points (those inside the
 * blocks, and the centres added to split folded polygons), in the order they
 * were made; triangle indices refer to that order.
 *
 * The output is closed: every edge lies in exactly two triangles that run
 * through it in opposite directions, and the triangles face out of the
 * solid, so the enclosed volume is positive. A solid that reaches the cube's
 * border (an open sheet, normals that point inwards) is closed half a cell
 * inside the border.
 *
 * Input without point normals prints "The data set does not contain
 * normals! This is a fatal error!" to standard output and leaves the output
 * empty; the request still succeeds. A Depth outside 0..14, a run that runs
 * out of memory, or an extracted surface that is not closed, is reported
 * through vtkErrorMacro: the output is empty and the request fails, and the
 * process goes on.
 *
 * Progress events report 0.2 after splatting, 0.4 once the tree is shaped
 * and the divergence computed, 0.6 after the solve and 0.8 after the
 * extraction (the pipeline adds 0 and 1 around the request).
 *
 * The engine's allocators and modes belong to the calling thread, so
 * reconstructions may run on several threads at once; inside a run the
 * toolkit's worker threads share the Laplacian rows and the projection of
 * the solutions, with the same output whatever their number.
 * Every run starts from the same state, so equal input and settings give
 * equal output, and its memory is released when it ends.
 */

#include <vtkPolyDataAlgorithm.h>

class vtkPoissonReconstruction : public vtkPolyDataAlgorithm
{
public:
  static vtkPoissonReconstruction* New();
  vtkTypeMacro(vtkPoissonReconstruction, vtkPolyDataAlgorithm);

  /** Nonzero: no pruning of the branches without samples after splatting. Default 0. */
  vtkSetMacro(KeepEmptyBranches, int);

  /**
   * Nonzero: each normal keeps its length, which weighs its sample; 0: normals
   * are made unit length. Default 0.
   */
  vtkSetMacro(UseNormalMagnitude, int);

  /**
   * Finest octree depth, 0..14: the surface resolves details down to about
   * the cube's edge / 2^Depth. Default 8.
   */
  vtkSetMacro(Depth, int);

  /**
   * Nonzero: every sample is splatted at Depth; 0: at a depth chosen from the
   * local sampling density (NodeSampleTarget). Default 0.
   */
  vtkSetMacro(UniformSplatting, int);

  /**
   * The tree is completed down to this many levels above every node that
   * holds a normal or a nonzero divergence. -1234 completes every leaf to
   * Depth; other negative values refine nothing. Default 0.
   */
  vtkSetMacro(RefineLevelGap, int);

  /** Samples per node aimed at by the density-adaptive splatting. Default 1. */
  vtkSetMacro(NodeSampleTarget, float);

  /** Edge of the reconstruction cube relative to the input's largest extent. Default 1.25. */
  vtkSetMacro(BoundingCubeScale, float);

  /**
   * Edge of the finest octree cells for points within `bounds` at the
   * current Depth and BoundingCubeScale: the spacing at which samples of a
   * surface pin the reconstruction down everywhere.
   */
  double FinestCellEdge(const double bounds[6]) const;

  /**
   * 0: the surface is extracted from the whole tree at once, all its points
   * in-core; otherwise block by block under depth Depth minus this value.
   * Default 8.
   */
  vtkSetMacro(ExtractionBlockDepth, int);

  /**
   * Below 1: each depth is solved as one system; otherwise depths deeper than
   * this value are solved in blocks. Default 8.
   */
  vtkSetMacro(SolverBlockDepth, int);

protected:
  vtkPoissonReconstruction();
  ~vtkPoissonReconstruction() override = default;

  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  int KeepEmptyBranches;
  int UseNormalMagnitude;
  int Depth;
  int UniformSplatting;
  int RefineLevelGap;
  float NodeSampleTarget;
  float BoundingCubeScale;
  int ExtractionBlockDepth;
  int SolverBlockDepth;

private:
  vtkPoissonReconstruction(const vtkPoissonReconstruction&) = delete;
  void operator=(const vtkPoissonReconstruction&) = delete;
};

#endif
