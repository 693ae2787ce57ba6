#ifndef LORANDIX_VTKRANDOMTRIANGULATION_H
#define LORANDIX_VTKRANDOMTRIANGULATION_H

/**
 * vtkRandomTriangulation: synthetic test surfaces for the remeshing code.
 *
 * BuildRandomTriangulation makes, by type: 0 a Delaunay triangulation of
 * `count` random points in the unit square; 1 the same with points crowding
 * towards y = 0; 2 a graded triangulation of 15 x `count` points over
 * [-1, 1]^2, denser in each quadrant in turn; 3 type 2 bent onto a cylinder;
 * 4 type 2 without its (-, -) quadrant, bent; 5 a closed rounded cube
 * (subdivided six times); 6 a subdivided triangle with three extra points;
 * 7 the unit square subdivided `count` times. The random types always start
 * from the same seed, so a type and count always give the same surface.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class vtkSurface;

class LORANDIX_EXPORT vtkRandomTriangulation : public vtkObject
{
public:
  static vtkRandomTriangulation* New();

  /**
   * A new surface of the given type (types above 7 behave as 2, negative
   * ones as 0); the caller owns it.
   */
  static vtkSurface* BuildRandomTriangulation(int count, int type);

protected:
  vtkRandomTriangulation() = default;
  ~vtkRandomTriangulation() override = default;

private:
  vtkRandomTriangulation(const vtkRandomTriangulation&) = delete;
  void operator=(const vtkRandomTriangulation&) = delete;
};

#endif
