#include "DisplayWindows.h"

namespace
{
/** Opens no window; every operation on the null windows it gives is nothing. */
class NoDisplayWindows final : public DisplayWindows
{
public:
  RenderWindow* New() override { return nullptr; }
  void Delete(RenderWindow*) override {}
  void SetInputData(RenderWindow*, vtkSurface*) override {}
  void SetInputData(RenderWindow*, vtkPolyData*) override {}
  void AttachToRenderWindow(RenderWindow*, RenderWindow*) override {}
  void DisplayRandomColors(RenderWindow*, int) override {}
  void SetLookupTable(RenderWindow*, vtkLookupTable*) override {}
  void DisplayInputEdges(RenderWindow*) override {}
  bool IsShowingEdges(RenderWindow*) override { return false; }
  void SetWindowName(RenderWindow*, const char*) override {}
  void Render(RenderWindow*) override {}
  void Interact(RenderWindow*) override {}
  void Capture(RenderWindow*, const char*) override {}
};

// Constant-initialised, so a registration made while the library loads is
// never overwritten.
DisplayWindows* registeredWindows = nullptr;
}

DisplayWindows& DisplayWindows::Get()
{
  static NoDisplayWindows none;
  return registeredWindows ? *registeredWindows : none;
}

void DisplayWindows::Register(DisplayWindows* windows)
{
  registeredWindows = windows;
}
