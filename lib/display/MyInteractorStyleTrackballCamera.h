#ifndef LORANDIX_MYINTERACTORSTYLETRACKBALLCAMERA_H
#define LORANDIX_MYINTERACTORSTYLETRACKBALLCAMERA_H

/**
 * MyInteractorStyleTrackballCamera: the keyboard of a RenderWindow.
 *
 * The mouse moves the camera as the toolkit's trackball style does. Keys:
 * "+"/"-" thicker or thinner edges; "0", "7", "9" write the displayed data to
 * "mesh.ply", "mesh.vtk", "mesh.stl"; "1", "2", "3" capture "Capture.jpg",
 * "Capture.eps", "Capture.png"; "4" asks for the capture magnification; "5"
 * and "6" save and load a camera file; "8" and "_" export the scene to OBJ
 * ("mesh") and VRML ("mesh.wrl"); "E" asks how many interactions to skip;
 * "i" identifiers; "n" smoothed normals; "o" reversed orientation; "x" edges;
 * "a" render; "v" and "t" print a vertex's coordinates or a triangle's
 * vertices. Any other key goes to the toolkit's style (e.g. "q" leaves the
 * interactive loop, "w"/"s" wireframe or surface, "r" resets the camera).
 * Questions are read from standard input.
 */

#include <vtkInteractorStyleTrackballCamera.h>

class RenderWindow;
class WindowKeyActions;

class MyInteractorStyleTrackballCamera : public vtkInteractorStyleTrackballCamera
{
public:
  static MyInteractorStyleTrackballCamera* New();
  vtkTypeMacro(MyInteractorStyleTrackballCamera, vtkInteractorStyleTrackballCamera);

  /**
   * The window the keys act on and what they do to it (neither owned); a null
   * window makes every key a toolkit key.
   */
  void SetRenderWindow(RenderWindow* window, WindowKeyActions* actions)
  {
    this->Window = window;
    this->Actions = actions;
  }
  RenderWindow* GetRenderWindow() const { return this->Window; }

  void OnChar() override;

protected:
  MyInteractorStyleTrackballCamera() = default;
  ~MyInteractorStyleTrackballCamera() override;

private:
  MyInteractorStyleTrackballCamera(const MyInteractorStyleTrackballCamera&) = delete;
  void operator=(const MyInteractorStyleTrackballCamera&) = delete;

  /** Handles a key of the window's own table; false for a toolkit key. */
  bool HandleWindowKey(char key);
  bool HandleFileKey(char key);
  bool HandleDisplayKey(char key);
  void ChangeEdgesWidth(double change);
  void ToggleEdges();
  void AskMagnificationFactor();
  void AskInteractionsToSkip();
  void SaveCameraAsked();
  void LoadCameraAsked();
  void PrintVertexAsked();
  void PrintTriangleAsked();

  RenderWindow* Window = nullptr;
  int EdgesShown = 0;
  WindowKeyActions* Actions = nullptr;
};

#endif
