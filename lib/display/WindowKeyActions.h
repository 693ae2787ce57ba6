#ifndef LORANDIX_WINDOWKEYACTIONS_H
#define LORANDIX_WINDOWKEYACTIONS_H

/**
 * WindowKeyActions: what the keys of MyInteractorStyleTrackballCamera do to
 * the window they are typed in.
 *
 * The interactor style holds its window as a RenderWindow pointer without
 * knowing the class; RenderWindow, which creates the style, hands it the
 * implementation of these actions together with itself. So the window
 * includes the style and the style does not include the window.
 */

class RenderWindow;
class vtkActor;
class vtkPolyData;
class vtkRenderWindow;

class WindowKeyActions
{
public:
  /** The displayed data: the surface if one was given, else the poly-data. */
  virtual vtkPolyData* GetInput(RenderWindow* window) = 0;
  virtual vtkRenderWindow* GetvtkRenderWindow(RenderWindow* window) = 0;
  virtual vtkActor* GetEdgesActor(RenderWindow* window) = 0;
  virtual void Render(RenderWindow* window) = 0;
  virtual void Capture(RenderWindow* window, const char* fileName) = 0;
  virtual void SetCaptureMagnificationFactor(RenderWindow* window, int factor) = 0;
  virtual void SkipInteractions(RenderWindow* window, int count) = 0;
  virtual void SaveCamera(RenderWindow* window, const char* fileName) = 0;
  /** 1 when the camera was read, 0 when the file cannot be opened. */
  virtual int LoadCamera(RenderWindow* window, const char* fileName) = 0;
  virtual void DisplayInputEdges(RenderWindow* window) = 0;
  virtual void SetInputEdges(RenderWindow* window, vtkPolyData* edges) = 0;
  virtual void SwitchDisplayIds(RenderWindow* window) = 0;
  virtual void EnableNormalMap(RenderWindow* window) = 0;
  virtual void SwitchOrientation(RenderWindow* window) = 0;

protected:
  WindowKeyActions() = default;
  virtual ~WindowKeyActions() = default;
  WindowKeyActions(const WindowKeyActions&) = delete;
  void operator=(const WindowKeyActions&) = delete;
};

#endif
