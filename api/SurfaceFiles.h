#ifndef LORANDIX_SURFACEFILES_H
#define LORANDIX_SURFACEFILES_H

#include "vtkSurface.h"

#include <string>

namespace lorandix
{
/** True when the name ends in the extension (given with its dot, in lower case), in any case. */
bool hasExtension(const std::string& fileName, const std::string& extension);

/** True for names the surface reads: .vtk, .vtp, .ply, .obj, .stl, .off (any case). */
bool isReadableSurfaceName(const std::string& fileName);

/** True for names the surface writes: .vtk, .vtp, .ply, .stl, .obj, .off, .iv, .smf (any case). */
bool isWritableSurfaceName(const std::string& fileName);

/**
 * Loads the file into the fresh surface through the mesh-file layer
 * (MeshFiles.h): polygons triangulated, point normals kept. A file of points
 * gives a surface without faces. Returns false, with a message on standard
 * error, for an unknown extension or a file that cannot be read.
 */
bool readSurfaceFile(const std::string& fileName, vtkSurface* surface);

/**
 * Saves the surface by the extension of the name: legacy VTK, XML poly-data,
 * PLY, STL, OBJ, OFF, Open Inventor (.iv) or SMF. Returns false, with a message, when the
 * extension is unknown or no file was written.
 */
bool writeSurfaceFile(const std::string& fileName, vtkSurface* surface);
}

#endif
