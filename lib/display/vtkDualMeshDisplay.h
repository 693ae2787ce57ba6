#ifndef LORANDIX_VTKDUALMESHDISPLAY_H
#define LORANDIX_VTKDUALMESHDISPLAY_H

/**
 * vtkDualMeshDisplay: shows one integer per vertex of a triangle surface as
 * coloured regions around the vertices (the dual cells).
 *
 * Every input triangle is cut into six pieces, two per corner, at its edge
 * midpoints and centroid. In the display surface, vertices 0 .. V-1 are the
 * input points, V + e is the midpoint of edge e and V + E + f the centroid of
 * face f; the pieces of face f are faces 6f .. 6f+5, two per corner in the
 * order of the face's vertices, each taking its corner's value. The display
 * surface is built once per input: new colours only recolour it.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class RenderWindow;
class vtkIntArray;
class vtkSurface;

class LORANDIX_EXPORT vtkDualMeshDisplay : public vtkObject
{
public:
  static vtkDualMeshDisplay* New();
  vtkTypeMacro(vtkDualMeshDisplay, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The surface to show; a new input discards the display surface. */
  void SetInputData(vtkSurface* input);

  /** One integer per input vertex; the last entry of the window's colours is white. */
  void SetColors(vtkIntArray* colors);

  /** Builds the display surface if needed, then colours it. */
  void Update();

  /** Runs Update; the surface stays owned by this object. */
  vtkSurface* GetOutput();

  /** The window showing the display surface. */
  RenderWindow* GetRenderWindow() { return this->DisplayWindow; }

protected:
  vtkDualMeshDisplay();
  ~vtkDualMeshDisplay() override;

private:
  vtkDualMeshDisplay(const vtkDualMeshDisplay&) = delete;
  void operator=(const vtkDualMeshDisplay&) = delete;

  void CreateDual();
  void ApplyColors();

  RenderWindow* DisplayWindow;
  vtkIntArray* Colors;
  vtkSurface* Input;
  vtkSurface* Output;
};

#endif
