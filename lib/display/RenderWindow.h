#ifndef LORANDIX_RENDERWINDOW_H
#define LORANDIX_RENDERWINDOW_H

/**
 * RenderWindow: the library's interactive display of a surface.
 *
 * One toolkit render window (600 x 600, white background) with one renderer
 * and an actor for the displayed surface or poly-data, plus optional actors
 * for its edges, highlighted vertices and edges, identifier labels and a
 * caption. Keys typed in the window (MyInteractorStyleTrackballCamera) save
 * captures, cameras and meshes and show details; mouse handling is the
 * toolkit's trackball camera. Windows attached to each other share one camera.
 *
 * Rendering needs an X server. Without one, rendering, interaction and
 * captures print one message and do nothing, so a host without a screen
 * keeps running.
 *
 * A window is created with New and destroyed with Delete. A copy shares the
 * toolkit objects of the original rather than duplicating them.
 */

#include "lorandix_export.h"

#include <vtkSmartPointer.h>

#include <set>
#include <string>

class vtkActor;
class vtkActor2D;
class vtkAlgorithmOutput;
class vtkCallbackCommand;
class vtkCamera;
class vtkIdList;
class vtkIntArray;
class vtkLookupTable;
class vtkObject;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkRenderWindow;
class vtkSurface;
class vtkTextActor;

class LORANDIX_EXPORT RenderWindow
{
public:
  static RenderWindow* New();
  void Delete();
  virtual ~RenderWindow();

  RenderWindow(const RenderWindow& other) = default;
  RenderWindow& operator=(const RenderWindow& other) = default;

  /** Gives the toolkit interactor this window's keyboard-driven style. */
  virtual void SetCustomInteractorStyle();

  // Window and camera.

  vtkRenderWindow* GetvtkRenderWindow();
  vtkRenderer* GetMeshRenderer();
  vtkCamera* GetCamera();
  vtkActor* GetMeshActor();
  vtkActor* GetEdgesActor();
  vtkLookupTable* GetLookupTable();

  /** The displayed surface when one was given, else the displayed poly-data. */
  vtkPolyData* GetInput();

  void SetSize(int width, int height);
  void SetWindowName(const char* name);
  void Render();

  /**
   * Runs the interactive loop until the user leaves it ("q" or "e"), unless
   * interactions are being skipped: then the call only counts one down.
   */
  void Interact();

  /** Number of coming Interact calls that return at once. */
  void SkipInteractions(int count);
  int GetSkipInteractions() const;

  /**
   * Shares the camera of `window` with this window and with every window
   * already attached to either; null and this window itself are ignored.
   */
  void AttachToRenderWindow(RenderWindow* window);

  /** The windows sharing this window's camera, this one included. */
  const std::set<RenderWindow*>& GetAttachedWindows() const;

  /** Writes the camera to a text file of five labelled lines. */
  void SaveCamera(const char* file);

  /**
   * Reads a camera written by SaveCamera; lines it lacks keep the current
   * values. Returns 0, with the camera unchanged, when the file cannot be read.
   */
  int LoadCamera(const char* file);

  // Displayed data.

  /** Displays the poly-data; returns the mesh actor. */
  vtkActor* SetInputData(vtkPolyData* input);

  /** Displays the surface; returns the mesh actor, or null for a null surface. */
  vtkActor* SetInputData(vtkSurface* input);

  /** Displays one more poly-data with its own black actor; returns the actor. */
  vtkActor* AddPolyData(vtkPolyData* polyData);

  /**
   * Colours the scalars of the displayed data with the table; null installs
   * the default three-entry table (0, 1 black, 2 faint blue).
   */
  void SetLookupTable(vtkLookupTable* table);

  /** Shows one integer per vertex (respectively face) in random colours. */
  void DisplayVerticesColors(vtkIntArray* colors);
  void DisplayCellsColors(vtkIntArray* colors);

  /**
   * A table of n colours (at least one): repeatable random colours, seeded
   * the same on every call, and white for the last entry.
   */
  void DisplayRandomColors(int numberOfColors);

  /** Red spheres of the given radius at the listed vertices; null removes them. */
  void HighLightVertices(vtkIdList* vertices, double radius);

