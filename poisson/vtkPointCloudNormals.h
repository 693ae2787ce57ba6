#ifndef LORANDIX_VTKPOINTCLOUDNORMALS_H
#define LORANDIX_VTKPOINTCLOUDNORMALS_H

/**
 * vtkPointCloudNormals: oriented unit normals for a cloud of points, so that
 * points without faces can feed the surface reconstruction.
 *
 * The input is poly-data whose points sample a surface (cells, if any, are
 * passed through and not used). The output is the input with a point-data
 * array "Normals" of three floats per point:
 *
 * - each normal is the direction of least spread of the point and its
 *   NumberOfNeighbors nearest neighbours (the eigenvector of the smallest
 *   eigenvalue of their covariance), which is the surface's normal where the
 *   sampling is dense against the curvature;
 * - the signs are then made to agree along a minimum spanning tree of the
 *   neighbour graph, whose edge (i, j) weighs 1 - |n_i . n_j|, so that the
 *   orientation crosses flat regions first and sharp bends last;
 * - each connected part of that graph starts from its point farthest from
 *   the centroid of the whole cloud, whose normal is made to point away from
 *   that centroid: on a closed surface the normals then point outwards.
 *
 * The nearest neighbours and the covariances are computed in parallel, each
 * point on its own, and the orientation runs in a fixed order, so the result
 * is the same whatever the number of threads. A cloud of fewer than three
 * points gets no normals and fails the request with a toolkit error.
 */

#include <vtkPolyDataAlgorithm.h>

class vtkPointCloudNormals : public vtkPolyDataAlgorithm
{
public:
  static vtkPointCloudNormals* New();
  vtkTypeMacro(vtkPointCloudNormals, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /**
   * Neighbours (besides the point itself) whose spread gives a point's
   * normal, 2..100. More neighbours smooth noise; fewer keep thin parts
   * apart. Default 12.
   */
  vtkSetClampMacro(NumberOfNeighbors, int, 2, 100);
  vtkGetMacro(NumberOfNeighbors, int);

  /**
   * Turns over the point normals of each connected part of the faces of
   * orientedPoints (the whole set when it has no faces) whose normals point,
   * on the whole, towards the part's centroid: the sum of n . (p - centroid)
   * over its points is negative, beyond a thousandth of the sum of
   * |n| |p - centroid|, so that flat parts (a lone triangle, a sheet) keep
   * their normals. For a closed part that sum is three times its volume as
   * the normals see it, so after this call every closed part encloses a
   * positive volume. Returns the number of parts turned; nothing happens
   * without point normals.
   */
  static int OrientPartsOutwards(vtkPolyData* orientedPoints);

protected:
  vtkPointCloudNormals();
  ~vtkPointCloudNormals() override = default;

  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  int NumberOfNeighbors;

private:
  vtkPointCloudNormals(const vtkPointCloudNormals&) = delete;
  void operator=(const vtkPointCloudNormals&) = delete;
};

#endif
