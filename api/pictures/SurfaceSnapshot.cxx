/*
 * Writes an off-screen picture of a surface: the name and the display are checked before any
 * window is made, then the caller's dress runs, and the window is switched off-screen, sized and
 * captured.
 */
#include "SurfaceSnapshot.h"

#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"

#include <vtkRenderWindow.h>

#include <cstdio>
#include <fstream>

namespace lorandix
{
bool isImageName(const std::string& fileName)
{
  for (const char* extension : { ".png", ".jpg", ".bmp", ".eps" })
  {
    if (hasExtension(fileName, extension))
    {
      return true;
    }
  }
  return false;
}

bool writeSnapshot(vtkSurface* surface, const std::string& image, int width, int height,
  bool edges, const std::function<bool(RenderWindow*)>& dress)
{
  if (!isImageName(image))
  {
    printError(image + ": the image name must end in .png, .jpg, .bmp or .eps\n");
    return false;
  }
  if (!RenderWindow::IsDisplayAvailable())
  {
    printError("a snapshot needs an X display and none is set (run under xvfb-run)\n");
    return false;
  }
  RenderWindow* window = RenderWindow::New();
  window->SetInputData(surface);
  if (edges)
  {
    window->DisplayInputEdges();
  }
  // The window comes from New, so it is deleted on every path after this one, including when the
  // dress refuses.
  if (dress && !dress(window))
  {
    window->Delete();
    return false;
  }
  window->GetvtkRenderWindow()->SetOffScreenRendering(1);
  window->SetSize(width, height);
  const bool written = window->Capture(image.c_str());
  window->Delete();
  return written;
}
}
