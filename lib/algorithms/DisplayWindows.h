#ifndef LORANDIX_DISPLAYWINDOWS_H
#define LORANDIX_DISPLAYWINDOWS_H

/**
 * DisplayWindows: what the algorithms do with a display window when their
 * Display setting is on.
 *
 * The algorithms hold and hand out RenderWindow pointers but never see the
 * class: they open, fill, show and close windows through this interface. The
 * display layer, which draws, registers the one implementation when the
 * library is loaded. Without it (a program built from the lower layers
 * alone) no window opens: New gives null and every operation on a null
 * window does nothing, so the algorithms run as with Display 0.
 */

class RenderWindow;
class vtkLookupTable;
class vtkPolyData;
class vtkSurface;

class DisplayWindows
{
public:
  /** The registered implementation, or one that opens no window. */
  static DisplayWindows& Get();
  /** Makes windows the given implementation's (not owned; null unregisters). */
  static void Register(DisplayWindows* windows);

  virtual RenderWindow* New() = 0;
  virtual void Delete(RenderWindow* window) = 0;

  /** Shows a surface: its edges come from its edge table. */
  virtual void SetInputData(RenderWindow* window, vtkSurface* surface) = 0;
  /** Shows plain poly-data, even when the object is a surface. */
  virtual void SetInputData(RenderWindow* window, vtkPolyData* data) = 0;
  /** Shares the anchor's camera (an anchor of null changes nothing). */
  virtual void AttachToRenderWindow(RenderWindow* window, RenderWindow* anchor) = 0;
  /** Colours the scalars with n reproducible random colours, the last white. */
  virtual void DisplayRandomColors(RenderWindow* window, int n) = 0;
  virtual void SetLookupTable(RenderWindow* window, vtkLookupTable* table) = 0;
  virtual void DisplayInputEdges(RenderWindow* window) = 0;
  virtual bool IsShowingEdges(RenderWindow* window) = 0;
  virtual void SetWindowName(RenderWindow* window, const char* name) = 0;
  virtual void Render(RenderWindow* window) = 0;
  /** Waits for the user, unless the window skips interactions. */
  virtual void Interact(RenderWindow* window) = 0;
  /** Writes an image of the window; the format follows the extension. */
  virtual void Capture(RenderWindow* window, const char* fileName) = 0;

protected:
  DisplayWindows() = default;
  virtual ~DisplayWindows() = default;
  DisplayWindows(const DisplayWindows&) = delete;
  void operator=(const DisplayWindows&) = delete;
};

#endif
