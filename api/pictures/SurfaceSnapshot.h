#ifndef LORANDIX_SURFACESNAPSHOT_H
#define LORANDIX_SURFACESNAPSHOT_H

// Off-screen pictures of a vtkSurface, as the snapshot job writes them.

#include "vtkSurface.h"

#include <functional>
#include <string>

class RenderWindow;

namespace lorandix
{
/** True for the picture names a snapshot writes: .png, .jpg, .bmp, .eps (any case). */
bool isImageName(const std::string& fileName);

/**
 * Renders the surface off-screen, framed by the camera, at width x height
 * pixels (edges drawn on request) and writes the picture by the extension
 * of `image`. Needs an X display. Returns false, with a message on standard
 * error, when the name is not a picture name, there is no display, or no
 * file was written, or when `dress` (called on the window before the
 * capture, to add a legend or colours) returns false.
 */
bool writeSnapshot(vtkSurface* surface, const std::string& image, int width, int height,
  bool edges, const std::function<bool(RenderWindow*)>& dress = {});
}

#endif
