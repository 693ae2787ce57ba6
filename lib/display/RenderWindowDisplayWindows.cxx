// The display layer's side of DisplayWindows: the algorithms' windows are
// RenderWindows, registered when the library is loaded.

#include "DisplayWindows.h"
#include "RenderWindow.h"

namespace
{
class RenderWindowDisplayWindows final : public DisplayWindows
{
public:
  // The constructor makes this the registered implementation, so constructing the one static
  // instance below is what installs it.
  RenderWindowDisplayWindows() { DisplayWindows::Register(this); }
  // Registering null on destruction leaves nothing pointing at this object after it is gone.
  ~RenderWindowDisplayWindows() override { DisplayWindows::Register(nullptr); }

  RenderWindow* New() override { return RenderWindow::New(); }
  // A null window is accepted and ignored. The other forwarders call through the window without
  // such a check.
  void Delete(RenderWindow* window) override
  {
    if (window)
    {
      window->Delete();
    }
  }
  void SetInputData(RenderWindow* window, vtkSurface* surface) override
  {
    window->SetInputData(surface);
  }
  void SetInputData(RenderWindow* window, vtkPolyData* data) override
  {
    window->SetInputData(data);
  }
  void AttachToRenderWindow(RenderWindow* window, RenderWindow* anchor) override
  {
    window->AttachToRenderWindow(anchor);
  }
  void DisplayRandomColors(RenderWindow* window, int n) override
  {
    window->DisplayRandomColors(n);
  }
  void SetLookupTable(RenderWindow* window, vtkLookupTable* table) override
  {
    window->SetLookupTable(table);
  }
  void DisplayInputEdges(RenderWindow* window) override { window->DisplayInputEdges(); }
  // The edges actor pointer converts to bool, so this is true once DisplayInputEdges or
  // SetInputEdges has created that actor.
  bool IsShowingEdges(RenderWindow* window) override { return window->GetEdgesActor(); }
  void SetWindowName(RenderWindow* window, const char* name) override
  {
    window->SetWindowName(name);
  }
  void Render(RenderWindow* window) override { window->Render(); }
  void Interact(RenderWindow* window) override { window->Interact(); }
  void Capture(RenderWindow* window, const char* fileName) override
  {
    window->Capture(fileName);
  }
};

// A namespace-scope object, constructed during static initialisation and destroyed at exit or
// unload.
RenderWindowDisplayWindows renderWindows;
}
