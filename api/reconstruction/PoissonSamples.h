#ifndef LORANDIX_POISSONSAMPLES_H
#define LORANDIX_POISSONSAMPLES_H

// The oriented points a Poisson reconstruction takes from a surface: its
// vertices with their normals, and samples of its faces larger than a
// finest cell, dense near their sides and sparse inside.

#include "vtkSurface.h"

#include <vtkSmartPointer.h>

class vtkPoissonReconstruction;
class vtkPolyData;

namespace lorandix
{
/**
 * Oriented samples of the triangles of `surface` where they pin a
 * reconstruction with finest cells of edge `spacing` down: every point with
 * its point normal, since a vertex stands for its faces where they lie
 * within a cell (a normal of 0, as a point of no face has, is passed over by
 * the reconstruction); and, on a triangle whose longest side exceeds a
 * cell, the centres of the pieces it is cut into by halving its sides
 * until each piece is no wider than the local spacing: `spacing` near the
 * triangle's corners and near its sides along which the surface bends (all
 * but those it shares with one face in its plane), half the distance to them
 * farther in, where it is flat, and at most 8 times `spacing`. Each centre
 * carries the triangle's normal turned to the side its corners' point
 * normals point to. Such a centre is kept only in a cell of a grid of edge
 * `spacing` that holds no sample yet: however many faces cross a cell, they
 * add at most one sample to it, so the count follows the input's vertices
 * and the length of its large faces' bends in cells more than their area. Needs point normals (none, no
 * samples); a spacing of 0 or less gives the corners alone.
 */
vtkSmartPointer<vtkPolyData> sampleFaces(vtkPolyData* surface, double spacing);

/**
 * The oriented points a Poisson reconstruction by `poisson`, set to its
 * depth, takes from a surface with point normals: its vertices, and samples
 * of its faces larger than a finest cell at most once per cell
 * (sampleFaces), or its own points when it has no faces.
 */
vtkSmartPointer<vtkPolyData> poissonSamples(
  vtkPolyData* oriented, const vtkPoissonReconstruction& poisson);

/**
 * Sets unit vertex normals weighted by the areas of the faces around each
 * vertex as the surface's point normals, pointing out of its faces' front
 * side; vertices without faces get (0, 0, 0).
 */
void addAreaWeightedNormals(vtkSurface* surface);
}

#endif