  /** Red tubes of the given radius around the listed surface edges; null removes them. */
  void HighLightEdges(vtkIdList* edges, double radius);

  /** Highlights every non-manifold vertex of a displayed surface. */
  void DisplayNonManifoldVertices(double radius);

  /** Shows every edge of the displayed data as a line. */
  void DisplayInputEdges();

  /**
   * Shows the lines of `edges` over the surface; null removes them. Each line
   * takes one of four looks from GetEdgesVisibilityArray(): 0 hidden,
   * 1 half-transparent black (the default), 2 faint blue, 3 black.
   */
  void SetInputEdges(vtkPolyData* edges);
  vtkIntArray* GetEdgesVisibilityArray();

  /** Labels of the visible point ids and (in green) cell ids. */
  void SwitchDisplayIds();
  void SetDisplayIdsOn();
  void SetDisplayIdsOff();

  /** A caption at the bottom of the window; an empty text removes it. */
  void SetText(const char* text);

  /**
   * A label at a world position, in colour (r, g, b), with the given font
   * size; a nonzero `bold` draws it in bold.
   */
  void AddText(const char* text, float x, float y, float z, float r, float g, float b,
    int fontSize, int bold);

  /** Displays the data with smoothed normals (feature angle 60 degrees). */
  void EnableNormalMap();

  /** Reverses the orientation of a displayed surface. */
  void SwitchOrientation();

  /** Captures are this many times the window size (at least 1). */
  void SetCaptureMagnificationFactor(int factor);
  int GetCaptureMagnificationFactor() const;

  /**
   * Writes the rendered image; the format follows the name's extension in
   * any case: ".png", ".jpg" (quality 85), ".bmp" or ".eps". False, after a
   * message, when nothing could be rendered or written.
   */
  bool Capture(const char* file);

  /**
   * Writes an image in the format of the name's extension, as Capture does,
   * complete or not at all; false after a message naming the file and why.
   */
  static bool WriteImage(vtkAlgorithmOutput* image, const char* file);

  /**
   * True when an X server answers, so rendering will not fail. Once it has
   * answered, every window of the process shares that one connection.
   */
  static bool IsDisplayAvailable();

  /** Renders every attached window except the one passed as client data. */
  static void InteractionCallback(vtkObject* caller, unsigned long eventId, void* clientData,
    void* callData);

protected:
  RenderWindow();

private:
  bool CanRender();
  vtkActor* ShowPolyData(vtkPolyData* input);
  void FrameDataOnce();
  void ConfigureMapper(vtkPolyDataMapper* mapper);
  void UseLookupTableOn(vtkPolyDataMapper* mapper);
  void RemoveActor(vtkSmartPointer<vtkActor>& actor);
  void DisplayIntegerColors(vtkIntArray* colors, bool perVertex);
  vtkSmartPointer<vtkActor> BuildHighLight(vtkPolyData* source, double radius, bool tubes);
  vtkSmartPointer<vtkActor2D> BuildIdLabels(vtkAlgorithmOutput* anchors, bool cells);
  vtkSmartPointer<vtkActor2D> BuildFrame();

  vtkSmartPointer<vtkRenderWindow> Window;
  int SkipInteractionsCounter;
  vtkSmartPointer<vtkActor> MeshActor;
  vtkSmartPointer<vtkActor> VerticesHighLightActor;
  vtkSmartPointer<vtkActor> EdgesHighLightActor;
  vtkSmartPointer<vtkPolyData> InputPolyData;
  vtkSmartPointer<vtkSurface> InputSurface;
  vtkSmartPointer<vtkActor> EdgesActor;
  vtkSmartPointer<vtkLookupTable> LookupTable;
  int CaptureMagnificationFactor;
  vtkSmartPointer<vtkActor2D> IdsFrameActor;
  vtkSmartPointer<vtkActor2D> PointIdsActor;
  vtkSmartPointer<vtkActor2D> CellIdsActor;
  vtkSmartPointer<vtkTextActor> TextActor;
  std::set<RenderWindow*> AttachedWindows;
  bool Framed;
  vtkSmartPointer<vtkCallbackCommand> InteractionCommand;
};

#endif
