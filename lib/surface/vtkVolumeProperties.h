#ifndef LORANDIX_VTKVOLUMEPROPERTIES_H
#define LORANDIX_VTKVOLUMEPROPERTIES_H

/**
 * vtkVolumeProperties: enclosed volume, surface area, point centroid and
 * shape index of a closed triangle surface.
 *
 * The input is a vtkPolyData whose cells are all triangles. The volume is
 * the sum, over the triangles, of the signed volumes of the tetrahedra they
 * form with the centroid of the points; it is positive when the triangles
 * turn counter-clockwise seen from outside (right-hand rule, normals
 * outwards) and negative for a surface oriented inwards, so its sign tells
 * the orientation of a closed surface. Taking the tetrahedra from the
 * centroid rather than from the origin keeps the terms small for surfaces
 * far from the origin. For an open surface the value depends on that
 * centroid and is no volume in the usual sense.
 *
 * The measures are computed lazily: every getter calls Update, which
 * recomputes only when the input or this object was modified since the last
 * computation, and fires StartEvent and EndEvent around it. Problems (no
 * input, an input without points or cells, a cell other than a triangle) are
 * reported with vtkErrorMacro, to ErrorEvent observers when there are any.
 * The measures then keep their previous values (all start at 0), except that
 * a cell other than a triangle stops the centroid, area and signed volume
 * where it is met: those hold the new centroid and the sums over the cells
 * before it, while the volume and the shape index stay as they were.
 *
 * Lengths are in the unit of the input's coordinates: the area is in that
 * unit squared and the volume in that unit cubed.
 */

#include "lorandix_export.h"

#include <vtkObject.h>
#include <vtkTimeStamp.h>

class vtkPolyData;

class LORANDIX_EXPORT vtkVolumeProperties : public vtkObject
{
public:
  static vtkVolumeProperties* New();
  vtkTypeMacro(vtkVolumeProperties, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /**
   * The surface to measure. The object keeps a reference to it; setting the
   * same surface again does not mark the object modified. Default: none.
   */
  virtual void SetInputData(vtkPolyData* input);
  virtual vtkPolyData* GetInputData();

  /**
   * Recomputes the measures when the input or this object was modified after
   * the last computation; reports an error when there is no input.
   */
  void Update();

  /** Absolute value of the signed volume, in cubed units. */
  double GetVolume();

  /**
   * Enclosed volume in cubed units, positive when the triangles are oriented
   * outwards.
   */
  double GetSignedVolume();

  /** Sum of the triangle areas, in squared units. */
  double GetSurfaceArea();

  ///@{
  /** Mean of the coordinates of all input points, used or not by a cell. */
  double GetXG();
  double GetYG();
  double GetZG();
  ///@}

  /**
   * √SurfaceArea / ∛Volume, divided by the same ratio for a sphere: 1 for a
   * sphere, larger for any other shape (about 1.114 for a cube). It does not
   * depend on the size of the surface; a surface that encloses no volume,
   * such as a flat one, has an infinite index.
   */
  double GetNormalizedShapeIndex();

  /**
   * Computes all measures from the input at once, whether or not it changed.
   * The getters call it through Update when needed.
   */
  void Execute();

protected:
  vtkVolumeProperties();
  ~vtkVolumeProperties() override;

  vtkPolyData* Input;
  double SurfaceArea;
  double Volume;
  double SignedVolume;
  double XG;
  double YG;
  double ZG;
  double NormalizedShapeIndex;
  vtkTimeStamp ExecuteTime;

private:
  vtkVolumeProperties(const vtkVolumeProperties&) = delete;
  void operator=(const vtkVolumeProperties&) = delete;
};

#endif
